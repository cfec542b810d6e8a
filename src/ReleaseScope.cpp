#include "ReleaseScope.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qelundo::detail {

namespace {

thread_local std::size_t tOpenScopes = 0;
thread_local std::vector<ActionPtr> tParked;

// Parks every reference or none: on running out of memory the caller
// releases them itself.
bool Park(ActionPtr* ioFirst, std::size_t inCount) noexcept
{
    if (tOpenScopes == 0)
        return false;
    try {
        const std::size_t needed = tParked.size() + inCount;
        if (needed > tParked.capacity())
            tParked.reserve(std::max(needed, 2 * tParked.capacity()));
    } catch (...) {
        return false;
    }
    for (std::size_t i = 0; i < inCount; ++i)
        tParked.push_back(std::move(ioFirst[i]));
    return true;
}

} // namespace

ReleaseScope::ReleaseScope() noexcept
{
    ++tOpenScopes;
}

// A released action's destructor may open and close scopes of its own; what
// they park they release themselves. The list keeps its room for the next
// walk unless a large removal made it big.
ReleaseScope::~ReleaseScope()
{
    if (--tOpenScopes != 0)
        return;
    std::vector<ActionPtr> releasing;
    while (!tParked.empty()) {
        releasing.swap(tParked);
        for (ActionPtr& action : releasing)
            action.reset();
        releasing.clear();
    }
    constexpr std::size_t kKeptRoom = 256;
    if (releasing.capacity() <= kKeptRoom && tParked.capacity() < releasing.capacity())
        tParked.swap(releasing);
}

void ReleaseScope::Release(RemovedActions& ioRemoved) noexcept
{
    if (!Park(ioRemoved.data(), ioRemoved.size()))
        for (ActionPtr& action : ioRemoved)
            action.reset();
    ioRemoved.clear();
}

void ReleaseScope::Release(ActionPtr& ioRemoved) noexcept
{
    if (!Park(&ioRemoved, 1))
        ioRemoved.reset();
}

} // namespace qelundo::detail
