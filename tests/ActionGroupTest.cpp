// The scope that builds one undo step from changes done as they come: what
// it posts, what it takes back, and what it does when the scope is left.
#include <qelundo/ActionGroup.h>

#include <qelundo/MultiUndoer.h>

#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;

static_assert(!std::is_copy_constructible_v<ActionGroup>);
static_assert(!std::is_copy_assignable_v<ActionGroup>);

class ActionGroupTest : public RecordingTest {
protected:
    ActionGroupTest()
    {
        history.PostAction(MakeAction("before"));
        recorder.Take();
    }

    std::string State() { return Describe(history, recorder); }

    MultiUndoer history { 10 };
};

TEST_F(ActionGroupTest, ChildrenAreDoneAsTheyComeAndPostedOnceAsOneStep)
{
    {
        ActionGroup drag(history, UTF8ToUTF16("Drag"));
        drag.Add(MakeAction("m1"));
        EXPECT_THAT(document.tokens, ElementsAre("before", "m1")); // the view follows
        EXPECT_EQ(history.size(), 1u);
        drag.Add(MakeAction("m2"));
        drag.Commit();
        EXPECT_TRUE(drag.IsFinished());
    }
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(UTF16ToUTF8(history.CouldUndoAction()->GetUndoDescription()), "&Undo Drag");
    history.Undo();
    EXPECT_THAT(document.tokens, ElementsAre("before"));
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(m1)", "RedoSelf(m2)", "UndoSelf(m2)", "UndoSelf(m1)"));
}

// The trap: an empty MultiAction posted counts as not undoable and empties
// the history. An empty group posts nothing.
TEST_F(ActionGroupTest, AnEmptyGroupChangesNothing)
{
    const std::string before = State();
    {
        ActionGroup click(history, UTF8ToUTF16("Drag"));
        click.Commit();
    }
    {
        ActionGroup left(history, UTF8ToUTF16("Drag"));
    }
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(history.CouldUndoAction());

    history.PostAction(new MultiAction(UTF8ToUTF16("Drag"))); // what the group avoids
    EXPECT_TRUE(history.empty());
}

TEST_F(ActionGroupTest, AnExceptionLeavingTheScopeLeavesDocumentAndHistoryAsBefore)
{
    const std::string before = State();
    EXPECT_THROW(
        {
            ActionGroup drag(history, UTF8ToUTF16("Drag"));
            drag.Add(MakeAction("m1"));
            drag.Add(MakeAction("m2"));
            throw std::runtime_error("the pointer went away");
        },
        std::runtime_error);
    EXPECT_THAT(document.tokens, ElementsAre("before"));
    EXPECT_EQ(State(), before);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(m1)", "RedoSelf(m2)", "UndoSelf(m2)", "UndoSelf(m1)"));
}

TEST_F(ActionGroupTest, AChildThatFailsIsNotKeptAndTheExceptionTakesBackTheRest)
{
    const std::string before = State();
    recorder.ThrowAt("RedoSelf(m2)");
    EXPECT_THROW(
        {
            ActionGroup drag(history, UTF8ToUTF16("Drag"));
            drag.Add(MakeAction("m1"));
            drag.Add(MakeAction("m2"));
        },
        InjectedFailure);
    EXPECT_THAT(document.tokens, ElementsAre("before"));
    EXPECT_EQ(State(), before);
}

TEST_F(ActionGroupTest, CancelTakesBackNewestFirstAndPostsNothing)
{
    RecordingUndoer observed(recorder, 10);
    ActionGroup drag(observed, UTF8ToUTF16("Drag"));
    drag.Add(MakeAction("m1"));
    drag.Add(MakeAction("m2"));
    drag.Cancel();
    drag.Commit(); // finished: nothing happens
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(m1)", "RedoSelf(m2)", "UndoSelf(m2)", "UndoSelf(m1)"));
    EXPECT_TRUE(observed.empty());
    EXPECT_THROW(drag.Add(MakeAction("m3")), std::logic_error);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ActionGroupTest, AGroupLeftNormallyWithoutCommitIsCommitted)
{
    {
        ActionGroup drag(history, UTF8ToUTF16("Drag"));
        drag.Add(MakeAction("m1"));
    }
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "Drag");
    EXPECT_THAT(document.tokens, ElementsAre("before", "m1"));
}

