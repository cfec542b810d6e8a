#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; negative when disarmed.
long gAllocationsLeft = -1;
// Whether every allocation after the failed one fails as well.
bool gFailingPersists = false;
// Whether an allocation has failed since the failure was last armed.
bool gFailed = false;
long gAllocationsMade = 0;

void* Allocate(std::size_t inSize)
{
    ++gAllocationsMade;
    if (gAllocationsLeft == 0) {
        gFailed = true;
        if (!gFailingPersists)
            gAllocationsLeft = -1;
        return nullptr;
    }
    if (gAllocationsLeft > 0)
        --gAllocationsLeft;
    return std::malloc(inSize != 0 ? inSize : 1);
}

} // namespace

namespace qelundo::test {

FailingAllocation::FailingAllocation(long inAllocationsBefore, Failing inFailing)
{
    gFailingPersists = inFailing == Failing::kFromThenOn;
    gFailed = false;
    gAllocationsLeft = inAllocationsBefore;
}

FailingAllocation::~FailingAllocation()
{
    gAllocationsLeft = -1;
    gFailingPersists = false;
}

bool FailingAllocation::Failed() const noexcept
{
    return gFailed;
}

long AllocationsMade() noexcept
{
    return gAllocationsMade;
}

} // namespace qelundo::test

// The replacements below pair malloc with free on purpose; GCC's inliner sees
// only the free behind a delete-expression.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t inSize)
{
    if (void* memory = Allocate(inSize))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept
{
    return Allocate(inSize);
}
void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}
