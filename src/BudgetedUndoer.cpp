#include <qelundo/BudgetedUndoer.h>

#include "KeepAlive.h"
#include "MultiUndoerImpl.h"
#include "SaveAndRestore.h"

#include <algorithm>
#include <utility>

namespace qelundo {

namespace {

constexpr std::uint64_t kMaxCost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingSum(std::uint64_t inA, std::uint64_t inB) noexcept
{
    return inA > kMaxCost - inB ? kMaxCost : inA + inB;
}

// A sum of costs in two words, as the total is kept, so that it never wraps
// or saturates.
struct CostSum {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    void Add(std::uint64_t inCost) noexcept
    {
        low += inCost;
        if (low < inCost)
            ++high;
    }
};

} // namespace

/// The steps of a budgeted history's bookkeeping and trim. Each takes the
/// history first.
struct BudgetedUndoerImpl {
    /// Does nothing inside an operation (its end keeps the budget), calls
    /// OnItemsChanged() otherwise.
    static void ChangedOutsideOperation(BudgetedUndoer& ioHistory);
    /// Records what the operation that starts does: posts `inAction`, grows
    /// the newest step `inAction`, or (null) moves.
    static void BeginOperation(BudgetedUndoer& ioHistory, const Action* inAction);
    /// Brings the entries and the total up to date with the list.
    static void Reconcile(BudgetedUndoer& ioHistory);

