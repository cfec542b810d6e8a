#include "HistoryRows.h"

#include "../CommonRun.h"

#include <algorithm>

namespace qelundo::wx::detail {

namespace {

// The listed actions' serial numbers grow from the oldest to the newest,
// modulo 2^32: counted from the oldest they are sorted.
int FindSerialRow(
    const std::deque<Row>& inRows, std::int32_t inBase, std::optional<std::int32_t> inSerial)
{
    if (!inSerial)
        return -1;
    if (*inSerial == inBase)
        return 0;
    if (inRows.empty())
        return -1;
    const auto distance = [first = inRows.front().serial](std::int32_t inValue) {
        return static_cast<std::uint32_t>(inValue) - static_cast<std::uint32_t>(first);
    };
    const std::uint32_t wanted = distance(*inSerial);
    const auto found = std::lower_bound(inRows.begin(), inRows.end(), wanted,
        [&distance](const Row& inRow, std::uint32_t inWanted) {
            return distance(inRow.serial) < inWanted;
        });
    if (found == inRows.end() || found->serial != *inSerial)
        return -1;
    return static_cast<int>(found - inRows.begin()) + 1;
}

// The serial number of a listed action. The newest action, when done (as
// after every post), is the current state's, found without searching.
std::int32_t SerialNumberOf(const MultiUndoer& inUndoer, MultiUndoer::const_iterator inAction)
{
    if (inAction + 1 == inUndoer.end() && (*inAction)->IsDone())
        return inUndoer.GetCurSerialNumber();
    return inUndoer.GetSerialNumber(inAction->get()).value_or(0);
}

} // namespace

void HistoryRows::Clear()
{
    mActions.clear();
    mCurrent = -1;
    mClean = -1;
    mListed = false;
}

RowsChange HistoryRows::Sync(
    const MultiUndoer& inUndoer, int inLevel, std::optional<std::int32_t> inCleanSerial)
{
    RowsChange change;
    const std::size_t oldCount = mActions.size();
    const std::size_t newCount = inUndoer.size();
    const Action* oldest = newCount > 0 ? inUndoer.begin()->get() : nullptr;
    std::size_t dropped = 0;
    while (dropped < oldCount && mActions[dropped].action.get() != oldest)
        ++dropped;
    const std::size_t kept
        = dropped < oldCount ? qelundo::detail::CommonRun(mActions, dropped, inUndoer) : 0;

    const bool wasListed = mListed;
    const int oldCurrentRow = wasListed ? mCurrent : -1;
    const int oldCleanRow = wasListed ? mClean : -1;
    mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(dropped + kept), mActions.end());
    mActions.erase(mActions.begin(), mActions.begin() + static_cast<std::ptrdiff_t>(dropped));
    for (auto action = inUndoer.begin() + static_cast<std::ptrdiff_t>(kept);
         action != inUndoer.end(); ++action)
        mActions.push_back(Row { *action, SerialNumberOf(inUndoer, action), (*action)->IsDone() });
    mListed = true;
    change.countChanged = !wasListed || oldCount != newCount;

    // A kept row's number after the change, or -1 when it is gone.
    const auto keptRow = [&](int inOldRow) {
        if (inOldRow <= 0)
            return inOldRow;
        const int row = inOldRow - static_cast<int>(dropped);
        return row >= 1 && row <= static_cast<int>(kept) ? row : -1;
    };
    const int oldCurrent = keptRow(wasListed ? oldCurrentRow : 0);
    const int oldClean = keptRow(oldCleanRow);
    const auto level = static_cast<std::size_t>(std::max(inLevel, 0));
    const int newCurrent = static_cast<int>(newCount - std::min(level, newCount));
    const std::int32_t oldBase = mBaseSerial;
    mBaseSerial = inUndoer.GetBaseSerialNumber();
    mCurrent = newCurrent;
    mClean = FindSerialRow(mActions, mBaseSerial, inCleanSerial);
    change.currentChanged = oldCurrentRow != mCurrent;
    change.cleanChanged = oldCleanRow != mClean;

    const long lastRow = static_cast<long>(mActions.size());
    const auto changed = [&](long inFirst, long inLast) {
        inFirst = std::max(inFirst, 0L);
        inLast = std::min(inLast, lastRow);
        if (inFirst <= inLast)
            change.changed.emplace_back(inFirst, inLast);
    };
    // Removed at the oldest end: every row moved up. Added or removed at the
    // newest end: the rows from there on.
    if (!wasListed || dropped > 0)
        changed(0, lastRow);
    else if (kept < std::max(oldCount, newCount))
        changed(static_cast<long>(kept) + 1, std::max<long>(lastRow, static_cast<long>(oldCount)));

    const int movedFirst = oldCurrent >= 0 ? std::min(oldCurrent, newCurrent) : newCurrent;
    const int movedLast = oldCurrent >= 0 ? std::max(oldCurrent, newCurrent) : newCurrent;
    const int lastKept = static_cast<int>(kept);
    for (int row = std::max(1, movedFirst); row <= std::min(movedLast, lastKept); ++row) {
        Row& entry = mActions[static_cast<std::size_t>(row) - 1];
        entry.done = entry.action->IsDone();
    }
    if (oldCurrent != newCurrent || change.currentChanged)
        changed(movedFirst, std::min(movedLast, lastKept));
    if (oldClean != mClean || change.cleanChanged) {
        if (oldClean >= 0)
            changed(oldClean, oldClean);
        if (mClean >= 0)
            changed(mClean, mClean);
    }
    if (oldBase != mBaseSerial)
        changed(0, 0);
    return change;
}

} // namespace qelundo::wx::detail
