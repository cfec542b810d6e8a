/*
 * Pins down when an action can be undone or redone, what a declined or failing step leaves behind,
 * how the menu texts are built and how the two restorer slots own what they hold. Test actions and
 * restorers write their calls into one recorder, while RedoSelf and UndoSelf also change the
 * document's tokens, so a test can check both the order of calls and their effect. Taking the
 * recorder's events empties it; tests do so after their setup, so that the next expectation sees
 * only later calls.
 */
#include <qelundo/Action.h>

#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/StateRestorer.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

static_assert(std::is_abstract_v<Action>);
static_assert(std::is_abstract_v<StateRestorer>);
// Restorers are released through base pointers, so a derived destructor runs only because this one
// is virtual.
static_assert(std::has_virtual_destructor_v<StateRestorer>);

class ActionTest : public RecordingTest { };

// The fields undoable and done go into the constructor; the three after them are what the new
// action must then report.
struct ConstructionCase {
    const char* name;
    bool undoable;
    bool done;
    bool neverDone;
    bool canUndo;
    bool canRedo;
};

TEST_F(ActionTest, ConstructionSetsTheFlags)
{
    // Being undoable does not matter for the first redo: a fresh action that is not undoable can
    // still be done once. Made done, the same action can move neither way.
    constexpr ConstructionCase cases[] = {
        { "fresh undoable", true, false, true, false, true },
        { "fresh not undoable", false, false, true, false, true },
        { "done undoable", true, true, false, true, false },
        { "done not undoable", false, true, false, false, false },
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionPtr action = MakeAction("A", { c.undoable, c.done });
        EXPECT_EQ(action->IsUndoable(), c.undoable);
        EXPECT_EQ(action->IsDone(), c.done);
        EXPECT_EQ(action->NeverDone(), c.neverDone);
        EXPECT_EQ(action->CanUndo(), c.canUndo);
        EXPECT_EQ(action->CanRedo(), c.canRedo);
        EXPECT_EQ(UTF16ToUTF8(action->GetActionString()), "A");
        EXPECT_TRUE(action->GetActionType().empty());
        EXPECT_FALSE(action->HasBeforeRestorer());
        EXPECT_FALSE(action->HasAfterRestorer());
    }
}

// CanUndo asks for viability before it looks at the flags, so even a fresh action records the
// question. CanRedo lets the flags decide first and asks only when they leave the answer open.
TEST_F(ActionTest, ViabilityIsAskedFirstByCanUndoAndLastByCanRedo)
{
    const ActionPtr fresh = MakeAction("A");
    EXPECT_FALSE(fresh->CanUndo());
    EXPECT_THAT(recorder.Take(), ElementsAre("StillViable(A)"));
    EXPECT_TRUE(fresh->CanRedo());
    EXPECT_THAT(recorder.Take(), IsEmpty()) << "a fresh action is redone without asking";

    // One round trip clears NeverDone, the state that let the redo pass unasked, so from here the
    // answer depends on viability.
    fresh->Redo();
    fresh->Undo();
    recorder.Take();
    EXPECT_TRUE(fresh->CanRedo());
    EXPECT_THAT(recorder.Take(), ElementsAre("StillViable(A)"));

    const ActionPtr once = MakeAction("N", { /*undoable=*/false, /*done=*/false });
    once->Redo();
    recorder.Take();
    EXPECT_FALSE(once->CanRedo());
    EXPECT_THAT(recorder.Take(), IsEmpty()) << "not undoable: viability is not consulted";
}

TEST_F(ActionTest, UndoAndRedoMoveBetweenTheStates)
{
    const ActionPtr action = MakeAction("A");
    action->Redo();
    EXPECT_TRUE(action->IsDone());
    EXPECT_FALSE(action->NeverDone());
    EXPECT_THAT(document.tokens, ElementsAre("A"));
    action->Redo();
    action->Undo();
    EXPECT_FALSE(action->IsDone());
    EXPECT_FALSE(action->NeverDone());
    EXPECT_THAT(document.tokens, IsEmpty());
    action->Undo();
    action->Redo();
    EXPECT_TRUE(action->IsDone());
    // The repeated Redo leaves no event, because the done flag settles it. The three viability
    // questions come from the first Undo, the repeated Undo, which then declines, and the last
    // Redo.
    EXPECT_THAT(recorder.events,
        ElementsAre("RedoSelf(A)", "StillViable(A)", "UndoSelf(A)", "StillViable(A)",
            "StillViable(A)", "RedoSelf(A)"));
}

