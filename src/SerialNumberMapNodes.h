// The nodes of the serial-number map and its lookup, shared by the map's own
// source and the history's sources that look numbers up (so that a lookup is
// compiled into them). See SerialNumberMap.cpp.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qelundo::detail::serial_map {

using Key = const Action*;

// The bytes of one stored address.
constexpr std::size_t kKeyBytes = sizeof(Key); // NOLINT(bugprone-sizeof-expression): meant

constexpr std::uint32_t kLeafSlots = 128;
constexpr std::uint32_t kInnerSlots = 64;
// Far more levels than any map that fits in memory needs: each level above
// the leaves multiplies the entries by at least half the inner fan-out.
constexpr std::uint32_t kMaxHeight = 32;

// A leaf is one block: this header, then `capacity` keys, then `capacity`
// numbers.
struct Leaf {
    std::uint32_t count;
    std::uint32_t capacity;
};

// children[i] holds the keys from low[i] (i >= 1) up to low[i + 1]; low[0]
// is not used.
struct Inner {
    std::uint32_t count;
    Key low[kInnerSlots];
    void* children[kInnerSlots];
};

inline Key* KeysOf(Leaf* inLeaf) noexcept
{
    return reinterpret_cast<Key*>(inLeaf + 1);
}

inline const Key* KeysOf(const Leaf* inLeaf) noexcept
{
    return reinterpret_cast<const Key*>(inLeaf + 1);
}

inline std::int32_t* NumbersOf(Leaf* inLeaf) noexcept
{
    return reinterpret_cast<std::int32_t*>(KeysOf(inLeaf) + inLeaf->capacity);
}

inline const std::int32_t* NumbersOf(const Leaf* inLeaf) noexcept
{
    return reinterpret_cast<const std::int32_t*>(KeysOf(inLeaf) + inLeaf->capacity);
}

inline std::uint32_t PositionIn(const Leaf* inLeaf, Key inKey) noexcept
{
    const Key* keys = KeysOf(inLeaf);
    return static_cast<std::uint32_t>(
        std::lower_bound(keys, keys + inLeaf->count, inKey, std::less<Key>()) - keys);
}

// The last child whose low key is not above `inKey`.
inline std::uint32_t ChildFor(const Inner* inInner, Key inKey) noexcept
{
    const Key* first = inInner->low + 1;
    return static_cast<std::uint32_t>(
        std::upper_bound(first, inInner->low + inInner->count, inKey, std::less<Key>()) - first);
}

} // namespace qelundo::detail::serial_map

namespace qelundo::detail {

inline const std::int32_t* SerialNumberMap::Find(const Action* inAction) const noexcept
{
    using namespace serial_map;
    if (mRoot == nullptr)
        return nullptr;
    const void* node = mRoot;
    for (std::uint32_t level = 0; level < mHeight; ++level) {
        const auto* inner = static_cast<const Inner*>(node);
        node = inner->children[ChildFor(inner, inAction)];
    }
    const auto* leaf = static_cast<const Leaf*>(node);
    const std::uint32_t at = PositionIn(leaf, inAction);
    return at < leaf->count && KeysOf(leaf)[at] == inAction ? NumbersOf(leaf) + at : nullptr;
}

inline std::int32_t* SerialNumberMap::Find(const Action* inAction) noexcept
{
    return const_cast<std::int32_t*>(static_cast<const SerialNumberMap&>(*this).Find(inAction));
}

} // namespace qelundo::detail
