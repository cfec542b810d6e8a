/*
 * Checks what posting does to a history: which actions stay listed, which serial numbers they get,
 * when references are released and which calls go out. Most tests post named actions and compare a
 * text view of the list, while a shared recorder supplies the order of steps and destructions. A
 * post does the action, drops the undone tail, then walks from the newest action to the oldest to
 * find what the limit or viability cuts off. The last part lets actions and observers change or
 * release the history from inside its own operations.
 */
#include <qelundo/MultiUndoer.h>

#include <qelundo/ClearUndoStackAction.h>

#include "SerialNumbers.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A history is released through reference-counting pointers and may be a derived class, so
// deleting it through the base must run the derived destructor.
static_assert(std::has_virtual_destructor_v<MultiUndoer>);
static_assert(std::is_base_of_v<qelcore::utility::RefCountedObject, MultiUndoer>);

class MultiUndoerTest : public RecordingTest {
protected:
    // What the history shows, read-only; the counter separately, on a copy.
    static std::string View(const MultiUndoer& inHistory) { return Describe(inHistory); }
    // Subtracting one turns the number the next post would get into the one last given out. This
    // can differ from the current number: after A1, A2 and an undo, the counter is 2 and the
    // current number 1.
    std::int32_t Counter(const MultiUndoer& inHistory)
    {
        return NextSerialNumber(inHistory, recorder) - 1;
    }

    void Apply(MultiUndoer& ioHistory, const std::string& inOperation);

    // Marks each undone action with an apostrophe, so list order and done flags can be compared
    // together.
    std::vector<std::string> Names(const MultiUndoer& inHistory)
    {
        std::vector<std::string> names;
        for (const ActionPtr& action : inHistory)
            names.push_back(NameOf(action) + (action->IsDone() ? "" : "'"));
        return names;
    }
};

TEST_F(MultiUndoerTest, ANewHistoryIsEmpty)
{
    MultiUndoer history(10);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.begin() == history.end());
    EXPECT_TRUE(history.rbegin() == history.rend());
    EXPECT_EQ(history.GetCurSerialNumber(), 0);
    EXPECT_EQ(history.GetLevel(), 0u);
    EXPECT_FALSE(history.CouldUndoAction());
    EXPECT_FALSE(history.CouldRedoAction());
}

TEST_F(MultiUndoerTest, IterationShowsTheActionsOldestFirstAndNewestFirst)
{
    MultiUndoer history(10);
    history.PostAction(MakeAction("A1"));
    history.PostAction(MakeAction("A2"));
    history.Undo();
    EXPECT_THAT(Names(history), ElementsAre("A1", "A2'"));
    std::vector<std::string> reversed;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        reversed.push_back(NameOf(*it));
    EXPECT_THAT(reversed, ElementsAre("A2", "A1"));
}

// One row of the worked example: the operations, then what a host sees.
struct Step {
    // Run on top of the state left by the earlier rows, so the rows depend on their order.
    std::vector<std::string> operations;
    // Each entry shows its name, an apostrophe if undone, and its serial number in brackets; the
    // base number follows the bar.
    const char* view;
    std::int32_t counter; // the serial number last given out
    std::int32_t current;
};

void MultiUndoerTest::Apply(MultiUndoer& ioHistory, const std::string& inOperation)
{
    // The four special words are tested first; any other string becomes the name of a new undoable
    // action.
    if (inOperation == "undo")
        ioHistory.Undo();
    else if (inOperation == "redo")
        ioHistory.Redo();
    else if (inOperation == "N")
        ioHistory.PostAction(MakeAction("N", { /*undoable=*/false }));
    else if (inOperation == "X")
        ioHistory.PostAction(new ClearUndoStackAction);
    else
        ioHistory.PostAction(MakeAction(inOperation));
}

TEST_F(MultiUndoerTest, WorkedExampleOfPostingTrimmingAndSerialNumbers)
{
    const Step steps[] = {
        { {}, "| base 0", 0, 0 },
        { { "A1", "A2", "A3" }, "A1[1] A2[2] A3[3] | base 0", 3, 3 },
        { { "A4" }, "A2[2] A3[3] A4[4] | base 1", 4, 4 },
        { { "undo", "undo" }, "A2[2] A3'[3] A4'[4] | base 1", 4, 2 },
        { { "redo" }, "A2[2] A3[3] A4'[4] | base 1", 4, 3 },
        { { "A5" }, "A2[2] A3[3] A5[5] | base 1", 5, 5 },
        { { "N" }, "| base 6", 6, 6 },
        { { "A6", "A7" }, "A6[7] A7[8] | base 6", 8, 8 },
        { { "undo" }, "A6[7] A7'[8] | base 6", 8, 7 },
        // Clearing keeps the number of the state the document is in (A6's).
        { { "X" }, "| base 7", 8, 7 },
    };
    // A limit of 4 keeps three actions. Posting A4 therefore trims A1 and raises the base to 1. N
    // takes number 6, empties the list and leaves 6 as the base, which is why A6 is numbered 7.
    MultiUndoer history(4);
    for (const Step& step : steps) {
        std::string operations;
        for (const std::string& operation : step.operations) {
            Apply(history, operation);
            operations += operation + " ";
        }
        SCOPED_TRACE("after: " + operations);
        EXPECT_EQ(View(history), step.view);
        EXPECT_EQ(Counter(history), step.counter);
        EXPECT_EQ(history.GetCurSerialNumber(), step.current);
    }
}

