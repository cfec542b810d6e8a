/*
 * Checks how SetMaxLevels trims a history at once, and what holds while it does so. A limit of n
 * leaves room for n - 1 actions, done and undone together. Done actions go first, from the oldest,
 * then undone ones from the newest end; the done actions that would stay are asked whether they
 * are still viable. Most tests fill a history, change the limit, then compare the described list
 * and the recorded events. Others act from an action's destructor, where the history is entered
 * again or dropped in the middle of the trim.
 */
#include <qelundo/MultiUndoer.h>

#include "support/ExpectThrow.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MultiUndoerLimitTest : public RecordingTest {
protected:
    // Posts A1..A<inPosts> (announcing their destruction), then undoes
    // `inUndos` of them.
    void Fill(MultiUndoer& ioHistory, int inPosts, int inUndos)
    {
        // Counting from 1 makes the names match the serial numbers of a fresh history: A4 is shown
        // as A4[4].
        for (int i = 1; i <= inPosts; ++i)
            ioHistory.PostAction(MakeAction("A" + std::to_string(i), { true, false, true }));
        for (int i = 0; i < inUndos; ++i)
            ioHistory.Undo();
        recorder.Take();
    }
};

struct LimitCase {
    const char* name;
    int undos; // of five posts
    std::int32_t limit;
    // The base is the number of the last done action removed, or 0 while none has gone. Removing
    // undone actions does not move it.
    const char* view;
    std::vector<std::string> events; // viability questions and destructions
};

TEST_F(MultiUndoerLimitTest, LoweringTheLimitTrimsAtOnceAndKeepsEveryNumber)
{
    // With four undos and a limit of 3, two of five actions may stay. A1, the only done one, goes
    // first and gives base 1, then A5 and A4 go, leaving A2' and A3'. The destructions still come
    // in list order: ~A1, ~A4, ~A5. INT32_MIN is included because subtracting one from it does not
    // fit in 32 bits.
    const LimitCase cases[] = {
        { "oldest done go first, the newest gone gives the base", 0, 3, "A4[4] A5[5] | base 3",
            { "StillViable(A5)", "StillViable(A4)", "~A1", "~A2", "~A3" } },
        { "undone actions within the limit stay", 2, 3, "A4'[4] A5'[5] | base 3",
            { "~A1", "~A2", "~A3" } },
        { "undone actions beyond it go from the newest end", 4, 3, "A2'[2] A3'[3] | base 1",
            { "~A1", "~A4", "~A5" } },
        { "a limit of 1 or less keeps none", 2, 1, "| base 3",
            { "~A1", "~A2", "~A3", "~A4", "~A5" } },
        { "the lowest limit", 0, INT32_MIN, "| base 5", { "~A1", "~A2", "~A3", "~A4", "~A5" } },
        { "a limit that the list fits asks nothing", 1, 6,
            "A1[1] A2[2] A3[3] A4[4] A5'[5] | base 0", {} },
        { "raising it brings nothing back", 0, INT32_MAX, "A1[1] A2[2] A3[3] A4[4] A5[5] | base 0",
            {} },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block destroys the history before the Take() below it, which drops the
            // destructions announced by the actions that were left.
            MultiUndoer history(100);
            Fill(history, 5, c.undos);
            const std::int32_t current = history.GetCurSerialNumber();
            history.SetMaxLevels(c.limit);
            EXPECT_EQ(history.GetMaxLevels(), c.limit);
            EXPECT_EQ(Describe(history), c.view);
            EXPECT_EQ(recorder.Take(), c.events);
            EXPECT_EQ(history.GetCurSerialNumber(), current) << "the document did not change";
            EXPECT_EQ(NextSerialNumber(history, recorder), 6) << "the counter goes on";
        }
        recorder.Take();
        document.tokens.clear();
    }
}

TEST_F(MultiUndoerLimitTest, AKeptActionNoLongerViableGoesWithEveryOlderOne)
{
    MultiUndoer history(100);
    Fill(history, 5, 1);
    // Index 2 is the third action. The cast relies on Fill having posted TestActions.
    static_cast<TestAction&>(*history.begin()[2]).SetViable(false); // A3
    history.SetMaxLevels(5); // four would stay
    EXPECT_EQ(Describe(history), "A4[4] A5'[5] | base 3");
    EXPECT_THAT(
        recorder.Take(), ElementsAre("StillViable(A4)", "StillViable(A3)", "~A1", "~A2", "~A3"))
        << "the undone A5 is not asked";
}

