/*
 * Checks how a history prices its actions and drops steps once their summed cost passes a memory
 * budget. A cost arrives with the post, from a cost function that is asked when an action is
 * posted or moved, or through SetCost; the trim then runs at the end of the operation. The fixture
 * supplies named actions and a table of costs, and the tests compare the list, its base number and
 * its total as one string, or the recorder's steps in order. Later tests cover callbacks that
 * throw or re-enter the history, and totals beyond 64 bits.
 */
#include <qelundo/BudgetedUndoer.h>

#include <qelundo/ActionGroup.h>
#include <qelundo/ClearUndoStackAction.h>

#include "support/ExpectThrow.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

static_assert(std::is_base_of_v<MultiUndoer, BudgetedUndoer>);
// Copy construction stays available and is used further down; only assigning over an existing
// history is ruled out.
static_assert(!std::is_copy_assignable_v<BudgetedUndoer>);

// The largest total that can be reported. A true sum above it reads as this value too.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A budgeted history that records "OnItemsChanged" after the budget was
// kept, as a derived history (the Qt layer's) sees it.
class RecordingBudgetedUndoer : public BudgetedUndoer {
public:
    RecordingBudgetedUndoer(Recorder& ioRecorder, std::int32_t inMaxLevels)
        : BudgetedUndoer(inMaxLevels)
        , mRecorder(ioRecorder)
    { }

protected:
    void OnItemsChanged() override
    {
        // The base call comes first so that the total recorded is the one it leaves behind.
        BudgetedUndoer::OnItemsChanged();
        mRecorder.Record("OnItemsChanged(" + std::to_string(GetTotalCost()) + ")");
    }

private:
    Recorder& mRecorder;
};

class BudgetedUndoerTest : public RecordingTest {
protected:
    // The cost function's answers by action name; it records "Cost(name)".
    std::map<std::string, std::uint64_t> costs;

    BudgetedUndoer::CostFunction AskCosts()
    {
        // The table is read at each call, so a test may change a cost after installing the
        // function. A name that is not in the table costs 0. The function refers to the fixture
        // and must not outlive it.
        return [this](const Action& inAction) {
            const std::string name = UTF16ToUTF8(inAction.GetActionString());
            recorder.Record("Cost(" + name + ")");
            return costs[name];
        };
    }

    ActionPtr Make(const std::string& inName) { return MakeAction(inName, { true, false, true }); }

    // Posts A1, A2, ... with the given costs.
    void PostAll(BudgetedUndoer& ioHistory, std::initializer_list<std::uint64_t> inCosts)
    {
        // The counter runs on from call to call: four costs and then one more give A1 to A4 and
        // then A5.
        for (const std::uint64_t cost : inCosts)
            ioHistory.PostAction(Make("A" + std::to_string(++mPosted)), cost);
    }

    static std::string View(const BudgetedUndoer& inHistory)
    {
        // Gives, for example, "A2[2] A3'[3] | base 1 | total 80": each name with its serial
        // number, an apostrophe for an undone action, then the number of the state before the
        // oldest listed step. An empty list starts at the bar.
        return Describe(inHistory) + " | total " + std::to_string(inHistory.GetTotalCost());
    }

    // The total is the sum of the costs recorded for the listed actions.
    static void ExpectTotalIsTheSum(const BudgetedUndoer& inHistory)
    {
        // This plain sum wraps at 2^64, so the helper suits only histories whose true total fits
        // in 64 bits. The saturation tests compare with expected values instead.
        std::uint64_t sum = 0;
        for (const ActionPtr& action : inHistory) {
            const auto cost = inHistory.GetCost(action.get());
            // A failed assertion leaves this helper before the empty optional is read; the calling
            // test goes on.
            ASSERT_TRUE(cost) << NameOf(action) << " has no cost";
            sum += *cost;
        }
        EXPECT_EQ(inHistory.GetTotalCost(), sum);
    }

private:
    // Counts PostAll's posts within one test, since every test gets a fixture of its own.
    std::size_t mPosted = 0;
};

// One row of the trim table: budget and minimum are set before the first post, and the view is
// compared after the last.
struct BudgetCase {
    const char* name;
    std::uint64_t budget;
    std::uint64_t minimum;
    std::vector<std::uint64_t> costs; // posted in order as A1, A2, ...
    const char* view;
};

