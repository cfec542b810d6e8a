/*
 * Checks how a composite of undoable steps takes in children, walks them for undo and redo,
 * recovers when a step fails, and is destroyed. A typical test builds a group of fresh or already
 * done children, drives the group, then compares the events in a shared recorder, the tokens in a
 * shared document and the counts of live objects. Failures are injected by naming the recorded
 * event that should throw. Later tests turn to limits: shared subtrees, deep nests on a bounded
 * stack, and children that alter their own parent in mid-walk. Recorder and document outlast one
 * row of a table-driven test, so rows drain or clear what they leave behind.
 */
#include <qelundo/MultiAction.h>

#include <qelundo/MultiUndoer.h>
#include <qelundo/NonCriticalActionFailure.h>

#include "support/ExpectThrow.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <deque>
#include <functional>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The nothrow copy matters because C++ may copy an exception object while it is being thrown or
// caught by value, and an exception escaping that copy would end in std::terminate.
static_assert(std::is_base_of_v<Action, MultiAction>);
static_assert(!std::is_copy_constructible_v<MultiAction>);
static_assert(std::is_base_of_v<std::exception, NonCriticalActionFailure>);
static_assert(std::is_nothrow_copy_constructible_v<NonCriticalActionFailure>);

// Covers construction from a std::string, from a literal and from nothing; the default form must
// still supply some text of its own.
TEST(NonCriticalActionFailure, CarriesItsMessage)
{
    EXPECT_STREQ(NonCriticalActionFailure(std::string("image gone")).what(), "image gone");
    EXPECT_STREQ(NonCriticalActionFailure("file gone").what(), "file gone");
    EXPECT_STRNE(NonCriticalActionFailure().what(), "");
    // Binding the temporary to a const reference extends its life to the end of the scope, so
    // what() is still valid on the next line. The binding also shows that handlers for
    // std::runtime_error will catch this type.
    const std::runtime_error& base = NonCriticalActionFailure("x");
    EXPECT_STREQ(base.what(), "x");
}

using MultiActionPtr = boost::intrusive_ptr<MultiAction>;

// Exposes the protected members that the tests look at.
class OpenMultiAction : public MultiAction {
public:
    using MultiAction::DoStillViable;
    using MultiAction::GetActionString;
    using MultiAction::mRedoing;
    using MultiAction::MultiAction;
    using MultiAction::mUndoing;

    // Names come out in list order, which is the order of adding, so comparing the result checks
    // both which children are left and how they are ordered.
    std::vector<std::string> ChildNames() const
    {
        std::vector<std::string> names;
        for (auto it = begin(); it != end(); ++it)
            names.push_back(NameOf(*it));
        return names;
    }
};

using OpenPtr = boost::intrusive_ptr<OpenMultiAction>;

// Supplies groups in known states on top of the recorder and document that the base fixture
// provides.
class MultiActionTest : public RecordingTest {
protected:
    // An empty name is meaningful: such a composite answers with the name of its oldest child.
    OpenPtr MakeGroup(const std::string& inName = "Group")
    {
        return OpenPtr(new OpenMultiAction(UTF8ToUTF16(inName)));
    }

    // A group of children named by `inNames`, all fresh (not yet done).
    OpenPtr MakeFreshGroup(std::initializer_list<const char*> inNames)
    {
        OpenPtr group = MakeGroup();
        for (const char* name : inNames)
            group->AddAction(MakeAction(name));
        return group;
    }

    // A group of children named by `inNames`, all done (tokens in the document).
    OpenPtr MakeDoneGroup(std::initializer_list<const char*> inNames)
    {
        OpenPtr group = MakeGroup();
        // The options read undoable, then already done. A third one, used by the destruction
        // tests, makes the child record its own end as "~name".
        for (const char* name : inNames)
            group->AddAction(MakeAction(name, { true, true }));
        return group;
    }

    // Called after passes that succeed and after passes that throw, so a flag that an exception
    // path left set would show up here.
    void ExpectGuardsCleared(const OpenMultiAction& inGroup)
    {
        EXPECT_FALSE(inGroup.mUndoing);
        EXPECT_FALSE(inGroup.mRedoing);
    }
};

// An empty composite counts as done, yet it is not undoable. That blocks both directions: CanUndo
// fails for want of undoability, CanRedo because there is nothing left to do.
TEST_F(MultiActionTest, ANewCompositeIsDoneNotUndoableAndEmpty)
{
    const OpenPtr group = MakeGroup();
    EXPECT_TRUE(group->IsDone());
    EXPECT_FALSE(group->NeverDone());
    EXPECT_FALSE(group->IsUndoable());
    EXPECT_FALSE(group->CanUndo());
    EXPECT_FALSE(group->CanRedo());
    EXPECT_TRUE(group->DoStillViable());
    EXPECT_EQ(group->size(), 0u);
    EXPECT_TRUE(group->empty());
    // Both calls must be silent: no exception, and the group still reports done afterwards.
    group->Undo();
    group->Redo();
    EXPECT_TRUE(group->IsDone());
    ExpectGuardsCleared(*group);
}

// One row: the children in the order they are added, then the three flags the group must report
// once the last one is in.
struct FlagCase {
    const char* name;
    // Each child: undoable, and its state when added.
    enum State { kFresh, kDone, kUndone };
    struct Child {
        bool undoable;
        State state;
    };
    std::vector<Child> children;
    bool done;
    bool neverDone;
    bool undoable;
};

