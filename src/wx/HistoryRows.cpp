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

// Whether the undoer's done actions all come before its undone ones. The
// level counts the undone actions, so either end tells: the last `inLevel`
// are undone, or the others are done. The shorter end is read, which is one
// action after a post, an undo or a redo at either end of the history.
bool DoneThenUndone(const MultiUndoer& inUndoer, std::size_t inLevel)
{
    const std::size_t count = inUndoer.size();
    if (inLevel == 0 || inLevel >= count)
        return true;
    const auto isDone = [](const ActionPtr& inAction) { return inAction->IsDone(); };
    const auto undone = inUndoer.end() - static_cast<std::ptrdiff_t>(inLevel);
    if (inLevel <= count - inLevel)
        return std::none_of(undone, inUndoer.end(), isDone);
    return std::all_of(inUndoer.begin(), undone, isDone);
}

} // namespace

void HistoryRows::Clear()
{
    mActions.clear();
    mCurrent = -1;
    mClean = -1;
    mListed = false;
    mInterleaved = false;
}

// When the rows and the undoer both list their done actions first, the
// flags that differ are those between the two current rows. Otherwise a jump
// has passed over actions that declined, anywhere between where it started
// and where it ended, and an undo or a redo from there may change a row far
// from the current one: every kept row is read again.
void HistoryRows::ReadDoneFlags(const MultiUndoer& inUndoer, std::size_t inLevel, int inOldCurrent,
    int inKept, RowsChange& ioChange)
{
    const bool twoRuns = DoneThenUndone(inUndoer, inLevel);
    if (!mInterleaved && twoRuns) {
        const int first = std::max(1, std::min(inOldCurrent, mCurrent));
        const int last = std::min(std::max(inOldCurrent, mCurrent), inKept);
        for (int row = first; row <= last; ++row) {
            Row& entry = mActions[static_cast<std::size_t>(row) - 1];
            entry.done = entry.action->IsDone();
        }
    } else {
        for (int row = 1; row <= inKept; ++row) {
            Row& entry = mActions[static_cast<std::size_t>(row) - 1];
            const bool done = entry.action->IsDone();
            if (done == entry.done)
                continue;
            entry.done = done;
            if (!ioChange.changed.empty() && ioChange.changed.back().second == row - 1)
                ioChange.changed.back().second = row;
            else
                ioChange.changed.emplace_back(row, row);
        }
    }
    mInterleaved = !twoRuns;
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
    // A current row that left at either end stood before or after every
    // kept row.
    const int oldCurrentAmongKept
        = wasListed ? std::clamp(oldCurrentRow - static_cast<int>(dropped), 0, lastKept) : 0;
    ReadDoneFlags(inUndoer, level, oldCurrentAmongKept, lastKept, change);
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
