// Counts the live heap of the whole process while a heap row is measured
// (the timed workloads run without counting, so that counting costs none of
// them anything): malloc and its relatives are interposed to count the live
// blocks and their footprint, each block's
// usable size plus glibc's chunk header. (glibc's own statistics count blocks
// cached for reuse as in use, so they cannot be used for differences.) Qt,
// wxWidgets and operator new all end in these functions, so every
// implementation is measured the same way.
#include "Workloads.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t inSize);
void* __libc_calloc(std::size_t inCount, std::size_t inSize);
void* __libc_realloc(void* inBlock, std::size_t inSize);
void* __libc_memalign(std::size_t inAlignment, std::size_t inSize);
void __libc_free(void* inBlock);
}

namespace {

// The benchmark is single-threaded; relaxed atomics keep a stray thread of
// a peer library from corrupting the counts.
std::atomic<bool> gCounting { false };
std::atomic<std::int64_t> gLiveBlocks { 0 };
std::atomic<std::int64_t> gLiveBytes { 0 };

std::int64_t Footprint(void* inBlock) noexcept
{
    return static_cast<std::int64_t>(malloc_usable_size(inBlock) + sizeof(std::size_t));
}

void* Counted(void* inBlock) noexcept
{
    if (inBlock != nullptr && gCounting.load(std::memory_order_relaxed)) {
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
        gLiveBytes.fetch_add(Footprint(inBlock), std::memory_order_relaxed);
    }
    return inBlock;
}

void Uncounted(void* inBlock) noexcept
{
    if (inBlock != nullptr && gCounting.load(std::memory_order_relaxed)) {
        gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
        gLiveBytes.fetch_sub(Footprint(inBlock), std::memory_order_relaxed);
    }
}

} // namespace

extern "C" {

void* malloc(std::size_t inSize) noexcept
{
    return Counted(__libc_malloc(inSize));
}

void* calloc(std::size_t inCount, std::size_t inSize) noexcept
{
    return Counted(__libc_calloc(inCount, inSize));
}

void* realloc(void* inBlock, std::size_t inSize) noexcept
{
    if (!gCounting.load(std::memory_order_relaxed))
        return __libc_realloc(inBlock, inSize);
    const std::int64_t before = inBlock != nullptr ? Footprint(inBlock) : 0;
    void* block = __libc_realloc(inBlock, inSize);
    if (block == nullptr) {
        if (inBlock != nullptr && inSize == 0) { // freed
            gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
            gLiveBytes.fetch_sub(before, std::memory_order_relaxed);
        }
        return nullptr;
    }
    if (inBlock == nullptr)
        return Counted(block);
    gLiveBytes.fetch_add(Footprint(block) - before, std::memory_order_relaxed);
    return block;
}

void* memalign(std::size_t inAlignment, std::size_t inSize) noexcept
{
    return Counted(__libc_memalign(inAlignment, inSize));
}

void* aligned_alloc(std::size_t inAlignment, std::size_t inSize) noexcept
{
    return Counted(__libc_memalign(inAlignment, inSize));
}

int posix_memalign(void** outBlock, std::size_t inAlignment, std::size_t inSize) noexcept
{
    void* block = Counted(__libc_memalign(inAlignment, inSize));
    if (block == nullptr)
        return ENOMEM;
    *outBlock = block;
    return 0;
}

void free(void* inBlock) noexcept
{
    Uncounted(inBlock);
    __libc_free(inBlock);
}

} // extern "C"

namespace qelundo::bench {

void CountHeap(bool inCounting)
{
    gCounting.store(inCounting, std::memory_order_relaxed);
}

HeapCounter CurrentHeap()
{
    return HeapCounter { gLiveBytes.load(std::memory_order_relaxed),
        gLiveBlocks.load(std::memory_order_relaxed) };
}

} // namespace qelundo::bench
