/*
 * Checks how a history moves between done and undone states, through single undos and redos, jumps
 * to a level and permanent undos. The history, its hooks and the test actions write to one
 * recorder as strings, so a test posts its actions, empties the recorder, performs one move and
 * compares the exact order of the calls. A level is the number of undone actions, so level 0 means
 * everything is done and the highest level is the list size. The later tests disturb a run with
 * declining actions, thrown failures and an observer that shortens the list during it.
 */
#include <qelundo/MultiUndoer.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <deque>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The hooks are attached in the constructor body, when both members exist, so posting is recorded
// too; that is why PostActions empties the recorder at its end.
class NavigationTest : public RecordingTest {
protected:
    NavigationTest() { history.SetHooks(&hooks); }

    // Posts A1 (oldest) to A<n>, each with a before and an after restorer,
    // and forgets the events of posting.
    void PostActions(int inCount)
    {
        // Counting from 1 puts A1 at index 0, so At(i - 1) is the action named A<i>.
        for (int i = 1; i <= inCount; ++i) {
            const std::string name = "A" + std::to_string(i);
            const ActionPtr action = MakeAction(name);
            action->SetBeforeRestorer(MakeRestorer(name + ".before"));
            action->SetAfterRestorer(MakeRestorer(name + ".after"));
            history.PostAction(action);
        }
        // Without this, the expected sequences of the tests would have to begin with the redo and
        // post events of the setup.
        recorder.Take();
    }

    // The actions, oldest first, with an apostrophe for each undone one.
    std::vector<std::string> Flags()
    {
        std::vector<std::string> flags;
        for (const ActionPtr& action : history)
            flags.push_back(NameOf(action) + (action->IsDone() ? "" : "'"));
        return flags;
    }

    // Counts from zero at the oldest action, so At(1) is A2. Nothing checks the index, which must
    // be below the history's size.
    TestAction& At(std::size_t inIndex) { return As(*std::next(history.begin(), inIndex)); }

    // The limit of 100 is far above the number of actions a test posts here, so trimming never
    // interferes with the moves.
    RecordingUndoer history { recorder, 100 };
    RecordingHooks hooks { recorder };
};

TEST_F(NavigationTest, AnEmptyHistoryCallsOnlyTheOverridables)
{
    // Each of the four calls gives the same pair of events, with "-" where no action is involved.
    // GotoLevel(1) is out of range for an empty list, yet it is framed like the others.
    history.Undo();
    history.Redo();
    history.GotoLevel(0);
    history.GotoLevel(1);
    EXPECT_THAT(recorder.Take(),
        ElementsAre("OnJustBeforePost(-)", "OnItemsChanged", "OnJustBeforePost(-)",
            "OnItemsChanged", "OnJustBeforePost(-)", "OnItemsChanged", "OnJustBeforePost(-)",
            "OnItemsChanged"));
    EXPECT_FALSE(history.CouldUndoAction());
    EXPECT_FALSE(history.CouldRedoAction());
    EXPECT_EQ(history.GetLevel(), 0u);
    EXPECT_THAT(recorder.events, IsEmpty()) << "queries call nothing";
}

TEST_F(NavigationTest, UndoRunsTheBeforeRestorerAndRedoTheAfterRestorer)
{
    PostActions(2);
    // The restorer comes after the closing AfterUndo hook and before OnItemsChanged, so a host
    // sees the list change once the step is complete.
    history.Undo();
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)",
            "Restore(A2.before)", "OnItemsChanged"));
    // With A2 undone and A1 still done, the two queries name the neighbours of the boundary: the
    // newest done action and the oldest undone one.
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "A1");
    EXPECT_EQ(NameOf(history.CouldRedoAction()), "A2");
    EXPECT_EQ(history.GetLevel(), 1u);

    history.Redo();
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeRedo(A2)", "RedoSelf(A2)", "AfterRedo(A2)",
            "Restore(A2.after)", "OnItemsChanged"));
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2"));
}

TEST_F(NavigationTest, NothingToUndoOrRedoMovesNothing)
{
    PostActions(2);
    history.Redo();
    EXPECT_THAT(recorder.Take(), ElementsAre("OnJustBeforePost(-)", "OnItemsChanged"));
    // Level 2 of two actions undoes both, which leaves the following Undo with nothing to take
    // back.
    history.GotoLevel(2);
    recorder.Take();
    history.Undo();
    EXPECT_THAT(recorder.Take(), ElementsAre("OnJustBeforePost(-)", "OnItemsChanged"));
}