TEST_F(ActionTest, ANotUndoableActionIsDoneOnceAndNeverAgain)
{
    // The first Redo is the only step that runs: Undo declines, which leaves the action done, and
    // so the second Redo declines too. A second run would show as another N in the document.
    const ActionPtr action = MakeAction("N", { /*undoable=*/false, /*done=*/false });
    action->Redo();
    action->Undo();
    action->Redo();
    EXPECT_FALSE(action->CanUndo());
    EXPECT_FALSE(action->CanRedo());
    EXPECT_TRUE(action->IsDone());
    EXPECT_THAT(document.tokens, ElementsAre("N"));
}

TEST_F(ActionTest, AnActionThatIsNoLongerViableDeclinesBothWays)
{
    const ActionPtr done = MakeAction("D", { true, true });
    As(done).SetViable(false);
    EXPECT_FALSE(done->CanUndo());
    done->Undo();
    EXPECT_TRUE(done->IsDone());

    const ActionPtr undone = MakeAction("U");
    undone->Redo();
    undone->Undo();
    As(undone).SetViable(false);
    EXPECT_FALSE(undone->CanRedo());
    undone->Redo();
    EXPECT_FALSE(undone->IsDone());
    // D was made done, which put its token there, and its undo declined. U lost its token in the
    // undo that ran while it was viable, and the declined redo did not bring it back.
    EXPECT_THAT(document.tokens, ElementsAre("D"));
}

TEST_F(ActionTest, AHostMayMakeAnUndoneActionNotUndoable)
{
    class Expiring : public TestAction {
    public:
        using TestAction::TestAction;
        // The N action tested earlier is done as well as not undoable, so either flag could refuse
        // its redo. This one is undone when the flag drops, which leaves the flag as the only
        // reason.
        void Expire() { mUndoable = false; }
    };
    const boost::intrusive_ptr<Expiring> action(new Expiring(recorder, document, "E"));
    action->Redo();
    action->Undo();
    action->Expire();
    recorder.Take();
    EXPECT_FALSE(action->CanRedo());
    EXPECT_THAT(recorder.events, IsEmpty()) << "not undoable: viability is not asked";
}

TEST_F(ActionTest, MarkActionDoneSetsDoneFromAnyState)
{
    const ActionPtr action = MakeAction("A");
    // Only the flags move: RedoSelf does not run, so the caller must already have made the change
    // itself.
    As(action).MarkActionDone();
    EXPECT_TRUE(action->IsDone());
    EXPECT_FALSE(action->NeverDone());
    EXPECT_THAT(recorder.events, IsEmpty());
}

TEST_F(ActionTest, AFailedStepKeepsTheFlags)
{
    const ActionPtr action = MakeAction("A");
    // An armed failure strikes once, so the plain Redo further down succeeds. The flags change
    // only after a step has returned: a failed first redo leaves the action never done and free to
    // be tried again.
    recorder.ThrowAt("RedoSelf(A)");
    EXPECT_THROW(action->Redo(), InjectedFailure);
    EXPECT_TRUE(action->NeverDone());
    EXPECT_FALSE(action->IsDone());

    action->Redo();
    recorder.ThrowAt("UndoSelf(A)");
    EXPECT_THROW(action->Undo(), InjectedFailure);
    EXPECT_TRUE(action->IsDone());

    // Here the exception comes from the viability question, before UndoSelf is reached, and it
    // passes through Undo with the action still done.
    recorder.ThrowAt("StillViable(A)");
    EXPECT_THROW(action->Undo(), InjectedFailure);
    EXPECT_TRUE(action->IsDone());
}

class German : public qelcore::config::Localizer {
public:
    // Keys are compared whole, with their default text. Any other key gives "?", so a changed key
    // shows up in the expected menu texts.
    UTF16String Localize(const char* inKey) const override
    {
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the break, the "c" of "ckg" would be read as part of the escape before it.
        if (std::strcmp(inKey, "$$$/qelundo/Undo=&Undo") == 0)
            return UTF8ToUTF16("&R\xC3\xBC"
                               "ckg\xC3\xA4ngig");
        if (std::strcmp(inKey, "$$$/qelundo/Redo=&Redo") == 0)
            return UTF8ToUTF16("&Wiederholen");
        return UTF8ToUTF16("?");
    }
};

