#include <qelundo/CoalescingAction.h>

namespace qelundo {

CoalescingAction::CoalescingAction(const qelcore::utility::UTF16String& inActionString)
    : MultiAction(inActionString)
    , mClosed(false)
{ }

CoalescingAction::~CoalescingAction() = default;

// Closed before the undo, so that a failed (and rolled back) undo closes the
// step as well: a step never grows across an attempt to take it back.
void CoalescingAction::UndoSelf()
{
    mClosed = true;
    MultiAction::UndoSelf();
}

} // namespace qelundo
