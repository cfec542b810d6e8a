// Defers the release of references on this thread until an outer operation is
// ready for it. One mechanism serves every removal:
//
// - A walk that calls out (the trim asking each kept action StillViable())
//   holds positions in lists that a hostile call-out may change. While it
//   runs, references that nested operations remove are parked instead of
//   released, so that nothing the walk still reads is destroyed under it; the
//   outermost scope releases them, in the order removed, when it closes. With
//   no scope open a removed reference is released at once, where it always
//   was.
// - A destroyed composite hands its children and restorers to the scope. A
//   nested composite that the scope's own loop is releasing leaves its parts
//   to that loop, so that a nest of any depth is destroyed by one loop rather
//   than by recursion, in the same order as by recursion.
//
// The scope is an object on the stack of the outermost operation. The thread
// reaches it through a raw thread_local pointer, which has no destructor: a
// history or a composite destroyed after the thread's thread_local objects
// are gone (at thread exit, or from a static at program exit) finds no scope
// open and opens one of its own.
#pragma once

#include <qelundo/Action.h>

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qelundo::detail {

/// References taken out of a list, in the order in which they are released.
/// Room for the usual few removals is inline, so that a trim allocates nothing.
using RemovedActions = boost::container::small_vector<ActionPtr, 8>;

/// Marks an operation in progress on this thread for the length of a scope;
/// the outermost scope releases what was deferred to it when it closes.
class ReleaseScope {
public:
    /// What a scope is opened for.
    enum class Kind {
        kWalk, ///< a walk that calls out (a trim asking viability)
        kPass, ///< a composite's pass over its children
    };

    /// Opens a scope for a walk: WalkInProgress() is true while it is open.
    ReleaseScope() noexcept;
    /// Opens a scope of the kind `inKind`.
    explicit ReleaseScope(Kind inKind) noexcept;
    ReleaseScope(const ReleaseScope&) = delete;
    ReleaseScope& operator=(const ReleaseScope&) = delete;
    /// The outermost scope releases what was parked or handed to it, and
    /// what the released objects' destructors defer meanwhile, then closes.
    ~ReleaseScope();

    /// Releases `ioRemoved` in order, or parks it when a scope is open on this
    /// thread. Empties `ioRemoved`. When parking runs out of memory, releases
    /// at once.
    static void Release(RemovedActions& ioRemoved) noexcept;

    /// Returns whether a walk's scope is open on this thread (a trim asking
    /// viability, say); a composite's pass is none.
    static bool WalkInProgress() noexcept;

    /// Releases `ioRemoved` now when this is the outermost scope, or parks it
    /// in the outermost one: as Release() would before this scope opened.
    /// Costs no access to the thread's state.
    void ReleaseOwn(ActionPtr& ioRemoved) noexcept;

    /// Has `ioRemoved` released when this scope closes, after what was
    /// parked in it, as Release() would once this scope is closed: at once
    /// when it is the outermost, parked in the outermost one otherwise.
    /// `ioRemoved` must outlive this scope.
    void ReleaseWhenClosed(RemovedActions& ioRemoved) noexcept;

    /// Releases the parts of the composite `inComposite`, which is being
    /// destroyed: `ioChildren` oldest first, then `ioAfter`, then `ioBefore`.
    /// When the outermost scope's loop is releasing `inComposite` itself, they
    /// are left to that loop; otherwise they are released before this
    /// returns. Without memory to hand them over, the children are released
    /// here, one by one, and the restorers are left where they are.
    static void ReleaseParts(const Action& inComposite, std::vector<ActionPtr>& ioChildren,
        StateRestorerPtr& ioAfter, StateRestorerPtr& ioBefore) noexcept;

private:
    // What a destroyed composite still has to release, in this order.
    struct Parts {
        std::vector<ActionPtr> children;
        std::size_t next = 0;
        StateRestorerPtr after;
        StateRestorerPtr before;
    };

    // What the outermost scope has been given to release: kept apart, so
    // that a scope is small on the stack of every walk, and made only when
    // something is deferred (or given by the caller).
    struct Deferred {
        std::vector<ActionPtr> parked;
        // Parts of composites being destroyed, innermost last; room for a few
        // levels is inline.
        boost::container::small_vector<Parts, 4> pending;
    };

    // Opens a scope with `ioOpen`, the thread's slot for the outermost one,
    // read once by the caller, and `inDeferred` as its storage if given.
    ReleaseScope(ReleaseScope*& ioOpen, Kind inKind, Deferred* inDeferred = nullptr) noexcept;

    // The deferred storage, made on first use; null without memory for it.
    Deferred* Storage() noexcept;
    std::size_t PendingParts() const noexcept;

    bool Park(ActionPtr* ioFirst, std::size_t inCount) noexcept;
    bool HandOver(std::vector<ActionPtr>& ioChildren, StateRestorerPtr& ioAfter,
        StateRestorerPtr& ioBefore) noexcept;
    void ReleasePartsAbove(std::size_t inBase) noexcept;
    void ReleaseByLoop(ActionPtr& ioAction) noexcept;

    // The thread's slot when this is the outermost scope, null otherwise.
    ReleaseScope** mOpenSlot;
    // The outermost scope when this one is nested in it, null otherwise.
    ReleaseScope* mOuter;
    // What the owner of this scope releases when it closes, or null.
    RemovedActions* mWhenClosed;
    // The object that this scope's loop is releasing right now.
    const Action* mReleasing;
    // In the outermost scope: the walks' scopes open, itself included.
    std::uint32_t mWalks;
    bool mIsWalk;
    Deferred* mDeferred;
    std::unique_ptr<Deferred> mOwnDeferred;
};

} // namespace qelundo::detail
