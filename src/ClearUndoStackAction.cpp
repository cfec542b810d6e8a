/*
 * An action whose redo and undo both do nothing, so running either one changes no state here.
 */
#include <qelundo/ClearUndoStackAction.h>

namespace qelundo {

ClearUndoStackAction::ClearUndoStackAction()
    : Action(false, true, qelcore::utility::AsciiToUTF16("", 0))
{ }

ClearUndoStackAction::~ClearUndoStackAction() = default;

void ClearUndoStackAction::RedoSelf()
{ }

void ClearUndoStackAction::UndoSelf()
{ }

} // namespace qelundo
