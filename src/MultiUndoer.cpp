#include <qelundo/MultiUndoer.h>

#include <qelundo/ClearUndoStackAction.h>

#include "ActionSteps.h"
#include "InputContract.h"
#include "KeepAlive.h"
#include "ReleaseScope.h"
#include "SerialNumbers.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

namespace qelundo {

namespace {

using detail::KeptAfterPost;
using detail::NextSerialNumber;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

using SerialNumberMap = boost::container::flat_map<ActionPtr, std::int32_t>;

// Above this many, entries are erased in one pass over the map rather than one
// by one (each erasure moves the entries after it).
constexpr std::size_t kEraseOneByOne = 16;

// Erases the entries of the actions in [inFirst, inLast). Erasing n of n
// entries costs O(n log n), not O(n^2). Never throws: without memory for the
// single pass it erases one by one. Releases only the map's references, which
// never end an action that the list still holds.
void EraseSerialNumbers(SerialNumberMap& ioMap, const ActionPtr* inFirst, const ActionPtr* inLast)
{
    const auto count = static_cast<std::size_t>(inLast - inFirst);
    if (count > kEraseOneByOne) {
        try {
            std::vector<const Action*> removed;
            removed.reserve(count);
            for (const ActionPtr* action = inFirst; action != inLast; ++action)
                removed.push_back(action->get());
            std::sort(removed.begin(), removed.end(), std::less<const Action*>());
            const auto isRemoved = [&removed](const SerialNumberMap::value_type& inEntry) {
                return std::binary_search(removed.begin(), removed.end(), inEntry.first.get(),
                    std::less<const Action*>());
            };
            SerialNumberMap::sequence_type entries = ioMap.extract_sequence();
            entries.erase(std::remove_if(entries.begin(), entries.end(), isRemoved), entries.end());
            ioMap.adopt_sequence(boost::container::ordered_unique_range, std::move(entries));
            return;
        } catch (const std::bad_alloc&) {
            // The map is untouched: erase one by one.
        }
    }
    for (const ActionPtr* action = inFirst; action != inLast; ++action)
        ioMap.erase(*action);
}

// Makes room for one more action in the list and for its entry in the map.
// Both grow geometrically (amortised constant time), but never beyond what a
// post under the level limit holds at once (the kept actions and the one being
// posted), so that a small history keeps no spare room.
void MakeRoomForOneMore(
    std::vector<ActionPtr>& ioActions, SerialNumberMap& ioMap, std::int32_t inMaxLevels)
{
    const std::size_t needed = ioActions.size() + 1;
    if (ioActions.capacity() < needed) {
        const auto most = static_cast<std::size_t>(KeptAfterPost(inMaxLevels)) + 1;
        const std::size_t grown = std::max<std::size_t>(8, 2 * ioActions.capacity());
        ioActions.reserve(std::max(needed, std::min(grown, most)));
    }
    if (ioMap.capacity() < needed)
        ioMap.reserve(ioActions.capacity());
}

bool IsDoneAction(const ActionPtr& inAction)
{
    return inAction->IsDone();
}

std::size_t IndexOfLastDone(const std::vector<ActionPtr>& inActions)
{
    for (std::size_t i = inActions.size(); i-- > 0;)
        if (IsDoneAction(inActions[i]))
            return i;
    return kNone;
}

std::size_t IndexOfFirstUndone(const std::vector<ActionPtr>& inActions)
{
    for (std::size_t i = 0; i < inActions.size(); ++i)
        if (!IsDoneAction(inActions[i]))
            return i;
    return kNone;
}

enum class Step { kUndo, kRedo };

template <Step kStep>
void NotifyBefore(MultiUndoerHooks& ioHooks, const ActionPtr& inAction)
{
    if constexpr (kStep == Step::kUndo)
        ioHooks.BeforeUndo(inAction);
    else
        ioHooks.BeforeRedo(inAction);
}

template <Step kStep>
void NotifyAfter(MultiUndoerHooks& ioHooks, const ActionPtr& inAction)
{
    if constexpr (kStep == Step::kUndo)
        ioHooks.AfterUndo(inAction);
    else
        ioHooks.AfterRedo(inAction);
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
    try {
        outRemoved.reserve(outRemoved.size() + inCount);
    } catch (...) { // std::bad_alloc, or std::length_error beyond max_size()
        return false;
    }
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
    try {
        outRemoved.reserve(outRemoved.size() + inCount);
    } catch (...) { // std::bad_alloc, or std::length_error beyond max_size()
        return false;
    }
    if (inCount == 1 && !ioList.empty()) {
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

// One undo or redo of an action bracketed by the observer's notifications.
// `inHooks` refers to the history's field, so that each point reads it anew.
// Only an exception from the action's own step is answered by the
// after-notification; one from the after-notification itself goes on alone.
template <Step kStep>
void NotifiedStep(MultiUndoerHooks* const& inHooks, const ActionPtr& inAction)
{
    if (inHooks != nullptr)
        NotifyBefore<kStep>(*inHooks, inAction);
    try {
        if constexpr (kStep == Step::kUndo)
            detail::UndoStep(*inAction);
        else
            detail::RedoStep(*inAction);
    } catch (...) {
        if (inHooks != nullptr)
            NotifyAfter<kStep>(*inHooks, inAction);
        throw;
    }
    if (inHooks != nullptr)
        NotifyAfter<kStep>(*inHooks, inAction);
}

// A restorer call only when the slot holds one: an empty slot restores nothing.
void RestoreBefore(Action& ioAction)
{
    if (ioAction.HasBeforeRestorer())
        ioAction.RestoreBeforeState();
}

void RestoreAfter(Action& ioAction)
{
    if (ioAction.HasAfterRestorer())
        ioAction.RestoreAfterState();
}

} // namespace

MultiUndoer::MultiUndoer(std::int32_t inMaxLevels)
    : mMaxLevels(inMaxLevels)
    , mSerialCounter(0)
    , mBaseSerialNumber(0)
    , mHooks(nullptr)
    , mDeepRestoreState(false)
{ }

// A copy is a new object that nobody holds yet: its count starts at 0.
// NOLINTNEXTLINE(bugprone-copy-constructor-init): the count is not copied
MultiUndoer::MultiUndoer(const MultiUndoer& inOther)
    : RefCountedObject()
    , mMaxLevels(inOther.mMaxLevels)
    , mActions(inOther.mActions)
    , mSerialCounter(inOther.mSerialCounter)
    , mBaseSerialNumber(inOther.mBaseSerialNumber)
    , mSerialNumbers(inOther.mSerialNumbers)
    , mHooks(inOther.mHooks)
    , mDeepRestoreState(inOther.mDeepRestoreState)
{ }

// The map's references go first, so that an action nothing else holds is
// destroyed while the list is released, oldest first.
MultiUndoer::~MultiUndoer()
{
    mSerialNumbers.clear();
    for (ActionPtr& action : mActions)
        action.reset();
}

std::int32_t MultiUndoer::GetCurSerialNumber() const
{
    const std::size_t lastDone = IndexOfLastDone(mActions);
    if (lastDone == kNone)
        return mBaseSerialNumber;
    const auto entry = mSerialNumbers.find(mActions[lastDone]);
    return entry != mSerialNumbers.end() ? entry->second : mBaseSerialNumber;
}

void MultiUndoer::SetDeepRestoreState(bool inDeepRestoreState) noexcept
{
    mDeepRestoreState = inDeepRestoreState;
}

void MultiUndoer::SetHooks(MultiUndoerHooks* inHooks) noexcept
{
    mHooks = inHooks;
}

void MultiUndoer::OnItemsChanged()
{ }

void MultiUndoer::OnJustBeforePost(ActionPtr /*inAction*/)
{ }

void MultiUndoer::CallUndo(ActionPtr inAction)
{
    NotifiedStep<Step::kUndo>(mHooks, inAction);
}

void MultiUndoer::CallRedo(ActionPtr inAction)
{
    NotifiedStep<Step::kRedo>(mHooks, inAction);
}

// ---------------------------------------------------------------------------
// Posting and trimming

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
        RestoreAfter(*action);
        if (action->IsUndoable())
            RecordUndoableAction(action);
        else
            ClearForNotUndoableAction(action);
        if (mHooks != nullptr)
            mHooks->AfterPost(action);
        OnItemsChanged();
    } catch (...) {
        if (mHooks != nullptr)
            mHooks->AfterPost(action);
        throw;
    }
}

void MultiUndoer::RecordUndoableAction(const ActionPtr& inAction)
{
    PruneRedos();
    mSerialCounter = NextSerialNumber(mSerialCounter);
    // Room is made before the number is recorded, so that running out of
    // memory can never leave a number for an action not in the list.
    MakeRoomForOneMore(mActions, mSerialNumbers, mMaxLevels);
    mSerialNumbers.insert_or_assign(inAction, mSerialCounter);
    mActions.push_back(inAction);
    Prune(KeptAfterPost(mMaxLevels));
}

void MultiUndoer::ClearForNotUndoableAction(const ActionPtr& inAction)
{
    if (dynamic_cast<const ClearUndoStackAction*>(inAction.get()) != nullptr) {
        // The document stays in the state it is in: keep its number, even
        // when the newest actions were undone.
        const std::int32_t current = GetCurSerialNumber();
        Prune(0);
        mBaseSerialNumber = current;
    } else {
        Prune(0);
        mSerialCounter = NextSerialNumber(mSerialCounter);
        mBaseSerialNumber = mSerialCounter;
    }
}

void MultiUndoer::Prune(std::int32_t inKeep)
{
    detail::RemovedActions removed;
    {
        // A viability call-out that breaks its contract and changes a history
        // (this one included) must not destroy what this walk still reads:
        // what nested operations remove is released when the walk and the
        // removal below are over (see ReleaseScope).
        const detail::ReleaseScope walking;
        std::size_t stop = detail::IndexOfNewestToDrop(mActions, inKeep);
        // StillViable() must not change the history; if it did, the removal
        // still stays inside the list.
        if (stop == kNone || mActions.empty())
            return;
        stop = std::min(stop, mActions.size() - 1);
        const auto entry = mSerialNumbers.find(mActions[stop]);
        mBaseSerialNumber = 0;
        if (entry != mSerialNumbers.end()) {
            mBaseSerialNumber = entry->second;
            mSerialNumbers.erase(entry);
        }
        EraseSerialNumbers(mSerialNumbers, mActions.data(), mActions.data() + stop);
        if (!TakeOldest(mActions, stop + 1, removed))
            DropOldest(stop + 1);
    }
    // Released where a trim always released them, unless this trim is itself
    // nested in a walk.
    detail::ReleaseScope::Release(removed);
}

void MultiUndoer::PruneRedos()
{
    const std::size_t firstUndone = IndexOfFirstUndone(mActions);
    if (firstUndone == kNone)
        return;
    EraseSerialNumbers(
        mSerialNumbers, mActions.data() + firstUndone, mActions.data() + mActions.size());
    DropNewest(mActions.size() - firstUndone);
}

// Every removed reference is taken out of the list, and the list is final,
// before any is released: an action's destructor that posts to this history
// then finds a consistent list, and what it appends stays. The removed
// actions are released oldest first.

void MultiUndoer::DropOldest(std::size_t inCount)
{
    inCount = std::min(inCount, mActions.size());
    if (inCount == 1) {
        // The common trim: the kept references move down one place without a
        // change of count, and the dropped one is released once the list is
        // consistent.
        const ActionPtr dropped = std::move(mActions.front());
        std::move(std::next(mActions.begin()), mActions.end(), mActions.begin());
        mActions.pop_back();
        return;
    }
    std::rotate(
        mActions.begin(), mActions.begin() + static_cast<std::ptrdiff_t>(inCount), mActions.end());
    DropNewest(inCount);
}

void MultiUndoer::DropNewest(std::size_t inCount)
{
    inCount = std::min(inCount, mActions.size());
    detail::RemovedActions removed;
    if (TakeNewest(mActions, inCount, removed)) {
        detail::ReleaseScope::Release(removed);
        return;
    }
    // No room to hold them: each is released as it leaves the list.
    std::reverse(mActions.end() - static_cast<std::ptrdiff_t>(inCount), mActions.end());
    for (; inCount > 0 && !mActions.empty(); --inCount) {
        ActionPtr dropped;
        dropped.swap(mActions.back());
        mActions.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Undo, redo and levels

void MultiUndoer::Undo()
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const std::size_t lastDone = IndexOfLastDone(mActions);
    if (lastDone != kNone) {
        const Action* const action = mActions[lastDone].get();
        CallUndo(mActions[lastDone]);
        RestoreAt(lastDone, action, &Action::RestoreBeforeState);
    }
    OnItemsChanged();
}

void MultiUndoer::Redo()
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const std::size_t firstUndone = IndexOfFirstUndone(mActions);
    if (firstUndone != kNone) {
        const Action* const action = mActions[firstUndone].get();
        CallRedo(mActions[firstUndone]);
        RestoreAt(firstUndone, action, &Action::RestoreAfterState);
    }
    OnItemsChanged();
}

// Runs a restorer on the history's own entry for the action of a step. The
// step must not have changed the list; if it did and the action is no
// longer at its place, its restorer is not run. (The restorer itself is held
// for its call by the action, so no further reference is needed here.)
void MultiUndoer::RestoreAt(
    std::size_t inIndex, const Action* inAction, void (Action::*inRestore)())
{
    if (inIndex >= mActions.size() || mActions[inIndex].get() != inAction)
        return;
    Action& action = *mActions[inIndex];
    const bool hasRestorer = inRestore == &Action::RestoreBeforeState ? action.HasBeforeRestorer()
                                                                      : action.HasAfterRestorer();
    if (hasRestorer)
        (action.*inRestore)();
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
    const std::size_t lastDone = IndexOfLastDone(mActions);
    return lastDone != kNone ? mActions[lastDone] : ActionPtr();
}

ActionPtr MultiUndoer::CouldRedoAction()
{
    return std::as_const(*this).CouldRedoAction();
}

ActionPtr MultiUndoer::CouldRedoAction() const
{
    const std::size_t firstUndone = IndexOfFirstUndone(mActions);
    return firstUndone != kNone ? mActions[firstUndone] : ActionPtr();
}

std::uint64_t MultiUndoer::GetLevel()
{
    return std::as_const(*this).GetLevel();
}

std::uint64_t MultiUndoer::GetLevel() const
{
    return static_cast<std::uint64_t>(std::count_if(mActions.begin(), mActions.end(),
        [](const ActionPtr& inAction) { return !IsDoneAction(inAction); }));
}

// The list is searched first, so that the map is asked only with one of its
// own keys and a pointer that is not listed is never dereferenced.
std::optional<std::int32_t> MultiUndoer::GetSerialNumber(const Action* inAction) const
{
    const auto listed = std::find_if(mActions.begin(), mActions.end(),
        [inAction](const ActionPtr& inListed) { return inListed.get() == inAction; });
    if (inAction == nullptr || listed == mActions.end())
        return std::nullopt;
    const auto entry = mSerialNumbers.find(*listed);
    if (entry == mSerialNumbers.end())
        return std::nullopt;
    return entry->second;
}

void MultiUndoer::GotoLevel(std::int32_t inTarget)
{
    const auto self = detail::KeepAliveIfManaged(*this); // see PostAction
    OnJustBeforePost(ActionPtr());
    const auto current = static_cast<std::int32_t>(GetLevel());
    if (inTarget >= 0 && inTarget < current)
        RedoRun(IndexOfFirstUndone(mActions), static_cast<std::size_t>(current - inTarget));
    else if (inTarget > current && static_cast<std::uint64_t>(inTarget) <= mActions.size())
        UndoRun(IndexOfLastDone(mActions), static_cast<std::size_t>(inTarget - current));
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

void MultiUndoer::RedoRun(std::size_t inFirst, std::size_t inCount)
{
    for (std::size_t k = 0; k < inCount && inFirst + k < mActions.size(); ++k)
        CallRedo(mActions[inFirst + k]);
    for (std::size_t k = mDeepRestoreState ? 0 : inCount - 1; k < inCount; ++k)
        if (inFirst + k < mActions.size())
            RestoreAfter(*mActions[inFirst + k]);
}

void MultiUndoer::UndoRun(std::size_t inLast, std::size_t inCount)
{
    for (std::size_t k = 0; k < inCount && k <= inLast && inLast - k < mActions.size(); ++k)
        CallUndo(mActions[inLast - k]);
    for (std::size_t k = mDeepRestoreState ? 0 : inCount - 1; k < inCount && k <= inLast; ++k)
        if (inLast - k < mActions.size())
            RestoreBefore(*mActions[inLast - k]);
}

} // namespace qelundo
