// What a toolkit layer's history shows of its undoer: the actions that Undo()
// and Redo() would take and the level, asked of the undoer itself.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <cstdint>

namespace qelundo::detail {

/// The undoer's next steps. Done and undone actions need not be two runs (a
/// jump passes over an action that declines and leaves it as it was), so
/// nothing here is derived from the list's order: the undoer's own queries
/// answer, as its Undo() and Redo() choose.
struct NextSteps {
    ActionPtr undoable; // CouldUndoAction(): the newest done action
    ActionPtr redoable; // CouldRedoAction(): the oldest undone action
    std::uint64_t level = 0; // GetLevel(): the number of undone actions
};

/// Reads `inUndoer`'s next steps. Calls no hook and no host code. Each query
/// is a scan of the list; at level 0 (after every post) nothing is undone, so
/// the scan for the oldest undone action is left out.
inline NextSteps ReadNextSteps(const MultiUndoer& inUndoer)
{
    NextSteps next;
    next.level = inUndoer.GetLevel();
    next.undoable = inUndoer.CouldUndoAction();
    if (next.level > 0)
        next.redoable = inUndoer.CouldRedoAction();
    return next;
}

} // namespace qelundo::detail
