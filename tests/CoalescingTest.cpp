// Changes that join the newest step: the history's PostCoalesced, the
// closing rules of CoalescingAction and the Coalescer with its time window.
#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/CoalescingAction.h>

#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/Coalescer.h>
#include <qelundo/MultiUndoer.h>

#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using StepPtr = boost::intrusive_ptr<CoalescingAction>;

static_assert(std::is_base_of_v<MultiAction, CoalescingAction>);
static_assert(!std::is_copy_constructible_v<Coalescer>);

class CoalescingTest : public RecordingTest {
protected:
    std::vector<std::string> Tokens() const { return document.tokens; }
    StepPtr Post(MultiUndoer& ioHistory, const std::string& inName, const StepPtr& inStep)
    {
        return ioHistory.PostCoalesced(MakeAction(inName), inStep, UTF8ToUTF16("Typing"));
    }
};

// The trap: a run that keeps its number reports "not modified" for a change
// made after a save.
TEST_F(CoalescingTest, TypingAfterASaveIntoTheSameRunReportsModified)
{
    MultiUndoer history(10);
    StepPtr run = Post(history, "a", nullptr);
    run = Post(history, "b", run);
    const std::int32_t saved = history.GetCurSerialNumber();

    run = Post(history, "c", run); // the host forgot to close the run at the save
    EXPECT_EQ(history.size(), 1u);
    EXPECT_NE(history.GetCurSerialNumber(), saved);

    history.Undo(); // the whole run: not the saved text, and not reported as saved
    EXPECT_TRUE(Tokens().empty());
    EXPECT_NE(history.GetCurSerialNumber(), saved);
    history.Redo();
    EXPECT_THAT(Tokens(), ElementsAre("a", "b", "c"));
    EXPECT_NE(history.GetCurSerialNumber(), saved);
}

TEST_F(CoalescingTest, ClosingTheRunAtASaveMakesUndoReturnExactlyToTheSavedState)
{
    MultiUndoer history(10);
    Coalescer typing(history, UTF8ToUTF16("Typing"));
    EXPECT_FALSE(typing.Post(MakeAction("a")));
    EXPECT_TRUE(typing.Post(MakeAction("b")));
    const std::int32_t saved = history.GetCurSerialNumber();
    typing.Close();

    EXPECT_FALSE(typing.Post(MakeAction("c")));
    EXPECT_TRUE(typing.Post(MakeAction("d")));
    EXPECT_EQ(history.size(), 2u);
    EXPECT_NE(history.GetCurSerialNumber(), saved);

    history.Undo();
    EXPECT_THAT(Tokens(), ElementsAre("a", "b"));
    EXPECT_EQ(history.GetCurSerialNumber(), saved);
    history.Redo();
    EXPECT_THAT(Tokens(), ElementsAre("a", "b", "c", "d"));
    EXPECT_NE(history.GetCurSerialNumber(), saved);
}

// Every growth takes a number never given out before, and the listed numbers
// keep increasing from the oldest action to the newest.
TEST_F(CoalescingTest, EveryGrowthTakesANewNumberAndTheNumbersStayOrdered)
{
    MultiUndoer history(10);
    history.PostAction(MakeAction("x"));
    std::set<std::int32_t> seen { history.GetBaseSerialNumber(), history.GetCurSerialNumber() };
    StepPtr run;
    for (const char* name : { "a", "b", "c", "d" }) {
        run = Post(history, name, run);
        EXPECT_TRUE(seen.insert(history.GetCurSerialNumber()).second) << name;
        EXPECT_EQ(history.GetSerialNumber(run.get()), history.GetCurSerialNumber());
    }
    EXPECT_EQ(history.size(), 2u);
    ExpectSerialNumbersIncrease(history, recorder);
    history.PostAction(MakeAction("y"));
    EXPECT_TRUE(seen.insert(history.GetCurSerialNumber()).second);
}

