// MultiUndoer: the bounded undo history of one document or undo scope.
//
// The host posts each change as an action; the history does it, records it
// with a new serial number and trims itself to its level limit. Undo, Redo,
// UndoPermanently and GotoLevel move through the recorded actions; the
// current serial number tells the host whether the document is back in a
// state that it has seen (a saved one, say).
//
//     qelundo::MultiUndoer history(100);          // keeps at most 99 actions
//     history.PostAction(new InsertText(doc, "abc"));
//     const std::int32_t saved = history.GetCurSerialNumber();
//     history.Undo();                             // doc as before
//     history.Redo();                             // doc has "abc" again
//     bool modified = history.GetCurSerialNumber() != saved;   // false
//
// The history keeps no cursor: where it stands is read from the actions' own
// done flags at every call. It is used by one thread at a time; everything it
// calls out to (hooks, overridables, actions, restorers) runs nested inside
// the operation on the calling thread. Code called from an undo, a redo or a
// jump to a level must not change the history's list; from a post (hooks,
// overridables, the action's do step, its restorer) it may.
//
// The serial numbers grow strictly from the base through the oldest to the
// newest listed action, after every operation, whatever its call-outs did
// (for a history that lists no action twice; an action posted again while it
// is listed keeps one number, that of its newer place). So a number saved by
// the host is reported again only for the state it was saved in.
//
// Code that breaks those rules leaves the library memory-safe, and the list
// and the serial numbers consistent; only which actions are then undone,
// redone or trimmed is unspecified:
// - a viability call-out (DoStillViable during a post's trim) that changes a
//   history: nothing that the trim still reads is destroyed before it ends;
// - an action's destructor that posts to the history removing it: removed
//   actions are released only once the list and its numbers are final, so
//   the action posted there stays, with its number;
// - a call-out that drops the last reference to the history: a history that
//   references manage (held in a boost::intrusive_ptr) stays alive to the end
//   of the operation and is destroyed when it returns. A history that no
//   reference manages (a local, a member, one in a std::unique_ptr) must not
//   be destroyed from code that it calls: nothing can protect it;
// - code that runs while a history is destroyed (an action's destructor)
//   must not use that history;
// - a call-out of a growth (PostCoalesced) that changes the history: see
//   PostCoalesced.
//
// A derived class is told through OnJustBeforePost at the start and
// OnItemsChanged at the end of every post, undo, redo and jump.
//
// PostCoalesced makes a change part of the newest step instead of a new one
// (typing, nudging); see CoalescingAction and Coalescer. ActionGroup builds a
// step from changes done as they come (a drag).
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelundo/Action.h>
#include <qelundo/Export.h>
#include <qelundo/MultiUndoerHooks.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qelundo {

class CoalescingAction;

namespace detail {

/// The serial numbers of a history's listed actions, by action, each entry
/// holding a reference: a balanced tree of sorted arrays, so that recording,
/// looking up and removing a number take time logarithmic in the number of
/// entries. Defined in the library; no part of its interface.
class SerialNumberMap {
public:
    SerialNumberMap() noexcept = default;
    /// Throws: std::bad_alloc (nothing is held).
    SerialNumberMap(const SerialNumberMap& inOther);
    SerialNumberMap& operator=(const SerialNumberMap&) = delete;
    ~SerialNumberMap();

    /// Returns the number recorded for `inAction`, or null. (Defined where
    /// the library looks numbers up.)
    inline std::int32_t* Find(const Action* inAction) noexcept;
    /// Returns the number recorded for `inAction`, or null.
    inline const std::int32_t* Find(const Action* inAction) const noexcept;
    /// Records `inNumber` for `inAction`, replacing any number it had. Room
    /// for a small map grows to `inCapacity` entries at once, when that is
    /// more than one more. Throws: std::bad_alloc (nothing changes).
    void InsertOrAssign(const ActionPtr& inAction, std::int32_t inNumber, std::size_t inCapacity);
    /// Removes the entry of `inAction`, if any, and drops its reference once
    /// the map is consistent again. Returns whether there was one.
    bool Erase(const Action* inAction) noexcept;
    /// Removes every entry.
    void Clear() noexcept;
    /// Returns the number of entries.
    std::size_t size() const noexcept { return mSize; }

private:
    void* mRoot = nullptr; // a leaf when mHeight is 0
    std::size_t mSize = 0;
    std::uint32_t mHeight = 0;
};

} // namespace detail

/// An undo history: an ordered list of actions, oldest first, with the
/// serial number of each.
class QELUNDO_API MultiUndoer : public qelcore::utility::RefCountedObject {
public:
    /// Iterates over the actions, oldest first.
    using const_iterator = std::vector<ActionPtr>::const_iterator;
    /// Iterates over the actions, newest first.
    using const_reverse_iterator = std::vector<ActionPtr>::const_reverse_iterator;