TEST_F(NavigationTest, UndoPermanentlyRemovesTheActionJustUndoneAndEveryUndoneOne)
{
    PostActions(3);
    // Undoing A3 first leaves an undone tail, so the permanent undo has to undo A2 and then remove
    // both A2 and A3.
    history.Undo();
    recorder.Take();
    history.UndoPermanently();
    // The first OnItemsChanged ends the undo exactly as in a plain Undo; the second follows for
    // the removal.
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)",
            "Restore(A2.before)", "OnItemsChanged", "OnItemsChanged"));
    EXPECT_THAT(Flags(), ElementsAre("A1"));
    EXPECT_EQ(history.GetCurSerialNumber(), 1);

    // This undoes A1, the last done action. The permanent undo then has no step to run but still
    // removes the undone tail, and the current number falls back to the base, 0.
    history.Undo();
    recorder.Take();
    history.UndoPermanently();
    EXPECT_TRUE(history.empty()) << "everything undone: everything goes";
    EXPECT_THAT(
        recorder.Take(), ElementsAre("OnJustBeforePost(-)", "OnItemsChanged", "OnItemsChanged"));
    EXPECT_EQ(history.GetCurSerialNumber(), 0);
}

TEST_F(NavigationTest, AFailedUndoPermanentlyRemovesNothing)
{
    PostActions(2);
    // The failure is raised inside the action's own undo. AfterUndo still closes the bracket, but
    // neither the restorer nor OnItemsChanged follows, and A2 stays listed as done.
    recorder.ThrowAt("UndoSelf(A2)");
    EXPECT_THROW(history.UndoPermanently(), InjectedFailure);
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2"));
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)"));
}

// One jump from start to target. The level expected afterwards equals target when it lies from 0
// to 5, and equals start otherwise.
struct LevelCase {
    const char* name;
    std::int32_t start;
    std::int32_t target;
    std::int32_t level;
};

TEST_F(NavigationTest, GotoLevelMovesOnlyToTargetsInRange)
{
    constexpr LevelCase cases[] = {
        { "to the current level", 2, 2, 2 },
        { "below zero", 2, -1, 2 },
        { "lowest target", 2, INT32_MIN, 2 },
        { "everything undone", 2, 5, 5 },
        { "one past the size", 2, 6, 2 },
        { "highest target", 2, INT32_MAX, 2 },
        { "everything redone", 4, 0, 0 },
        { "one back", 0, 1, 1 },
    };
    // Five actions make 0 to 5 the valid levels, so target 5 undoes everything while 6 must leave
    // level 2 alone. The two extreme integers show that the range check copes with the ends of the
    // type.
    PostActions(5);
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one history, so each first jumps to its own start. The assertion after
        // it stops the test if that fails, since the result of the second jump would then mean
        // nothing.
        history.GotoLevel(c.start);
        ASSERT_EQ(history.GetLevel(), static_cast<std::uint64_t>(c.start));
        recorder.Take();
        history.GotoLevel(c.target);
        EXPECT_EQ(history.GetLevel(), static_cast<std::uint64_t>(c.level));
        const auto events = recorder.TakeSteps();
        EXPECT_EQ(events.front(), "OnJustBeforePost(-)");
        EXPECT_EQ(events.back(), "OnItemsChanged");
        // The opening and closing calls come even for a rejected target; a count of exactly two
        // proves that no hook, step or restorer ran between them.
        if (c.level == c.start) {
            EXPECT_EQ(events.size(), 2u) << "nothing moved, no restorer";
        }
    }
}

// A jump with the steps and restorers it should give. In shallow mode just the last action stepped
// runs its restorer; in deep mode each stepped action does, in step order, after the whole run.
struct RunCase {
    const char* name;
    bool deep;
    std::int32_t start;
    std::int32_t target;
    std::vector<std::string> steps;
};

