// The serial-number map: a B+ tree whose leaves are sorted arrays of entries,
// the actions' addresses and their numbers apart (12 bytes an entry), and
// whose inner nodes hold up to 64 children. A map of up to 128 entries is a
// single leaf that grows as the history's list does, so a small history keeps
// one block of exactly the room it asked for.
//
// The entries of a full leaf overflow into a neighbour with room before the
// leaf is split, and neighbours that fit into one node are merged after a
// removal, so that the leaves stay well filled whatever order the addresses
// come in. Every operation walks one path from the root: its time is
// logarithmic in the number of entries, with a shift of at most one node.
// A leaf of up to 32 entries is searched by a scan from its first key, a
// larger one by a binary search.
#include "SerialNumberMapNodes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace qelundo::detail {

namespace {

using namespace serial_map;

// Throws: std::bad_alloc.
Leaf* NewLeaf(std::uint32_t inCapacity)
{
    static_assert(alignof(Leaf) >= alignof(std::int32_t) && sizeof(Leaf) % alignof(Key) == 0);
    void* memory = ::operator new(sizeof(Leaf) + inCapacity * (kKeyBytes + sizeof(std::int32_t)));
    return ::new (memory) Leaf { 0, inCapacity };
}

void FreeLeaf(Leaf* inLeaf) noexcept
{
    ::operator delete(inLeaf);
}

// Throws: std::bad_alloc.
Inner* NewInner()
{
    return ::new (::operator new(sizeof(Inner))) Inner {};
}

void FreeInner(Inner* inInner) noexcept
{
    ::operator delete(inInner);
}

void Hold(Key inKey) noexcept
{
    qelcore::utility::intrusive_ptr_add_ref(inKey);
}

void Drop(Key inKey) noexcept
{
    qelcore::utility::intrusive_ptr_release(inKey);
}

void InsertEntry(Leaf* ioLeaf, std::uint32_t inAt, Key inKey, std::int32_t inNumber) noexcept
{
    Key* keys = KeysOf(ioLeaf);
    std::int32_t* numbers = NumbersOf(ioLeaf);
    std::memmove(keys + inAt + 1, keys + inAt, (ioLeaf->count - inAt) * kKeyBytes);
    std::memmove(numbers + inAt + 1, numbers + inAt, (ioLeaf->count - inAt) * sizeof(std::int32_t));
    keys[inAt] = inKey;
    numbers[inAt] = inNumber;
    ++ioLeaf->count;
}

void RemoveEntry(Leaf* ioLeaf, std::uint32_t inAt) noexcept
{
    Key* keys = KeysOf(ioLeaf);
    std::int32_t* numbers = NumbersOf(ioLeaf);
    --ioLeaf->count;
    std::memmove(keys + inAt, keys + inAt + 1, (ioLeaf->count - inAt) * kKeyBytes);
    std::memmove(numbers + inAt, numbers + inAt + 1, (ioLeaf->count - inAt) * sizeof(std::int32_t));
}

// Moves the entries [inFrom, count) of `ioSource` to the end of `ioTarget`.
void MoveEntries(Leaf* ioSource, std::uint32_t inFrom, Leaf* ioTarget) noexcept
{
    const std::uint32_t moved = ioSource->count - inFrom;
    std::memcpy(KeysOf(ioTarget) + ioTarget->count, KeysOf(ioSource) + inFrom, moved * kKeyBytes);
    std::memcpy(NumbersOf(ioTarget) + ioTarget->count, NumbersOf(ioSource) + inFrom,
        moved * sizeof(std::int32_t));
    ioTarget->count += moved;
    ioSource->count = inFrom;
}

void InsertChild(Inner* ioInner, std::uint32_t inAt, Key inLow, void* inChild) noexcept
{
    const std::uint32_t after = ioInner->count - inAt;
    std::memmove(ioInner->low + inAt + 1, ioInner->low + inAt, after * kKeyBytes);
    std::memmove(ioInner->children + inAt + 1, ioInner->children + inAt, after * sizeof(void*));
    ioInner->low[inAt] = inLow;
    ioInner->children[inAt] = inChild;
    ++ioInner->count;
}

void RemoveChild(Inner* ioInner, std::uint32_t inAt) noexcept
{
    --ioInner->count;
    const std::uint32_t after = ioInner->count - inAt;
    std::memmove(ioInner->low + inAt, ioInner->low + inAt + 1, after * kKeyBytes);
    std::memmove(ioInner->children + inAt, ioInner->children + inAt + 1, after * sizeof(void*));
}

// Frees a detached subtree and drops its references.
void FreeTree(void* ioNode, std::uint32_t inHeight) noexcept
{
    if (inHeight == 0) {
        auto* leaf = static_cast<Leaf*>(ioNode);
        for (std::uint32_t i = 0; i < leaf->count; ++i)
            Drop(KeysOf(leaf)[i]);
        FreeLeaf(leaf);
        return;
    }
    auto* inner = static_cast<Inner*>(ioNode);
    for (std::uint32_t i = 0; i < inner->count; ++i)
        FreeTree(inner->children[i], inHeight - 1);
    FreeInner(inner);
}

// Throws: std::bad_alloc (nothing is held then).
void* CopyTree(const void* inNode, std::uint32_t inHeight)
{
    if (inHeight == 0) {
        const auto* leaf = static_cast<const Leaf*>(inNode);
        Leaf* copy = NewLeaf(leaf->capacity);
        std::memcpy(KeysOf(copy), KeysOf(leaf), leaf->count * kKeyBytes);
        std::memcpy(NumbersOf(copy), NumbersOf(leaf), leaf->count * sizeof(std::int32_t));
        copy->count = leaf->count;
        for (std::uint32_t i = 0; i < copy->count; ++i)
            Hold(KeysOf(copy)[i]);
        return copy;
    }
    const auto* inner = static_cast<const Inner*>(inNode);
    Inner* copy = NewInner();
    try {
        for (std::uint32_t i = 0; i < inner->count; ++i) {
            copy->children[i] = CopyTree(inner->children[i], inHeight - 1);
            copy->low[i] = inner->low[i];
            ++copy->count;
        }
    } catch (...) {
        FreeTree(copy, inHeight);
        throw;
    }
    return copy;
}

// The nodes from the root to a leaf, and the child taken at each.
struct Path {
    Inner* nodes[kMaxHeight];
    std::uint32_t children[kMaxHeight];
};

Leaf* Descend(void* inRoot, std::uint32_t inHeight, Key inKey, Path& outPath) noexcept
{
    void* node = inRoot;
    for (std::uint32_t level = 0; level < inHeight; ++level) {
        auto* inner = static_cast<Inner*>(node);
        const std::uint32_t child = ChildFor(inner, inKey);
        outPath.nodes[level] = inner;
        outPath.children[level] = child;
        node = inner->children[child];
    }
    return static_cast<Leaf*>(node);
}

// How far along its parent a full leaf looks for a leaf with room before it
// splits: the full leaves between pass one entry each along.
constexpr std::uint32_t kOverflowReach = 3;

Leaf* LeafChild(const Inner* inParent, std::uint32_t inChild) noexcept
{
    return static_cast<Leaf*>(inParent->children[inChild]);
}

// Moves the first entry of the full leaf `inChild` to the end of the leaf
// on its left, which has room.
void PassFirstLeft(Inner* ioParent, std::uint32_t inChild) noexcept
{
    Leaf* leaf = LeafChild(ioParent, inChild);
    InsertEntry(LeafChild(ioParent, inChild - 1), LeafChild(ioParent, inChild - 1)->count,
        KeysOf(leaf)[0], NumbersOf(leaf)[0]);
    RemoveEntry(leaf, 0);
    ioParent->low[inChild] = KeysOf(leaf)[0];
}

// Moves the last entry of the full leaf `inChild` to the front of the leaf
// on its right, which has room.
void PassLastRight(Inner* ioParent, std::uint32_t inChild) noexcept
{
    Leaf* leaf = LeafChild(ioParent, inChild);
    Leaf* right = LeafChild(ioParent, inChild + 1);
    const std::uint32_t last = leaf->count - 1;
    InsertEntry(right, 0, KeysOf(leaf)[last], NumbersOf(leaf)[last]);
    RemoveEntry(leaf, last);
    ioParent->low[inChild + 1] = KeysOf(right)[0];
}

// A full leaf makes room for the new entry by passing its first entry
// towards a leaf on its left with room, or its last towards one on its right,
// within its parent; the separators move with the entries.
bool OverflowIntoNeighbour(const Path& inPath, std::uint32_t inHeight, Leaf* ioLeaf,
    std::uint32_t inAt, Key inKey, std::int32_t inNumber) noexcept
{
    if (inHeight == 0)
        return false;
    Leaf* leaf = ioLeaf;
    Inner* parent = inPath.nodes[inHeight - 1];
    const std::uint32_t child = inPath.children[inHeight - 1];
    for (std::uint32_t reach = 1; reach <= kOverflowReach; ++reach) {
        if (reach <= child) {
            const Leaf* target = LeafChild(parent, child - reach);
            if (target->count < target->capacity) {
                for (std::uint32_t k = child - reach + 1; k < child; ++k)
                    PassFirstLeft(parent, k);
                Leaf* left = LeafChild(parent, child - 1);
                if (inAt == 0) {
                    InsertEntry(left, left->count, inKey, inNumber);
                    parent->low[child] = KeysOf(leaf)[0];
                } else {
                    PassFirstLeft(parent, child);
                    InsertEntry(leaf, inAt - 1, inKey, inNumber);
                    parent->low[child] = KeysOf(leaf)[0];
                }
                return true;
            }
        }
        if (child + reach < parent->count) {
            const Leaf* target = LeafChild(parent, child + reach);
            if (target->count < target->capacity) {
                for (std::uint32_t k = child + reach - 1; k > child; --k)
                    PassLastRight(parent, k);
                Leaf* right = LeafChild(parent, child + 1);
                if (inAt == leaf->count) {
                    InsertEntry(right, 0, inKey, inNumber);
                    parent->low[child + 1] = inKey;
                } else {
                    PassLastRight(parent, child);
                    InsertEntry(leaf, inAt, inKey, inNumber);
                }
                return true;
            }
        }
    }
    return false;
}

// Splits the full leaf and every full node above it, allocating every node
// that takes before changing anything.
void Split(void*& ioRoot, std::uint32_t& ioHeight, const Path& inPath, Leaf* ioLeaf,
    std::uint32_t inAt, Key inKey, std::int32_t inNumber)
{
    const Path& path = inPath;
    Leaf* leaf = ioLeaf;
    const std::uint32_t height = ioHeight;
    std::uint32_t fullAbove = 0;
    while (fullAbove < height && path.nodes[height - 1 - fullAbove]->count == kInnerSlots)
        ++fullAbove;
    const bool newRoot = fullAbove == height;
    // GCOVR_EXCL_START: a map of kMaxHeight levels would hold more entries
    // than memory can
    if (newRoot && height + 1 >= kMaxHeight)
        throw std::bad_alloc();
    // GCOVR_EXCL_STOP
    const std::uint32_t newInners = fullAbove + (newRoot ? 1 : 0);
    Inner* inners[kMaxHeight] = {};
    Leaf* fresh = NewLeaf(kLeafSlots);
    try {
        for (std::uint32_t i = 0; i < newInners; ++i)
            inners[i] = NewInner();
    } catch (...) {
        for (Inner* inner : inners)
            if (inner != nullptr)
                FreeInner(inner);
        FreeLeaf(fresh);
        throw;
    }

    const std::uint32_t half = leaf->count / 2;
    MoveEntries(leaf, half, fresh);
    if (inAt <= half)
        InsertEntry(leaf, inAt, inKey, inNumber);
    else
        InsertEntry(fresh, inAt - half, inKey, inNumber);
    Key low = KeysOf(fresh)[0];
    void* child = fresh;
    std::uint32_t used = 0;
    for (std::uint32_t level = height; level-- > 0;) {
        Inner* parent = path.nodes[level];
        const std::uint32_t at = path.children[level] + 1;
        if (parent->count < kInnerSlots) {
            InsertChild(parent, at, low, child);
            return;
        }
        Inner* right = inners[used++];
        constexpr std::uint32_t kHalf = kInnerSlots / 2;
        right->count = kInnerSlots - kHalf;
        std::memcpy(right->low, parent->low + kHalf, right->count * kKeyBytes);
        std::memcpy(right->children, parent->children + kHalf, right->count * sizeof(void*));
        parent->count = kHalf;
        if (at <= kHalf)
            InsertChild(parent, at, low, child);
        else
            InsertChild(right, at - kHalf, low, child);
        low = right->low[0];
        child = right;
    }
    Inner* root = inners[used];
    root->count = 2;
    root->children[0] = ioRoot;
    root->children[1] = child;
    root->low[1] = low;
    ioRoot = root;
    ++ioHeight;
}

// After a removal below the path's end: merges each node on the path with a
// neighbour when both fit into one, from the leaf up, then lets a root with a
// single child go.
void MergeUp(void*& ioRoot, std::uint32_t& ioHeight, const Path& inPath) noexcept
{
    for (std::uint32_t level = ioHeight; level-- > 0;) {
        Inner* parent = inPath.nodes[level];
        const std::uint32_t child = inPath.children[level];
        if (parent->count < 2)
            break;
        const std::uint32_t first = child + 1 < parent->count ? child : child - 1;
        if (level + 1 == ioHeight) {
            auto* left = static_cast<Leaf*>(parent->children[first]);
            auto* right = static_cast<Leaf*>(parent->children[first + 1]);
            if (left->count + right->count > left->capacity)
                break;
            MoveEntries(right, 0, left);
            FreeLeaf(right);
        } else {
            auto* left = static_cast<Inner*>(parent->children[first]);
            auto* right = static_cast<Inner*>(parent->children[first + 1]);
            if (left->count + right->count > kInnerSlots)
                break;
            right->low[0] = parent->low[first + 1];
            std::memcpy(left->low + left->count, right->low, right->count * kKeyBytes);
            std::memcpy(
                left->children + left->count, right->children, right->count * sizeof(void*));
            left->count += right->count;
            FreeInner(right);
        }
        RemoveChild(parent, first + 1);
    }
    while (ioHeight > 0 && static_cast<Inner*>(ioRoot)->count == 1) {
        auto* root = static_cast<Inner*>(ioRoot);
        ioRoot = root->children[0];
        FreeInner(root);
        --ioHeight;
    }
}

} // namespace