    /// The level limit of a history that is never trimmed by its length (it
    /// keeps up to 2^31 - 2 actions, far more than memory allows). Note that a
    /// limit of 0 keeps nothing, unlike Qt's undo limit 0.
    static constexpr std::int32_t kUnlimitedLevels = std::numeric_limits<std::int32_t>::max();

    /// Constructs an empty history with the level limit `inMaxLevels`: after
    /// each post of an undoable action at most `inMaxLevels` - 1 actions stay;
    /// a limit of 1 or less keeps none (so `MultiUndoer(n + 1)` keeps `n`
    /// steps, and kUnlimitedLevels keeps every step). Any value is accepted.
    explicit MultiUndoer(std::int32_t inMaxLevels);

    /// Constructs a shallow copy: the same actions (shared, each with one more
    /// reference), serial numbers, observer and restore mode. Undo and redo
    /// through either history change the shared actions and so are seen by
    /// both; posting and trimming change only the history that does them. The
    /// copy starts with a reference count of 0, like any new object.
    /// Throws: std::bad_alloc (no history is made).
    MultiUndoer(const MultiUndoer& inOther);

    MultiUndoer& operator=(const MultiUndoer&) = delete;

    /// Drops the serial-number map's references, then the list's, oldest
    /// first. Sends no notification.
    ~MultiUndoer() override;

    /// Returns the serial number of the newest done action, or the base serial
    /// number when no action is done. Calls no hook.
    std::int32_t GetCurSerialNumber() const;

    /// Returns the level limit: the one given to the constructor (or copied),
    /// or the one last set with SetMaxLevels.
    std::int32_t GetMaxLevels() const noexcept { return mMaxLevels; }

    /// Changes the level limit to `inMaxLevels` (any value, as for the
    /// constructor) and trims the history to it at once: at most
    /// `inMaxLevels` - 1 actions stay, as after a post. The oldest done
    /// actions go first, and a kept done action that is no longer viable goes
    /// with every older one, as in a post's trim; the newest removed done
    /// action gives the new base serial number, and the numbers of the kept
    /// actions stay. Undone actions beyond the limit leave from the newest
    /// end (an undone action can only be redone after the older ones). The
    /// removed actions are released once the list and the numbers are final.
    /// Raising the limit never brings anything back and asks no action.
    /// Must not be called from code that an undo, a redo or a jump calls.
    /// Calls: StillViable() of the kept done actions, newest first (only
    /// when the limit removes something); the removed actions' destructors
    /// (when the history held their last references); OnItemsChanged().
    /// Throws: what a call-out throws; the limit is set first, and what was
    /// removed before the exception stays removed.
    void SetMaxLevels(std::int32_t inMaxLevels);

    /// Returns the serial number that stands for the state before the oldest
    /// listed action: the current serial number once every action is undone
    /// (the "opened" row of a history list). Calls no hook.
    std::int32_t GetBaseSerialNumber() const noexcept { return mBaseSerialNumber; }

    /// Returns the serial number of `inAction` when it is listed in this
    /// history (done or undone), or no value when it is not listed (an empty
    /// pointer included). The current serial number is the number of the
    /// newest done action, so a saved-state marker compares each row's number
    /// with the number recorded at the save. Never dereferences `inAction`, so
    /// any pointer value may be asked about. Calls no hook.
    std::optional<std::int32_t> GetSerialNumber(const Action* inAction) const;

    /// Chooses whether GotoLevel runs the restorer of every action it moves
    /// (true) or only of the last one (false, the default).
    void SetDeepRestoreState(bool inDeepRestoreState) noexcept;

    /// Returns the number of actions held, done and undone.
    std::uint64_t size() const noexcept { return mActions.size(); }
    /// Returns whether the history holds no action.
    bool empty() const noexcept { return mActions.empty(); }
    /// Returns an iterator to the oldest action. Iterators become invalid when
    /// a post, an UndoPermanently or the destructor changes the list.
    const_iterator begin() const noexcept { return mActions.begin(); }
    /// Returns an iterator past the newest action.
    const_iterator end() const noexcept { return mActions.end(); }
    /// Returns a reverse iterator to the newest action.
    const_reverse_iterator rbegin() const noexcept { return mActions.rbegin(); }
    /// Returns a reverse iterator past the oldest action.
    const_reverse_iterator rend() const noexcept { return mActions.rend(); }

    /// Registers `inHooks` as the observer (not owned; null switches the
    /// notifications off), replacing any earlier one without telling either.
    /// Takes effect at the next notification that is due.
    void SetHooks(MultiUndoerHooks* inHooks) noexcept;