TEST_F(MultiUndoerTest, LimitsOfOneOrLessKeepNothing)
{
    for (const std::int32_t limit : { 1, 0, -1, INT32_MIN }) {
        SCOPED_TRACE(limit);
        // The number kept is one less than the limit but not below zero, so even a limit of 1
        // keeps nothing. The numbers still advance, and the base follows to 3.
        MultiUndoer history(limit);
        for (const char* name : { "A1", "A2", "A3" })
            history.PostAction(MakeAction(name));
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(history.GetCurSerialNumber(), 3);
        // Trimming gives up the chance to undo but leaves the edits themselves in the document.
        EXPECT_THAT(document.tokens, ElementsAre("A1", "A2", "A3"));
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, ALimitOfTwoKeepsOneAction)
{
    // A limit of 2 keeps one action, so A1 is trimmed by the second post and its number 1 becomes
    // the base.
    MultiUndoer history(2);
    history.PostAction(MakeAction("A1"));
    history.PostAction(MakeAction("A2"));
    EXPECT_EQ(View(history), "A2[2] | base 1");
}

TEST(SerialNumbers, ArithmeticNeverOverflows)
{
    // The counter wraps from the highest value to the lowest instead of overflowing a signed
    // integer. The kept count is zero for limits of 1 or less, which avoids subtracting one from
    // INT32_MIN.
    EXPECT_EQ(detail::NextSerialNumber(0), 1);
    EXPECT_EQ(detail::NextSerialNumber(-1), 0);
    EXPECT_EQ(detail::NextSerialNumber(INT32_MAX), INT32_MIN);
    EXPECT_EQ(detail::KeptAfterPost(INT32_MIN), 0);
    EXPECT_EQ(detail::KeptAfterPost(-5), 0);
    EXPECT_EQ(detail::KeptAfterPost(1), 0);
    EXPECT_EQ(detail::KeptAfterPost(2), 1);
    EXPECT_EQ(detail::KeptAfterPost(INT32_MAX), INT32_MAX - 1);
}

TEST_F(MultiUndoerTest, PostingAfterUndosDropsTheUndoneActionsAndTakesTheNextNumber)
{
    MultiUndoer history(10);
    // The three options say that the action is undoable, that it starts undone, and that its
    // destruction is recorded with a tilde.
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(MakeAction(name, { true, false, true }));
    history.Undo();
    history.Undo();
    recorder.Take();
    // B follows A1 in the list but gets number 4: numbers 2 and 3 are not reused although their
    // actions are dropped, so a number saved for either state cannot come to mean B's.
    history.PostAction(MakeAction("B"));
    EXPECT_EQ(View(history), "A1[1] B[4] | base 0");
    EXPECT_EQ(Counter(history), 4);
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("RedoSelf(B)", "~A2", "~A3"))
        << "the undone actions were destroyed when they left the history";
}

TEST_F(MultiUndoerTest, PostingANotUndoableActionEmptiesTheHistoryAndStartsANewNumber)
{
    MultiUndoer history(10);
    history.PostAction(MakeAction("A1"));
    history.PostAction(MakeAction("A2"));
    history.Undo();
    // The test keeps its own reference, so the action outlives the post and its flag and reference
    // count can be examined.
    const ActionPtr once = MakeAction("N", { /*undoable=*/false });
    once->SetAfterRestorer(MakeRestorer("N.after"));
    recorder.Take();
    history.PostAction(once);
    EXPECT_TRUE(once->IsDone());
    // An action that cannot be undone is still redone and runs its after restorer. It takes number
    // 3 like any post, and that number becomes the base of the emptied list.
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("RedoSelf(N)", "Restore(N.after)"));
    EXPECT_EQ(View(history), "| base 3");
    EXPECT_EQ(Counter(history), 3);
    EXPECT_EQ(history.GetCurSerialNumber(), 3);
    EXPECT_EQ(once->GetRefCount(), 1) << "the history keeps no reference";
}

struct ClearCase {
    const char* name;
    std::vector<std::string> before; // operations
    // The current number expected after clearing, which is also the new base because no action is
    // left to carry it.
    std::int32_t current;
};

