/*
 * Checks which calls a history makes to its overridables and its observer, in what order, and what
 * state remains when one of them throws. Both sides write to one recorder, so a single list shows
 * how their calls interleave. The two table tests build a history, discard the events of the
 * setup, arm a fault at a named point, run the operations and compare the recorded steps. A fault
 * armed before the setup could fire there instead. The other tests remove an observer during a
 * call, share one between copies, or use one that overrides nothing.
 */
#include <qelundo/MultiUndoerHooks.h>

#include <qelundo/MultiUndoer.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Without a virtual destructor, deleting a derived observer through a MultiUndoerHooks pointer
// would be undefined behaviour.
static_assert(std::has_virtual_destructor_v<MultiUndoerHooks>);
static_assert(!std::is_abstract_v<MultiUndoerHooks>, "every hook has a default");

// One row of the failure table: an operation, the point that throws (and a
// second point armed when the first throws), every event that the operation
// then produces (viability questions left out), the exception the host
// receives, and the history afterwards.
struct FailureCase {
    const char* operation; // "post", "undo" or "redo"
    const char* throwAt;
    // Empty when only one fault is wanted. Otherwise the exception from this point replaces the
    // first one, as the rows with two points show in their reaches.
    const char* thenAt;
    std::vector<std::string> events;
    const char* reaches; // what() of the exception the host receives
    // P has its own part because it can be done without being listed: "A1 A2 / P" means that P's
    // redo took effect but P never joined the history, while "A1 A2 P / P" means that it did both.
    const char* after; // the list, an apostrophe for each undone action, then P
};

// A history holding A1 and A2, done, with restorers and an observer; P is made
// but not posted.
class Scenario : public TestBench {
public:
    Scenario()
    {
        // The observer is attached before the posts, so these are reported as well; the Take() at
        // the end drops their events and each row starts from an empty record.
        history.SetHooks(&hooks);
        for (const char* name : { "A1", "A2" }) {
            const ActionPtr action = MakeAction(name);
            action->SetBeforeRestorer(MakeRestorer(std::string(name) + ".before"));
            action->SetAfterRestorer(MakeRestorer(std::string(name) + ".after"));
            history.PostAction(action);
        }
        // P is posted but never undone in these cases, so it needs no before-restorer. An undo
        // runs the before-restorer, a redo or a post the after-restorer.
        posted->SetAfterRestorer(MakeRestorer("P.after"));
        recorder.Take();
    }

    // Runs the case's operation with its faults armed; returns what() of the
    // exception that reached the host, or "".
    std::string Run(const FailureCase& inCase)
    {
        const std::string operation = inCase.operation;
        // A redo needs an undone action, so A2 is undone first, before a fault is armed and with
        // its events thrown away. That is why the redo rows start from A1 A2' rather than from A1
        // A2.
        if (operation == "redo") {
            history.Undo();
            recorder.Take();
        }
        const std::string thenAt = inCase.thenAt;
        if (*inCase.throwAt != '\0')
            recorder.ThrowAt(inCase.throwAt, [this, thenAt] {
                // Arming the second point only when the first throws proves that it is reached
                // during the clean-up. With RedoSelf(P) then AfterRedo(P), the host must receive
                // "AfterRedo(P)".
                if (!thenAt.empty())
                    recorder.ThrowAt(thenAt);
            });
        try {
            if (operation == "post")
                history.PostAction(posted);
            else if (operation == "undo")
                history.Undo();
            else
                history.Redo();
        } catch (const InjectedFailure& e) {
            // The text is the name of the point that threw, so it can be compared with reaches
            // directly. An exception of another type is not caught here and fails the test.
            return e.what();
        }
        return "";
    }

    std::string After()
    {
        // Each listed action adds a trailing space, so after undoing A2 the text grows from "A1
        // A2' " to "A1 A2' / P'".
        std::string text;
        for (const ActionPtr& action : history)
            text += NameOf(action) + (action->IsDone() ? "" : "'") + " ";
        return text + "/ P" + (posted->IsDone() ? "" : "'");
    }

    // The limit of 10 leaves room for nine actions, so A1, A2 and P fit and no row loses one to
    // trimming.
    RecordingUndoer history { recorder, 10 };
    RecordingHooks hooks { recorder };
    ActionPtr posted = MakeAction("P");
};

