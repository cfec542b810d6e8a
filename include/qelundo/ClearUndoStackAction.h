// ClearUndoStackAction: a marker action that empties a history when it is
// posted, without starting a new serial number.
//
//     history.PostAction(new qelundo::ClearUndoStackAction);   // on "revert"
//
// It is done and not undoable from the start and does nothing itself; its
// after restorer, if the host sets one, runs when it is posted.
#pragma once

#include <qelundo/Action.h>
#include <qelundo/Export.h>

namespace qelundo {

/// An action whose posting clears the history and keeps the current serial number.
class QELUNDO_API ClearUndoStackAction : public Action {
public:
    /// Constructs the marker: done, not undoable, with an empty name.
    /// Throws: std::bad_alloc.
    ClearUndoStackAction();
    ~ClearUndoStackAction() override;

protected:
    /// Does nothing.
    void RedoSelf() override;
    /// Does nothing.
    void UndoSelf() override;
};

} // namespace qelundo
