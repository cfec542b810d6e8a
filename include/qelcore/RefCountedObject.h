// Intrusive reference counting for every object that qelundo shares.
//
// An object derived from RefCountedObject carries its own count, which
// boost::intrusive_ptr raises and lowers through the two hooks below. The
// release that brings the count to zero destroys the object, exactly once,
// on the thread that made that release.
//
//     class Document : public qelcore::utility::RefCountedObject { ... };
//     boost::intrusive_ptr<Document> doc(new Document);   // count 1
//     auto other = doc;                                  // count 2
//     doc.reset();                                       // count 1
//     other.reset();                                     // destroyed here
//
// Objects handed to a pointer must come from single-object `new`: the last
// release frees them with `delete`.
#pragma once

#include <qelcore/Export.h>

#include <atomic>
#include <cstdint>

namespace qelcore::utility {

class QELCORE_VISIBLE RefCountedObject;
void intrusive_ptr_add_ref(const RefCountedObject* inObject) noexcept;
void intrusive_ptr_release(const RefCountedObject* inObject) noexcept;

/// Base class of every reference-counted object: a 32-bit count and two flags.
class QELCORE_VISIBLE RefCountedObject {
public:
    /// Constructs an object that nobody holds yet: count 0, both flags false.
    RefCountedObject() noexcept
        : mRefCount(0)
        , mDeleting(false)
        , mNoAutoDelete(false)
    { }

    /// Constructs a fresh object: a copy starts with count 0 and both flags
    /// false, whatever the source holds.
    RefCountedObject(const RefCountedObject&) noexcept
        : RefCountedObject()
    { }

    /// Assigns nothing: the count and the flags belong to each object alone.
    RefCountedObject& operator=(const RefCountedObject&) noexcept { return *this; }

    /// Destroys the object; the destruction of every derived object runs through it.
    virtual ~RefCountedObject() = default;

    /// Returns the number of references held at this moment (for diagnostics;
    /// another thread may change it at any time).
    std::int32_t GetRefCount() const noexcept { return mRefCount.load(); }

protected:
    /// Sets whether a count that falls to zero leaves the object alive. Nothing
    /// in qelundo sets it; a class that manages its own storage may.
    void SetNoAutoDelete(bool inNoAutoDelete) noexcept { mNoAutoDelete = inNoAutoDelete; }

private:
    friend void intrusive_ptr_add_ref(const RefCountedObject* inObject) noexcept;
    friend void intrusive_ptr_release(const RefCountedObject* inObject) noexcept;

    mutable std::atomic<std::int32_t> mRefCount;
    bool mDeleting;
    bool mNoAutoDelete;
};

/// Adds one reference (an atomic, sequentially consistent increment).
inline void intrusive_ptr_add_ref(const RefCountedObject* inObject) noexcept
{
    inObject->mRefCount.fetch_add(1, std::memory_order_seq_cst);
}

/// Drops one reference; the release that brings the count to zero deletes the
/// object unless it is already being deleted or has auto-deletion turned off.
/// The flags are read only after the count has reached zero, so a reference
/// taken and dropped during the destruction starts no second destruction.
inline void intrusive_ptr_release(const RefCountedObject* inObject) noexcept
{
    if (inObject->mRefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    auto* object = const_cast<RefCountedObject*>(inObject);
    if (object->mDeleting || object->mNoAutoDelete)
        return;
    object->mDeleting = true;
    delete object;
}

} // namespace qelcore::utility
