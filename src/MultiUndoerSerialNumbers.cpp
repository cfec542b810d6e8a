// MultiUndoer: the serial numbers of the listed actions.
#include <qelundo/MultiUndoer.h>

#include "MultiUndoerImpl.h"
#include "SerialNumberMapNodes.h"

#include <algorithm>
#include <cstddef>

namespace qelundo {

// Each erasure takes logarithmic time, so erasing k entries costs O(k log n).
void detail::EraseSerialNumbers(
    SerialNumberMap& ioMap, const ActionPtr* inFirst, const ActionPtr* inLast) noexcept
{
    for (const ActionPtr* action = inFirst; action != inLast; ++action)
        ioMap.Erase(action->get());
}

// The newest done action's number. Hosts ask this often (a clean-state test
// per refresh), so the list is walked by pointer from its end: a shorter loop
// than one by index.
std::int32_t MultiUndoer::GetCurSerialNumber() const
{
    for (auto action = mActions.rbegin(); action != mActions.rend(); ++action)
        if ((*action)->IsDone()) {
            const std::int32_t* number = mSerialNumbers.Find(action->get());
            return number != nullptr ? *number : mBaseSerialNumber;
        }
    return mBaseSerialNumber;
}

// The list is searched first, so that the map is asked only with one of its
// own keys and a pointer that is not listed is never dereferenced.
std::optional<std::int32_t> MultiUndoer::GetSerialNumber(const Action* inAction) const
{
    const auto listed = std::find_if(mActions.begin(), mActions.end(),
        [inAction](const ActionPtr& inListed) { return inListed.get() == inAction; });
    if (inAction == nullptr || listed == mActions.end())
        return std::nullopt;
    const std::int32_t* number = mSerialNumbers.Find(listed->get());
    if (number == nullptr)
        return std::nullopt;
    return *number;
}

} // namespace qelundo