SerialNumberMap::SerialNumberMap(const SerialNumberMap& inOther)
{
    if (inOther.mRoot == nullptr)
        return;
    mRoot = CopyTree(inOther.mRoot, inOther.mHeight);
    mHeight = inOther.mHeight;
    mSize = inOther.mSize;
}

SerialNumberMap::~SerialNumberMap()
{
    Clear();
}

void SerialNumberMap::Clear() noexcept
{
    void* const root = std::exchange(mRoot, nullptr);
    const std::uint32_t height = std::exchange(mHeight, 0);
    mSize = 0;
    if (root != nullptr)
        FreeTree(root, height);
}

void SerialNumberMap::InsertOrAssign(
    const ActionPtr& inAction, std::int32_t inNumber, std::size_t inCapacity)
{
    const Key key = inAction.get();
    const auto wanted = static_cast<std::uint32_t>(
        std::min<std::size_t>(std::max(inCapacity, mSize + 1), kLeafSlots));
    if (mRoot == nullptr) {
        mRoot = NewLeaf(wanted);
        mHeight = 0;
    }
    Path path;
    Leaf* leaf = Descend(mRoot, mHeight, key, path);
    const std::uint32_t at = PositionIn(leaf, key);
    if (at < leaf->count && KeysOf(leaf)[at] == key) {
        NumbersOf(leaf)[at] = inNumber;
        return;
    }
    if (leaf->count == leaf->capacity && mHeight == 0 && leaf->capacity < kLeafSlots) {
        // The single leaf grows as a vector does, to the room asked for.
        Leaf* grown = NewLeaf(wanted);
        MoveEntries(leaf, 0, grown);
        FreeLeaf(leaf);
        mRoot = leaf = grown;
    }
    if (leaf->count < leaf->capacity) {
        InsertEntry(leaf, at, key, inNumber);
    } else if (!OverflowIntoNeighbour(path, mHeight, leaf, at, key, inNumber)) {
        Split(mRoot, mHeight, path, leaf, at, key, inNumber);
    }
    Hold(key);
    ++mSize;
}

const std::int32_t* serial_map::NumberInTree(
    const void* inRoot, std::uint32_t inHeight, Key inKey) noexcept
{
    const void* node = inRoot;
    for (std::uint32_t level = 0; level < inHeight; ++level) {
        const auto* inner = static_cast<const Inner*>(node);
        node = inner->children[ChildFor(inner, inKey)];
    }
    const auto* leaf = static_cast<const Leaf*>(node);
    const std::uint32_t at = PositionIn(leaf, inKey);
    return at < leaf->count && KeysOf(leaf)[at] == inKey ? NumbersOf(leaf) + at : nullptr;
}

bool SerialNumberMap::Erase(const Action* inAction) noexcept
{
    if (mRoot == nullptr)
        return false;
    Path path;
    Leaf* leaf = Descend(mRoot, mHeight, inAction, path);
    const std::uint32_t at = PositionIn(leaf, inAction);
    if (at >= leaf->count || KeysOf(leaf)[at] != inAction)
        return false;
    RemoveEntry(leaf, at);
    --mSize;
    MergeUp(mRoot, mHeight, path);
    Drop(inAction);
    return true;
}

} // namespace qelundo::detail
