// Fails chosen allocations of operator new, for the tests that check what an
// operation leaves when memory runs out. A program that includes this header
// also compiles FailingAllocation.cpp, which replaces the global operator new
// and delete with ones on malloc and free; allocations made with malloc
// directly (as ImGui makes them) never fail.
#pragma once

namespace qelundo::test {

/// How the armed allocation fails: alone, or with every one after it.
enum class Failing { kOnce, kFromThenOn };

/// Arms the failure of one allocation for the length of a scope; disarms it
/// when destroyed.
class FailingAllocation {
public:
    /// Lets `inAllocationsBefore` allocations succeed and fails the next one
    /// (negative: none fails); with kFromThenOn every later one fails too.
    explicit FailingAllocation(long inAllocationsBefore, Failing inFailing = Failing::kOnce);
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    ~FailingAllocation();

    /// Whether an allocation has failed since this was armed.
    bool Failed() const noexcept;
};

/// Every allocation made through operator new so far, failed or not.
long AllocationsMade() noexcept;

} // namespace qelundo::test