// Done and never-done follow the first child alone, while undoable is a logical AND over the
// children. In the row "second not undoable" the values are true, false, true, and the third child
// does not bring the flag back to true.
TEST_F(MultiActionTest, FlagsComeFromTheFirstChildAndUndoableFromAll)
{
    using C = FlagCase;
    const FlagCase cases[] = {
        { "first done", { { true, C::kDone }, { true, C::kFresh } }, true, false, true },
        { "first fresh", { { true, C::kFresh }, { true, C::kDone } }, false, true, true },
        { "first done then undone", { { true, C::kUndone } }, false, true, true },
        { "second not undoable", { { true, C::kDone }, { false, C::kDone }, { true, C::kDone } },
            true, false, false },
        { "first not undoable", { { false, C::kDone }, { true, C::kDone }, { true, C::kDone } },
            true, false, false },
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenPtr group = MakeGroup();
        for (std::size_t i = 0; i < c.children.size(); ++i) {
            const auto& child = c.children[i];
            const ActionPtr action
                = MakeAction("C" + std::to_string(i), { child.undoable, child.state == C::kDone });
            // Running the child once and taking it back gives a child that has a past but is not
            // done now. The row expects the group to report NeverDone all the same: what counts is
            // whether the first child is done at the moment it is added.
            if (child.state == C::kUndone) {
                action->Redo();
                action->Undo();
            }
            group->AddAction(action);
        }
        EXPECT_EQ(group->IsDone(), c.done);
        EXPECT_EQ(group->NeverDone(), c.neverDone);
        EXPECT_EQ(group->IsUndoable(), c.undoable);
        // The done children of this row left tokens in the shared document; the next row must not
        // start on top of them.
        document.tokens.clear();
    }
}

// The flags are taken over when a child is added, not asked for later. Undoing a child on its own
// therefore leaves the group still reporting done, so children in a group should be driven through
// the group.
TEST_F(MultiActionTest, LaterChangesToChildrenDoNotChangeTheFlags)
{
    const ActionPtr first = MakeAction("A", { true, true });
    const OpenPtr group = MakeGroup();
    group->AddAction(first);
    first->Undo();
    EXPECT_TRUE(group->IsDone());
    EXPECT_TRUE(group->IsUndoable());
}

// Adding a child moves its restorers out of it. The first child's before restorer fills the
// composite's slot only if that is empty, whereas its after slot is taken over as it is, even when
// there is nothing in it.
TEST_F(MultiActionTest, TheFirstChildGivesItsRestorersUnlessTheCompositeHasABeforeRestorer)
{
    const OpenPtr group = MakeGroup();
    const ActionPtr child = MakeAction("A");
    child->SetBeforeRestorer(MakeRestorer("A.before"));
    child->SetAfterRestorer(MakeRestorer("A.after"));
    group->AddAction(child);
    EXPECT_FALSE(child->HasBeforeRestorer());
    EXPECT_FALSE(child->HasAfterRestorer());
    group->RestoreBeforeState();
    group->RestoreAfterState();
    EXPECT_THAT(recorder.Take(), ElementsAre("Restore(A.before)", "Restore(A.after)"));

    const OpenPtr own = MakeGroup();
    own->SetBeforeRestorer(MakeRestorer("own.before"));
    own->SetAfterRestorer(MakeRestorer("own.after"));
    const ActionPtr plain = MakeAction("B");
    plain->SetBeforeRestorer(MakeRestorer("B.before"));
    own->AddAction(plain);
    EXPECT_FALSE(plain->HasBeforeRestorer());
    EXPECT_FALSE(own->HasAfterRestorer()) << "the child's empty after slot replaces the own one";
    own->RestoreBeforeState();
    EXPECT_THAT(recorder.Take(), ElementsAre("Restore(own.before)"));
    // Five restorers were made: A.before, A.after, own.before, own.after and B.before. The first
    // group still holds two and the second holds own.before, which leaves 3.
    EXPECT_EQ(TestRestorer::sLive, 3) << "own.after and B.before were destroyed";
}

// One row: which of the two children carry an after restorer, what R1 answers when asked to merge,
// and what must come of it.
struct MergeCase {
    const char* name;
    bool firstHasAfter;
    bool secondHasAfter;
    bool merges;
    std::vector<std::string> events; // MergeIn calls
    const char* result; // the composite's after restorer, or nullptr
};

// The group keeps one after restorer, the one that leads to the state after its newest child. An
// existing one is first offered the newcomer through MergeIn; if it accepts it stays, if it
// declines the newcomer takes its place.
TEST_F(MultiActionTest, LaterAfterRestorersAreMergedOrReplace)
{
    // The event reads target, arrow, source, with a dash for an empty source, so "R1<--" means R1
    // was offered nothing. Declining that offer still replaces R1, which leaves the group with no
    // after restorer, hence nullptr. In the last row there is no R1 to ask, so no MergeIn is
    // recorded and R2 moves straight in.
    const MergeCase cases[] = {
        { "merged", true, true, true, { "MergeIn(R1<-R2)" }, "R1" },
        { "declined", true, true, false, { "MergeIn(R1<-R2)" }, "R2" },
        { "declined empty", true, false, false, { "MergeIn(R1<--)" }, nullptr },
        { "merged empty", true, false, true, { "MergeIn(R1<--)" }, "R1" },
        { "nothing to merge into", false, true, true, {}, "R2" },
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenPtr group = MakeGroup();
        const ActionPtr first = MakeAction("A1", { true, true });
        const ActionPtr second = MakeAction("A2", { true, true });
        if (c.firstHasAfter)
            first->SetAfterRestorer(MakeRestorer("R1", c.merges));
        if (c.secondHasAfter)
            second->SetAfterRestorer(MakeRestorer("R2"));
        // The first child has no before restorer here, so the group's before slot is empty, and
        // still B2 must not fill it: B2 leads to the state between the two children, not to the
        // one before the group.
        second->SetBeforeRestorer(MakeRestorer("B2"));
        group->AddAction(first);
        group->AddAction(second);
        EXPECT_EQ(recorder.Take(), c.events);
        EXPECT_FALSE(second->HasBeforeRestorer());
        EXPECT_FALSE(second->HasAfterRestorer());
        group->RestoreAfterState();
        if (c.result)
            EXPECT_THAT(recorder.Take(), ElementsAre(std::string("Restore(") + c.result + ")"));
        else
            EXPECT_THAT(recorder.Take(), IsEmpty());
        // In the row "merged", R1, R2 and B2 were made and R1 alone survives, giving 1; in
        // "declined empty", R1 and B2 are both gone, giving 0.
        EXPECT_EQ(TestRestorer::sLive, c.result ? 1 : 0) << "every other restorer was released";
        document.tokens.clear();
    }
}