TEST_F(MultiUndoerTest, ClearingKeepsTheCurrentSerialNumber)
{
    const ClearCase cases[] = {
        { "empty history", {}, 0 },
        { "all done", { "A1", "A2" }, 2 },
        { "newest undone", { "A1", "A2", "undo" }, 1 },
        { "all undone", { "A1", "A2", "undo", "undo" }, 0 },
        { "after a not undoable action", { "A1", "N" }, 2 },
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        MultiUndoer history(10);
        for (const std::string& operation : c.before)
            Apply(history, operation);
        // Taken before the clearing post, since clearing must leave the counter where it is. With
        // the newest action undone, the counter stays 2 while the current number stays 1.
        const std::int32_t counter = Counter(history);
        history.PostAction(new ClearUndoStackAction);
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(history.GetCurSerialNumber(), c.current);
        EXPECT_EQ(View(history), "| base " + std::to_string(c.current));
        EXPECT_EQ(Counter(history), counter) << "clearing gives out no number";
        // Each case has a new history but the fixture's one document, so the tokens left by this
        // case are removed.
        document.tokens.clear();
    }
}

// Adds nothing to its base, so it shows that recognising a clearing action does not depend on its
// exact class.
class ClearAll : public ClearUndoStackAction { };

TEST_F(MultiUndoerTest, ADerivedClearingActionClearsLikeItsBase)
{
    MultiUndoer history(10);
    history.PostAction(MakeAction("A1"));
    history.PostAction(new ClearAll);
    EXPECT_EQ(View(history), "| base 1");
    EXPECT_EQ(Counter(history), 1);
}

TEST_F(MultiUndoerTest, AnActionNoLongerViableGoesWithEveryOlderOne)
{
    MultiUndoer history(10);
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(MakeAction(name));
    // The second entry, A2, stops being viable. The next post cuts there, removing A2 and also A1,
    // which was never asked, and A2's number becomes the base.
    As(*std::next(history.begin())).SetViable(false);
    recorder.Take();
    history.PostAction(MakeAction("A4"));
    EXPECT_EQ(View(history), "A3[3] A4[4] | base 2");
    EXPECT_EQ(Counter(history), 4);
    EXPECT_THAT(recorder.Take(),
        ElementsAre("RedoSelf(A4)", "StillViable(A4)", "StillViable(A3)", "StillViable(A2)"))
        << "asked newest first, stopping at the first that is no longer viable";
}

TEST_F(MultiUndoerTest, TheLimitStopsTheWalkBeforeViabilityIsAsked)
{
    // A limit of 3 keeps two, so A1 is gone already when A4 is posted. The walk asks A4 and A3,
    // reaches the limit and drops A2 without asking it.
    MultiUndoer history(3);
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(MakeAction(name));
    recorder.Take();
    history.PostAction(MakeAction("A4"));
    EXPECT_THAT(recorder.Take(), ElementsAre("RedoSelf(A4)", "StillViable(A4)", "StillViable(A3)"));
    EXPECT_EQ(View(history), "A3[3] A4[4] | base 2");
    EXPECT_EQ(Counter(history), 4);
}

TEST_F(MultiUndoerTest, ANewActionNoLongerViableEmptiesTheHistory)
{
    // Becomes not viable through its own redo, before the history asks about it.
    class Stale : public TestAction {
    public:
        using TestAction::TestAction;

    protected:
        void RedoSelf() override
        {
            TestAction::RedoSelf();
            SetViable(false);
        }
    };
    MultiUndoer history(10);
    history.PostAction(MakeAction("A1"));
    // The walk starts at the newest entry, so an action that is itself not viable is cut off
    // together with everything older. Its number 2 has been given out and becomes the base.
    history.PostAction(new Stale(recorder, document, "S"));
    EXPECT_EQ(View(history), "| base 2");
    EXPECT_EQ(Counter(history), 2);
    EXPECT_EQ(history.GetCurSerialNumber(), 2);
}

TEST_F(MultiUndoerTest, AnActionMadeDoneIsRecordedWithoutBeingDoneAgain)
{
    MultiUndoer history(10);
    // The second option creates the action already done. The post skips the redo but still lists
    // the action and gives it number 1.
    history.PostAction(MakeAction("D", { true, true }));
    EXPECT_THAT(recorder.TakeSteps(), IsEmpty());
    EXPECT_EQ(View(history), "D[1] | base 0");
    EXPECT_EQ(Counter(history), 1);
}

TEST_F(MultiUndoerTest, PostingAnEmptyPointerIsAContractViolationThatChangesNothing)
{
    // Captures the contract report for the checks below, so it has to exist before the faulty
    // post.
    const ScopedContractDialog dialog;
    RecordingUndoer history(recorder, 10);
    RecordingHooks hooks(recorder);
    history.SetHooks(&hooks);
    history.PostAction(MakeAction("A1"));
    recorder.Take();
    // The check comes before any call-out, so the list, the counter and the recorder stay as they
    // were.
    EXPECT_THROW(history.PostAction(ActionPtr()), qelcore::config::Error);
    EXPECT_THAT(recorder.events, IsEmpty()) << "no hook, no overridable";
    ASSERT_EQ(dialog.Reports().size(), 1u);
    EXPECT_EQ(dialog.Reports()[0].condition, "inAction != 0");
    EXPECT_EQ(View(history), "A1[1] | base 0");
    EXPECT_EQ(Counter(history), 1);
}