// Each case does something between two changes; afterwards the second change
// must start a step of its own.
TEST_F(CoalescingTest, AnythingThatClosesTheStepMakesTheNextChangeANewStep)
{
    struct Case {
        const char* name;
        std::function<void(CoalescingTest&, MultiUndoer&, const StepPtr&)> between;
        std::vector<std::string> tokensAfterUndo; // after undoing the new step
    };
    const Case cases[] = {
        { "closed by the host", [](CoalescingTest&, MultiUndoer&, const StepPtr& s) { s->Close(); },
            { "a" } },
        { "undone and redone",
            [](CoalescingTest&, MultiUndoer& h, const StepPtr&) {
                h.Undo();
                h.Redo();
            },
            { "a" } },
        { "jumped over and back",
            [](CoalescingTest&, MultiUndoer& h, const StepPtr&) {
                h.GotoLevel(1);
                h.GotoLevel(0);
            },
            { "a" } },
        { "another step posted and undone for good",
            [](CoalescingTest& t, MultiUndoer& h, const StepPtr&) {
                h.PostAction(t.MakeAction("x"));
                h.UndoPermanently();
            },
            { "a" } },
        { "another step posted, undone, and the redo dropped by the new step",
            [](CoalescingTest& t, MultiUndoer& h, const StepPtr&) {
                h.PostAction(t.MakeAction("x"));
                h.Undo();
            },
            { "a" } },
        { "the history cleared",
            [](CoalescingTest&, MultiUndoer& h, const StepPtr&) {
                h.PostAction(new ClearUndoStackAction);
            },
            { "a" } },
        { "the step undone", [](CoalescingTest&, MultiUndoer& h, const StepPtr&) { h.Undo(); },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiUndoer history(10);
        document.tokens.clear();
        const StepPtr first = Post(history, "a", nullptr);
        c.between(*this, history, first);
        EXPECT_FALSE(history.CanCoalesceInto(first.get()));
        const StepPtr second = Post(history, "b", first);
        EXPECT_NE(second, first);
        EXPECT_EQ(first->size(), 1u);
        history.Undo();
        EXPECT_EQ(Tokens(), c.tokensAfterUndo);
    }
}

TEST_F(CoalescingTest, AStepThatIsNoLongerViableDoesNotGrow)
{
    MultiUndoer history(10);
    const ActionPtr a = MakeAction("a");
    const StepPtr run = history.PostCoalesced(a, nullptr);
    As(a).SetViable(false);
    EXPECT_FALSE(history.CanCoalesceInto(run.get()));
    As(a).SetViable(true);
    EXPECT_TRUE(history.CanCoalesceInto(run.get()));
    EXPECT_FALSE(history.CanCoalesceInto(nullptr));
}

TEST_F(CoalescingTest, AGrowthSendsThePostFrameAroundTheChangesDoStep)
{
    RecordingUndoer history(recorder, 10);
    RecordingHooks hooks(recorder);
    const ActionPtr a = MakeAction("a");
    a->SetAfterRestorer(MakeRestorer("after-a", /*inMerges=*/true));
    const StepPtr run = history.PostCoalesced(a, nullptr, UTF8ToUTF16("Typing"));
    history.SetHooks(&hooks);
    recorder.Take();

    const ActionPtr b = MakeAction("b");
    b->SetBeforeRestorer(MakeRestorer("before-b"));
    b->SetAfterRestorer(MakeRestorer("after-b"));
    EXPECT_EQ(history.PostCoalesced(b, run), run);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(Typing)", "BeforePost(Typing)", "BeforeRedo(b)",
            "RedoSelf(b)", "AfterRedo(b)", "MergeIn(after-a<-after-b)", "Restore(after-a)",
            "AfterPost(Typing)", "OnItemsChanged"));

    // A change that is done already is not done again.
    const ActionPtr c(new TestAction(recorder, document, "c", { true, true, false }));
    history.PostCoalesced(c, run);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(Typing)", "BeforePost(Typing)", "MergeIn(after-a<--)",
            "Restore(after-a)", "AfterPost(Typing)", "OnItemsChanged"));
    EXPECT_THAT(Tokens(), ElementsAre("a", "b", "c"));
    history.SetHooks(nullptr);
}

