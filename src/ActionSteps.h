// The history's calls into an action, compiled beside the action's own
// virtual functions so that the compiler can test for the base version and
// run it inline (speculative devirtualisation) instead of calling through the
// table each time. Each does exactly what the named member does.
#pragma once

namespace qelundo {
class Action;
}

namespace qelundo::detail {

/// Calls ioAction.Undo().
void UndoStep(Action& ioAction);
/// Calls ioAction.Redo().
void RedoStep(Action& ioAction);
/// Returns inAction.StillViable().
bool StillViableStep(const Action& inAction);
/// Returns inAction.CanUndo().
bool CanUndoStep(const Action& inAction);
/// Returns inAction.CanRedo().
bool CanRedoStep(const Action& inAction);

} // namespace qelundo::detail