TEST_F(NavigationTest, GotoLevelStepsThroughTheRunThenRunsTheRestorers)
{
    const RunCase cases[] = {
        { "back, shallow", false, 0, 3,
            { "UndoSelf(A5)", "UndoSelf(A4)", "UndoSelf(A3)", "Restore(A3.before)" } },
        { "back, deep", true, 0, 3,
            { "UndoSelf(A5)", "UndoSelf(A4)", "UndoSelf(A3)", "Restore(A5.before)",
                "Restore(A4.before)", "Restore(A3.before)" } },
        { "forward, shallow", false, 3, 1,
            { "RedoSelf(A3)", "RedoSelf(A4)", "Restore(A4.after)" } },
        { "forward, deep", true, 3, 1,
            { "RedoSelf(A3)", "RedoSelf(A4)", "Restore(A3.after)", "Restore(A4.after)" } },
    };
    // With five actions, going from level 0 to 3 undoes A5, A4 and A3. Going from level 3 to 1
    // redoes A3 and A4 and leaves A5 undone.
    PostActions(5);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The history is reused, so the mode is set explicitly for the jump to the start and again
        // for the jump under test.
        history.SetDeepRestoreState(false);
        history.GotoLevel(c.start);
        history.SetDeepRestoreState(c.deep);
        recorder.Take();
        history.GotoLevel(c.target);
        std::vector<std::string> steps;
        // rfind with position 0 matches a prefix only, which keeps steps and restorers and leaves
        // out hooks and overridables.
        for (const std::string& event : recorder.Take())
            if (event.rfind("UndoSelf", 0) == 0 || event.rfind("RedoSelf", 0) == 0
                || event.rfind("Restore", 0) == 0)
                steps.push_back(event);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(NavigationTest, ACopyKeepsTheDeepRestoreMode)
{
    PostActions(3);
    for (const bool deep : { true, false }) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        history.SetDeepRestoreState(deep);
        // The copy is made after the mode is set and before the source is flipped, so a mode
        // shared between the two would show up as the wrong restorers.
        MultiUndoer copy(history);
        copy.SetHooks(nullptr);
        history.SetDeepRestoreState(!deep); // the copy has its own mode
        copy.GotoLevel(2);
        std::vector<std::string> restorers;
        for (const std::string& event : recorder.Take())
            if (event.rfind("Restore", 0) == 0)
                restorers.push_back(event);
        const std::vector<std::string> expected = deep
            ? std::vector<std::string> { "Restore(A3.before)", "Restore(A2.before)" }
            : std::vector<std::string> { "Restore(A2.before)" };
        EXPECT_EQ(restorers, expected);
        // The done flags belong to the shared actions, so redoing through the copy also gives the
        // source three done actions for the next pass.
        copy.GotoLevel(0);
        recorder.Take();
    }
}

TEST_F(NavigationTest, GotoLevelBracketsEachStepWithItsHooks)
{
    PostActions(3);
    // A3 and A2 each get a full bracket, but the single restorer is A2's: a history whose mode was
    // never set runs shallow.
    history.GotoLevel(2);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A3)", "UndoSelf(A3)", "AfterUndo(A3)",
            "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)", "Restore(A2.before)",
            "OnItemsChanged"));
}

TEST_F(NavigationTest, AnActionNoLongerViableIsStillChosenAndDeclines)
{
    PostActions(2);
    // At(1) is A2. Its hooks and its restorer still run, but UndoSelf does not, so its done flag
    // stays set and the next undo chooses it again.
    At(1).SetViable(false);
    history.Undo();
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A2)", "AfterUndo(A2)", "Restore(A2.before)",
            "OnItemsChanged"));
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2"));
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "A2");
    history.Undo();
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2")) << "the next undo picks it again";
}

TEST_F(NavigationTest, ADecliningActionInsideARunIsPassedOver)
{
    // Actions that decline break the usual shape of done before undone, so
    // each edits a document of its own.
    std::deque<Document> documents(4);
    for (int i = 1; i <= 4; ++i)
        history.PostAction(new TestAction(recorder, documents[i - 1], "A" + std::to_string(i)));
    At(2).SetViable(false); // A3
    // The run covers three places, A4, A3 and A2, not three successful undos. A3 declines, so two
    // actions end up undone and the level is 2.
    history.GotoLevel(3);
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2'", "A3", "A4'"));
    EXPECT_EQ(history.GetLevel(), 2u) << "one short of the target";
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "A3") << "the newest done action";
    EXPECT_EQ(NameOf(history.CouldRedoAction()), "A2") << "the oldest undone action";

    At(2).SetViable(true);
    // Going from level 2 to 4 means two places, counted from the newest done action. A3 is undone,
    // A2 was undone before, so A1 stays done and the level becomes 3.
    history.GotoLevel(4);
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2'", "A3'", "A4'"))
        << "the run back from A3 is A3 and A2, which is undone already";
    At(1).SetViable(false); // A2
    // Three places forward from the oldest undone action: A2 declines, A3 and A4 are redone. One
    // action is left undone, and the current number is that of A4, the newest done one.
    history.GotoLevel(0);
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2'", "A3", "A4"));
    EXPECT_EQ(history.GetLevel(), 1u);
    EXPECT_EQ(history.GetCurSerialNumber(), 4);
}