    /// Does `inAction` for the first time and records it.
    ///
    /// An undoable action drops every undone action, gets the next serial
    /// number, is appended, and the list is trimmed: to `max levels - 1`
    /// actions, and an action that is no longer viable goes with every older
    /// one (the newest action removed gives the new base serial number). An
    /// action that is not undoable empties the list and starts a new serial
    /// number. A ClearUndoStackAction empties the list and keeps the current
    /// serial number.
    ///
    /// Calls: OnJustBeforePost(inAction); hooks BeforePost, BeforeRedo; the
    /// action's Redo(); hooks AfterRedo; the action's after restorer;
    /// StillViable() of the kept actions, newest first; hooks AfterPost;
    /// OnItemsChanged().
    /// Throws: qelcore::config::Error for an empty pointer, after offering the
    /// contract dialog (nothing else happens). Whatever a call-out throws goes
    /// on unchanged; from the action's do step on, AfterPost is sent first
    /// (again, when AfterPost or OnItemsChanged itself threw). Nothing done
    /// before the exception is undone.
    void PostAction(ActionPtr inAction);

    /// Undoes the newest done action, if any, and runs its before restorer.
    /// The action is chosen by its done flag alone: one that declines (no
    /// longer viable, say) stays done, and the hooks and restorer still run.
    /// Calls: OnJustBeforePost(empty); hooks BeforeUndo; the action's Undo();
    /// hooks AfterUndo; its before restorer; OnItemsChanged() (also when
    /// nothing was done).
    /// Throws: what a call-out throws; after a failing Undo() only AfterUndo
    /// follows.
    void Undo();

    /// Redoes the oldest undone action, if any, and runs its after restorer.
    /// Calls: OnJustBeforePost(empty); hooks BeforeRedo; the action's Redo();
    /// hooks AfterRedo; its after restorer; OnItemsChanged().
    /// Throws: what a call-out throws; after a failing Redo() only AfterRedo
    /// follows.
    void Redo();

    /// Undo(), then removes every action from the oldest undone one to the
    /// newest, with their serial numbers, then calls OnItemsChanged() again.
    /// Throws: what Undo() throws (then nothing is removed).
    void UndoPermanently();

    /// Returns the action that Undo() would undo (the newest done one), or an
    /// empty pointer. Calls no hook.
    ActionPtr CouldUndoAction();
    /// Returns the action that Undo() would undo, or an empty pointer (for
    /// read-only callers such as a model's `data() const`). Calls no hook.
    ActionPtr CouldUndoAction() const;

    /// Returns the action that Redo() would redo (the oldest undone one), or
    /// an empty pointer. Calls no hook.
    ActionPtr CouldRedoAction();
    /// Returns the action that Redo() would redo, or an empty pointer. Calls
    /// no hook.
    ActionPtr CouldRedoAction() const;

    /// Returns the number of actions that are not done.
    std::uint64_t GetLevel();
    /// Returns the number of actions that are not done. Calls no hook.
    std::uint64_t GetLevel() const;

    /// Undoes or redoes actions one by one until the level is `inTarget`, then
    /// runs the restorers: of every action moved when deep restore is on, in
    /// the order moved, or of the last one only. Moving forward redoes the run
    /// that starts at the oldest undone action; moving back undoes the run that
    /// ends at the newest done action. The run is fixed before the first step:
    /// an action that declines is passed over. A target below 0 or above
    /// size() moves nothing.
    /// Calls: OnJustBeforePost(empty); for each action hooks Before*, its
    /// Undo() or Redo(), hooks After*; the restorers; OnItemsChanged().
    /// Throws: what a call-out throws; the actions moved so far stay moved and
    /// no restorer runs.
    void GotoLevel(std::int32_t inTarget);

    /// Does GotoLevel(inTarget) with the type that size() and GetLevel()
    /// return, after checking that 0 <= `inTarget` <= size().
    /// Calls: what GotoLevel calls, and nothing when the target is out of range.
    /// Throws: std::out_of_range, before anything is called, for a target
    /// above size(); otherwise what GotoLevel throws.
    void GotoLevelChecked(std::uint64_t inTarget);

    // -----------------------------------------------------------------------
    // Coalescing: changes that join the newest step instead of making a new one

    /// Returns whether PostCoalesced would grow `inStep` now: it is not empty,
    /// not closed, the newest listed action, done, undoable and still viable,
    /// and nothing was posted since it was posted or last grown (its serial
    /// number is the newest one the history gave out).
    /// Calls: the step's StillViable() (only when every other test passed).
    bool CanCoalesceInto(const CoalescingAction* inStep) const;