TEST_F(BudgetedUndoerTest, APostOverTheBudgetTrimsTheOldestButKeepsTheMinimum)
{
    // Only a total above the budget trims: 40 + 60 = 100 stays whole, while 40 + 40 + 40 = 120
    // loses A1 and ends at 80. With 10, 10, 10, 95 the total falls from 125 through 115 and 105 to
    // 95, so three steps go. A minimum of 2 stops the 90s at 180, although that is still over 100.
    const BudgetCase cases[] = {
        { "within the budget", 100, 0, { 40, 60 }, "A1[1] A2[2] | base 0 | total 100" },
        { "one over trims one", 100, 0, { 40, 40, 40 }, "A2[2] A3[3] | base 1 | total 80" },
        { "a heavy post trims several", 100, 0, { 10, 10, 10, 95 }, "A4[4] | base 3 | total 95" },
        { "the minimum stays over the budget", 100, 2, { 90, 90, 90 },
            "A2[2] A3[3] | base 1 | total 180" },
        { "a step costlier than the budget stays within the minimum", 100, 1, { 10, 500 },
            "A2[2] | base 1 | total 500" },
        { "without a minimum it goes at its own post", 100, 0, { 10, 500 }, "| base 2 | total 0" },
        { "free actions are never trimmed by cost", 0, 0, { 0, 0, 0 },
            "A1[1] A2[2] A3[3] | base 0 | total 0" },
        { "no budget", BudgetedUndoer::kNoBudget, 0, { kMax / 2, kMax / 2 },
            "A1[1] A2[2] | base 0 | total 18446744073709551614" },
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
        history.SetMemoryBudget(c.budget);
        history.SetMinimumLevels(c.minimum);
        // A counter for each case, because PostAll's would run on and the second case would start
        // at A3.
        std::uint64_t number = 0;
        for (const std::uint64_t cost : c.costs)
            history.PostAction(Make("A" + std::to_string(++number)), cost);
        EXPECT_EQ(View(history), c.view);
        ExpectTotalIsTheSum(history);
        recorder.Take();
        // Recorder and document belong to the fixture and are shared by the cases, so both are
        // emptied before the next one.
        document.tokens.clear();
    }
}

TEST_F(BudgetedUndoerTest, TrimmedActionsAreDestroyedOldestFirstOnceTheTotalIsFinal)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(100);
    std::vector<std::string> seen;
    for (const char* name : { "A1", "A2" }) {
        // The history takes over the raw pointer at the post. A later trim may destroy the action,
        // so the pointer is not used after that.
        auto* action = new HostileAction(recorder, document, name);
        action->onDestruction = [&] { seen.push_back(Describe(history)); };
        history.PostAction(action, 30);
    }
    // 30 + 30 + 80 = 140 is over 100, so A1 and A2 both go. Both destructors see the same finished
    // list: the two actions are unlisted before the first of them is destroyed.
    history.PostAction(Make("A3"), 80);
    EXPECT_THAT(seen, ElementsAre("A3[3] | base 2", "A3[3] | base 2"));
    EXPECT_EQ(history.GetTotalCost(), 80u);
}

TEST_F(BudgetedUndoerTest, UndoneActionsCountAndTheOldestDoneGoFirst)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    PostAll(history, { 30, 30, 30, 30 });
    history.Undo();
    history.Undo();
    // The four steps cost 120 although two are undone. A1 and A2 are the done ones and leave
    // first, 120 to 90 to 60, and the document keeps their effects.
    history.SetMemoryBudget(60);
    EXPECT_EQ(View(history), "A3'[3] A4'[4] | base 2 | total 60");
    EXPECT_EQ(history.GetCurSerialNumber(), 2) << "the document is where it was";
    // No done step is left to drop. Taking A3 would leave A4 to be redone on a document without
    // A3, so A4 goes instead and A3 can still be redone from state 2.
    history.SetMemoryBudget(30);
    EXPECT_EQ(View(history), "A3'[3] | base 2 | total 30")
        << "an undone action leaves from the newest end";
    history.Redo();
    EXPECT_EQ(history.GetCurSerialNumber(), 3);
}