TEST_F(MultiUndoerTest, PostingTheSameActionTwiceListsItTwiceWithTheNewerNumber)
{
    MultiUndoer history(10);
    const ActionPtr twice = MakeAction("T");
    history.PostAction(twice);
    // The second post finds the action done and does not redo it. The map holds one number for
    // each action, so 2 replaces 1 and both entries answer with 2.
    history.PostAction(twice);
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.GetCurSerialNumber(), 2);
    EXPECT_EQ(twice->GetRefCount(), 4) << "ours, two in the list, one in the map";
}

// An action whose first redo finds out whether it can be taken back.
class DecidesWhenDone : public TestAction {
public:
    // The flag passed in is what the action claims before its first redo; the redo turns it round.
    DecidesWhenDone(Recorder& ioRecorder, Document& ioDocument, bool inUndoableBefore)
        : TestAction(ioRecorder, ioDocument, "F", { inUndoableBefore })
    { }

protected:
    void RedoSelf() override
    {
        TestAction::RedoSelf();
        // Each redo flips the answer, so asking before the redo and asking after it give opposite
        // results.
        mUndoable = !mUndoable;
    }
};

TEST_F(MultiUndoerTest, PostingAsksWhetherTheActionIsUndoableOnceItIsDone)
{
    for (const bool undoableBefore : { true, false }) {
        SCOPED_TRACE(undoableBefore ? "becomes not undoable" : "becomes undoable");
        // The new history gives A1 number 1 and the deciding action number 2 in both passes. If it
        // ends up not undoable the list is emptied with base 2; otherwise both actions stay listed
        // with base 0.
        MultiUndoer history(10);
        history.PostAction(MakeAction("A1"));
        history.PostAction(new DecidesWhenDone(recorder, document, undoableBefore));
        EXPECT_EQ(View(history), undoableBefore ? "| base 2" : "A1[1] F[2] | base 0");
        EXPECT_EQ(history.GetCurSerialNumber(), 2);
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, PostingAnActionAlreadyDoneRunsItsStepsButNotItsRedo)
{
    RecordingUndoer history(recorder, 10);
    RecordingHooks hooks(recorder);
    history.SetHooks(&hooks);
    history.PostAction(MakeAction("A1"));
    const ActionPtr done = MakeAction("D", { true, true });
    done->SetAfterRestorer(MakeRestorer("D.after"));
    recorder.Take();
    // The redo hooks and the after restorer run around the missing RedoSelf, so observers see the
    // same sequence as for any post, less the action's own step.
    history.PostAction(done);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(D)", "BeforePost(D)", "BeforeRedo(D)", "AfterRedo(D)",
            "Restore(D.after)", "AfterPost(D)", "OnItemsChanged"));
    EXPECT_EQ(View(history), "A1[1] D[2] | base 0");
    // The action counts as an ordinary entry from here on: undoing it runs UndoSelf. No restorer
    // appears because no before restorer was set.
    history.Undo();
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(D)", "UndoSelf(D)", "AfterUndo(D)",
            "OnItemsChanged"));
    EXPECT_EQ(history.GetCurSerialNumber(), 1);
    // The hooks are declared after the history and destroyed before it, so the pointer is taken
    // back first.
    history.SetHooks(nullptr);
}

// An action posted twice holds one number, the newer; trimming its older
// entry takes the number away, and the entry left has none.
TEST_F(MultiUndoerTest, AnActionListedWithoutANumberCountsAsTheBase)
{
    // T takes number 1, A2 number 2, and the second post of T changes T's number to 3. Posting B
    // makes four entries, so the older T is trimmed; it takes number 3 away into the base, and the
    // remaining T is left without one.
    MultiUndoer history(4); // keeps 3
    const ActionPtr twice = MakeAction("T");
    history.PostAction(twice);
    history.PostAction(MakeAction("A2"));
    history.PostAction(twice); // already done: listed again, not redone
    history.PostAction(MakeAction("B"));
    EXPECT_EQ(View(history), "A2[2] T[-] B[4] | base 3");

    // Undoing B makes the numberless T the newest done entry, so the current number falls back to
    // the base, 3.
    history.Undo();
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "T");
    EXPECT_EQ(history.GetCurSerialNumber(), 3) << "the newest done action has no number";

    // C drops the undone B. D then trims A2, whose number 2 becomes the base, even though the base
    // was 3 before.
    history.PostAction(MakeAction("C"));
    history.PostAction(MakeAction("D"));
    EXPECT_EQ(View(history), "T[-] C[5] D[6] | base 2");
    // Now the numberless T is the entry trimmed, and without a number to hand over the base
    // becomes 0.
    history.PostAction(MakeAction("E"));
    EXPECT_EQ(View(history), "C[5] D[6] E[7] | base 0") << "trimmed without a number";
    document.tokens.clear();
}