class Renamed : public TestAction {
public:
    using TestAction::TestAction;
    // Overrides the getter and leaves the stored name alone, which shows that the menu texts ask
    // the virtual method rather than read the name given at construction.
    UTF16String GetActionString() const override { return UTF8ToUTF16("Renamed"); }
};

TEST_F(ActionTest, MenuTextsArePrefixSpaceAndName)
{
    const ActionPtr action = MakeAction("Typing");
    EXPECT_EQ(UTF16ToUTF8(action->GetUndoDescription()), "&Undo Typing");
    EXPECT_EQ(UTF16ToUTF8(action->GetRedoDescription()), "&Redo Typing");

    // An empty name keeps the separating space, so the text ends in a blank.
    const ActionPtr unnamed = MakeAction("");
    EXPECT_EQ(UTF16ToUTF8(unnamed->GetUndoDescription()), "&Undo ");
    EXPECT_EQ(UTF16ToUTF8(unnamed->GetRedoDescription()), "&Redo ");

    const ActionPtr renamed(new Renamed(recorder, document, "Original"));
    EXPECT_EQ(UTF16ToUTF8(renamed->GetUndoDescription()), "&Undo Renamed");

    German german;
    // Declared after the localizer, so it is destroyed first, while the localizer still exists.
    // The action is older than both, so its German texts show that the prefix is looked up at each
    // request.
    const ScopedLocalizer installed(german);
    EXPECT_EQ(UTF16ToUTF8(action->GetUndoDescription()),
        "&R\xC3\xBC"
        "ckg\xC3\xA4ngig Typing");
    EXPECT_EQ(UTF16ToUTF8(action->GetRedoDescription()), "&Wiederholen Typing");
}

TEST_F(ActionTest, NameAndTypeCanBeChanged)
{
    const ActionPtr action = MakeAction("A");
    action->SetActionString(UTF8ToUTF16("Paste"));
    action->SetActionType(UTF8ToUTF16("clipboard"));
    EXPECT_EQ(UTF16ToUTF8(action->GetActionString()), "Paste");
    EXPECT_EQ(UTF16ToUTF8(action->GetActionType()), "clipboard");
}

TEST_F(ActionTest, RestorerSlotsHoldReplaceAndReleaseTheirRestorers)
{
    const ActionPtr action = MakeAction("A");
    const StateRestorerPtr before = MakeRestorer("before");
    action->SetBeforeRestorer(before);
    // One reference is the test's own, the other the slot's.
    EXPECT_EQ(before->GetRefCount(), 2);
    action->SetBeforeRestorer(before);
    EXPECT_EQ(before->GetRefCount(), 2) << "setting the held restorer keeps it once";

    action->SetAfterRestorer(MakeRestorer("after"));
    action->SetAfterRestorer(MakeRestorer("later"));
    // The two alive are "before" and "later"; "after" had no owner but the slot.
    EXPECT_EQ(TestRestorer::sLive, 2) << "the replaced restorer was destroyed";

    action->RestoreBeforeState();
    action->RestoreAfterState();
    EXPECT_THAT(recorder.Take(), ElementsAre("Restore(before)", "Restore(later)"));

    // The slot hands over its own reference, so the count is 1 afterwards and a second release
    // returns a null pointer.
    const StateRestorerPtr released = action->ReleaseAfterRestorer();
    ASSERT_TRUE(released);
    EXPECT_EQ(static_cast<TestRestorer&>(*released).Name(), "later");
    EXPECT_EQ(released->GetRefCount(), 1);
    EXPECT_FALSE(action->HasAfterRestorer());
    EXPECT_FALSE(action->ReleaseAfterRestorer());

    action->SetBeforeRestorer(nullptr);
    EXPECT_FALSE(action->HasBeforeRestorer());
    EXPECT_EQ(before->GetRefCount(), 1);
    // With both slots empty, restoring is allowed and does nothing.
    action->RestoreBeforeState();
    action->RestoreAfterState();
    EXPECT_THAT(recorder.events, IsEmpty());
}