TEST_F(BudgetedUndoerTest, TheTrimRemovesNoMoreThanOneByOneWouldWithUndoneActions)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    // The total is 102 with only A1 done. Counting from the oldest end alone would reach the
    // expensive A3 last and empty the list; taking A3 from the newest end leaves A2 at cost 1.
    PostAll(history, { 1, 1, 100 });
    history.Undo();
    history.Undo();
    // One at a time: A1 goes, then the newest undone A3, and A2 fits.
    history.SetMemoryBudget(50);
    EXPECT_EQ(View(history), "A2'[2] | base 1 | total 1");
}

TEST_F(BudgetedUndoerTest, LiveChangesOfBudgetAndMinimumTrimAtOnceAndTellTheDerivedHistory)
{
    RecordingBudgetedUndoer history(recorder, MultiUndoer::kUnlimitedLevels);
    PostAll(history, { 50, 50, 50, 50 });
    recorder.Take();
    // Without a budget this trims nothing, yet the derived history is still told, with the total
    // of 200.
    history.SetMinimumLevels(3);
    // 200 is far over 60, but the minimum of 3 stops the trim after A1, at 150.
    history.SetMemoryBudget(60);
    EXPECT_EQ(View(history), "A2[2] A3[3] A4[4] | base 1 | total 150");
    // Lowering the minimum frees the trim that it held back: 150 to 100 to 50, which fits in 60.
    history.SetMinimumLevels(1);
    EXPECT_EQ(View(history), "A4[4] | base 3 | total 50");
    // Looser limits cannot bring steps back, because the trimmed actions have already been
    // destroyed.
    history.SetMemoryBudget(1000);
    history.SetMinimumLevels(0);
    EXPECT_EQ(View(history), "A4[4] | base 3 | total 50") << "nothing comes back";
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnItemsChanged(200)", "~A1", "OnItemsChanged(150)", "~A2", "~A3",
            "OnItemsChanged(50)", "OnItemsChanged(50)", "OnItemsChanged(50)"))
        << "once per change, after the trim";
}

TEST_F(BudgetedUndoerTest, TheLevelLimitAndTheBudgetEachTrim)
{
    // A limit of 4 keeps three steps, one fewer than its value, so the fourth post drops A1 by
    // count.
    BudgetedUndoer history(4);
    history.SetMemoryBudget(100);
    PostAll(history, { 10, 10, 10, 10 });
    EXPECT_EQ(View(history), "A2[2] A3[3] A4[4] | base 1 | total 30") << "by count";
    // The count limit drops A2 first, which leaves 10 + 10 + 85 = 105. That is still over 100, so
    // the budget drops A3 as well.
    PostAll(history, { 85 });
    EXPECT_EQ(View(history), "A4[4] A5[5] | base 3 | total 95") << "by cost";
    // By the same rule a limit of 1 keeps no step at all. Base 5 shows that the document stays
    // where A5 left it.
    history.SetMaxLevels(1);
    EXPECT_EQ(View(history), "| base 5 | total 0") << "by a live limit";
}

TEST_F(BudgetedUndoerTest, TheCostFunctionIsAskedForNewActionsAndForEachMovedOne)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetCostFunction(AskCosts());
    costs = { { "A1", 10 }, { "A2", 20 }, { "A3", 30 } };
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(Make(name));
    history.PostAction(Make("B"), 5);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(A1)", "Cost(A1)", "RedoSelf(A2)", "Cost(A2)", "RedoSelf(A3)",
            "Cost(A3)", "RedoSelf(B)"))
        << "a cost given with the post is not asked";
    EXPECT_EQ(history.GetTotalCost(), 65u);

    // Undoing fills a cache: the undone action is asked again.
    costs["B"] = 500;
    // B now counts 500 instead of the 5 given with its post: 10 + 20 + 30 + 500 = 560.
    history.Undo();
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("UndoSelf(B)", "Cost(B)"));
    EXPECT_EQ(history.GetTotalCost(), 560u);

    // The level is the number of undone steps, so 4 undoes everything. B was undone before and
    // does not move, so it is not asked; the others are asked only after the last undo, oldest
    // first.
    history.GotoLevel(4);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre(
            "UndoSelf(A3)", "UndoSelf(A2)", "UndoSelf(A1)", "Cost(A1)", "Cost(A2)", "Cost(A3)"));
    history.GotoLevel(0);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(A1)", "RedoSelf(A2)", "RedoSelf(A3)", "RedoSelf(B)", "Cost(A1)",
            "Cost(A2)", "Cost(A3)", "Cost(B)"));
    history.SetCostFunction(nullptr);
    history.Undo();
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("UndoSelf(B)")) << "no function, no asking";
    ExpectTotalIsTheSum(history);
}

