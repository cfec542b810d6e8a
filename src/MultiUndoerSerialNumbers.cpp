// MultiUndoer: the serial numbers of the listed actions.
#include <qelundo/MultiUndoer.h>

#include "MultiUndoerImpl.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace qelundo {

namespace detail {

namespace {

// Above this many, entries are erased in one pass over the map rather than one
// by one (each erasure moves the entries after it).
constexpr std::size_t kEraseOneByOne = 16;

} // namespace

// Erasing n of n entries costs O(n log n), not O(n^2).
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

} // namespace detail

std::int32_t MultiUndoer::GetCurSerialNumber() const
{
    const std::size_t lastDone = detail::IndexOfLastDone(mActions);
    if (lastDone == detail::kNoIndex)
        return mBaseSerialNumber;
    const auto entry = mSerialNumbers.find(mActions[lastDone]);
    return entry != mSerialNumbers.end() ? entry->second : mBaseSerialNumber;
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

} // namespace qelundo
