// Matches a toolkit layer's list rows against the history they show.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <algorithm>
#include <cstddef>

namespace qelundo::detail {

/// The length of the run of old rows, starting at `inFirst` (a row that
/// holds the undoer's oldest action), that the undoer still lists from its
/// oldest action on; at least 1. The history changes only at its two ends, so
/// the rows that match form one prefix of the run, found by bisection.
/// `Rows` is a random-access container of rows with an `action` (ActionPtr).
template <class Rows>
std::size_t CommonRun(const Rows& inRows, std::size_t inFirst, const MultiUndoer& inUndoer)
{
    std::size_t low = 1;
    std::size_t high = std::min<std::size_t>(inRows.size() - inFirst, inUndoer.size());
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (inRows[inFirst + middle - 1].action
            == inUndoer.begin()[static_cast<std::ptrdiff_t>(middle) - 1])
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace qelundo::detail
