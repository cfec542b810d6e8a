// The scope that builds one undo step from changes done as they come: what
// it posts, what it takes back, and what it does when the scope is left.
#include <qelundo/ActionGroup.h>

#include <qelundo/MultiUndoer.h>

#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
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

// A number that actions multiply or add to: undone in the wrong order, or
// one at a time where they were one step, it shows values it never had.
class Arithmetic : public Action {
public:
    Arithmetic(double& ioValue, char inOperation, double inOperand)
        : Action(true, false, UTF8ToUTF16(std::string(1, inOperation)))
        , mValue(ioValue)
        , mOperation(inOperation)
        , mOperand(inOperand)
    { }

protected:
    void RedoSelf() override { mValue = mOperation == '*' ? mValue * mOperand : mValue + mOperand; }
    void UndoSelf() override { mValue = mOperation == '*' ? mValue / mOperand : mValue - mOperand; }

private:
    double& mValue;
    char mOperation;
    double mOperand;
};

// A macro that runs a macro: the inner group becomes part of the outer step,
// however the two end, and no undo reaches a value the document never had.
TEST_F(ActionGroupTest, NestedGroupsMakeOneStepInTheOrderDone)
{
    struct Case {
        const char* name;
        std::function<void(ActionGroup& outer, ActionGroup& inner)> end;
        double value; // after the outer group has ended
        std::uint64_t steps; // then listed
    };
    const Case cases[] = {
        { "inner committed, then outer",
            [](ActionGroup& outer, ActionGroup& inner) {
                inner.Commit();
                outer.Commit();
            },
            13, 2 },
        { "outer committed with inner open",
            [](ActionGroup& outer, ActionGroup&) { outer.Commit(); }, 13, 2 },
        { "inner cancelled, outer committed",
            [](ActionGroup& outer, ActionGroup& inner) {
                inner.Cancel();
                outer.Commit();
            },
            2, 2 },
        { "outer cancelled with inner open",
            [](ActionGroup& outer, ActionGroup&) { outer.Cancel(); }, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultiUndoer macros(10);
        macros.PostAction(MakeAction("first"));
        double value = 1;
        {
            ActionGroup outer(macros, UTF8ToUTF16("Outer"));
            outer.Add(new Arithmetic(value, '*', 2));
            ActionGroup inner(macros, UTF8ToUTF16("Inner"));
            inner.Add(new Arithmetic(value, '+', 1));
            EXPECT_THROW(outer.Add(new Arithmetic(value, '+', 100)), std::logic_error)
                << "the outer group waits for the inner one";
            EXPECT_EQ(value, 3);
            inner.Add(new Arithmetic(value, '+', 10));
            c.end(outer, inner);
            EXPECT_TRUE(inner.IsFinished());
            EXPECT_TRUE(outer.IsFinished());
        }
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(macros.size(), c.steps);
        if (c.steps == 2) {
            EXPECT_EQ(NameOf(macros.CouldUndoAction()), "Outer");
            macros.Undo();
            EXPECT_EQ(value, 1) << "one undo takes the whole macro back";
            macros.Redo();
            EXPECT_EQ(value, c.value);
        }
        document.tokens = { "before", "first" };
    }
}

// An inner group left by an exception takes back its own changes only; the
// outer group goes on and commits the rest.
TEST_F(ActionGroupTest, AnExceptionLeavingANestedGroupTakesBackItsChangesOnly)
{
    double value = 1;
    {
        ActionGroup outer(history, UTF8ToUTF16("Outer"));
        outer.Add(new Arithmetic(value, '*', 2));
        try {
            ActionGroup inner(history, UTF8ToUTF16("Inner"));
            inner.Add(new Arithmetic(value, '+', 1));
            throw std::runtime_error("the inner macro failed");
        } catch (const std::runtime_error&) { }
        EXPECT_EQ(value, 2);
        outer.Add(new Arithmetic(value, '+', 10));
    }
    EXPECT_EQ(value, 12);
    EXPECT_EQ(history.size(), 2u);
    history.Undo();
    EXPECT_EQ(value, 1);
}

// A nested group whose undo fails while the outer one is cancelled: both are
// finished, the outer group's own children are still taken back, and the
// first failure goes on.
TEST_F(ActionGroupTest, CancellingTakesBackTheOuterGroupAlsoWhenANestedOneFails)
{
    Document outerDocument;
    Document innerDocument;
    ActionGroup outer(history, UTF8ToUTF16("Outer"));
    outer.Add(new TestAction(recorder, outerDocument, "o1"));
    ActionGroup inner(history, UTF8ToUTF16("Inner"));
    inner.Add(new TestAction(recorder, innerDocument, "i1"));
    recorder.Take();
    recorder.ThrowAt("UndoSelf(i1)");
    EXPECT_THROW(outer.Cancel(), InjectedFailure);
    EXPECT_TRUE(outer.IsFinished());
    EXPECT_TRUE(inner.IsFinished());
    EXPECT_THAT(recorder.TakeSteps(), ElementsAre("UndoSelf(i1)", "UndoSelf(o1)"));
    EXPECT_TRUE(outerDocument.tokens.empty());
    EXPECT_EQ(history.size(), 1u) << "nothing posted";
}

// Groups on two histories do not nest in each other.
TEST_F(ActionGroupTest, GroupsOnTwoHistoriesAreIndependent)
{
    MultiUndoer other(10);
    {
        ActionGroup outer(history, UTF8ToUTF16("Outer"));
        ActionGroup elsewhere(other, UTF8ToUTF16("Elsewhere"));
        elsewhere.Add(MakeAction("e"));
        outer.Add(MakeAction("o")); // not refused: nothing is nested in it
        elsewhere.Commit();
        EXPECT_EQ(other.size(), 1u);
    }
    EXPECT_EQ(history.size(), 2u);
    document.tokens = { "before", "o" };
}

// A history that references manage is held by a group open on it: the host
// may drop its own reference first.
TEST_F(ActionGroupTest, AGroupHoldsAManagedHistoryToItsEnd)
{
    struct Announced : MultiUndoer {
        explicit Announced(bool& ioGone)
            : MultiUndoer(10)
            , gone(ioGone)
        { }
        ~Announced() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    boost::intrusive_ptr<MultiUndoer> managed(new Announced(gone));
    {
        ActionGroup drag(*managed, UTF8ToUTF16("Drag"));
        drag.Add(MakeAction("m1"));
        managed.reset();
        EXPECT_FALSE(gone);
        drag.Commit(); // reads the history (ASan: no use after free)
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone) << "released with the group";
    document.tokens = { "before" };
}

} // namespace
} // namespace qelundo::test
