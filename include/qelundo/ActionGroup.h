// ActionGroup: several changes built up into one undo step while they happen
// (a drag, a macro), posted once at the end.
//
//     {
//         qelundo::ActionGroup drag(history, UTF8ToUTF16("Move"));
//         for (const Point& p : pointerPositions)
//             drag.Add(new MoveShape(doc, shape, p));  // done at once: the view follows
//         drag.Commit();                               // one step; nothing when empty
//     }   // left by an exception: every move is taken back, nothing is posted
//
// Each child is done as it is added, so the document follows during the
// drag; the history sees nothing until Commit, which posts the group as one
// done step. An empty group posts nothing at all (an empty MultiAction posted
// would count as not undoable and empty the history). Cancel, or an exception
// that leaves the group's scope, takes back what the group did, newest first.
// A group left normally without Commit or Cancel is committed: what the user
// saw happen stays, and can be undone.
//
// Groups nest: a group opened while another group is open on the same
// history (a macro that runs a macro, a drag inside a drag) is part of that
// outer group, as a nested macro is. Its Commit makes it a child of the outer
// group instead of posting it, and the outer group's Commit posts everything
// as one step; its Cancel takes back only its own changes. While a nested
// group is open, Add on the outer group is refused (std::logic_error), so
// that the step's children stay in the order they were done. An outer group
// that finishes first finishes the groups nested in it the same way first.
//
// What a host may do while a group is open: anything that does not change
// the history's list (reading it, changing the document through the
// group). A post, an undo, a redo or a jump on the history while a group is
// open breaks that: the group is still posted as the newest step when it
// commits, memory-safe and with consistent numbers, but undoing it then
// takes its changes back from under what came after them.
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>
#include <qelundo/Export.h>
#include <qelundo/MultiAction.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include <cstdint>

namespace qelundo {

class MultiUndoer;

/// A scope that builds one undo step. Not copyable. A history that references
/// manage (held in a boost::intrusive_ptr) is held by the group for its
/// lifetime; one that no reference manages must outlive the group.
class QELUNDO_API ActionGroup : private boost::noncopyable {
public:
    /// Starts an empty group for `ioHistory`, named `inName` (empty: the
    /// oldest child's name is shown), nested in the newest group open on the
    /// same history, if there is one. Calls nothing.
    /// Throws: std::bad_alloc.
    ActionGroup(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName);

    /// Finishes a group that was neither committed nor cancelled: cancels it
    /// when the scope is left by an exception, commits it otherwise. Never
    /// throws: an exception from that Commit or Cancel is dropped (call
    /// Commit yourself to see it).
    ~ActionGroup();

    /// Does `inAction` now when it is not done yet, and keeps it as the
    /// group's newest child (its restorers go to the group, as with
    /// MultiAction::AddAction).
    /// Calls: the action's Redo() (only when not done); the group's
    /// AddAction, with the after restorer's MergeIn. Those may open a group
    /// nested in this one and must not change the history (see the header).
    /// Throws: qelcore::config::Error for an empty pointer, after offering
    /// the contract dialog; std::invalid_argument for an action that is not
    /// undoable (the group could not take it back); std::logic_error after
    /// Commit or Cancel, and while a group nested in this one is open; in
    /// each of these cases before anything is called.
    /// What Redo() throws, and std::invalid_argument when Redo() left the
    /// action not done (no longer viable): the action is not kept. What AddAction throws
    /// (the action is undone again and not kept).
    void Add(ActionPtr inAction);

    /// Posts the group once as one step with PostAction (it is done already,
    /// so the post runs only the notifications and the after restorer), or
    /// posts nothing when the group is empty. A nested group is added to the
    /// group it nests in instead (with AddAction), and posts nothing itself.
    /// Commits the groups still open inside this one first, newest first.
    /// Does nothing after Commit or Cancel.
    /// Calls: what PostAction calls (nested: the outer group's AddAction,
    /// with the after restorer's MergeIn).
    /// Throws: what PostAction or AddAction throws. When the history (or the
    /// outer group) did not take the group, its children are taken back first
    /// (as Cancel), so that the document matches the history; when a group
    /// nested in it could not be committed, the whole group is taken back.
    /// Either way the group is finished.
    void Commit();

    /// Takes back what the group did (its children newest first, through the
    /// group's Undo) and posts nothing, after cancelling the groups still
    /// open inside this one, newest first. Does nothing after Commit or Cancel.
    /// A child that is no longer viable keeps the whole group from being
    /// taken back, as it would keep an undo.
    /// Calls: the group's Undo().
    /// Throws: what Undo() throws (the group has taken back what that pass
    /// changed, as MultiAction does); the group is finished either way.
    void Cancel();

    /// Returns the number of children kept so far.
    std::uint64_t size() const noexcept { return mGroup ? mGroup->size() : 0; }
    /// Returns whether no child has been kept.
    bool empty() const noexcept { return size() == 0; }
    /// Returns whether Commit or Cancel has run.
    bool IsFinished() const noexcept { return !mGroup; }

private:
    MultiUndoer& mHistory;
    boost::intrusive_ptr<const qelcore::utility::RefCountedObject> mKeepHistory;
    boost::intrusive_ptr<MultiAction> mGroup;
    ActionGroup* mOuter; // the group this one nests in, or null
    int mUncaughtAtStart;
};

} // namespace qelundo