// Adding is not all-or-nothing when MergeIn throws. The child stays out of the list, but the group
// has by then taken over its undoable flag, and both after restorers, already moved out of their
// owners, are destroyed with the exception.
TEST_F(MultiActionTest, AFailingMergeInLeavesBothWithoutAfterRestorer)
{
    const OpenPtr group = MakeGroup();
    const ActionPtr first = MakeAction("A1", { true, true });
    // Made not undoable on purpose: the flag is what shows that the group changed before the merge
    // failed.
    const ActionPtr second = MakeAction("A2", { false, true });
    first->SetAfterRestorer(MakeRestorer("R1", true));
    second->SetAfterRestorer(MakeRestorer("R2"));
    group->AddAction(first);
    recorder.ThrowAt("MergeIn(R1<-R2)");
    EXPECT_THROW(group->AddAction(second), InjectedFailure);
    EXPECT_EQ(group->size(), 1u);
    EXPECT_FALSE(group->IsUndoable()) << "taken over before the merge";
    EXPECT_FALSE(group->HasAfterRestorer());
    EXPECT_FALSE(second->HasAfterRestorer());
    EXPECT_EQ(TestRestorer::sLive, 0);
}

// The edits build on one another, so the newest must go first on the way back and the oldest first
// on the way forward.
TEST_F(MultiActionTest, UndoGoesNewestFirstAndRedoOldestFirst)
{
    const OpenPtr group = MakeDoneGroup({ "A1", "A2", "A3" });
    group->Undo();
    EXPECT_FALSE(group->IsDone());
    EXPECT_THAT(document.tokens, IsEmpty());
    group->Redo();
    EXPECT_TRUE(group->IsDone());
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2", "A3"));
    // TakeSteps leaves out the StillViable questions; the next two tests use Take to see them.
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("UndoSelf(A3)", "UndoSelf(A2)", "UndoSelf(A1)", "RedoSelf(A1)", "RedoSelf(A2)",
            "RedoSelf(A3)"));
    ExpectGuardsCleared(*group);
}

// Pins the exact number of viability questions: the group asks both children once for itself, then
// each child answers twice more, once for CanUndo and once inside its own Undo. For two children
// that makes 2 + 2 * 2 = 6.
TEST_F(MultiActionTest, EachChildIsAskedCanUndoThenUndoneWhichAsksAgain)
{
    const OpenPtr group = MakeDoneGroup({ "A1", "A2" });
    group->Undo();
    EXPECT_THAT(recorder.Take(),
        ElementsAre("StillViable(A1)", "StillViable(A2)", // the group's own CanUndo
            "StillViable(A2)", "StillViable(A2)", "UndoSelf(A2)", // CanUndo, then Undo
            "StillViable(A1)", "StillViable(A1)", "UndoSelf(A1)"));
}

TEST_F(MultiActionTest, EachChildIsAskedCanRedoThenRedoneWhichAsksAgain)
{
    const OpenPtr group = MakeDoneGroup({ "A1", "A2" });
    group->Undo();
    // Discards the events of the undo so that the comparison below sees the redo alone.
    recorder.Take();
    group->Redo();
    EXPECT_THAT(recorder.Take(),
        ElementsAre("StillViable(A1)", "StillViable(A2)", // the group's own CanRedo
            "StillViable(A1)", "StillViable(A1)", "RedoSelf(A1)", // CanRedo, then Redo
            "StillViable(A2)", "StillViable(A2)", "RedoSelf(A2)"));
}

// A group that was never done starts without any viability question. The raw event list is
// compared, not TakeSteps, so a stray StillViable would fail the test.
TEST_F(MultiActionTest, TheFirstRedoOfFreshChildrenDoesThemAll)
{
    const OpenPtr group = MakeFreshGroup({ "A1", "A2" });
    EXPECT_TRUE(group->NeverDone());
    EXPECT_TRUE(group->CanRedo());
    group->Redo();
    EXPECT_TRUE(group->IsDone());
    EXPECT_FALSE(group->NeverDone());
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2"));
    EXPECT_THAT(recorder.events, ElementsAre("RedoSelf(A1)", "RedoSelf(A2)"));
}

// One failed pass of a group of three done children: undo, or redo after an
// undo; the failure, then what the pass did and the state it left.
struct RollBackCase {
    const char* name;
    bool redo;
    // The event is recorded before it throws, so it appears in the expected steps, but the edit
    // behind it does not take place.
    const char* throwAt;
    const char* throwInRollBack; // a second failure, inside the roll-back; or null
    std::vector<std::string> steps;
    // Equals the state before the pass, even where the roll-back itself broke off and the document
    // no longer matches it.
    bool doneAfter;
    std::vector<std::string> tokensAfter;
};

// A pass that fails half-way runs its finished children in the opposite direction, then lets the
// exception out. In the last row A1 and A2 are redone and A3 throws; the roll-back undoes A2, then
// undoing A1 throws too. The token A1 stays, the group reports not done, and no further attempt is
// made to repair the state.
TEST_F(MultiActionTest, AFailedPassIsRolledBackAndAFailedRollBackIsFinal)
{
    const RollBackCase cases[] = {
        { "a failed undo redoes what the pass undid (A1 untouched, A2 passed over)", false,
            "UndoSelf(A2)", nullptr, { "UndoSelf(A3)", "UndoSelf(A2)", "RedoSelf(A3)" }, true,
            { "A1", "A2", "A3" } },
        { "a failed redo undoes what the pass redid", true, "RedoSelf(A2)", nullptr,
            { "RedoSelf(A1)", "RedoSelf(A2)", "UndoSelf(A1)" }, false, {} },
        { "a failure inside the roll-back of an undo is final: no undo follows", false,
            "UndoSelf(A2)", "RedoSelf(A3)", { "UndoSelf(A3)", "UndoSelf(A2)", "RedoSelf(A3)" },
            true, { "A1", "A2" } },
        { "a failure inside the roll-back of a redo is final: no redo follows", true,
            "RedoSelf(A3)", "UndoSelf(A1)",
            { "RedoSelf(A1)", "RedoSelf(A2)", "RedoSelf(A3)", "UndoSelf(A2)", "UndoSelf(A1)" },
            false, { "A1" } },
    };
    for (const RollBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A row may leave tokens, and the children made next are done from the start, so their
        // tokens must land in an empty document.
        document.tokens.clear();
        const OpenPtr group = MakeDoneGroup({ "A1", "A2", "A3" });
        if (c.redo)
            group->Undo();
        recorder.Take();
        if (c.throwInRollBack != nullptr) {
            const std::string second = c.throwInRollBack;
            // The callback arms the second failure when the first one strikes, which places it
            // inside the roll-back. It captures the string by value because the local variable is
            // gone by the time the pass runs.
            recorder.ThrowAt(c.throwAt, [this, second] { recorder.ThrowAt(second); });
        } else {
            recorder.ThrowAt(c.throwAt);
        }
        // When the roll-back fails as well, its exception is the one the caller gets, in place of
        // the first.
        const std::string reaching = c.throwInRollBack != nullptr ? c.throwInRollBack : c.throwAt;
        if (c.redo)
            EXPECT_THROW_MSG(group->Redo(), InjectedFailure, reaching);
        else
            EXPECT_THROW_MSG(group->Undo(), InjectedFailure, reaching);
        EXPECT_THAT(recorder.TakeSteps(), ElementsAreArray(c.steps));
        EXPECT_EQ(group->IsDone(), c.doneAfter);
        EXPECT_THAT(document.tokens, ElementsAreArray(c.tokensAfter));
        ExpectGuardsCleared(*group);
    }
    document.tokens.clear();
}

