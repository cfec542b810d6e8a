// BudgetedUndoer: a history bounded by what its steps weigh as well as by
// their number.
//
// The host tells the cost of each action (bytes, or any unit it likes): with
// the post, or through a cost function that the history asks. After every
// operation that can add cost the history keeps the total cost of its listed
// actions (done and undone) within the budget, trimming the oldest first,
// except that it always keeps its newest `minimum levels` steps, whatever
// they cost.
//
//     qelundo::BudgetedUndoer history(qelundo::MultiUndoer::kUnlimitedLevels);
//     history.SetMemoryBudget(64u << 20);             // 64 MB
//     history.SetMinimumLevels(5);                    // never fewer than 5 steps
//     history.PostAction(new Blur(image), image.ByteSize());
//     history.SetCostFunction([](const qelundo::Action& inAction) {
//         return static_cast<const PixelAction&>(inAction).ByteSize();
//     });                                             // asked for later posts
//     std::printf("Undo: %llu of %llu bytes\n", history.GetTotalCost(),
//         history.GetMemoryBudget());
//
// Costs. A cost given with the post is the action's cost; otherwise the cost
// function is asked (no function: the action costs 0). A composite costs what
// its post, the function or SetCost says: the host prices it from what it put
// in (after ActionGroup::Commit, SetCost on CouldUndoAction()). A step
// that grows through PostCoalesced adds the cost given with the change, or is
// asked again as a whole. An action whose cost changes while it is listed (a
// cache filled at its first undo) is covered two ways: the function is asked
// again for every action that an undo, a redo or a jump moved, and SetCost
// sets a new cost at any time.
//
// Trims. The trim by cost follows the level limit's rules (see
// MultiUndoer::SetMaxLevels): the oldest done actions go first, the serial
// numbers of the kept ones stay, the newest removed done action gives the
// new base serial number, and removed actions are released once the list is
// final. A step costlier than the whole budget stays while it is among the
// newest `minimum levels` steps; with a minimum of 0 it is removed by the
// post that records it (the post still does it, as with a level limit of 1).
// The level limit still applies on its own.
//
// When. Every post, growth, undo, redo and jump ends with the budget kept
// (in OnItemsChanged, before a derived class's override runs its own code
// when it calls this class's first). SetMemoryBudget, SetMinimumLevels,
// SetCost and SetCostFunction keep it at once and then call OnItemsChanged;
// SetCost called from code inside an operation (an action's undo step)
// takes effect when the operation ends. After an operation that threw, the
// totals are brought up to date at the start of the next one.
#pragma once

#include <qelundo/Action.h>
#include <qelundo/CoalescingAction.h>
#include <qelundo/Export.h>
#include <qelundo/MultiUndoer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qelundo {

/// A MultiUndoer with a memory budget and a minimum number of kept steps.
class QELUNDO_API BudgetedUndoer : public MultiUndoer {
public:
    /// Returns the cost of an action. Must not change the history.
    using CostFunction = std::function<std::uint64_t(const Action&)>;

    /// The budget of a history that is not bounded by cost (the default).
    static constexpr std::uint64_t kNoBudget = std::numeric_limits<std::uint64_t>::max();

    /// Constructs an empty history with the level limit `inMaxLevels` (as
    /// MultiUndoer), no budget, a minimum of 0 and no cost function.
    explicit BudgetedUndoer(std::int32_t inMaxLevels);

    /// Constructs a shallow copy (see MultiUndoer's copy constructor) with
    /// the same costs, budget, minimum and cost function. Its count starts at
    /// 0. Throws: std::bad_alloc.
    BudgetedUndoer(const BudgetedUndoer& inOther);

    BudgetedUndoer& operator=(const BudgetedUndoer&) = delete;

    ~BudgetedUndoer() override;

    using MultiUndoer::PostAction;
    using MultiUndoer::PostCoalesced;

    /// Posts `inAction` as MultiUndoer::PostAction does, with the cost
    /// `inCost` (the cost function is not asked for it), then keeps the
    /// budget. Calls: what PostAction calls. Throws: what PostAction throws.
    void PostAction(ActionPtr inAction, std::uint64_t inCost);

    /// Posts the change `inAction` as MultiUndoer::PostCoalesced does, with
    /// the cost `inCost`: a new step costs `inCost`, a step that grows costs
    /// `inCost` more. Calls and throws what PostCoalesced does.
    boost::intrusive_ptr<CoalescingAction> PostCoalesced(ActionPtr inAction,
        const boost::intrusive_ptr<CoalescingAction>& inStep, std::uint64_t inCost,
        const qelcore::utility::UTF16String& inNewStepName = qelcore::utility::UTF16String());

    /// Sets the function asked for the cost of an action posted without one,
    /// of a step that grows without a given cost, and again for each action
    /// that an undo, a redo or a jump moved. An empty function stops the
    /// asking (costs known stay). Does not ask it for the listed actions: see
    /// RecountCosts. Calls nothing.
    void SetCostFunction(CostFunction inCostFunction);

    /// Asks the cost function again for every listed action (when one is
    /// set), then keeps the budget. Calls: the cost function, oldest first;
    /// OnItemsChanged() (outside an operation). Throws: what the cost
    /// function throws (the costs asked so far are kept).
    void RecountCosts();