// Every call-out of a growth failing in turn. Until the change has joined the
// step, the change is taken back and the step keeps its number; once it has,
// the step has its new number: the number the host saved is reported exactly
// when the document is as it was saved.
TEST_F(CoalescingTest, AGrowthThatFailsAtAnyPointLeavesNumberAndDocumentInStep)
{
    struct Case {
        const char* failAt;
        bool joined;
        std::vector<std::string> after; // the calls that follow the failure
    };
    const Case cases[] = {
        { "OnJustBeforePost(Typing)", false, {} },
        { "BeforePost(Typing)", false, {} },
        { "BeforeRedo(b)", false, { "AfterPost(Typing)" } },
        { "RedoSelf(b)", false, { "AfterRedo(b)", "AfterPost(Typing)" } },
        { "AfterRedo(b)", false, { "UndoSelf(b)", "AfterPost(Typing)" } },
        { "MergeIn(after-a<-after-b)", false, { "UndoSelf(b)", "AfterPost(Typing)" } },
        { "Restore(after-a)", true, { "AfterPost(Typing)" } },
        { "AfterPost(Typing)", true, { "AfterPost(Typing)" } },
        { "OnItemsChanged", true, { "AfterPost(Typing)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        {
            RecordingUndoer history(recorder, 10);
            RecordingHooks hooks(recorder);
            const ActionPtr a = MakeAction("a");
            a->SetAfterRestorer(MakeRestorer("after-a", /*inMerges=*/true));
            const StepPtr run = history.PostCoalesced(a, nullptr, UTF8ToUTF16("Typing"));
            const std::int32_t saved = history.GetCurSerialNumber();
            history.SetHooks(&hooks);
            recorder.Take();

            const ActionPtr b = MakeAction("b");
            b->SetAfterRestorer(MakeRestorer("after-b"));
            recorder.ThrowAt(c.failAt);
            EXPECT_THROW(history.PostCoalesced(b, run), InjectedFailure);
            std::vector<std::string> calls = recorder.TakeSteps();
            const auto failed = std::find(calls.begin(), calls.end(), c.failAt);
            ASSERT_NE(failed, calls.end());
            EXPECT_EQ(std::vector<std::string>(failed + 1, calls.end()), c.after);
            EXPECT_EQ(run->size(), c.joined ? 2u : 1u);
            EXPECT_EQ(b->IsDone(), c.joined);
            EXPECT_EQ(Tokens(),
                c.joined ? std::vector<std::string>({ "a", "b" })
                         : std::vector<std::string>({ "a" }));
            EXPECT_EQ(history.GetCurSerialNumber() == saved, !c.joined);
            EXPECT_TRUE(history.CanCoalesceInto(run.get())) << "the run goes on";
            history.SetHooks(nullptr);
        }
        recorder.Take();
        document.tokens.clear();
    }
}

// The guide's pattern passes the host's own variable as the step: a call-out
// that resets it, or points it at another step, does not change what the
// growth decided before its call-outs.
TEST_F(CoalescingTest, AGrowthKeepsTheStepItFoundWhenTheHostsVariableChanges)
{
    struct Case {
        const char* at;
        bool reseat; // to another step (false: reset)
    };
    const Case cases[] = {
        { "BeforePost(Typing)", false },
        { "RedoSelf(b)", false },
        { "AfterRedo(b)", true },
        { "Restore(after-a)", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        {
            MultiUndoer history(10);
            RecordingHooks hooks(recorder);
            const StepPtr other = Post(history, "o", nullptr);
            const ActionPtr a = MakeAction("a");
            a->SetAfterRestorer(MakeRestorer("after-a", /*inMerges=*/true));
            StepPtr run = history.PostCoalesced(a, nullptr, UTF8ToUTF16("Typing"));
            const StepPtr found = run;
            history.SetHooks(&hooks);
            recorder.CallAt(c.at, [&] { run = c.reseat ? other : nullptr; });
            run = history.PostCoalesced(MakeAction("b"), run);
            EXPECT_EQ(run, found);
            EXPECT_EQ(found->size(), 2u);
            EXPECT_EQ(other->size(), 1u);
            history.SetHooks(nullptr);
            history.Undo();
            EXPECT_THAT(Tokens(), ElementsAre("o"));
        }
        recorder.Take();
        document.tokens.clear();
    }
}

// A change that edits a set: order-free, so that a call-out that undoes a
// step under a change that is done already (which no history could order)
// can be told apart from what the history itself does.
class SetEdit : public Action {
public:
    SetEdit(Recorder& ioRecorder, std::set<std::string>& ioDocument, std::string inName,
        bool inUndoable = true)
        : Action(inUndoable, false, UTF8ToUTF16(inName))
        , mRecorder(ioRecorder)
        , mDocument(ioDocument)
        , mName(std::move(inName))
    { }

protected:
    void RedoSelf() override
    {
        mRecorder.Record("RedoSelf(" + mName + ")");
        mDocument.insert(mName);
    }
    void UndoSelf() override
    {
        mRecorder.Record("UndoSelf(" + mName + ")");
        mDocument.erase(mName);
    }

private:
    Recorder& mRecorder;
    std::set<std::string>& mDocument;
    std::string mName;
};

// What must hold after every operation: numbers that grow from the base
// along the list, a change in effect exactly when the listed step holding it
// is done, and the saved number reported only for the saved document.
// `inLeaves` names the changes a listed action holds.
void ExpectSound(const MultiUndoer& inHistory, const std::set<std::string>& inDocument,
    const std::function<std::vector<std::string>(const Action&)>& inLeaves, std::int32_t inSaved,
    const std::set<std::string>& inSavedDocument)
{
    std::int32_t previous = inHistory.GetBaseSerialNumber();
    for (const ActionPtr& action : inHistory) {
        const std::optional<std::int32_t> number = inHistory.GetSerialNumber(action.get());
        ASSERT_TRUE(number.has_value());
        EXPECT_GT(*number, previous) << "the numbers grow along the list";
        previous = *number;
        for (const std::string& leaf : inLeaves(*action))
            EXPECT_EQ(inDocument.count(leaf) != 0, action->IsDone())
                << leaf << " in effect exactly when its listed step is done";
    }
    if (inHistory.GetCurSerialNumber() == inSaved) {
        EXPECT_EQ(inDocument, inSavedDocument) << "the saved number for another document";
    }
}

// Every call-out point of a growth, each changing the history in each way:
// whatever happens, the history stays sound, through undoing and redoing
// everything afterwards.
TEST_F(CoalescingTest, CallOutsThatChangeTheHistoryDuringAGrowthLeaveItSound)
{
    const char* const points[] = { "BeforePost(Typing)", "BeforeRedo(b)", "RedoSelf(b)",
        "AfterRedo(b)", "MergeIn(after-a<-after-b)", "Restore(after-a)", "AfterPost(Typing)",
        "OnItemsChanged" };
    const char* const changes[] = { "post", "undo", "undo for good", "clear", "post not undoable",
        "jump to the start", "undo and redo" };
    for (const char* point : points) {
        for (const char* change : changes) {
            SCOPED_TRACE(std::string(change) + " at " + point);
            std::set<std::string> doc;
            RecordingUndoer history(recorder, 10);
            RecordingHooks hooks(recorder);
            int made = 0;
            const auto edit = [&](const std::string& inName, bool inUndoable = true) {
                return ActionPtr(
                    new SetEdit(recorder, doc, inName + std::to_string(made++), inUndoable));
            };
            history.PostAction(edit("x"));
            const ActionPtr a = edit("a");
            a->SetAfterRestorer(MakeRestorer("after-a", /*inMerges=*/true));
            const StepPtr run = history.PostCoalesced(a, nullptr, UTF8ToUTF16("Typing"));
            const std::int32_t saved = history.GetCurSerialNumber();
            const std::set<std::string> savedDoc = doc;
            // The run holds a, then b; a step of b's own holds b.
            const auto leaves = [&](const Action& inAction) {
                if (&inAction == run.get())
                    return run->size() == 2
                        ? std::vector<std::string> { UTF16ToUTF8(a->GetActionString()), "b" }
                        : std::vector<std::string> { UTF16ToUTF8(a->GetActionString()) };
                if (dynamic_cast<const CoalescingAction*>(&inAction) != nullptr)
                    return std::vector<std::string> { "b" };
                return std::vector<std::string> { UTF16ToUTF8(inAction.GetActionString()) };
            };
            history.SetHooks(&hooks);
            const std::string what = change;
            recorder.CallAt(point, [&] {
                if (what == "post")
                    history.PostAction(edit("p"));
                else if (what == "undo")
                    history.Undo();
                else if (what == "undo for good")
                    history.UndoPermanently();
                else if (what == "clear")
                    history.PostAction(new ClearUndoStackAction);
                else if (what == "post not undoable")
                    history.PostAction(edit("n", false));
                else if (what == "jump to the start")
                    history.GotoLevel(static_cast<std::int32_t>(history.size()));
                else {
                    history.Undo();
                    history.Redo();
                }
            });
            const ActionPtr b(new SetEdit(recorder, doc, "b"));
            b->SetAfterRestorer(MakeRestorer("after-b"));
            history.PostCoalesced(b, run);
            recorder.CallAt("", nullptr);
            ExpectSound(history, doc, leaves, saved, savedDoc);
            while (history.CouldUndoAction() && history.CouldUndoAction()->CanUndo()) {
                history.Undo();
                ExpectSound(history, doc, leaves, saved, savedDoc);
            }
            while (history.CouldRedoAction() && history.CouldRedoAction()->CanRedo()) {
                history.Redo();
                ExpectSound(history, doc, leaves, saved, savedDoc);
            }
            history.SetHooks(nullptr);
            recorder.Take();
        }
    }
}

// An action posted again while it is listed has one number, that of its
// newer place, and loses it when its older place is trimmed. A MergeIn that
// does both leaves the change in the step; the step and the newer actions
// that have numbers are renumbered in list order, and the one without keeps
// none.
TEST_F(CoalescingTest, AGrowthRenumbersPastAnActionListedWithoutANumber)
{
    RecordingUndoer history(recorder, 4);
    const ActionPtr again = MakeAction("again");
    history.PostAction(again);
    const ActionPtr a = MakeAction("a");
    a->SetAfterRestorer(MakeRestorer("after-a", /*inMerges=*/true));
    const StepPtr run = history.PostCoalesced(a, nullptr, UTF8ToUTF16("Typing"));
    const std::int32_t saved = history.GetCurSerialNumber();
    recorder.CallAt("MergeIn(after-a<-after-b)", [&] {
        history.PostAction(again);
        history.PostAction(MakeAction("p")); // trims the older place of `again`
    });
    const ActionPtr b = MakeAction("b");
    b->SetAfterRestorer(MakeRestorer("after-b"));
    EXPECT_EQ(history.PostCoalesced(b, run), run);

    EXPECT_EQ(Describe(history), "Typing[5] again[-] p[6] | base 3");
    EXPECT_EQ(run->size(), 2u);
    EXPECT_THAT(Tokens(), ElementsAre("again", "a", "b", "p"));
    EXPECT_NE(history.GetCurSerialNumber(), saved);
    EXPECT_EQ(NextSerialNumber(history, recorder), 7) << "the counter is the newest number";
}

TEST_F(CoalescingTest, AChangeThatIsNotUndoableIsPostedAloneAndEndsTheRun)
{
    MultiUndoer history(10);
    const StepPtr run = Post(history, "a", nullptr);
    const ActionPtr fixed = MakeAction("fixed", { false, false, false });
    EXPECT_EQ(history.PostCoalesced(fixed, run), nullptr);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(run->size(), 1u);

    // Through a coalescer: the change did not join, and the run has ended.
    Coalescer typing(history, UTF8ToUTF16("Typing"));
    EXPECT_FALSE(typing.Post(MakeAction("b")));
    EXPECT_FALSE(typing.Post(MakeAction("fixed too", { false, false, false })));
    EXPECT_EQ(typing.GetStep(), nullptr);
    EXPECT_TRUE(history.empty());
}

// A restorer that clears the history (against the contract).
class ClearingRestorer : public StateRestorer {
public:
    explicit ClearingRestorer(MultiUndoer& ioHistory)
        : mHistory(ioHistory)
    { }
    void Restore() override { mHistory.PostAction(new ClearUndoStackAction); }

private:
    MultiUndoer& mHistory;
};

// The growth's after restorer clears the history: the step has left the list
// (the history stands at the number the growth took), and the next change
// starts a new step.
TEST_F(CoalescingTest, ARestorerThatClearsTheHistoryWhileTheStepGrowsLeavesItCleared)
{
    MultiUndoer history(10);
    StepPtr run = Post(history, "a", nullptr);
    const std::int32_t before = history.GetCurSerialNumber();
    const ActionPtr change = MakeAction("b");
    change->SetAfterRestorer(new ClearingRestorer(history));
    EXPECT_EQ(history.PostCoalesced(change, run, UTF8ToUTF16("Typing")), run);
    EXPECT_TRUE(history.empty());
    EXPECT_GT(history.GetCurSerialNumber(), before);
    EXPECT_EQ(run->size(), 2u);
    EXPECT_EQ(run->GetRefCount(), 1u) << "held by the test alone";
    const StepPtr next = Post(history, "c", run);
    EXPECT_NE(next, run);
    EXPECT_EQ(history.size(), 1u);
    ExpectSerialNumbersIncrease(history);
}

TEST_F(CoalescingTest, AnEmptyChangeOrTheStepItselfIsABrokenContract)
{
    ScopedContractDialog dialog;
    MultiUndoer history(10);
    EXPECT_THROW(history.PostCoalesced(nullptr, nullptr), qelcore::config::Error);
    EXPECT_EQ(dialog.Reports().size(), 1u);
    EXPECT_TRUE(history.empty());

    // A step made part of itself would undo forever and never be freed.
    const StepPtr run = Post(history, "a", nullptr);
    EXPECT_THROW(history.PostCoalesced(run, run), qelcore::config::Error);
    EXPECT_EQ(dialog.Reports().size(), 2u);
    EXPECT_EQ(run->size(), 1u);
    EXPECT_EQ(history.size(), 1u);
}

// OnJustBeforePost may change the history; the step is asked again after it.
TEST_F(CoalescingTest, AStepClosedByOnJustBeforePostLetsTheChangeStartANewStep)
{
    class ClosingHistory : public RecordingUndoer {
    public:
        using RecordingUndoer::RecordingUndoer;
        bool closeSteps = false;

    protected:
        void OnJustBeforePost(ActionPtr inAction) override
        {
            RecordingUndoer::OnJustBeforePost(inAction);
            if (auto* step = dynamic_cast<CoalescingAction*>(inAction.get()); step && closeSteps)
                step->Close();
        }
    };
    ClosingHistory history(recorder, 10);
    const StepPtr run = Post(history, "a", nullptr);
    history.closeSteps = true;
    recorder.Take();

    const StepPtr next = Post(history, "b", run);
    EXPECT_NE(next, run);
    EXPECT_EQ(run->size(), 1u);
    EXPECT_EQ(history.size(), 2u);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(Typing)", "OnJustBeforePost(Typing)", "RedoSelf(b)",
            "OnItemsChanged"));
}