// RecountCosts asks the function again for every listed action, oldest
// first, and then keeps the budget (telling the derived history once);
// without a function it asks nothing and the costs known stay.
TEST_F(BudgetedUndoerTest, RecountingAsksEveryListedActionOldestFirstAndKeepsTheBudget)
{
    RecordingBudgetedUndoer history(recorder, MultiUndoer::kUnlimitedLevels);
    PostAll(history, { 10, 20, 30 });
    recorder.Take();
    // No cost function is set yet, so the costs of 10, 20 and 30 stay and only the notification
    // follows.
    history.RecountCosts();
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("OnItemsChanged(60)"));
    history.SetMemoryBudget(100);
    history.SetCostFunction(AskCosts());
    costs = { { "A1", 90 }, { "A2", 5 }, { "A3", 6 } };
    // Discards what the setters recorded, so that the steps below come from the recount alone.
    recorder.Take();
    history.RecountCosts(); // 101 is over the budget: A1 goes
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("Cost(A1)", "Cost(A2)", "Cost(A3)", "~A1", "OnItemsChanged(11)"));
    EXPECT_EQ(history.size(), 2u);
    ExpectTotalIsTheSum(history);
}

TEST_F(BudgetedUndoerTest, ACacheFilledByAnUndoTrimsAtItsEndAndKeepsTheStepUndone)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetCostFunction(AskCosts());
    history.SetMemoryBudget(100);
    history.SetMinimumLevels(1);
    costs = { { "A1", 30 }, { "A2", 30 }, { "A3", 30 } };
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(Make(name));
    costs["A3"] = 60;
    // A3 now costs 60, so 30 + 30 + 60 = 120 is over the budget. A1, the oldest done step, goes,
    // and the step just undone stays available for redo.
    history.Undo();
    EXPECT_EQ(View(history), "A2[2] A3'[3] | base 1 | total 90");
    history.Redo();
    // A1 is off the list but its effect is still in the document: a trim forgets a step without
    // undoing it.
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2", "A3"));
}

TEST_F(BudgetedUndoerTest, SetCostFromInsideAnOperationTakesEffectAtItsEnd)
{
    RecordingBudgetedUndoer history(recorder, MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(100);
    PostAll(history, { 40, 40 });
    // A2 fills a cache while it is undone: the trim waits for the undo's end.
    recorder.ObserveEvents([&] {
        // The observer sees each event as it is recorded, so this runs while the undo is still in
        // progress. A1 is still listed, which makes A2 the second entry.
        if (recorder.events.back() == "UndoSelf(A2)") {
            history.SetCost(history.begin()[1].get(), 70);
            EXPECT_EQ(history.size(), 2u) << "no trim inside the undo";
        }
    });
    // When the undo ends the total is 40 + 70 = 110, so A1 goes and 70 is left.
    history.Undo();
    recorder.ObserveEvents(nullptr);
    EXPECT_EQ(View(history), "A2'[2] | base 1 | total 70");
    recorder.Take();
    // Outside an operation it trims at once and tells the derived history.
    PostAll(history, { 20, 20 });
    // Posting A3 dropped the undone A2, so A3 is now the first entry. Its new cost makes 90 + 20 =
    // 110, and it is trimmed by its own change.
    history.SetCost(history.begin()[0].get(), 90);
    EXPECT_EQ(View(history), "A4[4] | base 3 | total 20");
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(A3)", "~A2", "OnItemsChanged(20)", "RedoSelf(A4)",
            "OnItemsChanged(40)", "~A3", "OnItemsChanged(20)"));
}

TEST_F(BudgetedUndoerTest, ACostSetInTheActionsOwnDoStepCounts)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    const ActionPtr action = Make("A1");
    recorder.ObserveEvents([&] {
        if (recorder.events.back() == "RedoSelf(A1)")
            history.SetCost(action.get(), 42);
    });
    // Neither a cost nor a cost function comes with this post, so the 42 set during the do step
    // must survive to the end of the post.
    history.PostAction(action);
    recorder.ObserveEvents(nullptr);
    EXPECT_EQ(history.GetCost(action.get()), 42u);
    EXPECT_EQ(history.GetCost(nullptr), std::nullopt);
    history.SetCost(nullptr, 5); // not listed: nothing
    EXPECT_EQ(history.GetTotalCost(), 42u);
}