    /// Starts an operation that finds the last one unfinished: reconciles
    /// first.
    [[gnu::noinline]] static void BeginAfterUnfinished(
        BudgetedUndoer& ioHistory, const Action* inAction);
    /// For the common end of a post (the posted action appended after the
    /// entries still listed, at most one of them gone from the front, no
    /// cost waiting): drops the entry that went, as Reconcile would, and
    /// returns the posted action. Returns null, having changed nothing, when
    /// the list has any other shape.
    static const Action* DropForPost(BudgetedUndoer& ioHistory) noexcept;
    /// Ends the common post that DropForPost found: appends `inPosted` and
    /// keeps the budget.
    [[gnu::noinline]] static void EndPost(BudgetedUndoer& ioHistory, const Action* inPosted);
    /// Ends any other operation: reconciles, asks again for what grew or
    /// moved, and keeps the budget.
    [[gnu::noinline]] static void EndOperationReconciled(BudgetedUndoer& ioHistory);
    static void AlignFront(BudgetedUndoer& ioHistory);
    static void AlignBack(BudgetedUndoer& ioHistory);
    static void AppendNew(BudgetedUndoer& ioHistory);
    /// Appends an entry for `inAction` with the cost `inCost`.
    static void Append(BudgetedUndoer& ioHistory, const Action* inAction, std::uint64_t inCost);
    /// Adds `inCost` to the two-word total.
    static void AddToTotal(BudgetedUndoer& ioHistory, std::uint64_t inCost) noexcept;
    /// Keeps the cost given with a post that threw after its action was
    /// listed, for the next operation's count.
    static void KeepGivenCost(BudgetedUndoer& ioHistory);
    /// The cost of an action that the list gained.
    static std::uint64_t CostOfNew(BudgetedUndoer& ioHistory, const Action& inAction);
    static void RecostGrown(BudgetedUndoer& ioHistory);
    static void RecostMoved(BudgetedUndoer& ioHistory);
    static void SetEntryCost(
        BudgetedUndoer& ioHistory, BudgetedUndoer::Entry& ioEntry, std::uint64_t inCost) noexcept;
    /// The index after the newest done action (0: none is done).
    static std::size_t PositionNow(const BudgetedUndoer& inHistory);
    /// Whether the total less `inRemoved` (a part of it) is above the budget.
    static bool OverBudget(const BudgetedUndoer& inHistory, const CostSum& inRemoved) noexcept;
    /// Whether a trim by cost may be due (KeepBudget does nothing otherwise).
    static bool MayTrim(const BudgetedUndoer& inHistory) noexcept;
    /// Trims the oldest steps until the total is within the budget or only
    /// the minimum is left.
    static void KeepBudget(BudgetedUndoer& ioHistory, bool inAskViability);
    /// Ends an operation: the flags that describe it are reset.
    static void EndOperation(BudgetedUndoer& ioHistory) noexcept;
};

// Sets the cost given with a post for the length of the post.
class BudgetedUndoer::GivenCostScope {
public:
    GivenCostScope(
        BudgetedUndoer& ioHistory, const Action* inAction, std::uint64_t inCost, bool inCoalesced)
        : mGiven(ioHistory.mGiven, GivenCost { inAction, inCost, inCoalesced })
    { }

private:
    detail::SaveAndRestore<GivenCost> mGiven;
};

BudgetedUndoer::BudgetedUndoer(std::int32_t inMaxLevels)
    : MultiUndoer(inMaxLevels)
{ }

// Only what describes the listed actions is copied; the state of an
// operation under way belongs to the original.
BudgetedUndoer::BudgetedUndoer(const BudgetedUndoer& inOther)
    : MultiUndoer(inOther)
    , mEntries(inOther.mEntries)
    , mTotalLow(inOther.mTotalLow)
    , mTotalHigh(inOther.mTotalHigh)
    , mBudget(inOther.mBudget)
    , mMinimumLevels(inOther.mMinimumLevels)
    , mCostFunction(inOther.mCostFunction)
{ }

BudgetedUndoer::~BudgetedUndoer() = default;

void BudgetedUndoer::PostAction(ActionPtr inAction, std::uint64_t inCost)
{
    const GivenCostScope given(*this, inAction.get(), inCost, false);
    try {
        MultiUndoer::PostAction(std::move(inAction));
    } catch (...) {
        BudgetedUndoerImpl::KeepGivenCost(*this);
        throw;
    }
}

// Until it is counted the given cost names the posted action (a nested
// post's scope puts it back); once counted its action is null.
void BudgetedUndoerImpl::KeepGivenCost(BudgetedUndoer& ioHistory)
{
    if (ioHistory.mGiven.action != nullptr && ioHistory.mInOperation)
        ioHistory.mPendingCosts.push_back(
            BudgetedUndoer::Entry { ioHistory.mGiven.action, ioHistory.mGiven.cost });
}

boost::intrusive_ptr<CoalescingAction> BudgetedUndoer::PostCoalesced(ActionPtr inAction,
    const boost::intrusive_ptr<CoalescingAction>& inStep, std::uint64_t inCost,
    const qelcore::utility::UTF16String& inNewStepName)
{
    const GivenCostScope given(*this, inAction.get(), inCost, true);
    return MultiUndoer::PostCoalesced(std::move(inAction), inStep, inNewStepName);
}

void BudgetedUndoer::SetCostFunction(CostFunction inCostFunction)
{
    mCostFunction = std::move(inCostFunction);
}

void BudgetedUndoer::RecountCosts()
{
    const auto self = detail::KeepAliveIfManaged(*this);
    BudgetedUndoerImpl::Reconcile(*this);
    if (mCostFunction)
        for (std::size_t i = 0; i < mEntries.size() && i < size(); ++i)
            BudgetedUndoerImpl::SetEntryCost(
                *this, mEntries[i], mCostFunction(*begin()[static_cast<std::ptrdiff_t>(i)]));
    BudgetedUndoerImpl::ChangedOutsideOperation(*this);
}

void BudgetedUndoer::SetCost(const Action* inAction, std::uint64_t inCost)
{
    const auto entry = std::find_if(mEntries.begin(), mEntries.end(),
        [inAction](const Entry& inEntry) { return inEntry.action == inAction; });
    if (entry != mEntries.end()) {
        BudgetedUndoerImpl::SetEntryCost(*this, *entry, inCost);
    } else if (mInOperation && inAction != nullptr) {
        // Listed by the operation under way but not counted yet (an action
        // that sets its cost in its own do step): counted at the end.
        mPendingCosts.push_back(Entry { inAction, inCost });
        return;
    } else {
        return;
    }
    const auto self = detail::KeepAliveIfManaged(*this);
    BudgetedUndoerImpl::ChangedOutsideOperation(*this);
}

std::optional<std::uint64_t> BudgetedUndoer::GetCost(const Action* inAction) const
{
    const auto entry = std::find_if(mEntries.begin(), mEntries.end(),
        [inAction](const Entry& inEntry) { return inEntry.action == inAction; });
    if (entry == mEntries.end())
        return std::nullopt;
    return entry->cost;
}

void BudgetedUndoer::SetMemoryBudget(std::uint64_t inBudget)
{
    const auto self = detail::KeepAliveIfManaged(*this);
    mBudget = inBudget;
    BudgetedUndoerImpl::ChangedOutsideOperation(*this);
}

void BudgetedUndoer::SetMinimumLevels(std::uint64_t inMinimumLevels)
{
    const auto self = detail::KeepAliveIfManaged(*this);
    mMinimumLevels = inMinimumLevels;
    BudgetedUndoerImpl::ChangedOutsideOperation(*this);
}

std::uint64_t BudgetedUndoer::GetTotalCost() const noexcept
{
    return mTotalHigh != 0 ? kMaxCost : mTotalLow;
}

// ---------------------------------------------------------------------------
// The operations' two ends

void BudgetedUndoer::OnJustBeforePost(ActionPtr inAction)
{
    // Still in an operation: the last one threw (or this one is nested).
    if (mInOperation) {
        BudgetedUndoerImpl::BeginAfterUnfinished(*this, inAction.get());
        return;
    }
    // Costs set for actions that a failed operation did not list must not go
    // to a new action at the same address.
    mPendingCosts.clear();
    BudgetedUndoerImpl::BeginOperation(*this, inAction.get());
}

// The slower steps are calls at the ends of these paths, so that the common
// post's path saves no registers.
void BudgetedUndoer::OnItemsChanged()
{
    const Action* const posted = BudgetedUndoerImpl::DropForPost(*this);
    if (posted == nullptr)
        BudgetedUndoerImpl::EndOperationReconciled(*this);
    else
        BudgetedUndoerImpl::EndPost(*this, posted);
}

void BudgetedUndoerImpl::BeginAfterUnfinished(BudgetedUndoer& ioHistory, const Action* inAction)
{
    Reconcile(ioHistory);
    ioHistory.mPendingCosts.clear();
    BeginOperation(ioHistory, inAction);
}

inline void BudgetedUndoerImpl::BeginOperation(BudgetedUndoer& ioHistory, const Action* inAction)
{
    ioHistory.mInOperation = true;
    ioHistory.mMoveUnderWay = inAction == nullptr;
    ioHistory.mPostUnderWay = inAction != nullptr
        && (ioHistory.mEntries.empty() || ioHistory.mEntries.Back().action != inAction);
    ioHistory.mGrowing = inAction != nullptr && !ioHistory.mPostUnderWay ? inAction : nullptr;
    if (inAction == nullptr)
        ioHistory.mPositionBefore = PositionNow(ioHistory);
}

void BudgetedUndoerImpl::EndOperationReconciled(BudgetedUndoer& ioHistory)
{
    Reconcile(ioHistory);
    if (ioHistory.mGrowing != nullptr)
        RecostGrown(ioHistory);
    if (ioHistory.mMoveUnderWay)
        RecostMoved(ioHistory);
    // A post's own trim has just asked every action that it kept.
    KeepBudget(ioHistory, !ioHistory.mPostUnderWay);
    EndOperation(ioHistory);
}

void BudgetedUndoerImpl::EndPost(BudgetedUndoer& ioHistory, const Action* inPosted)
{
    BudgetedUndoer::GivenCost& given = ioHistory.mGiven;
    if (given.action == inPosted) {
        given.action = nullptr; // counted once
        Append(ioHistory, inPosted, given.cost);
    } else {
        AppendNew(ioHistory);
    }
    if (MayTrim(ioHistory))
        KeepBudget(ioHistory, false); // the post's own trim has just asked every kept action
    EndOperation(ioHistory);
}

inline void BudgetedUndoerImpl::EndOperation(BudgetedUndoer& ioHistory) noexcept
{
    ioHistory.mInOperation = false;
    ioHistory.mMoveUnderWay = false;
    ioHistory.mPostUnderWay = false;
    ioHistory.mGrowing = nullptr;
    ioHistory.mPendingCosts.clear();
}

void BudgetedUndoerImpl::ChangedOutsideOperation(BudgetedUndoer& ioHistory)
{
    if (ioHistory.mInOperation)
        return;
    ioHistory.OnItemsChanged();
}

// ---------------------------------------------------------------------------
// Costs

// The list changes only at its ends: trims remove the oldest actions, posts
// drop undone actions from the newest end and append, and a growth changes
// the newest step in place. So the entries that are still listed are the
// ones between the list's oldest action and the entry at the list's length.
void BudgetedUndoerImpl::Reconcile(BudgetedUndoer& ioHistory)
{
    AlignFront(ioHistory);
    AlignBack(ioHistory);
    AppendNew(ioHistory);
}

// In the shape checked here Reconcile takes these steps: AlignFront drops
// the front entry or nothing, AlignBack nothing, and AppendNew appends the
// newest action (EndPost's step; with the cost given with the post when no
// cost set by SetCost waits and no coalesced change was given, CostOfNew's
// answer).
inline const Action* BudgetedUndoerImpl::DropForPost(BudgetedUndoer& ioHistory) noexcept
{
    BudgetedUndoer::EntryList& entries = ioHistory.mEntries;
    const std::size_t listed = ioHistory.size();
    if (!ioHistory.mPostUnderWay || ioHistory.mGiven.coalesced || !ioHistory.mPendingCosts.empty()
        || listed < 2 || entries.empty())
        return nullptr;
    const auto list = ioHistory.begin();
    const Action* const oldest = list->get();
    const std::size_t dropped = entries.Front().action == oldest ? 0 : 1;
    if (entries.size() != listed - 1 + dropped || entries[dropped].action != oldest
        || entries.Back().action != list[static_cast<std::ptrdiff_t>(listed - 2)].get())
        return nullptr;
    if (dropped != 0) {
        SetEntryCost(ioHistory, entries.Front(), 0);
        entries.PopFront();
    }
    return list[static_cast<std::ptrdiff_t>(listed - 1)].get();
}

inline void BudgetedUndoerImpl::Append(
    BudgetedUndoer& ioHistory, const Action* inAction, std::uint64_t inCost)
{
    // Counted once it is in: a failed allocation leaves the total as it was.
    ioHistory.mEntries.PushBack(BudgetedUndoer::Entry { inAction, inCost });
    AddToTotal(ioHistory, inCost);
}

inline void BudgetedUndoerImpl::AddToTotal(BudgetedUndoer& ioHistory, std::uint64_t inCost) noexcept
{
    ioHistory.mTotalLow += inCost;
    if (ioHistory.mTotalLow < inCost)
        ++ioHistory.mTotalHigh;
}

void BudgetedUndoerImpl::AlignFront(BudgetedUndoer& ioHistory)
{
    if (ioHistory.empty()) {
        ioHistory.mEntries.Clear();
        ioHistory.mTotalLow = 0;
        ioHistory.mTotalHigh = 0;
        return;
    }
    const Action* const oldest = ioHistory.begin()->get();
    while (!ioHistory.mEntries.empty() && ioHistory.mEntries.Front().action != oldest) {
        SetEntryCost(ioHistory, ioHistory.mEntries.Front(), 0);
        ioHistory.mEntries.PopFront();
    }
}

void BudgetedUndoerImpl::AlignBack(BudgetedUndoer& ioHistory)
{
    while (!ioHistory.mEntries.empty()
        && (ioHistory.mEntries.size() > ioHistory.size()
            || ioHistory.begin()[static_cast<std::ptrdiff_t>(ioHistory.mEntries.size() - 1)].get()
                != ioHistory.mEntries.Back().action)) {
        SetEntryCost(ioHistory, ioHistory.mEntries.Back(), 0);
        ioHistory.mEntries.PopBack();
    }
}

void BudgetedUndoerImpl::AppendNew(BudgetedUndoer& ioHistory)
{
    for (std::size_t i = ioHistory.mEntries.size(); i < ioHistory.size(); ++i) {
        const Action& action = *ioHistory.begin()[static_cast<std::ptrdiff_t>(i)];
        Append(ioHistory, &action, CostOfNew(ioHistory, action));
    }
}

std::uint64_t BudgetedUndoerImpl::CostOfNew(BudgetedUndoer& ioHistory, const Action& inAction)
{
    if (ioHistory.mPendingCosts.empty() && ioHistory.mGiven.action == &inAction
        && !ioHistory.mGiven.coalesced) {
        ioHistory.mGiven.action = nullptr; // counted once
        return ioHistory.mGiven.cost;
    }
    const auto pending = std::find_if(ioHistory.mPendingCosts.rbegin(),
        ioHistory.mPendingCosts.rend(), // GCOVR_EXCL_LINE: only an unwinding block, never entered
        [&inAction](const BudgetedUndoer::Entry& inEntry) { return inEntry.action == &inAction; });
    if (pending != ioHistory.mPendingCosts.rend())
        return pending->cost;
    // A coalesced change posted as a new step: the step is the one that the
    // post appended, the newest.
    const bool given = ioHistory.mGiven.coalesced ? &inAction == std::prev(ioHistory.end())->get()
            && dynamic_cast<const CoalescingAction*>(&inAction) != nullptr
                                                  : &inAction == ioHistory.mGiven.action;
    if (ioHistory.mGiven.action != nullptr && given) {
        ioHistory.mGiven.action = nullptr; // counted once
        return ioHistory.mGiven.cost;
    }
    return ioHistory.mCostFunction ? ioHistory.mCostFunction(inAction) : 0;
}

// A step that grew in place: the change's given cost is added, or the whole
// step is asked again.
void BudgetedUndoerImpl::RecostGrown(BudgetedUndoer& ioHistory)
{
    if (ioHistory.mGrowing == nullptr || ioHistory.mEntries.empty()
        || ioHistory.mEntries.Back().action != ioHistory.mGrowing
        || ioHistory.mEntries.size() != ioHistory.size())
        return;
    BudgetedUndoer::Entry& step = ioHistory.mEntries.Back();
    if (ioHistory.mGiven.action != nullptr && ioHistory.mGiven.coalesced) {
        ioHistory.mGiven.action = nullptr;
        SetEntryCost(ioHistory, step, SaturatingSum(step.cost, ioHistory.mGiven.cost));
    } else if (ioHistory.mCostFunction) {
        SetEntryCost(ioHistory, step, ioHistory.mCostFunction(*ioHistory.mGrowing));
    }
    ioHistory.mGrowing = nullptr;
}

// The actions that an undo, a redo or a jump moved lie between where the
// history stood before and where it stands now.
void BudgetedUndoerImpl::RecostMoved(BudgetedUndoer& ioHistory)
{
    if (!ioHistory.mMoveUnderWay || !ioHistory.mCostFunction)
        return;
    ioHistory.mMoveUnderWay = false;
    const std::size_t now = PositionNow(ioHistory);
    const std::size_t first = std::min(now, ioHistory.mPositionBefore);
    const std::size_t last = std::min(
        { std::max(now, ioHistory.mPositionBefore), ioHistory.mEntries.size(), ioHistory.size() });
    for (std::size_t i = first; i < last; ++i)
        SetEntryCost(ioHistory, ioHistory.mEntries[i],
            ioHistory.mCostFunction(*ioHistory.begin()[static_cast<std::ptrdiff_t>(i)]));
}

void BudgetedUndoerImpl::SetEntryCost(
    BudgetedUndoer& ioHistory, BudgetedUndoer::Entry& ioEntry, std::uint64_t inCost) noexcept
{
    // The total is a two-word sum, so that removing a cost always undoes
    // adding it.
    if (ioHistory.mTotalLow < ioEntry.cost)
        --ioHistory.mTotalHigh;
    ioHistory.mTotalLow -= ioEntry.cost;
    AddToTotal(ioHistory, inCost);
    ioEntry.cost = inCost;
}

std::size_t BudgetedUndoerImpl::PositionNow(const BudgetedUndoer& inHistory)
{
    for (std::size_t i = inHistory.size(); i-- > 0;)
        if (inHistory.begin()[static_cast<std::ptrdiff_t>(i)]->IsDone())
            return i + 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The trim

bool BudgetedUndoerImpl::OverBudget(
    const BudgetedUndoer& inHistory, const CostSum& inRemoved) noexcept
{
    // Two-word subtraction: what is left is above the budget when it does not
    // fit into one word or, when it does, exceeds the budget.
    const std::uint64_t borrow = inHistory.mTotalLow < inRemoved.low ? 1 : 0;
    const std::uint64_t leftHigh = inHistory.mTotalHigh - inRemoved.high - borrow;
    const std::uint64_t leftLow = inHistory.mTotalLow - inRemoved.low;
    return leftHigh != 0 || leftLow > inHistory.mBudget;
}

inline bool BudgetedUndoerImpl::MayTrim(const BudgetedUndoer& inHistory) noexcept
{
    // Without a budget the total is above it only beyond 64 bits.
    return OverBudget(inHistory, CostSum {}) && inHistory.mBudget != BudgetedUndoer::kNoBudget
        && !inHistory.mTrimming && inHistory.mEntries.size() > inHistory.mMinimumLevels;
}

// The trim removes actions in the order in which a trim by one at a time
// would: the done actions, oldest first, then the undone ones from the newest
// end. So the count is found in that order and removed in one trim.
void BudgetedUndoerImpl::KeepBudget(BudgetedUndoer& ioHistory, bool inAskViability)
{
    if (!MayTrim(ioHistory))
        return;
    // A trim's own call-outs (viability, destructors) may run operations on
    // this history; they count, and this loop trims.
    const detail::SaveAndRestore<bool> trimming(ioHistory.mTrimming, true);
    while (OverBudget(ioHistory, CostSum {}) && ioHistory.mEntries.size() > ioHistory.mMinimumLevels
        && ioHistory.mEntries.size() == ioHistory.size()) {
        const std::size_t count = ioHistory.mEntries.size();
        const std::size_t mostToDrop = count
            - static_cast<std::size_t>(std::min<std::uint64_t>(ioHistory.mMinimumLevels, count));
        // The leading done run is read only as far as the trim reaches.
        std::size_t doneRun = count;
        std::size_t drop = 0;
        CostSum removed;
        while (drop < mostToDrop && OverBudget(ioHistory, removed)) {
            if (doneRun == count && !ioHistory.begin()[static_cast<std::ptrdiff_t>(drop)]->IsDone())
                doneRun = drop;
            const std::size_t index = drop < doneRun ? drop : count - 1 - (drop - doneRun);
            removed.Add(ioHistory.mEntries[index].cost);
            ++drop;
        }
        MultiUndoerImpl::TrimToNewest(ioHistory, count - drop, inAskViability);
        Reconcile(ioHistory);
        if (ioHistory.size() >= count)
            break;
    }
}

} // namespace qelundo