    /// Makes the change `inAction` part of the step `inStep` when that can
    /// grow, or posts it as a new step, and returns the step that holds it.
    ///
    /// - `inAction` not undoable: posted alone with PostAction (which empties
    ///   the history, as for any action that cannot be undone); returns an
    ///   empty pointer.
    /// - CanCoalesceInto(inStep): the step grows. The change is done when it
    ///   is not done yet, appended to the step with AddAction (its after
    ///   restorer offered to the step's), the step gets the next serial
    ///   number, so that a number recorded before the growth (at a save) is
    ///   never reported again, and the step's after restorer runs. The list
    ///   keeps its length and nothing is trimmed. Returns `inStep`.
    /// - otherwise: a new CoalescingAction named `inNewStepName` (empty: the
    ///   change's own name is shown) with the change as its only child is
    ///   posted with PostAction, with PostAction's calls. Returns the new step.
    ///
    /// Calls, when the step grows: OnJustBeforePost(inStep) (when what it does
    /// means the step can no longer grow, the change goes into a new step as
    /// above, with a second OnJustBeforePost); hooks BeforePost(inStep); hooks
    /// BeforeRedo(inAction), the change's Redo(), hooks AfterRedo(inAction)
    /// (all three only when the change is not done yet); the step's AddAction
    /// with the after restorer's MergeIn; the step's after restorer; hooks
    /// AfterPost(inStep); OnItemsChanged(). The step is taken by value first:
    /// a call-out that resets or reseats the variable passed as `inStep`
    /// changes nothing for this growth.
    ///
    /// The step takes its new number before its after restorer runs; from
    /// then on (the after restorer, AfterPost, OnItemsChanged) a call-out may
    /// use the history as from a post's. Before that (BeforePost, the change's
    /// do step with its notifications, MergeIn), code must not change the
    /// history's list; if it does anyway (a post, an undo, an undo for good, a
    /// clear, a jump), the growth checks again, without a viability question,
    /// that the step is still the newest listed action, done, with the newest
    /// number:
    /// - changed before the change joined the step (BeforePost, the do step):
    ///   AfterPost(inStep) ends the growth's frame and the change is posted as
    ///   a new step, as above, on top of what the call-out did (when it is
    ///   done already, that post does not do it again); returns the new step;
    /// - changed while it joined (MergeIn): the change stays in the step (and
    ///   is undone again when the call-out undid the step), and the step and
    ///   every newer listed action take new numbers in list order, as does the
    ///   base when the step was removed from the list right after being
    ///   numbered. Returns `inStep`.
    /// Either way the numbers grow along the list and a change is in effect
    /// exactly when a done step holds it.
    /// Throws: qelcore::config::Error for an empty `inAction` or one that is
    /// `inStep` itself, after offering the contract dialog (nothing else
    /// happens). When the step grows, what a call-out throws goes on, after
    /// AfterPost(inStep) from BeforeRedo on. A change that has not joined the
    /// step when the exception comes (BeforeRedo, its do step, AfterRedo,
    /// MergeIn or a shortage of memory in AddAction) is taken back (undone)
    /// when it is done, and the step keeps its number and its children (after
    /// MergeIn threw, the step and the change have lost their after
    /// restorers, as AddAction says); from the step's after restorer on, the
    /// change is in the step and the step has its new number. Otherwise what
    /// PostAction throws.
    boost::intrusive_ptr<CoalescingAction> PostCoalesced(ActionPtr inAction,
        const boost::intrusive_ptr<CoalescingAction>& inStep,
        const qelcore::utility::UTF16String& inNewStepName = qelcore::utility::UTF16String());

protected:
    /// Called at the end of every post, undo, redo, jump and twice by
    /// UndoPermanently (before and after the removal), when the operation
    /// ends normally. May change the history. Does nothing by default.
    virtual void OnItemsChanged();

    /// Called first by every post (with the action), undo, redo and jump (with
    /// an empty pointer), before the history is examined: what an override
    /// changes is seen by the operation. Does nothing by default.
    virtual void OnJustBeforePost(ActionPtr inAction);

private:
    void CallUndo(ActionPtr inAction);
    void CallRedo(ActionPtr inAction);
    void Prune(std::int32_t inKeep);
    void PruneRedos();

    // The steps of the operations, kept out of the exported interface.
    friend struct MultiUndoerImpl;

    std::int32_t mMaxLevels;
    std::vector<ActionPtr> mActions;
    // Wraps from the largest to the smallest 32-bit value (two's complement)
    // after 2^31 - 1 posts.
    std::int32_t mSerialCounter;
    std::int32_t mBaseSerialNumber;
    // One entry and one reference per listed action, ordered by the action's
    // address.
    detail::SerialNumberMap mSerialNumbers;
    MultiUndoerHooks* mHooks;
    bool mDeepRestoreState;
};

} // namespace qelundo