TEST_F(BudgetedUndoerTest, ACoalescedStepCostsWhatItsChangesCost)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(100);
    history.SetMinimumLevels(1);
    PostAll(history, { 50 });
    boost::intrusive_ptr<CoalescingAction> step;
    // A null step starts a new one. Each growth adds its given cost to the step: 10, then 30, then
    // 70.
    step = history.PostCoalesced(Make("C1"), step, 10);
    step = history.PostCoalesced(Make("C2"), step, 20);
    EXPECT_EQ(history.GetCost(step.get()), 30u);
    EXPECT_EQ(history.GetTotalCost(), 80u);
    // 50 + 30 + 40 = 120 is over 100, so A1 goes. The minimum of 1 protects the growing step.
    step = history.PostCoalesced(Make("C3"), step, 40);
    EXPECT_EQ(history.size(), 1u) << "the growing step trims the older one";
    EXPECT_EQ(history.GetCost(step.get()), 70u);
    // Without a given cost the whole step is asked again.
    history.SetCostFunction([](const Action&) { return std::uint64_t { 7 }; });
    // The answer of 7 replaces the step's 70 instead of being added to it.
    step = history.PostCoalesced(Make("C4"), step);
    EXPECT_EQ(history.GetCost(step.get()), 7u);
    step->Close();
    step = history.PostCoalesced(Make("D"), step, 3);
    // C1 shows number 5 because each growth takes a new number: 2 at its post, then 3, 4 and 5.
    // The closed step cannot take D, which becomes a step of its own.
    EXPECT_EQ(View(history), "C1[5] D[6] | base 1 | total 10");
}

// A step is priced where it grew: a limit lowered by the growth's own
// restorer ends the growth on a trimmed history, whose total is what is left.
TEST_F(BudgetedUndoerTest, ALimitLoweredWhileTheStepGrowsLeavesTheTotalOfWhatIsListed)
{
    class LimitingRestorer : public StateRestorer {
    public:
        LimitingRestorer(BudgetedUndoer& ioHistory, std::int32_t inLevels)
            : mHistory(ioHistory)
            , mLevels(inLevels)
        { }
        // Runs inside the growth, so the limit may trim the very step that is being priced.
        void Restore() override { mHistory.SetMaxLevels(mLevels); }

    private:
        BudgetedUndoer& mHistory;
        std::int32_t mLevels;
    };
    // A limit of 1 keeps no step, so the total must be 0. A limit of 2 keeps one, and the total
    // must be that step's cost alone.
    for (const std::int32_t levels : { 1, 2 }) {
        SCOPED_TRACE(levels);
        BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
        PostAll(history, { 50 });
        boost::intrusive_ptr<CoalescingAction> step
            = history.PostCoalesced(Make("C1"), nullptr, 10);
        const ActionPtr change = Make("C2");
        change->SetAfterRestorer(new LimitingRestorer(history, levels));
        step = history.PostCoalesced(change, step, 20);
        ExpectTotalIsTheSum(history);
        // The cost is read only when the list is not empty, because a step that has been trimmed
        // has none to read.
        EXPECT_EQ(history.GetTotalCost(), history.empty() ? 0u : *history.GetCost(step.get()))
            << View(history);
    }
}

TEST_F(BudgetedUndoerTest, AGroupIsPricedAfterItsCommit)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    {
        ActionGroup drag(history, UTF8ToUTF16("Drag"));
        drag.Add(Make("M1"));
        drag.Add(Make("M2"));
        drag.Commit();
    }
    // Commit takes no cost here, so the group is priced afterwards through the newest done step.
    history.SetCost(history.CouldUndoAction().get(), 64);
    EXPECT_EQ(history.GetTotalCost(), 64u);
}

TEST_F(BudgetedUndoerTest, ClearingAndUndoingForGoodDropTheirCosts)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    PostAll(history, { 1, 2, 4 });
    history.Undo();
    // A2 is undone and removed for good, and the undone A3 leaves with it. Of 1 + 2 + 4 only A1's
    // cost is left.
    history.UndoPermanently();
    EXPECT_EQ(View(history), "A1[1] | base 0 | total 1");
    PostAll(history, { 8 });
    // The base becomes 4, the number of the last post: the numbers 2 and 3 of the removed steps
    // are not given out again.
    history.PostAction(new ClearUndoStackAction);
    EXPECT_EQ(View(history), "| base 4 | total 0");
    PostAll(history, { 16 });
    // An action that cannot be undone empties the list and is not listed itself, so its cost of
    // 1000 never counts. It still takes number 6.
    history.PostAction(MakeAction("N", { /*undoable=*/false }), 1000);
    EXPECT_EQ(View(history), "| base 6 | total 0");
}