// The roll-back passes over a child that is not undoable, so a failed redo can leave part of its
// work standing: A1 is taken back while N keeps its token, and no UndoSelf(N) is recorded.
TEST_F(MultiActionTest, AFailedRedoLeavesANotUndoableChildDone)
{
    Document other; // N stays done while A1 is undone: not one stack of edits
    const OpenPtr group = MakeFreshGroup({ "A1" });
    group->AddAction(new TestAction(recorder, other, "N", { /*undoable=*/false }));
    group->AddAction(MakeAction("A3"));
    recorder.ThrowAt("RedoSelf(A3)");
    EXPECT_THROW(group->Redo(), InjectedFailure);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("RedoSelf(A1)", "RedoSelf(N)", "RedoSelf(A3)", "UndoSelf(A1)"));
    EXPECT_THAT(document.tokens, IsEmpty());
    EXPECT_THAT(other.tokens, ElementsAre("N"));
}

// A child whose redo throws NonCriticalActionFailure.
class Fragile : public TestAction {
public:
    using TestAction::TestAction;

protected:
    // Throws without calling the base, so this child leaves neither an event nor a token.
    void RedoSelf() override { throw NonCriticalActionFailure("gone"); }
};

// One row: the names to add, the index of the one that fails, then the names and tokens that must
// be left.
struct DropCase {
    const char* name;
    std::vector<std::string> children;
    std::size_t fragile;
    bool throws;
    std::vector<std::string> left;
    std::vector<std::string> tokens;
};

// This one exception type does not stop a redo: the group drops the failing child and goes on with
// the next. If that empties the group, as in the row "only", nothing was achieved, so the
// exception goes out to the caller and the group stays not done.
TEST_F(MultiActionTest, NonCriticalFailuresDropTheChildAndTheRedoGoesOn)
{
    const DropCase cases[] = {
        { "middle", { "A1", "A2", "A3" }, 1, false, { "A1", "A3" }, { "A1", "A3" } },
        { "newest", { "A1", "A2" }, 1, false, { "A1" }, { "A1" } },
        { "oldest", { "A1", "A2" }, 0, false, { "A2" }, { "A2" } },
        { "only", { "A1" }, 0, true, {}, {} },
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenPtr group = MakeGroup();
        for (std::size_t i = 0; i < c.children.size(); ++i) {
            if (i == c.fragile)
                group->AddAction(new Fragile(recorder, document, c.children[i]));
            else
                group->AddAction(MakeAction(c.children[i]));
        }
        // Taken after the group is filled, so the count falls by exactly one when the group lets
        // go of the failing child, whose sole owner it is.
        const int liveBefore = TestAction::sLive;
        if (c.throws)
            EXPECT_THROW(group->Redo(), NonCriticalActionFailure);
        else
            group->Redo();
        EXPECT_EQ(group->ChildNames(), c.left);
        EXPECT_EQ(group->size(), c.left.size());
        EXPECT_EQ(group->IsDone(), !c.throws);
        EXPECT_EQ(document.tokens, c.tokens);
        EXPECT_EQ(TestAction::sLive, liveBefore - 1) << "the dropped child was destroyed";
        ExpectGuardsCleared(*group);
        document.tokens.clear();
        recorder.Take();
    }
}

// Dropping children is reserved for redo. In an undo the same exception type takes the ordinary
// path: both children stay and the group remains done. A2 is the newest and fails at once, so
// there is nothing to roll back.
TEST_F(MultiActionTest, NonCriticalFailureFromAnUndoIsAnOrdinaryFailure)
{
    class FragileUndo : public TestAction {
    public:
        using TestAction::TestAction;

    protected:
        void UndoSelf() override { throw NonCriticalActionFailure(); }
    };
    const OpenPtr group = MakeGroup();
    group->AddAction(MakeAction("A1", { true, true }));
    group->AddAction(new FragileUndo(recorder, document, "A2", { true, true }));
    EXPECT_THROW(group->Undo(), NonCriticalActionFailure);
    EXPECT_EQ(group->size(), 2u);
    EXPECT_TRUE(group->IsDone());
    document.tokens.clear();
}

// One child that is no longer viable is enough to block the whole group, because undoing the
// others alone would leave a partial state.
TEST_F(MultiActionTest, OneChildNoLongerViableBlocksTheGroup)
{
    const ActionPtr first = MakeAction("A1", { true, true });
    const ActionPtr second = MakeAction("A2", { true, true });
    const OpenPtr group = MakeGroup();
    group->AddAction(first);
    group->AddAction(second);
    As(first).SetViable(false);
    EXPECT_FALSE(group->DoStillViable());
    recorder.Take();
    EXPECT_FALSE(group->StillViable());
    EXPECT_THAT(recorder.Take(), ElementsAre("StillViable(A1)")) << "stops at the first";
    EXPECT_FALSE(group->CanUndo());
    // A blocked Undo does nothing and does not throw; a caller that needs to know must ask CanUndo
    // first.
    group->Undo();
    EXPECT_TRUE(group->IsDone());
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2"));

    const ActionPtr stale = MakeAction("F");
    As(stale).SetViable(false);
    const OpenPtr fresh = MakeGroup();
    fresh->AddAction(stale);
    EXPECT_TRUE(fresh->CanRedo()) << "a group never done is done whatever its viability";
}

