// MultiUndoer: undo, redo, undo for good and jumps between levels.
#include <qelundo/MultiUndoer.h>

#include "KeepAlive.h"
#include "MultiUndoerImpl.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace qelundo {

using detail::kNoIndex;

void MultiUndoer::Undo()
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const std::size_t lastDone = detail::IndexOfLastDone(mActions);
    if (lastDone != kNoIndex) {
        const Action* const action = mActions[lastDone].get();
        CallUndo(mActions[lastDone]);
        MultiUndoerImpl::RestoreAt(*this, lastDone, action, &detail::RestoreBefore);
    }
    OnItemsChanged();
}

void MultiUndoer::Redo()
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const std::size_t firstUndone = detail::IndexOfFirstUndone(mActions);
    if (firstUndone != kNoIndex) {
        const Action* const action = mActions[firstUndone].get();
        CallRedo(mActions[firstUndone]);
        MultiUndoerImpl::RestoreAt(*this, firstUndone, action, &detail::RestoreAfter);
    }
    OnItemsChanged();
}

// Runs a restorer on the history's own entry for the action of a step. The
// step must not have changed the list; if it did and the action is no
// longer at its place, its restorer is not run. (The restorer itself is held
// for its call by the action, so no further reference is needed here.)
void MultiUndoerImpl::RestoreAt(
    MultiUndoer& ioHistory, std::size_t inIndex, const Action* inAction, void (*inRestore)(Action&))
{
    const std::vector<ActionPtr>& actions = ioHistory.mActions;
    if (inIndex >= actions.size() || actions[inIndex].get() != inAction)
        return;
    inRestore(*actions[inIndex]);
}

void MultiUndoer::UndoPermanently()
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    Undo();
    PruneRedos();
    OnItemsChanged();
}

ActionPtr MultiUndoer::CouldUndoAction()
{
    return std::as_const(*this).CouldUndoAction();
}

ActionPtr MultiUndoer::CouldUndoAction() const
{
    const std::size_t lastDone = detail::IndexOfLastDone(mActions);
    return lastDone != kNoIndex ? mActions[lastDone] : ActionPtr();
}

ActionPtr MultiUndoer::CouldRedoAction()
{
    return std::as_const(*this).CouldRedoAction();
}

ActionPtr MultiUndoer::CouldRedoAction() const
{
    const std::size_t firstUndone = detail::IndexOfFirstUndone(mActions);
    return firstUndone != kNoIndex ? mActions[firstUndone] : ActionPtr();
}

std::uint64_t MultiUndoer::GetLevel()
{
    return std::as_const(*this).GetLevel();
}

std::uint64_t MultiUndoer::GetLevel() const
{
    return static_cast<std::uint64_t>(std::count_if(mActions.begin(), mActions.end(),
        [](const ActionPtr& inAction) { return !inAction->IsDone(); }));
}

void MultiUndoer::GotoLevel(std::int32_t inTarget)
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const auto current = static_cast<std::int32_t>(GetLevel());
    if (inTarget >= 0 && inTarget < current)
        MultiUndoerImpl::RedoRun(*this, detail::IndexOfFirstUndone(mActions),
            static_cast<std::size_t>(current - inTarget));
    else if (inTarget > current && static_cast<std::uint64_t>(inTarget) <= mActions.size())
        MultiUndoerImpl::UndoRun(
            *this, detail::IndexOfLastDone(mActions), static_cast<std::size_t>(inTarget - current));
    OnItemsChanged();
}

void MultiUndoer::GotoLevelChecked(std::uint64_t inTarget)
{
    if (inTarget > mActions.size())
        throw std::out_of_range("qelundo::MultiUndoer::GotoLevelChecked: level above size()");
    GotoLevel(static_cast<std::int32_t>(inTarget));
}

// A run is fixed by position before its first step. The steps must not change
// the list; if one does, every position is checked against the list's size
// again, so the run never leaves it. The restorers run on the history's own
// entries, as a single step's do (see RestoreAt).

void MultiUndoerImpl::RedoRun(MultiUndoer& ioHistory, std::size_t inFirst, std::size_t inCount)
{
    const std::vector<ActionPtr>& actions = ioHistory.mActions;
    for (std::size_t k = 0; k < inCount && inFirst + k < actions.size(); ++k)
        ioHistory.CallRedo(actions[inFirst + k]);
    for (std::size_t k = ioHistory.mDeepRestoreState ? 0 : inCount - 1; k < inCount; ++k)
        if (inFirst + k < actions.size())
            detail::RestoreAfter(*actions[inFirst + k]);
}

void MultiUndoerImpl::UndoRun(MultiUndoer& ioHistory, std::size_t inLast, std::size_t inCount)
{
    const std::vector<ActionPtr>& actions = ioHistory.mActions;
    for (std::size_t k = 0; k < inCount && k <= inLast && inLast - k < actions.size(); ++k)
        ioHistory.CallUndo(actions[inLast - k]);
    for (std::size_t k = ioHistory.mDeepRestoreState ? 0 : inCount - 1; k < inCount && k <= inLast;
         ++k)
        if (inLast - k < actions.size())
            detail::RestoreBefore(*actions[inLast - k]);
}

} // namespace qelundo
