// MultiUndoer: posting an action, and the trims and removals that follow.
#include <qelundo/MultiUndoer.h>

#include <qelundo/ClearUndoStackAction.h>

#include "ActionSteps.h"
#include "InputContract.h"
#include "KeepAlive.h"
#include "MultiUndoerImpl.h"
#include "ReleaseScope.h"
#include "SerialNumberMapNodes.h"
#include "SerialNumbers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace qelundo {

namespace {

using detail::KeptAfterPost;
using detail::kNoIndex;
using detail::NextSerialNumber;

// Makes room for one more action in the list. It grows geometrically
// (amortised constant time), but never beyond what a post under the level
// limit holds at once (the kept actions and the one being posted), so that a
// small history keeps no spare room; a small serial-number map takes the
// list's room as its own.
void MakeRoomForOneMore(std::vector<ActionPtr>& ioActions, std::int32_t inMaxLevels)
{
    const std::size_t needed = ioActions.size() + 1;
    if (ioActions.capacity() < needed) {
        const auto most = static_cast<std::size_t>(KeptAfterPost(inMaxLevels)) + 1;
        const std::size_t grown = std::max<std::size_t>(8, 2 * ioActions.capacity());
        ioActions.reserve(std::max(needed, std::min(grown, most)));
    }
}

// Makes room in `ioRemoved` for `inCount` more references; false when there
// is none.
bool ReserveRemoved(detail::RemovedActions& ioRemoved, std::size_t inCount) noexcept
{
    try {
        ioRemoved.reserve(ioRemoved.size() + inCount);
    } catch (...) { // std::bad_alloc, or std::length_error beyond max_size()
        return false;
    }
    return true;
}

// Move the `inCount` newest (oldest) references of `ioList` into
// `outRemoved`, oldest first, and shorten the list, so that the list is
// final before any of them is released. Return false, having changed
// nothing, when there is no room to hold them. (Once room is reserved, the
// moves and the push_backs cannot throw.)

// NOLINTNEXTLINE(bugprone-exception-escape): push_back runs only into reserved room.
bool TakeNewest(std::vector<ActionPtr>& ioList, std::size_t inCount,
    detail::RemovedActions& outRemoved) noexcept
{
    if (!ReserveRemoved(outRemoved, inCount))
        return false;
    const auto first = ioList.end() - static_cast<std::ptrdiff_t>(inCount);
    for (auto action = first; action != ioList.end(); ++action)
        outRemoved.push_back(std::move(*action));
    ioList.erase(first, ioList.end());
    return true;
}

// NOLINTNEXTLINE(bugprone-exception-escape): push_back runs only into reserved room.
bool TakeOldest(std::vector<ActionPtr>& ioList, std::size_t inCount,
    detail::RemovedActions& outRemoved) noexcept
{
    if (!ReserveRemoved(outRemoved, inCount))
        return false;
    // `inCount` is at most the list's size.
    if (inCount == 1) {
        // The common trim: the kept references move down one place without a
        // change of count.
        outRemoved.push_back(std::move(ioList.front()));
        std::move(std::next(ioList.begin()), ioList.end(), ioList.begin());
        ioList.pop_back();
        return true;
    }
    std::rotate(
        ioList.begin(), ioList.begin() + static_cast<std::ptrdiff_t>(inCount), ioList.end());
    return TakeNewest(ioList, inCount, outRemoved);
}

} // namespace

void MultiUndoer::PostAction(ActionPtr inAction)
{
    if (!inAction)
        detail::ReportInputContractViolation("inAction != 0", "..\\..\\src\\MultiUndoer", __LINE__);
    // Held to the end, so that a call-out that drops the last reference to
    // this history does not destroy it under the operation.
    const auto self = detail::KeepAliveIfManaged(*this);
    OnJustBeforePost(inAction);
    // Keeps the action alive to the end, also when the history does not keep it;
    // const, so that no step below can reseat it.
    const ActionPtr action = inAction; // NOLINT(performance-unnecessary-copy-initialization)
    if (mHooks != nullptr)
        mHooks->BeforePost(action);
    try {
        CallRedo(action);
        detail::RestoreAfter(*action);
        if (action->IsUndoable())
            MultiUndoerImpl::RecordUndoableAction(*this, action);
        else
            MultiUndoerImpl::ClearForNotUndoableAction(*this, action);
        if (mHooks != nullptr)
            mHooks->AfterPost(action);
        OnItemsChanged();
    } catch (...) {
        if (mHooks != nullptr)
            mHooks->AfterPost(action);
        throw;
    }
}