TEST_F(CoalescingTest, AGrowthKeepsTheListAsItIsUnderTheLimit)
{
    MultiUndoer history(2); // keeps one step
    StepPtr run;
    for (const char* name : { "a", "b", "c" })
        run = Post(history, name, run);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(run->size(), 3u);
    history.Undo();
    EXPECT_TRUE(Tokens().empty());
}

TEST_F(CoalescingTest, ThePauseWindowEndsARunByTheHostsClock)
{
    using namespace std::chrono_literals;
    MultiUndoer history(10);
    std::chrono::steady_clock::time_point now {};
    Coalescer typing(history, UTF8ToUTF16("Typing"), 2s, [&] { return now; });

    EXPECT_FALSE(typing.Post(MakeAction("a")));
    now += 2s; // exactly the window: still the same run
    EXPECT_TRUE(typing.Post(MakeAction("b")));
    now += 2001ms;
    EXPECT_FALSE(typing.Post(MakeAction("c")));
    EXPECT_EQ(history.size(), 2u);
    EXPECT_TRUE(history.begin()->get() != typing.GetStep().get());
    EXPECT_EQ(typing.GetStep()->size(), 1u);

    typing.Close();
    EXPECT_FALSE(typing.GetStep());
    EXPECT_EQ(UTF16ToUTF8(history.CouldUndoAction()->GetUndoDescription()), "&Undo Typing");
}