// A name of its own wins; otherwise the oldest child is asked. The question passes down through
// nested unnamed composites: outer asks unnamed, which answers "First".
TEST_F(MultiActionTest, NamesComeFromTheCompositeOrItsOldestChild)
{
    const OpenPtr unnamed = MakeGroup("");
    EXPECT_TRUE(unnamed->GetActionString().empty());
    unnamed->AddAction(MakeAction("First"));
    unnamed->AddAction(MakeAction("Second"));
    EXPECT_EQ(UTF16ToUTF8(unnamed->GetActionString()), "First");
    EXPECT_EQ(UTF16ToUTF8(unnamed->GetUndoDescription()), "&Undo First");

    const OpenPtr named = MakeGroup("Typing");
    named->AddAction(MakeAction("First"));
    EXPECT_EQ(UTF16ToUTF8(named->GetRedoDescription()), "&Redo Typing");

    const OpenPtr outer = MakeGroup("");
    outer->AddAction(unnamed);
    EXPECT_EQ(UTF16ToUTF8(outer->GetActionString()), "First") << "nested composites answer too";
}

// The check comes before any change to the group, so after the exception it still has its one
// child and has never been done.
TEST_F(MultiActionTest, AddingAnEmptyPointerIsAContractViolation)
{
    const ScopedContractDialog dialog(/*inAnswer=*/true); // no debugger: no breakpoint
    const OpenPtr group = MakeFreshGroup({ "A1" });
    try {
        group->AddAction(ActionPtr());
        FAIL() << "no exception";
    } catch (const qelcore::config::Error& e) {
        // Text, numbers, condition, file and line are compared literally, so a change to the
        // contract check's report must be matched here.
        EXPECT_STREQ(e.what(), "An input contract violation has occurred!");
        EXPECT_EQ(e.GetLevel(), 0);
        EXPECT_EQ(e.GetNumber1(), 105u);
        EXPECT_EQ(e.GetNumber2(), 25);
        EXPECT_TRUE(e.GetFlag());
    }
    // Must be an ASSERT: the lines below index the first report, which is undefined if there is
    // none.
    ASSERT_EQ(dialog.Reports().size(), 1u);
    EXPECT_EQ(dialog.Reports()[0].condition, "inAction != 0");
    EXPECT_EQ(dialog.Reports()[0].file, "..\\..\\src\\MultiAction");
    EXPECT_EQ(dialog.Reports()[0].line, 121);
    EXPECT_EQ(group->size(), 1u);
    EXPECT_TRUE(group->NeverDone());
}

TEST_F(MultiActionTest, DestructionDropsTheChildrenOldestFirst)
{
    {
        // The group is the sole owner of both children, so leaving this block destroys them along
        // with it.
        const OpenPtr group = MakeGroup();
        group->AddAction(MakeAction("A1", { true, false, true }));
        group->AddAction(MakeAction("A2", { true, false, true }));
    }
    EXPECT_THAT(recorder.events, ElementsAre("~A1", "~A2"));
}

// A composite inside its own subtree would keep its reference count above zero for good, and a
// walk over the children would not end. AddAction therefore searches the added action for the
// receiving composite: adding outer to inner goes outer, middle, inner, finds the receiver and
// refuses.
TEST_F(MultiActionTest, AddingACompositeToItsOwnSubtreeIsAContractViolation)
{
    const ScopedContractDialog dialog;
    // outer holds middle holds inner; shared is held by both outer and inner.
    const OpenPtr outer = MakeFreshGroup({ "A1" });
    const OpenPtr middle = MakeFreshGroup({ "A2" });
    const OpenPtr inner = MakeFreshGroup({ "A3" });
    const ActionPtr shared = MakeAction("S");
    inner->AddAction(shared);
    middle->AddAction(inner);
    outer->AddAction(middle);
    outer->AddAction(shared);

    struct Case {
        const char* name;
        // A plain pointer is enough, since the three handles above outlive the table.
        MultiAction* to;
        ActionPtr added;
    };
    const Case cases[] = {
        { "itself", outer.get(), outer },
        { "its parent", middle.get(), outer },
        { "its grandparent", inner.get(), outer },
        { "its parent, to a leaf's sibling", inner.get(), middle },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t size = c.to->size();
        EXPECT_THROW(c.to->AddAction(c.added), qelcore::config::Error);
        // The search runs before the list is touched, so a refused child leaves no trace in it.
        EXPECT_EQ(c.to->size(), size) << "the composite is unchanged";
        ASSERT_FALSE(dialog.Reports().empty());
        EXPECT_EQ(dialog.Reports().back().condition, "inAction does not contain this composite");
        EXPECT_EQ(dialog.Reports().back().file, "..\\..\\src\\MultiAction");
    }
    EXPECT_EQ(dialog.Reports().size(), 4u);

    // Sharing without a cycle is no violation.
    const OpenPtr other = MakeFreshGroup({ "A4" });
    // The handle inner is also held by middle, which is added next, so it is reachable twice from
    // other. That is a shared child, not a cycle: nothing below other leads back to it.
    other->AddAction(inner);
    other->AddAction(middle);
    EXPECT_EQ(other->size(), 3u);
    EXPECT_EQ(dialog.Reports().size(), 4u);
    EXPECT_TRUE(outer->StillViable()) << "the walks still end";
}

