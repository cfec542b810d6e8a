// Defers the release of references that a history or a composite removes
// while an outer walk over a list is in progress on the same thread.
//
// A walk that calls out (the trim asking each kept action StillViable(), a
// composite asking its children) holds positions in lists that a hostile
// call-out may change. While such a walk runs, references removed by nested
// operations on this thread are parked instead of released, so that nothing
// the walk still reads is destroyed under it; the outermost scope releases
// them, in the order removed, when it closes. With no walk in progress a
// removed reference is released at once, where it always was.
#pragma once

#include <qelundo/Action.h>

#include <boost/container/small_vector.hpp>

#include <cstddef>

namespace qelundo::detail {

/// References taken out of a list, in the order in which they are released.
/// Room for the usual few removals is inline, so that a trim allocates nothing.
using RemovedActions = boost::container::small_vector<ActionPtr, 8>;

/// Marks a walk in progress on this thread for the length of a scope.
class ReleaseScope {
public:
    ReleaseScope() noexcept;
    ReleaseScope(const ReleaseScope&) = delete;
    ReleaseScope& operator=(const ReleaseScope&) = delete;
    /// Releases the parked references when this is the outermost scope.
    ~ReleaseScope();

    /// Releases `ioRemoved` in order, or parks it when a walk is in progress
    /// on this thread. Empties `ioRemoved`. When parking runs out of memory,
    /// releases at once.
    static void Release(RemovedActions& ioRemoved) noexcept;

    /// Releases `ioRemoved` or parks it, as above.
    static void Release(ActionPtr& ioRemoved) noexcept;
};

} // namespace qelundo::detail