// The window lies between two changes, not since the run's first one: a run
// of short pauses goes on for longer than the window.
TEST_F(CoalescingTest, ThePauseWindowIsMeasuredBetweenTwoChanges)
{
    using namespace std::chrono_literals;
    MultiUndoer history(10);
    std::chrono::steady_clock::time_point now {};
    Coalescer typing(history, UTF8ToUTF16("Typing"), 2s, [&] { return now; });

    EXPECT_FALSE(typing.Post(MakeAction("a")));
    for (const char* name : { "b", "c", "d", "e" }) {
        now += 1500ms; // 6 s after "a" by the last one
        EXPECT_TRUE(typing.Post(MakeAction(name))) << name;
    }
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(typing.GetStep()->size(), 5u);
}

// Whatever two points the host's clock returns, the pause is compared
// without overflow (UBSan reports a signed overflow otherwise), and a clock
// that goes back has made no pause.
TEST_F(CoalescingTest, ThePauseIsComparedWithoutOverflowForAnyClock)
{
    using namespace std::chrono_literals;
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Case {
        const char* what;
        TimePoint first;
        TimePoint second;
        bool joins;
    };
    const Case cases[] = {
        { "lowest, then highest", TimePoint::min(), TimePoint::max(), false },
        { "highest, then lowest", TimePoint::max(), TimePoint::min(), true },
        { "below zero, then above", TimePoint(-1h), TimePoint(1h), false },
        { "just the window", TimePoint::max() - 2s, TimePoint::max(), true },
        { "just past the window", TimePoint::min(), TimePoint::min() + 2s + 1ns, false },
    };
    for (const Case& c : cases) {
        MultiUndoer history(10);
        TimePoint now = c.first;
        Coalescer typing(history, UTF8ToUTF16("Typing"), 2s, [&] { return now; });
        typing.Post(MakeAction("a"));
        now = c.second;
        EXPECT_EQ(typing.Post(MakeAction("b")), c.joins) << c.what;
        EXPECT_EQ(history.size(), c.joins ? 1u : 2u) << c.what;
    }
}