TEST_F(MultiUndoerTest, ACopySharesTheActionsButNotTheList)
{
    MultiUndoer source(10);
    source.PostAction(MakeAction("A1"));
    source.PostAction(MakeAction("A2"));
    const ActionPtr first = *source.begin();
    EXPECT_EQ(first->GetRefCount(), 3) << "ours, the list's and the map's";

    // The copy has a list and a map of its own, each holding a reference, so the count goes from 3
    // to 5 while the actions themselves are the same objects.
    MultiUndoer copy(source);
    EXPECT_EQ(first->GetRefCount(), 5);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), copy.begin(), copy.end()));

    // The undo goes through the source alone, but it clears a flag on the shared A2, so the copy
    // sees A2 as undone too.
    source.Undo();
    EXPECT_EQ(copy.GetCurSerialNumber(), 1) << "the done flags are shared";
    EXPECT_EQ(NameOf(copy.CouldRedoAction()), "A2");

    // Drops A2 from the copy only. The counter came along with the copy, so B gets number 3, while
    // the source still lists A2 as undone.
    copy.PostAction(MakeAction("B"));
    EXPECT_THAT(Names(source), ElementsAre("A1", "A2'"));
    EXPECT_THAT(Names(copy), ElementsAre("A1", "B"));
    EXPECT_EQ(copy.GetCurSerialNumber(), 3);
    EXPECT_EQ(source.GetCurSerialNumber(), 1);
    document.tokens = { "A1" }; // both histories edited one document
}

// The serial-number map is ordered by address: the actions are posted at
// falling addresses as well as rising ones, so that releasing them in the
// map's order cannot pass for the list's.
TEST_F(MultiUndoerTest, DestructionReleasesTheActionsOldestFirst)
{
    for (const bool falling : { false, true }) {
        SCOPED_TRACE(falling ? "falling addresses" : "rising addresses");
        std::vector<ActionPtr> actions;
        for (const char* name : { "A", "B", "C" })
            actions.push_back(MakeAction(name, { true, false, true }));
        // std::less gives a total order over unrelated pointers, which the plain operator does not
        // promise.
        std::sort(
            actions.begin(), actions.end(), [falling](const ActionPtr& a, const ActionPtr& b) {
                return falling ? std::less<const Action*>()(b.get(), a.get())
                               : std::less<const Action*>()(a.get(), b.get());
            });
        // The expected names are written down while the actions are still reachable; the vector is
        // cleared further on.
        std::vector<std::string> oldestFirst;
        for (const ActionPtr& action : actions)
            oldestFirst.push_back("~" + NameOf(action));
        {
            MultiUndoer history(10);
            for (const ActionPtr& action : actions)
                history.PostAction(action);
            // Drops the test's references, so the history is the sole owner and its destruction at
            // the end of this block destroys the actions.
            actions.clear();
            recorder.Take();
        }
        EXPECT_EQ(recorder.Take(), oldestFirst);
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, TrimmedActionsAreDestroyedOldestFirst)
{
    MultiUndoer history(10);
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(MakeAction(name, { true, false, true }));
    recorder.Take();
    // A post that cannot be undone clears the whole list at once, so the order of release within a
    // single trim becomes visible.
    history.PostAction(MakeAction("N", { false }));
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("RedoSelf(N)", "~A1", "~A2", "~A3"));
}

// An action whose viability question posts to the history that asks it, and
// an action whose destruction does: both against the contract, both must
// stay memory-safe.
class Intruder : public TestAction {
public:
    // The flag selects one of two moments for the clearing post: the destructor, or the first
    // viability question. The history is held by reference and must still exist when either
    // happens.
    Intruder(
        Recorder& ioRecorder, Document& ioDocument, MultiUndoer& ioHistory, bool inInDestructor)
        : TestAction(ioRecorder, ioDocument, "I")
        , mHistory(ioHistory)
        , mInDestructor(inInDestructor)
    { }
    ~Intruder() override
    {
        if (mInDestructor)
            mHistory.PostAction(new ClearUndoStackAction);
    }

protected:
    bool DoStillViable() const override
    {
        // The flag is set before the nested post, so a viability question asked again during it,
        // or later, does not post a second time.
        if (!mInDestructor && !std::exchange(mIntruded, true))
            mHistory.PostAction(new ClearUndoStackAction);
        return TestAction::DoStillViable();
    }

private:
    MultiUndoer& mHistory;
    bool mInDestructor;
    // Mutable because the viability question is a const method and still has to remember that it
    // has posted.
    mutable bool mIntruded = false;
};