TEST(HooksTest, EveryFailurePointSendsWhatTheFailureTableSays)
{
    // The steps shared by the post rows that get as far as P's restorer. Rows that fail earlier
    // spell out their shorter lists.
    const std::vector<std::string> postToRestore = { "OnJustBeforePost(P)", "BeforePost(P)",
        "BeforeRedo(P)", "RedoSelf(P)", "AfterRedo(P)", "Restore(P.after)" };
    auto postThen = [&](std::initializer_list<const char*> inRest) {
        // Works on a copy, so that one row's ending does not leak into the next.
        std::vector<std::string> events = postToRestore;
        events.insert(events.end(), inRest.begin(), inRest.end());
        return events;
    };
    // In a post, a failure from BeforeRedo on is still followed by AfterPost, even when AfterPost
    // itself threw, which then appears twice; a failure in BeforePost or earlier is not. AfterRedo
    // and AfterUndo follow a failing RedoSelf or UndoSelf, but not a failing BeforeRedo or
    // BeforeUndo. An action changes state once its RedoSelf or UndoSelf succeeds, so a later
    // failure does not turn it back. P joins the list after its restorer and before the viability
    // questions: failing at Restore(P.after) leaves it out, failing at StillViable(A2) leaves it
    // in.
    const FailureCase cases[] = {
        { "post", "", "", postThen({ "AfterPost(P)", "OnItemsChanged" }), "", "A1 A2 P / P" },
        { "post", "OnJustBeforePost(P)", "", { "OnJustBeforePost(P)" }, "OnJustBeforePost(P)",
            "A1 A2 / P'" },
        { "post", "BeforePost(P)", "", { "OnJustBeforePost(P)", "BeforePost(P)" }, "BeforePost(P)",
            "A1 A2 / P'" },
        { "post", "BeforeRedo(P)", "",
            { "OnJustBeforePost(P)", "BeforePost(P)", "BeforeRedo(P)", "AfterPost(P)" },
            "BeforeRedo(P)", "A1 A2 / P'" },
        { "post", "RedoSelf(P)", "",
            { "OnJustBeforePost(P)", "BeforePost(P)", "BeforeRedo(P)", "RedoSelf(P)",
                "AfterRedo(P)", "AfterPost(P)" },
            "RedoSelf(P)", "A1 A2 / P'" },
        { "post", "RedoSelf(P)", "AfterRedo(P)",
            { "OnJustBeforePost(P)", "BeforePost(P)", "BeforeRedo(P)", "RedoSelf(P)",
                "AfterRedo(P)", "AfterPost(P)" },
            "AfterRedo(P)", "A1 A2 / P'" },
        { "post", "RedoSelf(P)", "AfterPost(P)",
            { "OnJustBeforePost(P)", "BeforePost(P)", "BeforeRedo(P)", "RedoSelf(P)",
                "AfterRedo(P)", "AfterPost(P)" },
            "AfterPost(P)", "A1 A2 / P'" },
        { "post", "AfterRedo(P)", "",
            { "OnJustBeforePost(P)", "BeforePost(P)", "BeforeRedo(P)", "RedoSelf(P)",
                "AfterRedo(P)", "AfterPost(P)" },
            "AfterRedo(P)", "A1 A2 / P" },
        { "post", "Restore(P.after)", "", postThen({ "AfterPost(P)" }), "Restore(P.after)",
            "A1 A2 / P" },
        { "post", "StillViable(A2)", "", postThen({ "AfterPost(P)" }), "StillViable(A2)",
            "A1 A2 P / P" },
        { "post", "AfterPost(P)", "", postThen({ "AfterPost(P)", "AfterPost(P)" }), "AfterPost(P)",
            "A1 A2 P / P" },
        { "post", "OnItemsChanged", "",
            postThen({ "AfterPost(P)", "OnItemsChanged", "AfterPost(P)" }), "OnItemsChanged",
            "A1 A2 P / P" },
        { "undo", "", "",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)",
                "Restore(A2.before)", "OnItemsChanged" },
            "", "A1 A2' / P'" },
        { "undo", "OnJustBeforePost(-)", "", { "OnJustBeforePost(-)" }, "OnJustBeforePost(-)",
            "A1 A2 / P'" },
        { "undo", "BeforeUndo(A2)", "", { "OnJustBeforePost(-)", "BeforeUndo(A2)" },
            "BeforeUndo(A2)", "A1 A2 / P'" },
        { "undo", "UndoSelf(A2)", "",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)" },
            "UndoSelf(A2)", "A1 A2 / P'" },
        { "undo", "UndoSelf(A2)", "AfterUndo(A2)",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)" },
            "AfterUndo(A2)", "A1 A2 / P'" },
        { "undo", "AfterUndo(A2)", "",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)" },
            "AfterUndo(A2)", "A1 A2' / P'" },
        { "undo", "Restore(A2.before)", "",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)",
                "Restore(A2.before)" },
            "Restore(A2.before)", "A1 A2' / P'" },
        { "undo", "OnItemsChanged", "",
            { "OnJustBeforePost(-)", "BeforeUndo(A2)", "UndoSelf(A2)", "AfterUndo(A2)",
                "Restore(A2.before)", "OnItemsChanged" },
            "OnItemsChanged", "A1 A2' / P'" },
        { "redo", "BeforeRedo(A2)", "", { "OnJustBeforePost(-)", "BeforeRedo(A2)" },
            "BeforeRedo(A2)", "A1 A2' / P'" },
        { "redo", "RedoSelf(A2)", "",
            { "OnJustBeforePost(-)", "BeforeRedo(A2)", "RedoSelf(A2)", "AfterRedo(A2)" },
            "RedoSelf(A2)", "A1 A2' / P'" },
        { "redo", "AfterRedo(A2)", "",
            { "OnJustBeforePost(-)", "BeforeRedo(A2)", "RedoSelf(A2)", "AfterRedo(A2)" },
            "AfterRedo(A2)", "A1 A2 / P'" },
        { "redo", "Restore(A2.after)", "",
            { "OnJustBeforePost(-)", "BeforeRedo(A2)", "RedoSelf(A2)", "AfterRedo(A2)",
                "Restore(A2.after)" },
            "Restore(A2.after)", "A1 A2 / P'" },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(
            std::string(c.operation) + " failing at '" + c.throwAt + "' then '" + c.thenAt + "'");
        // A new history for each row, because a failure leaves the list, the states of the actions
        // and possibly an armed fault behind.
        Scenario scenario;
        EXPECT_EQ(scenario.Run(c), c.reaches);
        // TakeSteps leaves out the viability questions, so the StillViable(A2) row shows its fault
        // only through the exception and through the missing OnItemsChanged.
        EXPECT_EQ(scenario.recorder.TakeSteps(), c.events);
        EXPECT_EQ(scenario.After(), c.after);
    }
}

