// MultiAction: several actions grouped into one undo step.
//
// The history sees one action: one level, one serial number, one menu text,
// one pair of state restorers. Undo undoes the children newest first, Redo
// redoes them oldest first; when a child fails, the composite takes back what
// it had changed in that pass and passes the failure on. A child whose redo
// throws NonCriticalActionFailure is dropped for good and the redo goes on.
//
//     boost::intrusive_ptr<qelundo::MultiAction> typing(
//         new qelundo::MultiAction(qelcore::utility::UTF8ToUTF16("Typing")));
//     for (char c : std::string("abc"))
//         typing->AddAction(new InsertChar(doc, c));   // not yet done
//     history.PostAction(typing);                      // does all three, one step
//     history.Undo();                                  // takes all three back
//
// Do not add children from inside the composite's own undo or redo, and do
// not redo a composite or change its children from a child's viability
// question: inside a post's trim that stays memory-safe, elsewhere a child
// dropped then may be destroyed while its own question runs. An after
// restorer set on the composite before its first child is replaced by that
// child's, or dropped when the child has none (set it after the first
// AddAction). Never post an empty composite:
// it counts as done and not undoable, so the post empties the whole history;
// qelundo::ActionGroup builds a group that posts nothing when it is empty.
//
// Nesting: composites nest to any depth for building and destruction (a
// destroyed nest is released by a loop, not by recursion). Doing, undoing and
// redoing recurse once per level; a host may rely on 10,000 levels on a
// default 8 MiB stack in every build, sanitizer builds included. Every level
// of an undo or a redo asks the viability of the whole nest below it, so
// their time grows with the square of the depth. Adding a composite walks its
// subtree (see AddAction): build deep nests so that each added composite is
// small, or accept time that grows with the square of the depth.
#pragma once

#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>
#include <qelundo/Export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelundo {

/// A composite action. An empty composite counts as done and not undoable;
/// its first child gives it its flags.
class QELUNDO_API MultiAction : public Action {
public:
    /// Constructs an empty composite named `inActionString` (may be empty, in
    /// which case the oldest child's name is shown).
    /// Throws: std::bad_alloc.
    explicit MultiAction(const qelcore::utility::UTF16String& inActionString);

    /// Drops the children, oldest first, then the after and the before
    /// restorer, then destroys the rest of the Action part. A nested composite
    /// that this destroys has its own parts released by the same loop, in the
    /// same order as a recursion would, so a nest of any depth is destroyed
    /// on a small stack.
    ~MultiAction() override;

    /// Appends `inAction` as the newest child and takes over its flags and
    /// restorers. The first child gives the composite its done and never-done
    /// flags (both from the child's done flag) and its undoable flag, and its
    /// before restorer (unless the composite has one; then the child's is
    /// dropped) and after restorer. A later child can only make the composite
    /// not undoable; its before restorer is dropped and its after restorer is
    /// offered to the composite's with MergeIn (kept when that returns true,
    /// replaced by the child's otherwise). The child keeps no restorer.
    /// Calls: the current after restorer's MergeIn (for a later child).
    /// Adding `inAction` must not close a cycle: it must not be this composite
    /// nor hold it at any depth. The check walks the composites of
    /// `inAction`'s subtree, each with several children once; adding an action
    /// that is no composite costs one type test. (A derived composite that
    /// changes its list itself is not checked.)
    /// Throws: qelcore::config::Error for an empty pointer or a cycle, after
    /// offering the contract dialog (nothing changes); what MergeIn throws (the
    /// child is not appended and both after restorers are gone);
    /// std::bad_alloc (from making room for the child, which comes before
    /// anything is taken over, or from the cycle check: the composite and the
    /// child are exactly as they were).
    virtual void AddAction(ActionPtr inAction);

    /// Returns the number of children.
    std::uint64_t size() const noexcept { return mActions.size(); }
    /// Returns whether there is no child.
    bool empty() const noexcept { return mActions.empty(); }

protected:
    /// Returns an iterator to the oldest child.
    std::vector<ActionPtr>::iterator begin() noexcept { return mActions.begin(); }
    /// Returns an iterator past the newest child.
    std::vector<ActionPtr>::iterator end() noexcept { return mActions.end(); }
    /// Returns an iterator to the oldest child.
    std::vector<ActionPtr>::const_iterator begin() const noexcept { return mActions.begin(); }
    /// Returns an iterator past the newest child.
    std::vector<ActionPtr>::const_iterator end() const noexcept { return mActions.end(); }

    /// Returns the composite's own name, or when that is empty the oldest
    /// child's GetActionString(), or an empty name when there is no child.
    qelcore::utility::UTF16String GetActionString() const override;

    /// Returns false when any child's StillViable() is false (asked oldest
    /// first, stopping at the first false), true otherwise.
    bool DoStillViable() const override;

    /// Redoes the children oldest first, each whose CanRedo() is true. A
    /// child that throws NonCriticalActionFailure is removed and the walk goes
    /// on; when it was the last child, the exception goes on. On any other
    /// failure the children redone in this pass are undone again (unless this
    /// redo is itself rolling back a failed undo) and the exception goes on.
    void RedoSelf() override;

    /// Undoes the children newest first, each whose CanUndo() is true. On a
    /// failure the children undone in this pass are redone again (unless this
    /// undo is itself rolling back a failed redo) and the exception goes on.
    void UndoSelf() override;

    std::vector<ActionPtr> mActions; ///< The children, oldest first; one reference each.
    bool mUndoing; ///< True while this composite's UndoSelf runs.
    bool mRedoing; ///< True while this composite's RedoSelf runs.

private:
    // The steps of AddAction, undo and redo, kept out of the exported
    // interface.
    friend struct MultiActionImpl;
};

} // namespace qelundo