TEST_F(BudgetedUndoerTest, TheSavedMarkStaysTrueAndATrimmedSavedStateIsNeverReportedAgain)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    PostAll(history, { 10, 10 });
    const std::int32_t saved = history.GetCurSerialNumber(); // after A2
    PostAll(history, { 10 });
    // 30 falls to 10 by dropping A1 and A2. The base is then 2, the saved number, and undoing A3
    // still leads there.
    history.SetMemoryBudget(10);
    EXPECT_EQ(history.GetBaseSerialNumber(), saved) << "the saved state is the base: reachable";
    history.Undo();
    EXPECT_EQ(history.GetCurSerialNumber(), saved);
    history.Redo();
    // A fourth step makes 20 against a budget of 10, so A3 goes and the base moves to 3. Nothing
    // leads back to state 2 any more.
    PostAll(history, { 10 });
    EXPECT_NE(history.GetBaseSerialNumber(), saved);
    for (const ActionPtr& action : history)
        EXPECT_NE(history.GetSerialNumber(action.get()), saved) << "unreachable now";
    // Undoes every listed step, which ends at the base and not at the saved state.
    history.GotoLevel(static_cast<std::int32_t>(history.size()));
    EXPECT_NE(history.GetCurSerialNumber(), saved);
}

TEST_F(BudgetedUndoerTest, AnOperationThatThrewIsCountedByTheNextOne)
{
    RecordingHooks hooks(recorder);
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetHooks(&hooks);
    history.SetMemoryBudget(100);
    PostAll(history, { 60 });
    recorder.ThrowAt("AfterPost(A2)");
    EXPECT_THROW_MSG(PostAll(history, { 60 }), InjectedFailure, "AfterPost(A2)");
    EXPECT_EQ(history.GetTotalCost(), 60u) << "as of the last operation's end";
    // The end of this undo catches up on A2: 60 + 60 = 120 is over 100, and A1 as the oldest done
    // step goes.
    history.Undo();
    EXPECT_EQ(View(history), "A2'[2] | base 1 | total 60")
        << "A2 is counted, though its cost was given to the post that threw";
    history.SetHooks(nullptr);
}

TEST_F(BudgetedUndoerTest, ACostFunctionThatThrowsFailsTheOperationAndIsAskedAgainLater)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetCostFunction(AskCosts());
    costs = { { "A1", 3 } };
    recorder.ThrowAt("Cost(A1)");
    EXPECT_THROW_MSG(history.PostAction(Make("A1")), InjectedFailure, "Cost(A1)");
    EXPECT_EQ(history.size(), 1u) << "the post itself happened";
    // Undoing moves A1, so the function is asked again and this time answers 3.
    history.Undo();
    EXPECT_EQ(history.GetCost(history.begin()->get()), 3u);
}

TEST_F(BudgetedUndoerTest, AnActionPostedFromADestructorDuringABudgetTrimStaysAndCounts)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(100);
    history.SetCostFunction([](const Action&) { return std::uint64_t { 1 }; });
    auto* first = new HostileAction(recorder, document, "A1");
    first->onDestruction = [this, &history] { history.PostAction(MakeAction("B")); };
    history.PostAction(first, 50);
    // 50 + 60 = 110 drops A1, whose destructor posts B in the middle of the trim. B has no given
    // cost and is priced at 1 by the function: 60 + 1 = 61.
    history.PostAction(Make("A2"), 60);
    EXPECT_EQ(View(history), "A2[2] B[3] | base 1 | total 61");
}

TEST_F(BudgetedUndoerTest, AHistoryDroppedDuringABudgetTrimLivesToTheEndOfTheCall)
{
    boost::intrusive_ptr<BudgetedUndoer> history(new BudgetedUndoer(100));
    auto* first = new HostileAction(recorder, document, "A1");
    first->onDestruction = [&history] { history.reset(); };
    // The destructor resets `history` during the call below, so the calls go through this plain
    // pointer. It must not be used once that call has returned.
    BudgetedUndoer* const raw = history.get();
    raw->PostAction(first, 10);
    raw->SetMemoryBudget(0);
    EXPECT_FALSE(history);
}