TEST_F(MultiUndoerTest, HistoryChangesFromViabilityOrDestructionStayMemorySafe)
{
    struct Case {
        const char* name;
        bool inDestructor;
        std::int32_t limit;
        bool actionBeforeIntruder;
        std::uint64_t size; // after A1 to A4
    };
    const Case cases[] = {
        { "from DoStillViable, trimmed by the limit", false, 3, false, 2 },
        // The clearing post from the question empties the list: A1 to A4 stay.
        { "from DoStillViable, inside the limit", false, 10, true, 4 },
        { "from a destructor, trimmed alone", true, 3, false, 2 },
        // Nothing is destroyed before N: all six stay.
        { "from a destructor, cleared with others", true, 10, true, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With limit 3, two actions can stay, so A3 and A4 are left whichever way the intruder
        // acts. With limit 10 the viability case loses A0 and the intruder itself before A1
        // arrives, which leaves four; the destructor case loses nothing yet and has six.
        MultiUndoer history(c.limit);
        if (c.actionBeforeIntruder)
            history.PostAction(MakeAction("A0"));
        history.PostAction(new Intruder(recorder, document, history, c.inDestructor));
        for (const char* name : { "A1", "A2", "A3", "A4" })
            history.PostAction(MakeAction(name));
        EXPECT_EQ(history.size(), c.size);
        // Clears whatever is left. In the last case this is what destroys the intruder, whose
        // destructor posts to the history in the middle of the removal.
        history.PostAction(MakeAction("N", { false }));
        EXPECT_TRUE(history.empty());
        document.tokens.clear();
    }
}

// --- Call-outs that break the contract --------------------------------------

// Runs one operation named by a letter: u undo, r redo, p undo for good, a
// digit a jump to that level, N and X a not undoable and a clearing post,
// any other capital a post of a new action of that name.
void Operate(TestBench& ioBench, MultiUndoer& ioHistory, char inOperation)
{
    // The fixed letters come before the final branch, which posts a new action for any other
    // character. A digit becomes a level from 0 to 9.
    if (inOperation == 'u')
        ioHistory.Undo();
    else if (inOperation == 'r')
        ioHistory.Redo();
    else if (inOperation == 'p')
        ioHistory.UndoPermanently();
    else if (inOperation >= '0' && inOperation <= '9')
        ioHistory.GotoLevel(inOperation - '0');
    else if (inOperation == 'N')
        ioHistory.PostAction(ioBench.MakeAction("N", { false }));
    else if (inOperation == 'X')
        ioHistory.PostAction(new ClearUndoStackAction);
    else
        ioHistory.PostAction(ioBench.MakeAction(std::string(1, inOperation)));
}

// A history that records its own destruction as "~H".
class ClosingHistory : public RecordingUndoer {
public:
    using RecordingUndoer::RecordingUndoer;
    // Writes through the recorder pointer without a check, so the pointer has to be set before the
    // history is destroyed.
    ~ClosingHistory() override { recorder->events.push_back("~H"); }
    Recorder* recorder = nullptr;
};

TEST_F(MultiUndoerTest, ACompositeTrimmedByAPostFromItsChildsViabilityOutlivesTheWalk)
{
    MultiUndoer history(10);
    // The raw pointer stays usable because the composite keeps the child alive; it is needed to
    // install the callback after the composite has been posted.
    auto* child = new HostileAction(recorder, document, "X", { true, false, true });
    boost::intrusive_ptr<MultiAction> group(new MultiAction(UTF8ToUTF16("G")));
    group->AddAction(child);
    history.PostAction(group);
    group.reset(); // the history holds the composite alone
    // Asked during the next trim: empties the history, composite included.
    child->onViability = [&] { history.PostAction(MakeAction("N", { false })); };
    recorder.Take();

    // The walk asks A, then the composite, whose child posts N. That nested post empties the list
    // while the composite's question is still being answered, so the composite has to live on
    // until the walk ends.
    history.PostAction(MakeAction("A"));

    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("RedoSelf(A)", "RedoSelf(N)", "~X"))
        << "the composite goes when the walk over it is over";
    EXPECT_TRUE(history.empty());
    // A shows the history is still usable afterwards only through this post: the composite, A and
    // N took 1 to 3, so the base is 3 and B gets 4.
    history.PostAction(MakeAction("B"));
    EXPECT_EQ(View(history), "B[4] | base 3");
}

// What operations nested in a trim's walk remove is parked until the walk is
// over, then released in the order removed: the undone actions dropped by
// the nested post first (oldest first), then what the clearing post removed.
TEST_F(MultiUndoerTest, ReleasesDeferredDuringATrimHappenInTheOrderRemoved)
{
    MultiUndoer history(10);
    const TestAction::Options announced { true, false, true };
    for (const char* name : { "A1", "A2", "A3" })
        history.PostAction(MakeAction(name, announced));
    auto* asking = new HostileAction(recorder, document, "H", announced);
    history.PostAction(asking);
    // Installed after H has been posted, so H's own post does not set it off; the question comes
    // during the post of P.
    asking->onViability = [&] {
        // The list is A1, A2, A3, H, P, so level 3 leaves A1 and A2 done. The post of X then drops
        // A3, H and P, and N clears A1, A2 and X.
        history.GotoLevel(3); // undoes P, H and A3
        history.PostAction(MakeAction("X", announced)); // drops them
        history.PostAction(MakeAction("N", { false, false, true })); // clears the rest
    };
    asking = nullptr; // the history holds it alone
    recorder.Take();
    history.PostAction(MakeAction("P", announced));
    std::vector<std::string> order;
    // Keeps destructions and redos, leaving out the viability questions and restorers that do not
    // matter for the order.
    for (const std::string& event : recorder.Take())
        if (event[0] == '~' || event.rfind("RedoSelf", 0) == 0)
            order.push_back(event);
    EXPECT_THAT(order,
        // N, which no list holds, goes when its own post returns; P when the
        // outer post does.
        ElementsAre("RedoSelf(P)", "RedoSelf(X)", "RedoSelf(N)", "~N", "~A3", "~H", "~A1", "~A2",
            "~X", "~P"));
    document.tokens.clear();
}