// Close ends the step itself, not only the coalescer's hold on it: the step
// never grows again, whoever posts into it.
TEST_F(CoalescingTest, CloseClosesTheStepItself)
{
    MultiUndoer history(10);
    Coalescer typing(history, UTF8ToUTF16("Typing"));
    typing.Post(MakeAction("a"));
    const StepPtr step = typing.GetStep();
    typing.Close();
    EXPECT_TRUE(step->IsClosed());
    EXPECT_NE(Post(history, "b", step), step);
    EXPECT_EQ(step->size(), 1u);
}

// A post that throws ends the run: the next change is a step of its own,
// even though the step that the run had could still grow.
TEST_F(CoalescingTest, APostThatThrowsEndsTheRun)
{
    MultiUndoer history(10);
    RecordingHooks hooks(recorder);
    Coalescer typing(history, UTF8ToUTF16("Typing"));
    typing.Post(MakeAction("a"));
    const StepPtr step = typing.GetStep();
    history.SetHooks(&hooks);
    recorder.ThrowAt("AfterPost(Typing)");
    EXPECT_THROW(typing.Post(MakeAction("b")), InjectedFailure);
    EXPECT_FALSE(typing.GetStep());
    EXPECT_FALSE(typing.Post(MakeAction("c")));
    EXPECT_NE(typing.GetStep(), step);
    EXPECT_EQ(history.size(), 2u);
}

// A history that references manage is held by a coalescer for its lifetime.
TEST_F(CoalescingTest, ACoalescerHoldsAManagedHistoryToItsEnd)
{
    boost::intrusive_ptr<MultiUndoer> managed(new MultiUndoer(10));
    const MultiUndoer* const history = managed.get();
    {
        Coalescer typing(*managed, UTF8ToUTF16("Typing"));
        typing.Post(MakeAction("a"));
        managed.reset();
        EXPECT_TRUE(typing.Post(MakeAction("b"))); // ASan: no use after free
        EXPECT_EQ(history->size(), 1u);
        EXPECT_EQ(history->GetRefCount(), 1) << "the coalescer's";
    }
    document.tokens.clear();
}

} // namespace
} // namespace qelundo::test