// A restorer that empties its own slot while it runs: the action holds it
// for its call (ASan reports the use after free otherwise).
class OneShotRestorer : public StateRestorer {
public:
    OneShotRestorer(Action& ioOwner, bool inBefore, int& ioRuns)
        : mOwner(ioOwner)
        , mBefore(inBefore)
        , mRuns(ioRuns)
    { }
    void Restore() override
    {
        if (mBefore)
            mOwner.SetBeforeRestorer(nullptr);
        else
            mOwner.SetAfterRestorer(nullptr);
        ++mRuns; // reads this object after its slot let it go
    }

private:
    // A plain reference, not a counted one: the action owns this restorer, and a counted pointer
    // back would keep both alive.
    Action& mOwner;
    bool mBefore;
    // Lives in the test, so it can still be read once the restorer is gone.
    int& mRuns;
};

TEST_F(ActionTest, ARestorerMayEmptyItsOwnSlotWhileItRuns)
{
    for (const bool before : { true, false }) {
        SCOPED_TRACE(before ? "before restorer" : "after restorer");
        const ActionPtr action = MakeAction("A");
        int runs = 0;
        const auto restore = before ? &Action::RestoreBeforeState : &Action::RestoreAfterState;
        if (before)
            action->SetBeforeRestorer(new OneShotRestorer(*action, true, runs));
        else
            action->SetAfterRestorer(new OneShotRestorer(*action, false, runs));
        ((*action).*restore)();
        ((*action).*restore)();
        // The second call finds the slot empty, so the count stays at 1.
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(before ? action->HasBeforeRestorer() : action->HasAfterRestorer());
    }
}

TEST_F(ActionTest, DestructionReleasesTheAfterRestorerThenTheBeforeRestorer)
{
    class Announcing : public TestRestorer {
    public:
        using TestRestorer::TestRestorer;
        // Inside a destructor the call resolves to this class, which inherits the recording
        // Restore, and the base part is still intact. Nothing else here calls Restore, so each
        // event marks a destruction.
        ~Announcing() override { Restore(); }
    };
    {
        const ActionPtr action = MakeAction("A");
        action->SetBeforeRestorer(new Announcing(recorder, "before"));
        action->SetAfterRestorer(new Announcing(recorder, "after"));
    }
    EXPECT_THAT(recorder.events, ElementsAre("Restore(after)", "Restore(before)"));
}

TEST_F(ActionTest, BaseMergeInDeclinesAndKeepsNoReference)
{
    const StateRestorerPtr mine = MakeRestorer("mine");
    // The qualified name bypasses any override and reaches the base version. The argument is a
    // temporary and the only owner of "theirs", so one live restorer afterwards proves that no
    // reference was kept.
    EXPECT_FALSE(mine->StateRestorer::MergeIn(MakeRestorer("theirs")));
    EXPECT_EQ(TestRestorer::sLive, 1);
}

TEST_F(ActionTest, ClearUndoStackActionIsDoneNotUndoableAndUnnamed)
{
    const ActionPtr clear(new ClearUndoStackAction);
    EXPECT_TRUE(clear->IsDone());
    EXPECT_FALSE(clear->NeverDone());
    EXPECT_FALSE(clear->IsUndoable());
    EXPECT_FALSE(clear->CanUndo());
    EXPECT_FALSE(clear->CanRedo());
    EXPECT_TRUE(clear->GetActionString().empty());
    clear->Undo();
    clear->Redo();
    EXPECT_TRUE(clear->IsDone());

    // Undo and Redo decline on this action and never reach its steps, so a derived class has to
    // call them directly.
    class CallsItsBase : public ClearUndoStackAction {
    public:
        void RunBoth()
        {
            ClearUndoStackAction::RedoSelf();
            ClearUndoStackAction::UndoSelf();
        }
    };
    // The base's own steps change nothing a host can see, and throw nothing.
    const boost::intrusive_ptr<CallsItsBase> derived(new CallsItsBase);
    EXPECT_NO_THROW(derived->RunBoth());
    EXPECT_TRUE(derived->IsDone());
    EXPECT_FALSE(derived->NeverDone());
    EXPECT_FALSE(derived->IsUndoable());
    EXPECT_TRUE(derived->GetActionString().empty());
    // Neither step took a reference to the action: the one left is the test's.
    EXPECT_EQ(derived->GetRefCount(), 1);
}

} // namespace
} // namespace qelundo::test
