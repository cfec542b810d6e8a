// A pool of equal-sized blocks and the standard allocator over it that the
// history's serial-number map uses, so that recording a serial number takes
// no heap allocation of its own most of the time.
//
// Not part of the interface: the history declares its map with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace qelundo::detail {

/// Hands out blocks of one size, taken from chunks of kBlocksPerChunk and
/// kept on a free list when given back. The chunks go when the pool goes.
/// Not synchronised: one history, one thread at a time.
class NodePool {
public:
    static constexpr std::size_t kBlocksPerChunk = 32;

    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool()
    {
        for (void* chunk : mChunks)
            ::operator delete(chunk);
    }

    /// Returns a block of `inSize` bytes; every call to one pool must ask for
    /// the same size (the first call fixes it). Throws: std::bad_alloc.
    void* Allocate(std::size_t inSize)
    {
        if (mFree == nullptr)
            Grow(inSize);
        Block* block = mFree;
        mFree = block->next;
        return block;
    }

    /// Puts a block from Allocate back on the free list.
    void Deallocate(void* inBlock) noexcept
    {
        auto* block = static_cast<Block*>(inBlock);
        block->next = mFree;
        mFree = block;
    }

private:
    struct Block {
        Block* next;
    };

    void Grow(std::size_t inSize)
    {
        if (mBlockSize == 0)
            mBlockSize = RoundUp(std::max(inSize, sizeof(Block)));
        mChunks.reserve(mChunks.size() + 1);
        auto* chunk = static_cast<unsigned char*>(::operator new(mBlockSize* kBlocksPerChunk));
        mChunks.push_back(chunk);
        for (std::size_t i = kBlocksPerChunk; i-- > 0;)
            Deallocate(chunk + i * mBlockSize);
    }

    static std::size_t RoundUp(std::size_t inSize)
    {
        constexpr std::size_t alignment = alignof(std::max_align_t);
        return (inSize + alignment - 1) / alignment * alignment;
    }

    Block* mFree = nullptr;
    std::size_t mBlockSize = 0;
    std::vector<void*> mChunks;
};

/// A standard allocator that takes single objects from a shared NodePool and
/// anything else from the global allocator. A copied container gets a pool
/// of its own.
template <class T>
class PoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    PoolAllocator()
        : mPool(std::make_shared<NodePool>())
    { }
    template <class U>
    PoolAllocator(const PoolAllocator<U>& inOther) noexcept
        : mPool(inOther.mPool)
    { }

    /// Throws: std::bad_alloc.
    T* allocate(std::size_t inCount)
    {
        if (inCount == 1)
            return static_cast<T*>(mPool->Allocate(sizeof(T)));
        return std::allocator<T>().allocate(inCount);
    }

    void deallocate(T* inPointer, std::size_t inCount) noexcept
    {
        if (inCount == 1)
            mPool->Deallocate(inPointer);
        else
            std::allocator<T>().deallocate(inPointer, inCount);
    }

    PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }

    template <class U>
    bool operator==(const PoolAllocator<U>& inOther) const noexcept
    {
        return mPool == inOther.mPool;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>& inOther) const noexcept
    {
        return mPool != inOther.mPool;
    }

private:
    template <class U>
    friend class PoolAllocator;

    std::shared_ptr<NodePool> mPool;
};

} // namespace qelundo::detail