// An undo whose notification changes the list: the undone action's
// restorer runs only while the action is still at its place, never another
// action's restorer at that place or one beyond the list.
TEST_F(MultiUndoerTest, AStepThatMovedItsActionRunsNoRestorer)
{
    struct Case {
        const char* name;
        bool notUndoable; // the post from AfterUndo empties the list
    };
    const Case cases[]
        = { { "a post drops the undone action", false }, { "a post empties the list", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiUndoer history(10);
        const ActionPtr a = MakeAction("A");
        a->SetBeforeRestorer(MakeRestorer("before-A"));
        history.PostAction(a);
        class PostingHooks : public MultiUndoerHooks {
        public:
            std::function<void()> afterUndo;
            // Moves the callback out before running it, so it runs once. A second AfterUndo would
            // call an empty std::function, which throws, so exactly one undo may pass through
            // these hooks.
            void AfterUndo(ActionPtr) override { std::exchange(afterUndo, nullptr)(); }
        } hooks;
        const ActionPtr x = MakeAction("X", { !c.notUndoable });
        // The undoable X ends up at index 0, where A was. Its own restorer would give away an undo
        // that looks up the place again without checking which action is there.
        x->SetBeforeRestorer(MakeRestorer("before-X"));
        // Posting from AfterUndo falls between the undo step and the restorer. The post drops the
        // undone A, and the list then holds X alone or, if X cannot be undone, nothing.
        hooks.afterUndo = [&] { history.PostAction(x); };
        history.SetHooks(&hooks);
        recorder.Take();
        history.Undo();
        history.SetHooks(nullptr);
        const std::vector<std::string> events = recorder.Take();
        EXPECT_THAT(events, ::testing::Not(::testing::Contains(::testing::HasSubstr("Restore("))));
        EXPECT_EQ(history.size(), c.notUndoable ? 0u : 1u);
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, AnActionPostedFromADestructorDuringARemovalStaysWithItsNumber)
{
    struct Case {
        const char* name;
        const char* operations; // after posting A1, whose destruction posts B, and A2
        const char* view;
    };
    // A1 and A2 have numbers 1 and 2. N takes 3 before A1 is released, so B gets 4; a clearing
    // action takes none, so B gets 3. With C, the undone actions go before C is numbered, so B
    // gets 3 and C 4.
    const Case cases[] = {
        // The base number is taken before A1 is released: B's is above it.
        { "cleared by a post", "N", "B[4] | base 3" },
        { "cleared by a clearing action", "X", "B[3] | base 2" },
        { "undone and dropped by a post", "uuC", "B[3] C[4] | base 0" },
        { "undone and dropped permanently", "uup", "B[3] | base 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHooks hooks(recorder);
        {
            MultiUndoer history(10);
            history.SetHooks(&hooks);
            {
                auto* first = new HostileAction(recorder, document, "A1", { true, false, true });
                // Runs from A1's destructor, when the history is in the middle of a removal; B
                // must be neither lost nor swept away with the entries being removed.
                first->onDestruction = [&] { history.PostAction(MakeAction("B")); };
                history.PostAction(first);
            }
            history.PostAction(MakeAction("A2"));
            // The letters run in order, so "uup" undoes A2 and A1 before the permanent undo
            // removes both.
            for (const char* op = c.operations; *op != '\0'; ++op)
                Operate(*this, history, *op);
            // B was done after C's own step: the document follows the list
            // again before Describe undoes along it.
            document.tokens = Names(history);
            EXPECT_EQ(View(history), c.view);
            // The nested post of B is complete, including its hooks, even though it began inside a
            // destructor.
            EXPECT_THAT(recorder.events, ::testing::Contains("AfterPost(B)"));
            history.SetHooks(nullptr);
        }
        recorder.Take();
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, AHistoryWhoseLastReferenceAnObserverDropsLivesToTheEndOfItsOperation)
{
    struct Case {
        const char* name;
        const char* operation;
        const char* dropAt;
    };
    // Made with A1 and A2 posted and A2 undone (A1 too for redo and jump).
    const Case cases[] = {
        { "undo", "u", "AfterUndo(A1)" },
        { "redo", "r", "AfterRedo(A1)" },
        { "post", "P", "AfterPost(P)" },
        { "jump", "0", "BeforeRedo(A1)" },
        { "undo for good", "p", "OnItemsChanged" },
        { "before any step", "u", "OnJustBeforePost(-)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHooks hooks(recorder);
        // This pointer holds the one reference that outlasts a call. Resetting it during an
        // operation leaves the reference the operation itself took.
        boost::intrusive_ptr<ClosingHistory> history(new ClosingHistory(recorder, 10));
        history->recorder = &recorder;
        history->SetHooks(&hooks);
        history->PostAction(MakeAction("A1", { true, false, true }));
        history->PostAction(MakeAction("A2", { true, false, true }));
        history->Undo();
        // Redo and jump are to act on A1, so it has to be undone as well; a redo then picks A1 as
        // the oldest undone action.
        if (c.operation[0] == 'r' || c.operation[0] == '0')
            history->Undo();
        recorder.Take();
        const std::string dropAt = c.dropAt;
        // Looks at the event just recorded, so the pointer is reset in the middle of the named
        // call. If the same event comes again, as OnItemsChanged does in a permanent undo,
        // resetting an empty pointer does nothing.
        recorder.ObserveEvents([&] {
            if (recorder.events.back() == dropAt)
                history.reset(); // the document closes itself
        });
        // Passes a plain reference, because the smart pointer becomes empty while the operation is
        // running.
        Operate(*this, *history.get(), c.operation[0]);
        recorder.ObserveEvents(nullptr);
        EXPECT_FALSE(history);
        // Destroyed once the operation was over, its end included.
        const auto events = recorder.Take();
        const auto closed = std::find(events.begin(), events.end(), "~H");
        ASSERT_NE(closed, events.end());
        // Searches backwards for the last event that is not a destruction, which must be the
        // closing OnItemsChanged.
        const auto lastCall = std::find_if(events.rbegin(), events.rend(),
            [](const std::string& inEvent) { return inEvent[0] != '~'; });
        ASSERT_NE(lastCall, events.rend());
        EXPECT_EQ(*lastCall, "OnItemsChanged");
        // The base of a reverse iterator lies one past the element found, so both sides are
        // positions plus one. With the last call at index 4 and "~H" at 5, this compares 5 with 6.
        EXPECT_LT(lastCall.base() - events.begin(), closed - events.begin() + 1);
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerTest, AHistoryDroppedWhileItsNewestStepGrowsLivesToTheEndOfTheGrowth)
{
    RecordingHooks hooks(recorder);
    boost::intrusive_ptr<ClosingHistory> history(new ClosingHistory(recorder, 10));
    history->recorder = &recorder;
    history->SetHooks(&hooks);
    // An empty step starts a new one named S and returns a handle to it, which the second call
    // uses to grow that same step.
    const auto step = history->PostCoalesced(MakeAction("A1"), nullptr, UTF8ToUTF16("S"));
    ASSERT_TRUE(step);
    recorder.Take();
    recorder.ObserveEvents([&] {
        if (recorder.events.back() == "AfterPost(S)")
            history.reset();
    });
    // The smart pointer is reset during the next call, so the call goes through a raw pointer
    // taken beforehand.
    MultiUndoer* const raw = history.get();
    // The step is still the newest entry, so A2 joins it and the same handle comes back. The hooks
    // still name S, not the T passed here, and the history is destroyed after the closing
    // OnItemsChanged.
    EXPECT_EQ(raw->PostCoalesced(MakeAction("A2"), step, UTF8ToUTF16("T")), step);
    recorder.ObserveEvents(nullptr);
    EXPECT_FALSE(history);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(S)", "BeforePost(S)", "BeforeRedo(A2)", "RedoSelf(A2)",
            "AfterRedo(A2)", "AfterPost(S)", "OnItemsChanged", "~H"));
    document.tokens.clear();
}

TEST_F(MultiUndoerTest, AHistoryThatNoReferenceManagesIsNeverDeletedByItsOperations)
{
    // An object on the stack has a reference count of zero. An operation that takes and gives back
    // a reference brings the count to zero again, and must not delete the object then.
    RecordingUndoer history(recorder, 10);
    history.PostAction(MakeAction("A1"));
    // Undo and redo act on A1, the jumps to 1 and 0 undo and redo it again, A is posted, and the
    // permanent undo removes A.
    for (const char operation : { 'u', 'r', '1', '0', 'A', 'p' })
        Operate(*this, history, operation);
    EXPECT_EQ(history.GetRefCount(), 0);

    // The counterpart with a real owner: the count is 1 before the operations and must be 1 after
    // them, neither leaking a reference nor giving up the owner's.
    const boost::intrusive_ptr<MultiUndoer> held(new MultiUndoer(10));
    held->PostAction(MakeAction("A2"));
    held->Undo();
    held->Redo();
    EXPECT_EQ(held->GetRefCount(), 1) << "the operations give back what they took";
}

} // namespace
} // namespace qelundo::test