class HooksSwitchTest : public RecordingTest { };

// An observer that switches the history's observer off from its BeforeUndo.
class Leaving : public RecordingHooks {
public:
    Leaving(Recorder& ioRecorder, MultiUndoer& ioHistory)
        : RecordingHooks(ioRecorder)
        , mHistory(ioHistory)
    { }
    void BeforeUndo(ActionPtr inAction) override
    {
        // Recorded before the switch, so that the test can see that the observer was still
        // attached at this point.
        RecordingHooks::BeforeUndo(inAction);
        // Happens in the middle of Undo(). The history must look up its observer again before
        // AfterUndo; a pointer remembered from the start of the call would still reach this
        // object.
        mHistory.SetHooks(nullptr);
    }

private:
    // Not owned; the history has to outlive the calls it makes to this observer.
    MultiUndoer& mHistory;
};

TEST_F(HooksSwitchTest, AnObserverRemovedInsideBeforeUndoGetsNoAfterUndo)
{
    RecordingUndoer history(recorder, 10);
    Leaving leaving(recorder, history);
    history.PostAction(MakeAction("A1"));
    history.SetHooks(&leaving);
    recorder.Take();
    history.Undo();
    // Only the observer's AfterUndo is missing. The undo itself runs to its end and the derived
    // history still gets OnItemsChanged.
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(-)", "BeforeUndo(A1)", "UndoSelf(A1)", "OnItemsChanged"));
}

// Without an observer only the overridables are called, and a failing step
// goes straight to the caller: no OnItemsChanged follows it. Each case runs
// the same operations, A1 and A2 with restorers; a failure is armed once.
struct NoObserverCase {
    const char* name;
    const char* throwAt; // or empty
    std::vector<std::string> steps;
};

