// Counts the operations that a toolkit layer's history runs on its undoer.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <boost/intrusive_ptr.hpp>

#include <utility>

namespace qelundo::detail {

/// Counts one of a history's own operations for the length of a scope, so
/// that the undoer's end-of-operation call does not notify the toolkit twice,
/// and keeps the undoer alive meanwhile, also when code that the operation
/// calls destroys the history. `OwnerRef` is a weak reference to the history
/// (QPointer, wxWeakRef): null once the history is gone, and then the count,
/// which the history holds, is left alone.
template <class OwnerRef>
class CountedOperation {
public:
    /// Adds one to `ioDepth`, a member of the history that `inOwner` refers to.
    CountedOperation(OwnerRef inOwner, int& ioDepth, boost::intrusive_ptr<MultiUndoer> inUndoer)
        : mOwner(std::move(inOwner))
        , mDepth(&ioDepth)
        , mUndoer(std::move(inUndoer))
    {
        ++*mDepth;
    }
    CountedOperation(const CountedOperation&) = delete;
    CountedOperation& operator=(const CountedOperation&) = delete;
    ~CountedOperation()
    {
        if (mOwner)
            --*mDepth;
    }

    /// The undoer that the operation works on, alive to the end of the scope.
    // NOLINTNEXTLINE(readability-identifier-naming): named as in the core, also where the Qt layer includes it.
    MultiUndoer& Undoer() const noexcept { return *mUndoer; }

private:
    OwnerRef mOwner;
    int* mDepth;
    boost::intrusive_ptr<MultiUndoer> mUndoer;
};

} // namespace qelundo::detail