// A group opened while an exception unwinds the stack (in a destructor) is
// left normally when its own scope ends normally: it commits, because no
// exception has started since it opened.
TEST_F(ActionGroupTest, AGroupOpenedDuringUnwindingCommitsWhenItsScopeEndsNormally)
{
    struct SavesOnTheWayOut {
        MultiUndoer& history;
        ActionPtr change;
        ~SavesOnTheWayOut()
        {
            ActionGroup save(history, UTF8ToUTF16("Save"));
            save.Add(change);
        }
    };
    const auto failing = [this] {
        SavesOnTheWayOut guard { history, MakeAction("m1") };
        throw std::runtime_error("unwinding");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_EQ(NameOf(history.CouldUndoAction()), "Save");
    EXPECT_THAT(document.tokens, ElementsAre("before", "m1"));
}

TEST_F(ActionGroupTest, AChildThatCannotBeTakenBackIsRefusedBeforeAnythingRuns)
{
    ActionGroup drag(history, UTF8ToUTF16("Drag"));
    EXPECT_THROW(drag.Add(MakeAction("fixed", { false, false, false })), std::invalid_argument);
    const ActionPtr stale = MakeAction("stale", { true, true, false });
    stale->Undo();
    As(stale).SetViable(false);
    recorder.Take();
    EXPECT_THROW(drag.Add(stale), std::invalid_argument); // its redo declines
    EXPECT_TRUE(drag.empty());
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre());
    ScopedContractDialog dialog;
    EXPECT_THROW(drag.Add(nullptr), qelcore::config::Error);
    drag.Cancel();
}

TEST_F(ActionGroupTest, ADoneChildIsKeptWithoutBeingDoneAgain)
{
    ActionGroup drag(history, UTF8ToUTF16("Drag"));
    drag.Add(MakeAction("done", { true, true, false }));
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre());
    drag.Commit();
    history.Undo();
    EXPECT_THAT(document.tokens, ElementsAre("before"));
}

TEST_F(ActionGroupTest, AChildThatTheGroupCannotTakeIsUndoneAgain)
{
    ActionGroup drag(history, UTF8ToUTF16("Drag"));
    const ActionPtr m1 = MakeAction("m1");
    m1->SetAfterRestorer(MakeRestorer("after-m1"));
    drag.Add(m1);
    const ActionPtr m2 = MakeAction("m2");
    m2->SetAfterRestorer(MakeRestorer("after-m2"));
    recorder.ThrowAt("MergeIn(after-m1<-after-m2)");
    EXPECT_THROW(drag.Add(m2), InjectedFailure);
    EXPECT_FALSE(m2->IsDone());
    EXPECT_EQ(drag.size(), 1u);
    EXPECT_THAT(document.tokens, ElementsAre("before", "m1"));
    drag.Cancel();
    drag.Cancel(); // finished: nothing happens
    EXPECT_THAT(document.tokens, ElementsAre("before"));
}

// A post that fails before the history recorded the group would leave the
// document changed with nothing to undo it: the group takes its children back.
TEST_F(ActionGroupTest, ACommitThatTheHistoryDidNotRecordTakesTheChildrenBack)
{
    struct Case {
        const char* failAt;
        bool recorded;
    };
    constexpr Case cases[] = { { "OnJustBeforePost(Drag)", false }, { "OnItemsChanged", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        document.tokens.clear();
        RecordingUndoer observed(recorder, 10);
        ActionGroup drag(observed, UTF8ToUTF16("Drag"));
        drag.Add(MakeAction("m1"));
        recorder.ThrowAt(c.failAt);
        EXPECT_THROW(drag.Commit(), InjectedFailure);
        EXPECT_TRUE(drag.IsFinished());
        EXPECT_EQ(observed.size(), c.recorded ? 1u : 0u);
        EXPECT_EQ(document.tokens.size(), c.recorded ? 1u : 0u);
        recorder.Take();
    }
}

} // namespace
} // namespace qelundo::test