void MultiUndoerImpl::RecordUndoableAction(MultiUndoer& ioHistory, const ActionPtr& inAction)
{
    ioHistory.PruneRedos();
    ioHistory.mSerialCounter = NextSerialNumber(ioHistory.mSerialCounter);
    // Room in the list is made before the number is recorded, and recording
    // changes nothing when it fails, so that running out of memory can never
    // leave a number for an action not in the list.
    MakeRoomForOneMore(ioHistory.mActions, ioHistory.mMaxLevels);
    ioHistory.mSerialNumbers.InsertOrAssign(
        inAction, ioHistory.mSerialCounter, ioHistory.mActions.capacity());
    ioHistory.mActions.push_back(inAction);
    ioHistory.Prune(KeptAfterPost(ioHistory.mMaxLevels));
}

// The base number is taken, and set, before the removed actions are
// released: a removed action's destructor that posts to this history then
// gets a number above the base, as every listed action must.
void MultiUndoerImpl::ClearForNotUndoableAction(MultiUndoer& ioHistory, const ActionPtr& inAction)
{
    std::int32_t base = 0;
    // GCOVR_EXCL_BR_START: dynamic_cast's test for a null operand (a posted
    // action is never null)
    const auto* clear = dynamic_cast<const ClearUndoStackAction*>(inAction.get());
    // GCOVR_EXCL_BR_STOP
    if (clear != nullptr) {
        // The document stays in the state it is in: keep its number, even
        // when the newest actions were undone.
        base = ioHistory.GetCurSerialNumber();
    } else {
        ioHistory.mSerialCounter = NextSerialNumber(ioHistory.mSerialCounter);
        base = ioHistory.mSerialCounter;
    }
    const detail::ReleaseScope releasingAfterTheBase;
    ioHistory.Prune(0);
    ioHistory.mBaseSerialNumber = base;
}

void MultiUndoer::Prune(std::int32_t inKeep)
{
    // Outlives the scope, which releases it.
    detail::RemovedActions removed;
    // A viability call-out that breaks its contract and changes a history
    // (this one included) must not destroy what this walk still reads: what
    // nested operations remove is released when the walk and the removal
    // below are over (see ReleaseScope). The trimmed actions go after them,
    // where a trim always released them, unless this trim is itself nested
    // in a walk.
    detail::ReleaseScope walking;
    walking.ReleaseWhenClosed(removed);
    std::size_t stop = detail::IndexOfNewestToDrop(mActions, inKeep);
    // StillViable() must not change the history; if it did, the removal
    // still stays inside the list.
    if (stop == kNoIndex || mActions.empty())
        return;
    stop = std::min(stop, mActions.size() - 1);
    const Action* const newestDropped = mActions[stop].get();
    const std::int32_t* number = mSerialNumbers.Find(newestDropped);
    mBaseSerialNumber = number != nullptr ? *number : 0;
    mSerialNumbers.Erase(newestDropped);
    detail::EraseSerialNumbers(mSerialNumbers, mActions.data(), mActions.data() + stop);
    if (!TakeOldest(mActions, stop + 1, removed))
        MultiUndoerImpl::DropOldest(*this, stop + 1);
}

void MultiUndoer::PruneRedos()
{
    const std::size_t firstUndone = detail::IndexOfFirstUndone(mActions);
    if (firstUndone == kNoIndex)
        return;
    detail::EraseSerialNumbers(
        mSerialNumbers, mActions.data() + firstUndone, mActions.data() + mActions.size());
    MultiUndoerImpl::DropNewest(*this, mActions.size() - firstUndone);
}

// Every removed reference is taken out of the list, and the list is final,
// before any is released: an action's destructor that posts to this history
// then finds a consistent list, and what it appends stays. The removed
// actions are released oldest first.

void MultiUndoerImpl::DropOldest(MultiUndoer& ioHistory, std::size_t inCount)
{
    std::vector<ActionPtr>& actions = ioHistory.mActions;
    inCount = std::min(inCount, actions.size());
    if (inCount == 1) {
        // The common trim: the kept references move down one place without a
        // change of count, and the dropped one is released once the list is
        // consistent.
        const ActionPtr dropped = std::move(actions.front());
        std::move(std::next(actions.begin()), actions.end(), actions.begin());
        actions.pop_back();
        return;
    }
    std::rotate(
        actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(inCount), actions.end());
    DropNewest(ioHistory, inCount);
}

