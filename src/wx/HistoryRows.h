// The rows of a history list, kept in step with a MultiUndoer by comparing
// its two ends only: an operation adds or removes actions at the newest end,
// a trim removes them at the oldest end, and while the done actions come
// first the done flags change only between the old and the new current row.
// No such step grows with the number of rows beyond a logarithm, except for
// the rows that really changed. A jump that passes over actions that decline
// leaves done and undone actions interleaved: until they are in two runs
// again, every step reads all the flags.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace qelundo::wx::detail {

// One listed action, held so that what the list shows stays valid between a
// change of the history and the list's update.
struct Row {
    ActionPtr action;
    std::int32_t serial;
    bool done;
};

// What one Sync changed, in the new row numbers (row 0 is the opened state).
struct RowsChange {
    bool countChanged = false;
    bool currentChanged = false;
    bool cleanChanged = false;
    // Rows to draw again, as closed ranges; the rows after a removal at the
    // oldest end are all of them.
    std::vector<std::pair<long, long>> changed;
};

class HistoryRows {
public:
    // Forgets every row: nothing is listed (not even row 0).
    void Clear();
    // Reads `inUndoer`, whose level is `inLevel` and clean serial number
    // `inCleanSerial`, and tells what changed.
    RowsChange Sync(
        const MultiUndoer& inUndoer, int inLevel, std::optional<std::int32_t> inCleanSerial);

    // The actions and row 0, or 0 before the first Sync.
    std::size_t RowCount() const noexcept { return mListed ? mActions.size() + 1 : 0; }
    // Row `inRow` (1 to RowCount() - 1).
    const Row& ActionRow(std::size_t inRow) const { return mActions[inRow - 1]; }
    int Current() const noexcept { return mCurrent; }
    int Clean() const noexcept { return mClean; }
    std::int32_t BaseSerial() const noexcept { return mBaseSerial; }

private:
    // Reads the done flags that can have changed; adds the rows that did to
    // `ioChange` unless the range between the current rows covers them.
    void ReadDoneFlags(const MultiUndoer& inUndoer, std::size_t inLevel, int inOldCurrent,
        int inKept, RowsChange& ioChange);

    std::deque<Row> mActions;
    std::int32_t mBaseSerial = 0;
    int mCurrent = -1;
    int mClean = -1;
    bool mListed = false;
    // The rows' done flags are not one run of done rows, then undone ones.
    bool mInterleaved = false;
};

} // namespace qelundo::wx::detail