// Returning at all is the real check. A search that followed paths instead of remembering the
// composites it has seen would double its work at each level and not finish in any useful time.
TEST_F(MultiActionTest, TheCycleCheckWalksEachSharedCompositeOnce)
{
    // Every level holds the next one twice, directly or through a composite
    // with one child: 2^60 paths, a few hundred composites.
    MultiActionPtr level(new MultiAction(UTF8ToUTF16("bottom")));
    level->AddAction(MakeAction("A1"));
    // The 30 even steps add one composite each and the 30 odd steps three, the new level and two
    // wrappers, so 120 composites in all carry the 2^60 paths.
    for (int k = 0; k < 60; ++k) {
        MultiActionPtr above(new MultiAction(UTF8ToUTF16("level")));
        for (int twice = 0; twice < 2; ++twice) {
            if (k % 2 == 0) {
                above->AddAction(level);
                continue;
            }
            MultiActionPtr wrapper(new MultiAction(UTF8ToUTF16("wrapper")));
            wrapper->AddAction(level);
            above->AddAction(wrapper);
        }
        // Moving the handle up does not free the old level, because the new one holds it as a
        // child.
        level = above;
    }
    const OpenPtr top = MakeGroup("top");
    top->AddAction(level);
    EXPECT_EQ(top->size(), 1u);
}

