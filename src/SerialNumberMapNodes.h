// The nodes of the serial-number map and its lookup, shared by the map's own
// source and the history's sources that look numbers up (so that the lookup
// in a small history's single leaf is compiled into them; a deeper tree is
// searched out of line). See SerialNumberMap.cpp.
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

// A leaf of up to this many entries is searched from its first key: a step
// of that scan (one load, one compare, one well-predicted branch) costs much
// less than a step of a binary search, and a small history's single leaf is
// searched on every serial-number query. Up to 32 entries the scan is the
// faster both for one key asked again and again (every branch predicted) and
// for keys in no order; beyond, the binary search is for the former.
constexpr std::uint32_t kScannedSlots = 32;

// The first of the keys from `inFirst` on that is not below `inKey`; one of
// them must not be.
inline const Key* ScanFrom(const Key* inFirst, Key inKey) noexcept
{
    while (std::less<Key>()(*inFirst, inKey))
        ++inFirst;
    return inFirst;
}

// Whether a scan of the leaf for `inKey` stops at one of its keys.
inline bool ScanStopsIn(const Leaf* inLeaf, Key inKey) noexcept
{
    return inLeaf->count != 0 && !std::less<Key>()(KeysOf(inLeaf)[inLeaf->count - 1], inKey);
}

// The position of the first key in the leaf that is not below `inKey`.
inline std::uint32_t PositionIn(const Leaf* inLeaf, Key inKey) noexcept
{
    const Key* keys = KeysOf(inLeaf);
    const std::uint32_t count = inLeaf->count;
    if (count > kScannedSlots)
        return static_cast<std::uint32_t>(
            std::lower_bound(keys, keys + count, inKey, std::less<Key>()) - keys);
    return ScanStopsIn(inLeaf, inKey) ? static_cast<std::uint32_t>(ScanFrom(keys, inKey) - keys)
                                      : count;
}

// The number that a leaf of up to kScannedSlots entries records for
// `inKey`, or null.
inline const std::int32_t* ScannedNumberIn(const Leaf* inLeaf, Key inKey) noexcept
{
    if (!ScanStopsIn(inLeaf, inKey))
        return nullptr;
    const Key* keys = KeysOf(inLeaf);
    const Key* key = ScanFrom(keys, inKey);
    return *key == inKey ? NumbersOf(inLeaf) + (key - keys) : nullptr;
}

// The last child whose low key is not above `inKey`.
inline std::uint32_t ChildFor(const Inner* inInner, Key inKey) noexcept
{
    const Key* first = inInner->low + 1;
    return static_cast<std::uint32_t>(
        std::upper_bound(first, inInner->low + inInner->count, inKey, std::less<Key>()) - first);
}

// The number recorded for `inKey` in the tree under `inRoot`, which has
// `inHeight` levels of inner nodes above its leaves, or null. The search that
// a lookup makes unless the map is one leaf that is scanned; kept out of line
// so that the lookups compiled into the history stay small.
const std::int32_t* NumberInTree(const void* inRoot, std::uint32_t inHeight, Key inKey) noexcept;

} // namespace qelundo::detail::serial_map

namespace qelundo::detail {

inline const std::int32_t* SerialNumberMap::Find(const Action* inAction) const noexcept
{
    using namespace serial_map;
    if (mRoot == nullptr)
        return nullptr;
    if (mHeight == 0 && static_cast<const Leaf*>(mRoot)->count <= kScannedSlots)
        return ScannedNumberIn(static_cast<const Leaf*>(mRoot), inAction);
    return NumberInTree(mRoot, mHeight, inAction);
}

inline std::int32_t* SerialNumberMap::Find(const Action* inAction) noexcept
{
    return const_cast<std::int32_t*>(static_cast<const SerialNumberMap&>(*this).Find(inAction));
}

} // namespace qelundo::detail