TEST_F(MultiUndoerLimitTest, TheNewLimitHoldsForLaterPosts)
{
    MultiUndoer history(100);
    Fill(history, 5, 0);
    history.SetMaxLevels(3);
    // The earlier trim left A4 and A5. B makes three where two fit, so A4 goes and the base moves
    // from 3 to 4.
    history.PostAction(MakeAction("B"));
    EXPECT_EQ(Describe(history), "A5[5] B[6] | base 4");
    history.SetMaxLevels(4);
    history.PostAction(MakeAction("C"));
    EXPECT_EQ(Describe(history), "A5[5] B[6] C[7] | base 4");
}

TEST_F(MultiUndoerLimitTest, OnlyTheDerivedHistoryIsToldOnceAndTheObserverNothing)
{
    RecordingUndoer history(recorder, 100);
    RecordingHooks hooks(recorder);
    Fill(history, 3, 0);
    history.SetHooks(&hooks);
    history.SetMaxLevels(2);
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("~A1", "~A2", "OnItemsChanged"));
    history.SetMaxLevels(50);
    EXPECT_THAT(recorder.Take(), ElementsAre("OnItemsChanged")) << "also when nothing changed";
    // The hooks object is declared after the history and is destroyed first, so it is detached
    // before that.
    history.SetHooks(nullptr);
}

TEST_F(MultiUndoerLimitTest, RemovedActionsAreReleasedOnceTheListAndTheNumbersAreFinal)
{
    MultiUndoer history(100);
    std::vector<std::string> seen;
    for (const char* name : { "A1", "A2" }) {
        auto* action = new HostileAction(recorder, document, name);
        // Describes the history from inside the release. Both entries must already show the final
        // state, so no action may be released while the list is still being shortened.
        action->onDestruction = [&history, &seen] { seen.push_back(Describe(history)); };
        history.PostAction(action);
    }
    history.PostAction(MakeAction("A3"));
    history.SetMaxLevels(2);
    EXPECT_THAT(seen, ElementsAre("A3[3] | base 2", "A3[3] | base 2"));
}

TEST_F(MultiUndoerLimitTest, AnActionPostedFromADestructorDuringTheTrimStays)
{
    MultiUndoer history(100);
    auto* first = new HostileAction(recorder, document, "A1");
    // The new limit is already in force when A1's destructor posts B. The trim has left A2 and A3,
    // so B makes three where two fit, and the nested post removes A2.
    first->onDestruction = [this, &history] { history.PostAction(MakeAction("B")); };
    history.PostAction(first);
    history.PostAction(MakeAction("A2"));
    history.PostAction(MakeAction("A3"));
    history.SetMaxLevels(3);
    EXPECT_EQ(Describe(history), "A3[3] B[4] | base 2");
}

TEST_F(MultiUndoerLimitTest, AHistoryDroppedFromTheTrimLivesToTheEndOfTheCall)
{
    boost::intrusive_ptr<MultiUndoer> history(new MultiUndoer(100));
    auto* first = new HostileAction(recorder, document, "A1");
    first->onDestruction = [&history] { history.reset(); };
    // A plain pointer adds no reference, so the reset in A1's destructor really drops the last one
    // that the test holds. SetMaxLevels must keep the history alive until it returns; after that,
    // raw may not be used.
    MultiUndoer* const raw = history.get();
    raw->PostAction(first);
    raw->PostAction(MakeAction("A2"));
    raw->SetMaxLevels(0); // destroys A1, which drops the last reference
    EXPECT_FALSE(history);
}

TEST_F(MultiUndoerLimitTest, AViabilityFailureRemovesNothingButTheLimitIsSet)
{
    RecordingUndoer history(recorder, 100);
    Fill(history, 3, 0);
    recorder.ThrowAt("StillViable(A2)");
    EXPECT_THROW_MSG(history.SetMaxLevels(3), InjectedFailure, "StillViable(A2)");
    EXPECT_EQ(Describe(history), "A1[1] A2[2] A3[3] | base 0");
    EXPECT_EQ(history.GetMaxLevels(), 3);
    EXPECT_THAT(recorder.Take(), ElementsAre("StillViable(A3)", "StillViable(A2)"))
        << "no OnItemsChanged after a failure";
    // The same limit again, with the fault used up. The call must trim although the value does not
    // change, or the list would stay too long after a failure.
    history.SetMaxLevels(3);
    EXPECT_EQ(Describe(history), "A2[2] A3[3] | base 1");
}

TEST_F(MultiUndoerLimitTest, ACopyKeepsItsOwnLimit)
{
    MultiUndoer history(100);
    Fill(history, 3, 0);
    MultiUndoer copy(history);
    // A1 and A2 leave the copy only; the original keeps its list, its base and its limit of 100.
    copy.SetMaxLevels(2);
    EXPECT_EQ(Describe(copy), "A3[3] | base 2");
    EXPECT_EQ(Describe(history), "A1[1] A2[2] A3[3] | base 0");
    EXPECT_EQ(history.GetMaxLevels(), 100);
}

} // namespace
} // namespace qelundo::test
