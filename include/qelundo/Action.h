// Action: one change to the host's document that a history can undo and redo.
//
// The host derives from Action and supplies the change in RedoSelf (make it:
// the first time and on every redo) and UndoSelf (take it back). The base
// class keeps the flags, the name and the two optional state restorers.
//
//     class InsertText : public qelundo::Action {
//     public:
//         InsertText(std::string& inDoc, std::string inText)
//             : Action(true, false, qelcore::utility::UTF8ToUTF16("Typing"))
//             , mDoc(inDoc), mText(std::move(inText)) { }
//     protected:
//         void RedoSelf() override { mDoc += mText; }
//         void UndoSelf() override { mDoc.resize(mDoc.size() - mText.size()); }
//     private:
//         std::string& mDoc;
//         std::string mText;
//     };
//     qelundo::ActionPtr typing(new InsertText(doc, "abc"));
//     typing->Redo();   // doc gains "abc"; typing->GetUndoDescription() is "&Undo Typing"
//
// An action is Fresh (never done), Done or Undone. Its flags change only
// after the host's code has returned normally.
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelcore/UTF16String.h>
#include <qelundo/Export.h>
#include <qelundo/StateRestorer.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

namespace qelundo {

class Action;

/// A shared reference to an action; empty when it holds none.
using ActionPtr = boost::intrusive_ptr<Action>;

/// Base class of every undoable change. Reference-counted and not copyable:
/// make one with `new`, put it into an ActionPtr at once.
class QELUNDO_API Action : public qelcore::utility::RefCountedObject, private boost::noncopyable {
public:
    /// Constructs an action that nobody holds yet (count 0). `inUndoable`:
    /// whether the change can be taken back; `inDone`: whether it is already
    /// in effect (then it starts Done, otherwise Fresh); `inActionString`:
    /// the user-visible name.
    /// Throws: std::bad_alloc.
    Action(bool inUndoable, bool inDone, const qelcore::utility::UTF16String& inActionString);

    /// Destroys the action type, releases the after restorer, then the before
    /// restorer (each may destroy its restorer), then the name.
    ~Action() override;

    /// Returns the user-visible name.
    virtual qelcore::utility::UTF16String GetActionString() const;

    /// Returns the undo menu text: the localised "&Undo", a space, and
    /// GetActionString().
    /// Calls: Localizer::Translate("$$$/qelundo/Undo=&Undo") (the installed
    /// localiser's Localize), GetActionString().
    /// Throws: what the localiser or GetActionString throws; std::bad_alloc.
    virtual qelcore::utility::UTF16String GetUndoDescription() const;

    /// Returns the redo menu text: the localised "&Redo", a space, and
    /// GetActionString().
    /// Calls: Localizer::Translate("$$$/qelundo/Redo=&Redo") (the installed
    /// localiser's Localize), GetActionString().
    /// Throws: what the localiser or GetActionString throws; std::bad_alloc.
    virtual qelcore::utility::UTF16String GetRedoDescription() const;

    /// Takes the change back when CanUndo() is true, then marks the action
    /// not done; otherwise does nothing. Runs no restorer.
    /// Calls: DoStillViable(), then UndoSelf().
    /// Throws: what UndoSelf or DoStillViable throws; the flags are then unchanged.
    virtual void Undo();

    /// Makes the change when CanRedo() is true, then marks the action done;
    /// otherwise does nothing. Runs no restorer.
    /// Calls: DoStillViable() (only for an undone, undoable action), then RedoSelf().
    /// Throws: what RedoSelf or DoStillViable throws; the flags are then unchanged.
    virtual void Redo();

    /// Returns whether the change can be taken back at all.
    bool IsUndoable() const noexcept { return mUndoable; }
    /// Returns whether the change is in effect now.
    bool IsDone() const noexcept { return mDone; }
    /// Returns whether the change has never been made yet.
    bool NeverDone() const noexcept { return mNeverDone; }

    /// Returns DoStillViable(): whether the action may still be undone or redone.
    bool StillViable() const { return DoStillViable(); }

    /// Returns whether Undo() would take the change back. Tests, in this
    /// order: DoStillViable() (always called), done, undoable.
    bool CanUndo() const;

    /// Returns whether Redo() would make the change. Tests, in this order:
    /// not done; never done (true without asking further); undoable;
    /// DoStillViable().
    bool CanRedo() const;

    /// Sets the user-visible name.
    void SetActionString(const qelcore::utility::UTF16String& inActionString);
    /// Returns the host-defined type tag (the library never reads it).
    qelcore::utility::UTF16String GetActionType() const;
    /// Sets the host-defined type tag.
    void SetActionType(const qelcore::utility::UTF16String& inActionType);

    /// Puts `inRestorer` (possibly empty) into the before slot and releases
    /// the restorer that the slot held, which is destroyed if that was its
    /// last reference. Setting the restorer already held keeps it alive.
    void SetBeforeRestorer(StateRestorerPtr inRestorer);
    /// Puts `inRestorer` (possibly empty) into the after slot, as SetBeforeRestorer.
    void SetAfterRestorer(StateRestorerPtr inRestorer);
    /// Hands the before restorer to the caller (empty if none) and empties the slot.
    StateRestorerPtr ReleaseBeforeRestorer() noexcept;
    /// Hands the after restorer to the caller (empty if none) and empties the slot.
    StateRestorerPtr ReleaseAfterRestorer() noexcept;
    /// Returns whether the before slot holds a restorer.
    bool HasBeforeRestorer() const noexcept { return static_cast<bool>(mBeforeRestorer); }
    /// Returns whether the after slot holds a restorer.
    bool HasAfterRestorer() const noexcept { return static_cast<bool>(mAfterRestorer); }
    /// Calls the before restorer's Restore() if there is one.
    /// Throws: what Restore throws.
    void RestoreBeforeState();
    /// Calls the after restorer's Restore() if there is one.
    /// Throws: what Restore throws.
    void RestoreAfterState();

protected:
    /// Returns whether the action may still be undone or redone; the base
    /// version returns true. Override it for a change that can become stale
    /// (its target closed, say). It must not change the history that asks it;
    /// one that does anyway (posts, say) leaves the history memory-safe and
    /// consistent, and the actions that the trim asking it reads alive until
    /// the trim is over, but which actions the trim then keeps is unspecified.
    virtual bool DoStillViable() const;

    /// Makes the change: the first time and on every redo. Throw to fail; the
    /// action then keeps its flags.
    virtual void RedoSelf() = 0;

    /// Takes the change back. Throw to fail; the action then stays done.
    virtual void UndoSelf() = 0;

    /// Marks the action done and done before, calling nothing.
    void MarkActionDone() noexcept;

    bool mNeverDone; ///< True until the change has been made once; never true with mDone.
    bool mUndoable; ///< The change can be taken back (and, once taken back, made again).
    bool mDone; ///< The change is in effect now.
    qelcore::utility::UTF16String mActionString; ///< The user-visible name.
    StateRestorerPtr mBeforeRestorer; ///< Restores the state from before the change, or empty.
    StateRestorerPtr mAfterRestorer; ///< Restores the state from after the change, or empty.
    qelcore::utility::UTF16String mActionType; ///< The host's type tag; never read by the library.
};

} // namespace qelundo
