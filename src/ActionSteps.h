// The history's calls into an action, compiled beside the action's own
// virtual functions so that the compiler can test for the base version and
// run it inline (speculative devirtualisation) instead of calling through the
// table each time. Each does exactly what the named member does.
#pragma once

#include <qelundo/Action.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelundo::detail {

/// Calls ioAction.Undo().
void UndoStep(Action& ioAction);
/// Calls ioAction.Redo().
void RedoStep(Action& ioAction);
/// Returns inAction.CanUndo().
bool CanUndoStep(const Action& inAction);
/// Returns inAction.CanRedo().
bool CanRedoStep(const Action& inAction);
/// Returns false when any action's StillViable() is false (asked in list
/// order, stopping at the first false), true otherwise. Reads the size of
/// `inActions` afresh at every step, so that the walk stays inside the list
/// even if a call-out changes it.
bool AllStillViable(const std::vector<ActionPtr>& inActions);
/// Walks `inActions` newest first and returns the index of the first one
/// that the trim removes: the first beyond `inKeep` actions, or the first
/// whose StillViable() is false; static_cast<std::size_t>(-1) when none is.
/// Reads the size afresh at every step, as AllStillViable.
std::size_t IndexOfNewestToDrop(const std::vector<ActionPtr>& inActions, std::int32_t inKeep);

} // namespace qelundo::detail