TEST_F(HooksSwitchTest, WithoutObserverOnlyTheOverridablesAreCalled)
{
    // The steps belong to Undo, Redo, UndoPermanently and GotoLevel(1), in that order.
    // UndoPermanently sends OnItemsChanged twice after a successful undo, so two in a row are
    // expected. An operation that finds nothing to do still sends OnJustBeforePost(-) and
    // OnItemsChanged, as GotoLevel does in the last case, where the list is empty by then.
    const NoObserverCase cases[] = {
        { "no failure", "",
            { "OnJustBeforePost(-)", "UndoSelf(A2)", "Restore(A2.before)", "OnItemsChanged",
                "OnJustBeforePost(-)", "RedoSelf(A2)", "Restore(A2.after)", "OnItemsChanged",
                "OnJustBeforePost(-)", "UndoSelf(A2)", "Restore(A2.before)", "OnItemsChanged",
                "OnItemsChanged", "OnJustBeforePost(-)", "UndoSelf(A1)", "Restore(A1.before)",
                "OnItemsChanged" } },
        // A2 stays done: the redo finds nothing, UndoPermanently undoes it.
        { "a failing undo", "UndoSelf(A2)",
            { "OnJustBeforePost(-)", "UndoSelf(A2)", "threw", "OnJustBeforePost(-)",
                "OnItemsChanged", "OnJustBeforePost(-)", "UndoSelf(A2)", "Restore(A2.before)",
                "OnItemsChanged", "OnItemsChanged", "OnJustBeforePost(-)", "UndoSelf(A1)",
                "Restore(A1.before)", "OnItemsChanged" } },
        // A2 stays undone: UndoPermanently undoes A1 and drops both.
        { "a failing redo", "RedoSelf(A2)",
            { "OnJustBeforePost(-)", "UndoSelf(A2)", "Restore(A2.before)", "OnItemsChanged",
                "OnJustBeforePost(-)", "RedoSelf(A2)", "threw", "OnJustBeforePost(-)",
                "UndoSelf(A1)", "Restore(A1.before)", "OnItemsChanged", "OnItemsChanged",
                "OnJustBeforePost(-)", "OnItemsChanged" } },
    };
    for (const NoObserverCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUndoer history(recorder, 10);
        for (const char* name : { "A1", "A2" }) {
            const ActionPtr action = MakeAction(name);
            action->SetBeforeRestorer(MakeRestorer(std::string(name) + ".before"));
            action->SetAfterRestorer(MakeRestorer(std::string(name) + ".after"));
            history.PostAction(action);
        }
        recorder.Take();
        // Armed after the posts, since posting A2 calls RedoSelf(A2) too and would use up the
        // fault of the last case.
        if (*c.throwAt != '\0')
            recorder.ThrowAt(c.throwAt);
        const std::function<void()> operations[]
            = { [&] { history.Undo(); }, [&] { history.Redo(); },
                  [&] { history.UndoPermanently(); }, [&] { history.GotoLevel(1); } };
        for (const auto& operation : operations) {
            try {
                operation();
            } catch (const InjectedFailure&) {
                // The marker goes into the recorder's own list, which fixes the place of the
                // exception among the steps. The loop then carries on, so the later operations
                // show what state the failure left.
                recorder.events.push_back("threw");
            }
        }
        EXPECT_THAT(recorder.TakeSteps(), ElementsAreArray(c.steps));
        // The document belongs to the fixture and outlives each history, so what one case left in
        // it must not reach the next.
        document.tokens.clear();
    }
}

// An observer that keeps every action it is told about.
class Keeper : public MultiUndoerHooks {
public:
    void AfterPost(ActionPtr inAction) override { kept.push_back(inAction); }
    // Holds counted references, so an action stays alive here after the history has let go of it.
    std::vector<ActionPtr> kept;
};

TEST_F(HooksSwitchTest, ObserversGetReferencesOfTheirOwnAndCopiesShareTheObserver)
{
    Keeper keeper;
    // With no room in the list, the history gives up A1 by the end of the post. The count of 1
    // checked below is therefore the keeper's reference alone. The keeper is declared first and so
    // outlives both histories.
    MultiUndoer history(1); // keeps nothing
    history.SetHooks(&keeper);
    history.PostAction(MakeAction("A1"));
    // Copying takes over the observer as well: SetHooks is not called on the copy, yet the keeper
    // receives A2.
    MultiUndoer copy(history);
    copy.PostAction(MakeAction("A2"));
    ASSERT_EQ(keeper.kept.size(), 2u);
    EXPECT_EQ(keeper.kept[0]->GetRefCount(), 1) << "the observer's reference outlives the post";
    EXPECT_EQ(NameOf(keeper.kept[1]), "A2");
}

TEST_F(HooksSwitchTest, TheDefaultHooksDoNothing)
{
    // Overrides nothing, so the steps below come from the derived history alone. A1 has no
    // restorers, hence no Restore steps.
    class Silent : public MultiUndoerHooks { };
    Silent silent;
    RecordingUndoer history(recorder, 10);
    history.SetHooks(&silent);
    history.PostAction(MakeAction("A1"));
    history.Undo();
    history.Redo();
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(A1)", "RedoSelf(A1)", "OnItemsChanged", "OnJustBeforePost(-)",
            "UndoSelf(A1)", "OnItemsChanged", "OnJustBeforePost(-)", "RedoSelf(A1)",
            "OnItemsChanged"));
}

} // namespace
} // namespace qelundo::test