void MultiUndoerImpl::DropNewest(MultiUndoer& ioHistory, std::size_t inCount)
{
    std::vector<ActionPtr>& actions = ioHistory.mActions;
    inCount = std::min(inCount, actions.size());
    detail::RemovedActions removed;
    if (TakeNewest(actions, inCount, removed)) {
        detail::ReleaseScope::Release(removed);
        return;
    }
    // No room to hold them: each is released as it leaves the list.
    std::reverse(actions.end() - static_cast<std::ptrdiff_t>(inCount), actions.end());
    for (; inCount > 0 && !actions.empty(); --inCount) {
        ActionPtr dropped;
        dropped.swap(actions.back());
        actions.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Live trims: a limit lowered while the history holds actions

void MultiUndoer::SetMaxLevels(std::int32_t inMaxLevels)
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    mMaxLevels = inMaxLevels;
    MultiUndoerImpl::TrimToNewest(
        *this, static_cast<std::uint64_t>(KeptAfterPost(inMaxLevels)), true);
    OnItemsChanged();
}

// The done actions that go are the oldest ones, as in a post's trim. Undone
// actions go from the newest end: the oldest undone one is the next to redo,
// and the base number must stay the state before the oldest kept action.
void MultiUndoerImpl::TrimToNewest(
    MultiUndoer& ioHistory, std::uint64_t inKeep, bool inAskViability)
{
    std::vector<ActionPtr>& actions = ioHistory.mActions;
    if (actions.size() <= inKeep)
        return;
    detail::RemovedActions removed;
    {
        // As in Prune: what a hostile viability call-out removes is released
        // after this trim.
        const detail::ReleaseScope walking;
        const auto keep = static_cast<std::size_t>(inKeep);
        // The leading run of done actions is read only as far as the trim
        // reaches, unless the walk needs all of it: when every action to
        // remove is done, no undone one has to go.
        const std::size_t toDrop = actions.size() - keep;
        std::size_t doneRun = 0;
        while (doneRun < toDrop && actions[doneRun]->IsDone())
            ++doneRun;
        if (doneRun == toDrop && inAskViability)
            while (doneRun < actions.size() && actions[doneRun]->IsDone())
                ++doneRun;
        const std::size_t undone = actions.size() - doneRun;
        const std::size_t undoneToDrop = undone > keep ? undone - keep : 0;
        const std::size_t doneToKeep = keep - std::min(keep, undone);
        std::size_t doneToDrop = doneRun - std::min(doneRun, doneToKeep);
        if (inAskViability) {
            for (std::size_t i = doneRun; i-- > doneToDrop;)
                if (i < actions.size() && !actions[i]->StillViable()) {
                    doneToDrop = i + 1;
                    break;
                }
        }
        // A viability call-out that broke its contract may have shortened the
        // list: the removal stays inside it.
        const std::size_t oldest = std::min(doneToDrop, actions.size());
        // Room for both ends at once, or for neither: without it both are
        // released as they leave the list, still oldest first.
        const bool room
            = ReserveRemoved(removed, oldest + std::min(undoneToDrop, actions.size() - oldest));
        if (oldest > 0) {
            const Action* const newestDropped = actions[oldest - 1].get();
            const std::int32_t* number = ioHistory.mSerialNumbers.Find(newestDropped);
            ioHistory.mBaseSerialNumber = number != nullptr ? *number : 0;
            ioHistory.mSerialNumbers.Erase(newestDropped);
            detail::EraseSerialNumbers(
                ioHistory.mSerialNumbers, actions.data(), actions.data() + oldest - 1);
            if (!room || !TakeOldest(actions, oldest, removed))
                DropOldest(ioHistory, oldest);
        }
        const std::size_t newest = std::min(undoneToDrop, actions.size());
        detail::EraseSerialNumbers(ioHistory.mSerialNumbers,
            actions.data() + (actions.size() - newest), actions.data() + actions.size());
        if (!room || !TakeNewest(actions, newest, removed))
            DropNewest(ioHistory, newest);
    }
    detail::ReleaseScope::Release(removed);
}

} // namespace qelundo