TEST_F(BudgetedUndoerTest, ACopyKeepsItsCostsAndTrimsOnItsOwn)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMinimumLevels(1);
    PostAll(history, { 5, 6 });
    BudgetedUndoer copy(history);
    EXPECT_EQ(copy.GetMinimumLevels(), 1u);
    // 5 + 6 = 11 is over 6, so the copy drops A1. The original has no budget and keeps both steps.
    copy.SetMemoryBudget(6);
    EXPECT_EQ(View(copy), "A2[2] | base 1 | total 6");
    EXPECT_EQ(View(history), "A1[1] A2[2] | base 0 | total 11");
}

TEST_F(BudgetedUndoerTest, ATotalBeyondSixtyFourBitsSaturatesAndComesBackExactly)
{
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    PostAll(history, { kMax, kMax, 3 });
    EXPECT_EQ(history.GetTotalCost(), kMax);
    history.SetMinimumLevels(1);
    // The true sum is 2^65 + 1. Without A1 it is 2^64 + 2, still over the budget, so A2 goes too.
    // A stored sum clamped at the maximum would fall to 0 after A1 and stop too early.
    history.SetMemoryBudget(kMax - 1);
    EXPECT_EQ(View(history), "A3[3] | base 2 | total 3");
}

// A cost changed after its post carries into the total's upper word and
// borrows back from it, as a post's cost does.
TEST_F(BudgetedUndoerTest, ACostRaisedAfterThePostCarriesAndComesBackExactly)
{
    constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    PostAll(history, { kHalf, 1 });
    // The pointer stays valid because no budget is set, so nothing is trimmed while costs change.
    const Action* second = history.begin()[1].get();
    history.SetCost(second, kHalf);
    EXPECT_EQ(history.GetTotalCost(), kMax) << "2^64 saturates";
    history.SetCost(second, kHalf - 1);
    EXPECT_EQ(history.GetTotalCost(), kMax) << "2^64 - 1 is exact again";
    history.SetCost(second, 7);
    EXPECT_EQ(View(history), "A1[1] A2[2] | base 0 | total " + std::to_string(kHalf + 7));
    history.SetCost(history.begin()[0].get(), kMax);
    history.SetCost(second, kMax);
    // The true sum is 2^65 - 2, but the reading is the same as for any overflow. Only lowering the
    // costs again shows that nothing was lost.
    EXPECT_EQ(history.GetTotalCost(), kMax);
    history.SetCost(history.begin()[0].get(), 0);
    history.SetCost(second, 3);
    EXPECT_EQ(history.GetTotalCost(), 3u) << "two carries, two borrows";
}

// A total just above 2^64: the trim drops exactly the oldest steps whose
// costs bring it down to the budget, to the last unit.
TEST_F(BudgetedUndoerTest, ATrimFromATotalAboveSixtyFourBitsStopsAtTheBudget)
{
    constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
    // The costs add up to 2^64 + 10. Dropping A1 leaves 2^63 + 10, which fits a budget of exactly
    // that size; one unit less also costs A2 and leaves 10. A budget of 9 empties the list, since
    // no minimum is set.
    const std::vector<std::pair<std::uint64_t, std::string>> cases {
        { kHalf + 20, "A2[2] A3[3] | base 1 | total " + std::to_string(kHalf + 10) },
        { kHalf + 10, "A2[2] A3[3] | base 1 | total " + std::to_string(kHalf + 10) },
        { kHalf + 9, "A3[3] | base 2 | total 10" },
        { 10, "A3[3] | base 2 | total 10" },
        { 9, "| base 3 | total 0" },
    };
    for (const auto& [budget, expected] : cases) {
        SCOPED_TRACE(budget);
        BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
        history.PostAction(Make("A1"), kHalf);
        history.PostAction(Make("A2"), kHalf);
        history.PostAction(Make("A3"), 10);
        EXPECT_EQ(history.GetTotalCost(), kMax);
        history.SetMemoryBudget(budget);
        EXPECT_EQ(View(history), expected);
    }
}

} // namespace
} // namespace qelundo::test
