#include "ReleaseScope.h"

#include <algorithm>
#include <utility>

namespace qelundo::detail {

namespace {

// The outermost scope open on this thread, or null. A raw pointer, so that
// there is nothing to destroy at thread exit and it can be read at any time,
// also after the thread's other thread_local objects are gone.
thread_local ReleaseScope* tOpenScope = nullptr;

void ReleaseInPlace(std::vector<ActionPtr>& ioActions) noexcept
{
    for (ActionPtr& action : ioActions)
        action.reset();
}

} // namespace

ReleaseScope::ReleaseScope() noexcept
    : ReleaseScope(tOpenScope, Kind::kWalk)
{ }

ReleaseScope::ReleaseScope(Kind inKind) noexcept
    : ReleaseScope(tOpenScope, inKind)
{ }

ReleaseScope::ReleaseScope(ReleaseScope*& ioOpen, Kind inKind, Deferred* inDeferred) noexcept
    : mOpenSlot(ioOpen == nullptr ? &ioOpen : nullptr)
    , mOuter(ioOpen)
    , mWhenClosed(nullptr)
    , mReleasing(nullptr)
    , mWalks(0)
    , mIsWalk(inKind == Kind::kWalk)
    , mDeferred(inDeferred)
{
    if (mOpenSlot != nullptr)
        *mOpenSlot = this;
    if (mIsWalk)
        ++(mOuter != nullptr ? mOuter->mWalks : mWalks);
}

// The scope stays open while it releases: what the released objects'
// destructors remove or hand over is deferred to this loop as well, so that
// it ends with nothing left.
ReleaseScope::~ReleaseScope()
{
    // The walk is over before what it deferred is released.
    if (mIsWalk)
        --(mOuter != nullptr ? mOuter->mWalks : mWalks);
    if (mOpenSlot == nullptr) {
        if (mWhenClosed != nullptr) {
            if (!mOuter->Park(mWhenClosed->data(), mWhenClosed->size()))
                for (ActionPtr& action : *mWhenClosed)
                    action.reset();
            mWhenClosed->clear();
        }
        return;
    }
    std::size_t next = 0;
    std::size_t nextWhenClosed = 0;
    for (;;) {
        ReleasePartsAbove(0);
        if (mDeferred != nullptr && next < mDeferred->parked.size()) {
            ActionPtr action = std::move(mDeferred->parked[next++]);
            ReleaseByLoop(action);
        } else if (mWhenClosed != nullptr && nextWhenClosed < mWhenClosed->size()) {
            ReleaseByLoop((*mWhenClosed)[nextWhenClosed++]);
        } else {
            break;
        }
    }
    if (mWhenClosed != nullptr)
        mWhenClosed->clear();
    *mOpenSlot = nullptr;
}

void ReleaseScope::ReleaseOwn(ActionPtr& ioRemoved) noexcept
{
    if (mOuter == nullptr || !mOuter->Park(&ioRemoved, 1))
        ioRemoved.reset();
}

void ReleaseScope::ReleaseWhenClosed(RemovedActions& ioRemoved) noexcept
{
    mWhenClosed = &ioRemoved;
}

void ReleaseScope::Release(RemovedActions& ioRemoved) noexcept
{
    ReleaseScope* const open = tOpenScope;
    if (open == nullptr || !open->Park(ioRemoved.data(), ioRemoved.size()))
        for (ActionPtr& action : ioRemoved)
            action.reset();
    ioRemoved.clear();
}

bool ReleaseScope::WalkInProgress() noexcept
{
    const ReleaseScope* const open = tOpenScope;
    return open != nullptr && open->mWalks > 0;
}

void ReleaseScope::ReleaseParts(const Action& inComposite, std::vector<ActionPtr>& ioChildren,
    StateRestorerPtr& ioAfter, StateRestorerPtr& ioBefore) noexcept
{
    ReleaseScope*& slot = tOpenScope;
    if (slot == nullptr) {
        // Released when this scope closes, by its loop.
        Deferred deferred;
        ReleaseScope own(slot, Kind::kPass, &deferred);
        // GCOVR_EXCL_START: the first hand-over into fresh storage goes into
        // its inline room and cannot fail
        if (!own.HandOver(ioChildren, ioAfter, ioBefore))
            ReleaseInPlace(ioChildren);
        // GCOVR_EXCL_STOP
        return;
    }
    ReleaseScope& open = *slot;
    const bool releasedByLoop = open.mReleasing == &inComposite;
    const std::size_t base = open.PendingParts();
    if (!open.HandOver(ioChildren, ioAfter, ioBefore)) {
        ReleaseInPlace(ioChildren);
        return;
    }
    if (!releasedByLoop)
        open.ReleasePartsAbove(base);
}

// Parks every reference or none: on running out of memory the caller
// releases them itself.
bool ReleaseScope::Park(ActionPtr* ioFirst, std::size_t inCount) noexcept
{
    Deferred* const deferred = Storage();
    if (deferred == nullptr)
        return false;
    std::vector<ActionPtr>& parked = deferred->parked;
    try {
        const std::size_t needed = parked.size() + inCount;
        if (needed > parked.capacity())
            parked.reserve(std::max(needed, 2 * parked.capacity()));
    } catch (...) { // std::bad_alloc, or std::length_error beyond max_size()
        return false;
    }
    for (std::size_t i = 0; i < inCount; ++i)
        parked.push_back(std::move(ioFirst[i]));
    return true;
}

ReleaseScope::Deferred* ReleaseScope::Storage() noexcept
{
    if (mDeferred == nullptr) {
        try {
            mOwnDeferred = std::make_unique<Deferred>();
        } catch (...) {
            return nullptr;
        }
        mDeferred = mOwnDeferred.get();
    }
    return mDeferred;
}

std::size_t ReleaseScope::PendingParts() const noexcept
{
    return mDeferred != nullptr ? mDeferred->pending.size() : 0;
}

bool ReleaseScope::HandOver(std::vector<ActionPtr>& ioChildren, StateRestorerPtr& ioAfter,
    StateRestorerPtr& ioBefore) noexcept
{
    Deferred* const deferred = Storage();
    if (deferred == nullptr)
        return false;
    try {
        deferred->pending.emplace_back();
    } catch (...) {
        return false;
    }
    Parts& parts = deferred->pending.back();
    parts.children.swap(ioChildren);
    parts.after = std::move(ioAfter);
    parts.before = std::move(ioBefore);
    return true;
}

// Releases the parts handed over above `inBase`, innermost first: a
// composite among the children hands its own parts over on top, so that they
// go before its parent's next child, as in a recursion.
void ReleaseScope::ReleasePartsAbove(std::size_t inBase) noexcept
{
    while (PendingParts() > inBase) {
        Parts& top = mDeferred->pending.back();
        if (top.next < top.children.size()) {
            ActionPtr child = std::move(top.children[top.next++]);
            ReleaseByLoop(child);
            continue;
        }
        StateRestorerPtr after = std::move(top.after);
        StateRestorerPtr before = std::move(top.before);
        mDeferred->pending.pop_back();
        const Action* const outer = std::exchange(mReleasing, nullptr);
        after.reset();
        before.reset();
        mReleasing = outer;
    }
}

void ReleaseScope::ReleaseByLoop(ActionPtr& ioAction) noexcept
{
    const Action* const outer = std::exchange(mReleasing, ioAction.get());
    ioAction.reset();
    mReleasing = outer;
}

} // namespace qelundo::detail