TEST_F(NavigationTest, AFailureInsideARunStopsItWithoutRestorers)
{
    PostActions(3);
    // A3 is undone before A2 fails, and that step is not rolled back. No restorer runs for A3
    // either, since restorers wait for the end of the run.
    recorder.ThrowAt("UndoSelf(A2)");
    EXPECT_THROW(history.GotoLevel(3), InjectedFailure);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A3)", "UndoSelf(A3)", "AfterUndo(A3)",
            "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)"));
    EXPECT_THAT(Flags(), ElementsAre("A1", "A2", "A3'"));
}

TEST_F(NavigationTest, SerialNumbersFollowTheDoneFlags)
{
    PostActions(3);
    // The number 3 stands for the state with all actions done. Undoing gives 2, then the base 0,
    // and redoing everything brings 3 back, so a host can compare against a saved number.
    const std::int32_t saved = history.GetCurSerialNumber();
    history.Undo();
    EXPECT_EQ(history.GetCurSerialNumber(), 2);
    history.GotoLevel(3);
    EXPECT_EQ(history.GetCurSerialNumber(), 0);
    history.GotoLevel(0);
    EXPECT_EQ(history.GetCurSerialNumber(), saved);
}

// An observer that empties the history's undone tail while a run is under
// way: against the contract, but the run must stay inside the list.
class Shrinker : public RecordingHooks {
public:
    Shrinker(Recorder& ioRecorder, MultiUndoer& ioHistory)
        : RecordingHooks(ioRecorder)
        , mHistory(ioHistory)
    { }
    // The event is recorded before the list is shortened, while the run that called the hook is
    // still going on.
    void AfterUndo(ActionPtr inAction) override
    {
        RecordingHooks::AfterUndo(inAction);
        Shrink();
    }
    void AfterRedo(ActionPtr inAction) override
    {
        RecordingHooks::AfterRedo(inAction);
        Shrink();
    }

private:
    // Once: undoes the two newest done actions for good.
    void Shrink()
    {
        // std::exchange sets the flag before the nested calls start, so the list is shortened
        // after the first step only. The hooks are detached meanwhile, which keeps the nested
        // undos from coming back to this observer.
        if (!std::exchange(mDone, true)) {
            mHistory.SetHooks(nullptr);
            mHistory.UndoPermanently();
            mHistory.UndoPermanently();
            mHistory.SetHooks(this);
        }
    }

    MultiUndoer& mHistory;
    bool mDone = false;
};

TEST_F(NavigationTest, ARunWhoseListShrinksUnderItStaysMemorySafe)
{
    for (const bool deep : { true, false }) {
        for (const bool forward : { false, true }) {
            SCOPED_TRACE(
                std::string(forward ? "forward" : "back") + (deep ? ", deep" : ", shallow"));
            RecordingUndoer local(recorder, 100);
            for (const char* name : { "A1", "A2", "A3", "A4", "A5" })
                local.PostAction(MakeAction(name));
            // The jump to level 4 happens before the observer is attached, so it leaves A1 done
            // and the list at full length.
            if (forward)
                local.GotoLevel(4);
            Shrinker shrinker(recorder, local);
            local.SetHooks(&shrinker);
            local.SetDeepRestoreState(deep);
            // Backward, A5 is undone, then the observer removes A4 with A5, and A3, leaving A1 and
            // A2 done. Forward, A2 is redone, then the observer removes A2 with the undone tail,
            // and A1, leaving nothing.
            local.GotoLevel(forward ? 0 : 4);
            // The observer undid two actions for good after the first step:
            // the run stops there, inside the shorter list.
            EXPECT_EQ(local.size(), forward ? 0u : 2u);
            EXPECT_EQ(local.GetLevel(), 0u);
            const std::vector<std::string> left
                = forward ? std::vector<std::string> {} : std::vector<std::string> { "A1", "A2" };
            EXPECT_EQ(document.tokens, left);
            // The observer is declared after the history and dies first, so it must be detached
            // here. The document is shared by the passes and has to start empty in the next one.
            local.SetHooks(nullptr);
            document.tokens.clear();
        }
    }
}

} // namespace
} // namespace qelundo::test