    /// Sets the cost of the listed action `inAction` to `inCost` (nothing
    /// when it is not listed), then keeps the budget. Called from code inside
    /// an operation (an action's undo step filling a cache) the budget is
    /// kept when the operation ends. Calls: OnItemsChanged() (outside an
    /// operation). Never dereferences `inAction`.
    void SetCost(const Action* inAction, std::uint64_t inCost);

    /// Returns the cost recorded for the listed action `inAction`, or no
    /// value when it is not listed (as of the last operation's end).
    std::optional<std::uint64_t> GetCost(const Action* inAction) const;

    /// Sets the budget (kNoBudget: none) and keeps it at once.
    /// Calls: StillViable() of the kept done actions and the destructors of
    /// removed actions (when the budget trims); OnItemsChanged().
    /// Throws: what a call-out throws; the budget is set first.
    void SetMemoryBudget(std::uint64_t inBudget);
    /// Returns the budget (kNoBudget: none).
    std::uint64_t GetMemoryBudget() const noexcept { return mBudget; }

    /// Sets how many of the newest steps are kept whatever they cost, and
    /// keeps the budget at once (a lower minimum may trim). Calls and throws
    /// what SetMemoryBudget does.
    void SetMinimumLevels(std::uint64_t inMinimumLevels);
    /// Returns how many of the newest steps are kept whatever they cost.
    std::uint64_t GetMinimumLevels() const noexcept { return mMinimumLevels; }

    /// Returns the total cost of the listed actions, done and undone, as of
    /// the end of the last operation (the largest value when the sum is
    /// larger).
    std::uint64_t GetTotalCost() const noexcept;

protected:
    /// Brings the costs up to date with the list (asking the cost function
    /// for what is new, grown or moved), then trims to the budget. A derived
    /// class that overrides it calls this first, so that it sees the final
    /// list. Calls: the cost function; StillViable() of kept done actions and
    /// the destructors of removed actions when the budget trims.
    void OnItemsChanged() override;

    /// Brings the costs up to date after an operation that did not end
    /// normally, and records where the history stands, so that the actions
    /// that an undo, a redo or a jump moves are asked again at its end.
    /// A derived class that overrides it calls this first.
    void OnJustBeforePost(ActionPtr inAction) override;

private:
    // The steps of the bookkeeping and the trim, in a friend that the library
    // does not export, so that they are no part of its binary interface.
    friend struct BudgetedUndoerImpl;

    struct Entry {
        const Action* action;
        std::uint64_t cost;
    };
    // The cost given with the post under way, for the action it posts (or
    // the change it adds to a coalescing step).
    struct GivenCost {
        const Action* action = nullptr;
        std::uint64_t cost = 0;
        bool coalesced = false;
    };
    class GivenCostScope;
    // The entries, oldest first, in one array: the oldest are dropped by
    // moving the start, and an array that is full is compacted rather than
    // grown when half of it lies before the start, so that each entry costs
    // its own size and a little room, and dropping one costs no move.
    class EntryList {
    public:
        std::size_t size() const noexcept { return mItems.size() - mFirst; }
        bool empty() const noexcept { return size() == 0; }
        Entry& operator[](std::size_t inIndex) noexcept { return mItems[mFirst + inIndex]; }
        Entry& Front() noexcept { return mItems[mFirst]; }
        Entry& Back() noexcept { return mItems.back(); }
        const Entry* begin() const noexcept { return mItems.data() + mFirst; }
        const Entry* end() const noexcept { return mItems.data() + mItems.size(); }
        Entry* begin() noexcept { return mItems.data() + mFirst; }
        Entry* end() noexcept { return mItems.data() + mItems.size(); }
        void PushBack(const Entry& inEntry)
        {
            if (mItems.size() != mItems.capacity()) {
                mItems.push_back(inEntry);
                return;
            }
            // Out of line, so that the common append saves no registers.
            struct Full {
                [[gnu::noinline]] static void Push(EntryList& ioList, const Entry& inNew)
                {
                    if (2 * ioList.mFirst >= ioList.mItems.size() && ioList.mFirst != 0) {
                        ioList.mItems.erase(ioList.mItems.begin(),
                            ioList.mItems.begin() + static_cast<std::ptrdiff_t>(ioList.mFirst));
                        ioList.mFirst = 0;
                    }
                    ioList.mItems.push_back(inNew);
                }
            };
            Full::Push(*this, inEntry);
        }
        void PopBack() noexcept
        {
            mItems.pop_back();
            if (empty())
                Clear();
        }
        void PopFront() noexcept { ++mFirst; }
        void Clear() noexcept
        {
            mItems.clear();
            mFirst = 0;
        }

    private:
        std::vector<Entry> mItems;
        std::size_t mFirst = 0;
    };

    EntryList mEntries; // the listed actions' costs, oldest first
    std::uint64_t mTotalLow = 0;
    std::uint64_t mTotalHigh = 0; // carries: the sum never wraps
    std::uint64_t mBudget = kNoBudget;
    std::uint64_t mMinimumLevels = 0;
    CostFunction mCostFunction;
    GivenCost mGiven;
    std::vector<Entry> mPendingCosts; // set by SetCost for actions not counted yet
    const Action* mGrowing = nullptr; // the newest step, when a growth may be under way
    std::size_t mPositionBefore = 0; // newest done index + 1 before a move
    bool mMoveUnderWay = false;
    bool mPostUnderWay = false;
    bool mInOperation = false;
    bool mTrimming = false;
};

} // namespace qelundo
