// CoalescingAction: a composite undo step that later changes can join while
// it is the newest step of its history (a typing run, a nudge with the arrow
// keys, a drag).
//
// The history grows it through MultiUndoer::PostCoalesced, which gives the
// step a new serial number at every growth, so that a document changed after
// a save never reports the saved number. The step is open until it is
// closed: by the host (at a save, after a pause, when the caret jumps), by
// any undo of it (also by a jump over it), or by any other post to the
// history. A closed step never grows again; the next change starts a new one.
//
//     boost::intrusive_ptr<qelundo::CoalescingAction> run;
//     run = history.PostCoalesced(new InsertText(doc, 0, "a"), run, name); // a new step
//     run = history.PostCoalesced(new InsertText(doc, 1, "b"), run, name); // grows it
//     run->Close();                                      // saved: the run ends here
//     run = history.PostCoalesced(new InsertText(doc, 2, "c"), run, name); // a new step
//
// qelundo::Coalescer does this bookkeeping for the common case, with an
// optional time window.
#pragma once

#include <qelcore/UTF16String.h>
#include <qelundo/Export.h>
#include <qelundo/MultiAction.h>

namespace qelundo {

/// A composite that records whether it may still grow. Everything else is
/// MultiAction's: flags, restorers, undo, redo and failures.
class QELUNDO_API CoalescingAction : public MultiAction {
public:
    /// Constructs an empty, open composite named `inActionString` (may be
    /// empty: the oldest child's name is shown).
    /// Throws: std::bad_alloc.
    explicit CoalescingAction(const qelcore::utility::UTF16String& inActionString);

    /// Destroys the composite and its children.
    ~CoalescingAction() override;

    /// Closes the step: it never grows again. Calls nothing.
    void Close() noexcept { mClosed = true; }

    /// Returns whether the step is closed (by Close() or by an undo).
    bool IsClosed() const noexcept { return mClosed; }

protected:
    /// Closes the step, then undoes the children as MultiAction::UndoSelf.
    /// A step once undone stays closed after a redo, so that undo and redo
    /// always move between states that existed.
    void UndoSelf() override;

private:
    bool mClosed;
};

} // namespace qelundo