// Runs `inWork` on a thread with a stack of `inBytes`, the default stack of a
// host's thread on Linux being 8 MiB.
void RunOnStackOf(std::size_t inBytes, std::function<void()> inWork)
{
    // Uses pthreads directly because std::thread offers no way to set the stack size.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, inBytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the work itself travels through the void pointer.
    const auto run = [](void* inArgument) -> void* {
        (*static_cast<std::function<void()>*>(inArgument))();
        return nullptr;
    };
    // Passes the address of a parameter of this function, which is valid because the join below
    // waits for the thread before the function returns.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &inWork), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through this macro, while clang is asked through __has_feature.
// That question sits in a nested #if because a preprocessor without __has_feature could not parse
// the call.
#define QELUNDO_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QELUNDO_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// AddressSanitizer puts red zones around every frame's locals (clang's
// unoptimised frames grow most), so a sanitized build runs the same depths on
// a proportionally larger stack: the 8 MiB figure is about the builds a host
// ships.
#if defined(QELUNDO_TEST_ADDRESS_SANITIZER)
constexpr std::size_t kDefaultStack = 16u << 20;
#else
// 8 * 1,048,576 = 8,388,608 bytes; the sanitized figure above is twice that.
constexpr std::size_t kDefaultStack = 8u << 20;
#endif

// An undoable step that counts itself in and out of a counter.
class Count : public Action {
public:
    // Starts undoable and not yet done, so posting it runs it. The counter is held by reference
    // and must outlive the action.
    explicit Count(long& ioCounter)
        : Action(true, false, UTF8ToUTF16("count"))
        , mCounter(ioCounter)
    { }

protected:
    void RedoSelf() override { ++mCounter; }
    void UndoSelf() override { --mCounter; }

private:
    long& mCounter;
};

// Spread over 200,000 levels, 8,388,608 bytes leave about 42 bytes of stack per level, too little
// for a destructor that calls itself for its children. Taking the chain apart must therefore not
// recurse.
TEST(MultiActionDepth, AChainOfTwoHundredThousandCompositesIsDestroyedOnADefaultStack)
{
    RunOnStackOf(kDefaultStack, [] {
        long counter = 0;
        MultiActionPtr root(new MultiAction(UTF8ToUTF16("0")));
        MultiAction* deepest = root.get();
        for (int depth = 1; depth < 200000; ++depth) {
            MultiActionPtr next(new MultiAction(UTF8ToUTF16("")));
            // The chain grows downwards, each new composite going in while still empty. The upper
            // ones thus take their flags from an empty composite, which does no harm here since
            // the chain is never run.
            deepest->AddAction(next);
            // The raw pointer stays valid after next goes out of scope, because the parent now
            // holds the composite.
            deepest = next.get();
        }
        deepest->AddAction(new Count(counter));
        // Drops the last reference to the root, so the whole chain is destroyed on this thread and
        // its limited stack.
        root.reset();
    });
}

// Undo and redo pass through 10,000 nested composites here, which leaves about 838 bytes of stack
// per level.
TEST(MultiActionDepth, AChainOfTenThousandCompositesIsPostedUndoneAndRedoneOnADefaultStack)
{
    RunOnStackOf(kDefaultStack, [] {
        constexpr long kDepth = 10000;
        long counter = 0;
        MultiActionPtr chain(new MultiAction(UTF8ToUTF16("")));
        chain->AddAction(new Count(counter));
        for (long depth = 1; depth < kDepth; ++depth) {
            MultiActionPtr above(new MultiAction(UTF8ToUTF16("")));
            // This chain must grow upwards. A composite takes its flags from the child at the
            // moment of adding, so the child has to be fresh and undoable by then; built
            // downwards, the upper levels would count as done and not undoable.
            above->AddAction(chain);
            chain = above;
        }
        MultiUndoer history(10);
        // Posting a fresh action does it, hence the count of 1. The whole nest then counts as a
        // single step of the history.
        history.PostAction(chain);
        EXPECT_EQ(counter, 1);
        history.Undo();
        EXPECT_EQ(counter, 0);
        history.Redo();
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(history.size(), 1u);
    });
}

// A restorer that records its own destruction as "~name".
class NotingRestorer : public StateRestorer {
public:
    NotingRestorer(Recorder& ioRecorder, std::string inName)
        : mRecorder(ioRecorder)
        , mName(std::move(inName))
    { }
    ~NotingRestorer() override { mRecorder.events.push_back("~" + mName); }
    void Restore() override { }

private:
    Recorder& mRecorder;
    std::string mName;
};

// The order must be the one a plain recursion would give: a composite's children from the oldest
// on, then its after restorer, then its before restorer, with a nested composite finished
// completely before its next sibling. So B1, B2 and inner's restorers come between A1 and A2.
TEST_F(MultiActionTest, ANestIsDestroyedInTheOrderOfARecursion)
{
    {
        const OpenPtr outer = MakeGroup("outer");
        // Declared after outer on purpose: locals are destroyed in reverse, so this handle goes
        // first and the last reference to inner is the one outer holds.
        const OpenPtr inner = MakeGroup("inner");
        outer->AddAction(MakeAction("A1", { true, false, true }));
        inner->AddAction(MakeAction("B1", { true, false, true }));
        inner->AddAction(MakeAction("B2", { true, false, true }));
        outer->AddAction(inner);
        outer->AddAction(MakeAction("A2", { true, false, true }));
        // The restorers are set after inner has been added; set earlier, they would have been
        // moved out of inner by AddAction.
        inner->SetAfterRestorer(new NotingRestorer(recorder, "inner after"));
        inner->SetBeforeRestorer(new NotingRestorer(recorder, "inner before"));
        outer->SetAfterRestorer(new NotingRestorer(recorder, "outer after"));
        outer->SetBeforeRestorer(new NotingRestorer(recorder, "outer before"));
        // Clears whatever was recorded during the set-up, so that the list below holds destruction
        // events alone.
        recorder.Take();
    }
    EXPECT_THAT(recorder.events,
        ElementsAre("~A1", "~B1", "~B2", "~inner after", "~inner before", "~A2", "~outer after",
            "~outer before"));
}

// To the history and its hooks the group is a single action: the serial number goes from 0 to 1
// and back, and the hook events name Group, not its children. The dash in OnJustBeforePost stands
// for no action, which is what undo and redo pass.
TEST_F(MultiActionTest, AGroupPostedToAHistoryIsOneStep)
{
    RecordingUndoer history(recorder, 10);
    RecordingHooks hooks(recorder);
    history.SetHooks(&hooks);
    const OpenPtr group = MakeFreshGroup({ "A1", "A2" });
    history.PostAction(group);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(history.GetCurSerialNumber(), 1);
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2"));
    history.Undo();
    EXPECT_THAT(document.tokens, IsEmpty());
    EXPECT_EQ(history.GetCurSerialNumber(), 0);
    history.Redo();
    EXPECT_THAT(document.tokens, ElementsAre("A1", "A2"));
    EXPECT_EQ(history.GetCurSerialNumber(), 1);
    EXPECT_THAT(recorder.TakeSteps(),
        ElementsAre("OnJustBeforePost(Group)", "BeforePost(Group)", "BeforeRedo(Group)",
            "RedoSelf(A1)", "RedoSelf(A2)", "AfterRedo(Group)", "AfterPost(Group)",
            "OnItemsChanged", // post
            "OnJustBeforePost(-)", "BeforeUndo(Group)", "UndoSelf(A2)", "UndoSelf(A1)",
            "AfterUndo(Group)", "OnItemsChanged", // undo
            "OnJustBeforePost(-)", "BeforeRedo(Group)", "RedoSelf(A1)", "RedoSelf(A2)",
            "AfterRedo(Group)", "OnItemsChanged")); // redo
}

// A child that adds siblings to its own parent while the parent walks its
// children: against the contract, but it must stay memory-safe. The added
// siblings are done already and edit a scratch document of their own.
class Meddler : public TestAction {
public:
    Meddler(Recorder& ioRecorder, Document& ioDocument, MultiAction& ioParent)
        : TestAction(ioRecorder, ioDocument, "M")
        , mRecorder(ioRecorder)
        , mParent(ioParent)
    { }

protected:
    // Runs its own edit first, then makes the list grow while the parent is still in the middle of
    // walking it.
    void RedoSelf() override
    {
        TestAction::RedoSelf();
        for (int i = 0; i < 64; ++i) // enough to make the list reallocate
            AddSibling();
    }
    void UndoSelf() override
    {
        TestAction::UndoSelf();
        AddSibling();
    }

private:
    void AddSibling()
    {
        mParent.AddAction(new TestAction(mRecorder, mScratch, "late", { true, true }));
    }

    Recorder& mRecorder;
    MultiAction& mParent;
    Document mScratch;
};

// The walk must not hold an iterator or reference into the list across a child's call, since
// adding may move the storage. The redo adds 64 siblings to the first two children, giving 66, and
// must still reach B; undoing M adds one more, giving 67.
TEST_F(MultiActionTest, ChildrenAddedDuringTheGroupsOwnPassStayMemorySafe)
{
    const OpenPtr group = MakeGroup();
    group->AddAction(new Meddler(recorder, document, *group));
    group->AddAction(MakeAction("B"));
    group->Redo();
    EXPECT_TRUE(group->IsDone());
    EXPECT_EQ(group->size(), 66u);
    EXPECT_THAT(document.tokens, ElementsAre("M", "B"));
    group->Undo();
    EXPECT_FALSE(group->IsDone());
    EXPECT_EQ(group->size(), 67u);
    EXPECT_THAT(document.tokens, IsEmpty());
    ExpectGuardsCleared(*group);
}

// A derived composite whose children take siblings out of it while it walks
// them: against the contract, but it must stay memory-safe.
class Pruning : public MultiAction {
public:
    Pruning()
        : MultiAction(UTF8ToUTF16("Pruning"))
    { }
    // Takes out the newest child other than `inKeep`.
    void DropNewestBut(const Action* inKeep)
    {
        // The test compares before it decrements, so the unsigned index runs from size - 1 down to
        // 0 without wrapping. An empty list, or one that holds just inKeep, is left as it is.
        for (std::size_t i = mActions.size(); i-- > 0;)
            if (mActions[i].get() != inKeep) {
                // Erasing drops the list's reference and shifts the later elements, so the method
                // returns at once instead of going on with the index.
                mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    // Takes out every child: the one that is running too.
    void DropAll() { mActions.clear(); }
};

// How a Dropper breaks the contract.
enum class Meddling {
    kRedoEmpties, // its redo takes out every child
    kViabilityDropsOne, // each viability question, once it has run, takes out a sibling
    kUndoEmpties, // its undo takes out every child
    kFailsAfterEmptying, // its redo takes out every child, then fails non-critically
};

class Dropper : public TestAction {
public:
    Dropper(Recorder& ioRecorder, Document& ioDocument, Pruning& ioParent, Meddling inMeddling)
        : TestAction(ioRecorder, ioDocument, "D")
        , mParent(ioParent)
        , mMeddling(inMeddling)
    { }

protected:
    bool DoStillViable() const override
    {
        // The flag holds the meddling back until the first redo is through. The sibling goes
        // before the answer is given, so the list shrinks while the parent is still asking.
        if (mMeddling == Meddling::kViabilityDropsOne && mArmed)
            mParent.DropNewestBut(this);
        return TestAction::DoStillViable();
    }
    void RedoSelf() override
    {
        TestAction::RedoSelf();
        // The composite still holds this child while it runs.
        if (mMeddling == Meddling::kRedoEmpties || mMeddling == Meddling::kFailsAfterEmptying)
            mParent.DropAll();
        if (mMeddling == Meddling::kFailsAfterEmptying)
            throw NonCriticalActionFailure();
        // Not reached when the redo fails, so a child that threw stays unarmed.
        mArmed = true;
    }
    void UndoSelf() override
    {
        if (mMeddling == Meddling::kRedoEmpties)
            mParent.DropNewestBut(this);
        // This takes the running child itself out of the list, and the base call below still uses
        // the object. It therefore relies on the composite holding a reference for the length of
        // the call.
        if (mMeddling == Meddling::kUndoEmpties)
            mParent.DropAll();
        TestAction::UndoSelf();
    }

private:
    // A plain reference, because a counted pointer to the parent would form a cycle and neither
    // would be destroyed.
    Pruning& mParent;
    Meddling mMeddling;
    mutable bool mArmed = false;
};

class Gone : public TestAction {
public:
    using TestAction::TestAction;

protected:
    void RedoSelf() override { throw NonCriticalActionFailure(); }
};

struct TakenOutCase {
    const char* name;
    Meddling meddling;
    bool redoFails; // the first redo throws NonCriticalActionFailure: nothing is left
    std::size_t left; // children left in the group
    std::vector<std::string> steps;
};

// The walk goes on with the children that are still there and never past the
// end of the list; a failing child that is no longer in the list is not
// taken out again.
TEST_F(MultiActionTest, ChildrenTakenOutDuringTheGroupsOwnPassStayMemorySafe)
{
    // In the second row, C fails in the first redo and is dropped, which leaves A, B and D. The
    // undo first asks the whole group, and D's answer takes out B; asked again for its own
    // CanUndo, D takes out A. D alone is then undone and redone, so 1 child is left. In the last
    // row D is already out of the list when it fails, so there is nothing to drop, and the
    // exception goes out because no child remains.
    const TakenOutCase cases[] = {
        { "D empties the group from its own redo: nothing is left to walk", Meddling::kRedoEmpties,
            false, 0, { "RedoSelf(A)", "RedoSelf(B)", "RedoSelf(D)" } },
        { "D takes out one sibling at each viability question once it has run",
            Meddling::kViabilityDropsOne, false, 1,
            { "RedoSelf(A)", "RedoSelf(B)", "RedoSelf(D)", "UndoSelf(D)", "RedoSelf(D)" } },
        { "D empties the group from its undo: the older children are gone too",
            Meddling::kUndoEmpties, false, 0,
            { "RedoSelf(A)", "RedoSelf(B)", "RedoSelf(D)", "UndoSelf(D)" } },
        { "D empties the group, then fails non-critically", Meddling::kFailsAfterEmptying, true, 0,
            { "RedoSelf(A)", "RedoSelf(B)", "RedoSelf(D)" } },
    };
    for (const TakenOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the group, so the documents outlive the children that refer to them.
        std::deque<Document> documents(4); // one each: the order of edits is broken
        const boost::intrusive_ptr<Pruning> group(new Pruning);
        group->AddAction(new TestAction(recorder, documents[0], "A"));
        group->AddAction(new TestAction(recorder, documents[1], "B"));
        group->AddAction(new Dropper(recorder, documents[2], *group, c.meddling));
        group->AddAction(new Gone(recorder, documents[3], "C"));
        if (c.redoFails) {
            EXPECT_THROW(group->Redo(), NonCriticalActionFailure);
        } else {
            // Three passes, so that a change made in one also shows in the next. In the rows where
            // the group ends up empty, the remaining passes add no steps.
            group->Redo();
            group->Undo();
            group->Redo();
        }
        EXPECT_EQ(group->size(), c.left);
        EXPECT_THAT(recorder.TakeSteps(), ElementsAreArray(c.steps));
    }
}

// A child of a plain composite that redoes the composite again from its own
// first redo and fails non-critically in that nested pass, which drops it
// while its first redo is still running: against the contract, but it must
// stay memory-safe, the child living until the outer pass is over.
class Reentrant : public TestAction {
public:
    Reentrant(Recorder& ioRecorder, Document& ioDocument, MultiAction& ioParent)
        : TestAction(ioRecorder, ioDocument, "X", { true, false, true })
        , mEvents(ioRecorder.events)
        , mParent(ioParent)
    { }

protected:
    void RedoSelf() override
    {
        if (mNested)
            throw NonCriticalActionFailure();
        // Must be set before the nested Redo; otherwise that pass would enter this branch again
        // and recurse without end.
        mNested = true;
        mParent.Redo();
        // By now the nested pass has dropped this child from the list. Reading the member still
        // works because the outer pass holds a reference; without it, "~X" would come before this
        // event.
        mEvents.push_back("X's first redo returns");
    }

private:
    std::vector<std::string>& mEvents;
    MultiAction& mParent;
    bool mNested = false;
};

// The outer pass redoes A and enters X, whose nested pass skips A, drops X when it throws, and
// redoes B. Control then returns through X's first call to the outer pass, which finds B done
// already. The two children left are A and B, and "~X" must come last.
TEST_F(MultiActionTest, AChildDroppedByANestedPassOfItsCompositeOutlivesItsOwnCall)
{
    const MultiActionPtr group(new MultiAction(UTF8ToUTF16("Plain")));
    group->AddAction(MakeAction("A"));
    group->AddAction(new Reentrant(recorder, document, *group));
    group->AddAction(MakeAction("B"));
    recorder.Take();
    group->Redo();
    EXPECT_EQ(group->size(), 2u);
    EXPECT_TRUE(group->IsDone());
    // B is redone by the nested pass; X goes once the outer pass is over.
    EXPECT_THAT(
        recorder.events, ElementsAre("RedoSelf(A)", "RedoSelf(B)", "X's first redo returns", "~X"));
}

} // namespace
} // namespace qelundo::test
