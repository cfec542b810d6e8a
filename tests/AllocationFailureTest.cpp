// Makes the k-th allocation fail, for k = 0, 1, 2, ... until the operation
// completes, and checks after every failure that std::bad_alloc reached the
// caller, that the history's bookkeeping is intact and that it keeps working;
// and that the removals, which must not fail, leave with any allocation
// failing (alone, or with all after it) what they leave with memory.
#include <qelundo/qelundo.h>

#include "support/FailingAllocation.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace qelundo::test {
namespace {

using ::testing::StartsWith;

// A history of A1 (done), A2 and A3 (undone), kept under a limit of 4, with
// an observer and a derived class that record; then the scenario's operation.
class Scenario : public TestBench {
public:
    Scenario()
    {
        history.SetHooks(&hooks);
        for (const char* name : { "A1", "A2", "A3" }) {
            const ActionPtr action = MakeAction(name);
            action->SetBeforeRestorer(MakeRestorer(std::string(name) + ".before"));
            action->SetAfterRestorer(MakeRestorer(std::string(name) + ".after"));
            history.PostAction(action);
        }
        history.GotoLevel(2);
        for (int i = 1; i <= 8; ++i) // enough to fill the list's first storage
            wide.PostAction(new TestAction(recorder, wideDocument, "W" + std::to_string(i)));
        group->AddAction(MakeOther("G1"));
        group->AddAction(MakeOther("G2"));
        for (const auto& [made, name] :
            { std::pair(&doneGroup, "D"), std::pair(&undoneGroup, "U") }) {
            *made = new MultiAction(UTF8ToUTF16(name));
            for (const char* child : { "1", "2", "3" })
                (*made)->AddAction(
                    new TestAction(recorder, groupDocument, name + std::string(child)));
            groups.PostAction(*made);
        }
        groups.Undo();
        recorder.Take();
    }

    // Every action in the list holds exactly the list's and the map's
    // references (the scenarios keep none of their own, apart from `posted`
    // and the group), and the serial numbers increase from the base.
    void ExpectIntact()
    {
        ExpectIntact(history);
        ExpectIntact(wide);
        ExpectIntact(groups);
    }

    void ExpectIntact(MultiUndoer& inHistory)
    {
        for (const ActionPtr& action : inHistory) {
            const int own = (action == posted || action == group || action == doneGroup
                                || action == undoneGroup)
                ? 1
                : 0;
            EXPECT_EQ(action->GetRefCount(), 2 + own)
                << NameOf(action) << ": the list's and the map's";
        }
        const bool held = std::find(history.begin(), history.end(), posted) != history.end()
            || std::find(wide.begin(), wide.end(), posted) != wide.end();
        if (!held) {
            EXPECT_EQ(posted->GetRefCount(), 1) << "a posted action not in the list is not held";
        }
        ExpectSerialNumbersIncrease(inHistory, recorder);
    }

    // The history still takes a post, an undo and a redo.
    void ExpectWorking()
    {
        history.SetHooks(nullptr);
        history.GotoLevel(0);
        history.PostAction(MakeOther("Z"));
        const std::int32_t current = history.GetCurSerialNumber();
        history.Undo();
        history.Redo();
        EXPECT_EQ(history.GetCurSerialNumber(), current);
        EXPECT_EQ(NameOf(history.CouldUndoAction()), "Z");
    }

    // An action on a document of its own: a failed post may leave it done
    // though the history does not hold it.
    ActionPtr MakeOther(const std::string& inName, TestAction::Options inOptions = {})
    {
        return ActionPtr(new TestAction(recorder, other, inName, inOptions));
    }

    Document other;
    Document wideDocument;
    Document groupDocument;
    RecordingUndoer history { recorder, 4 };
    MultiUndoer wide { 100 };
    MultiUndoer groups { 10 }; // doneGroup, then undoneGroup (undone)
    boost::intrusive_ptr<MultiAction> doneGroup;
    boost::intrusive_ptr<MultiAction> undoneGroup;
    RecordingHooks hooks { recorder };
    ActionPtr posted = MakeOther("P");
    boost::intrusive_ptr<MultiAction> group { new MultiAction(UTF8ToUTF16("G")) };
};

struct AllocationCase {
    const char* name;
    std::function<void(Scenario&)> operation;
};

TEST(AllocationFailure, EveryFailedAllocationLeavesAWorkingHistory)
{
    const AllocationCase cases[] = {
        { "post undoable", [](Scenario& s) { s.history.PostAction(s.posted); } },
        { "post into a full list", [](Scenario& s) { s.wide.PostAction(s.posted); } },
        { "post not undoable",
            [](Scenario& s) {
                s.posted = s.MakeOther("N", { false });
                s.history.PostAction(s.posted);
            } },
        { "post clear",
            [](Scenario& s) {
                s.posted = new ClearUndoStackAction;
                s.history.PostAction(s.posted);
            } },
        { "post group", [](Scenario& s) { s.history.PostAction(s.group); } },
        { "undo", [](Scenario& s) { s.history.Undo(); } },
        { "undo a group", [](Scenario& s) { s.groups.Undo(); } },
        { "redo a group", [](Scenario& s) { s.groups.Redo(); } },
        { "redo", [](Scenario& s) { s.history.Redo(); } },
        { "undo permanently", [](Scenario& s) { s.history.UndoPermanently(); } },
        { "jump forward", [](Scenario& s) { s.history.GotoLevel(0); } },
        { "jump back", [](Scenario& s) { s.history.GotoLevel(3); } },
        { "coalesce",
            [](Scenario& s) {
                const UTF16String name = UTF8ToUTF16("typing at length");
                const auto step = s.history.PostCoalesced(s.MakeOther("C1"), nullptr, name);
                s.history.PostCoalesced(s.MakeOther("C2"), step, name);
            } },
        { "a group scope",
            [](Scenario& s) {
                // A name long enough to be allocated.
                ActionGroup scope(s.history, UTF8ToUTF16("a scope that groups"));
                scope.Add(s.MakeOther("S1"));
                scope.Add(s.MakeOther("S2"));
                scope.Commit();
            } },
        { "nested group scopes",
            [](Scenario& s) {
                ActionGroup outer(s.history, UTF8ToUTF16("the outer scope"));
                outer.Add(s.MakeOther("O1"));
                ActionGroup inner(s.history, UTF8ToUTF16("the inner scope"));
                inner.Add(s.MakeOther("I1"));
                outer.Commit(); // the inner one first, into the outer one
            } },
        { "copy",
            [](Scenario& s) {
                MultiUndoer copy(s.history);
                copy.PostAction(s.posted);
            } },
    };
    int allFailures = 0;
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        for (long k = 0;; ++k) {
            Scenario scenario;
            bool completed = false;
            try {
                const FailingAllocation failing(k);
                c.operation(scenario);
                completed = true;
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            scenario.ExpectIntact();
            scenario.ExpectWorking();
            if (completed)
                break;
            ASSERT_LT(k, 10000) << "the operation never completed";
        }
        EXPECT_GT(failures, 0) << "no allocation was made to fail";
        allFailures += failures;
    }
    RecordProperty("failed allocations", allFailures);
}

} // namespace
} // namespace qelundo::test

namespace qelundo::test {
namespace {

// The order in which tagged actions were destroyed. Its room is fixed, so
// that recording allocates nothing while allocations fail.
class ReleaseLog {
public:
    void Add(int inId)
    {
        if (mSize < mIds.size())
            mIds[mSize++] = inId;
    }
    std::vector<int> Ids() const
    {
        return std::vector<int>(mIds.begin(), mIds.begin() + static_cast<std::ptrdiff_t>(mSize));
    }

private:
    std::array<int, 2048> mIds {};
    std::size_t mSize = 0;
};

// A number for an action, recorded in the log when the action is destroyed.
class Tagged {
public:
    Tagged(ReleaseLog* ioLog, int inId)
        : mLog(ioLog)
        , mId(inId)
    { }
    Tagged(const Tagged&) = delete;
    Tagged& operator=(const Tagged&) = delete;
    virtual ~Tagged()
    {
        if (mLog != nullptr)
            mLog->Add(mId);
    }
    int Id() const { return mId; }

private:
    ReleaseLog* mLog;
    int mId;
};

// An action that allocates nothing when it is done, undone or asked, unless
// its viability question is given a call-out.
class QuietAction : public Action, public Tagged {
public:
    explicit QuietAction(ReleaseLog* ioLog = nullptr, int inId = 0, bool inUndoable = true)
        : Action(inUndoable, false, UTF8ToUTF16("quiet"))
        , Tagged(ioLog, inId)
    { }
    bool viable = true;
    // Run once, from the next viability question.
    mutable std::function<void()> onViability;

protected:
    bool DoStillViable() const override
    {
        if (onViability)
            std::exchange(onViability, nullptr)();
        return viable;
    }
    void RedoSelf() override { }
    void UndoSelf() override { }
};

class QuietComposite : public MultiAction, public Tagged {
public:
    QuietComposite(ReleaseLog* ioLog, int inId)
        : MultiAction(UTF8ToUTF16("composite"))
        , Tagged(ioLog, inId)
    { }
};

// What a removal leaves: the history's entries (by tag) with their numbers,
// done flags and reference counts, the history's own numbers, and the order
// in which the removed actions were destroyed.
struct Outcome {
    std::vector<int> listed;
    std::vector<std::optional<std::int32_t>> numbers;
    std::vector<bool> done;
    std::vector<long> refCounts;
    std::int32_t current = 0;
    std::uint64_t level = 0;
    std::uint64_t otherSize = 0;
    // The history's removed actions and the other history's, each in the
    // order destroyed. (What a removal nested in a trim's walk releases is
    // deferred until the walk is over; the trim's own actions go first when
    // it has no memory to hold them.)
    std::vector<int> released;
    std::vector<int> otherReleased;
};

void ExpectSame(const Outcome& inActual, const Outcome& inExpected)
{
    EXPECT_EQ(inActual.listed, inExpected.listed);
    EXPECT_EQ(inActual.numbers, inExpected.numbers);
    EXPECT_EQ(inActual.done, inExpected.done);
    EXPECT_EQ(inActual.refCounts, inExpected.refCounts);
    EXPECT_EQ(inActual.current, inExpected.current);
    EXPECT_EQ(inActual.level, inExpected.level);
    EXPECT_EQ(inActual.otherSize, inExpected.otherSize);
    EXPECT_EQ(inActual.released, inExpected.released) << "the order of destruction";
    EXPECT_EQ(inActual.otherReleased, inExpected.otherReleased) << "the order of destruction";
}

// A history of 40 entries A1 to A40, tagged 1 to 40: most of them plain
// actions; A5, A15, A25 and A35 composites of three with a nested composite
// of two; A12 a chain of 100 nested composites, deeper than the room a
// destruction keeps for the next one. Children are tagged 1000 * parent +
// position. A second history holds 300 plain actions. The fixture holds no
// reference to what it posted, so that a removal destroys it.
class ManyActions {
public:
    static constexpr int kOtherTags = 100000;

    explicit ManyActions(std::int32_t inMaxLevels = 100)
        : history(inMaxLevels)
    {
        for (int id = 1; id <= 40; ++id) {
            history.PostAction(MakeEntry(id));
            numbers.push_back(history.GetCurSerialNumber());
        }
        for (int i = 0; i < 300; ++i)
            other.PostAction(new QuietAction(&log, kOtherTags + i));
    }

    ~ManyActions() { group.reset(); }

    // A1 to A40, as posted.
    QuietAction& Plain(int inId) const { return static_cast<QuietAction&>(*entries.at(inId - 1)); }

    Outcome Take() const
    {
        Outcome outcome;
        for (const ActionPtr& action : history) {
            const auto* tagged = dynamic_cast<const Tagged*>(action.get());
            outcome.listed.push_back(tagged != nullptr ? tagged->Id() : -1);
            outcome.numbers.push_back(history.GetSerialNumber(action.get()));
            outcome.done.push_back(action->IsDone());
            outcome.refCounts.push_back(static_cast<long>(action->GetRefCount()));
        }
        outcome.current = history.GetCurSerialNumber();
        outcome.level = history.GetLevel();
        outcome.otherSize = other.size();
        for (const int id : log.Ids())
            (id >= kOtherTags ? outcome.otherReleased : outcome.released).push_back(id);
        return outcome;
    }

    ReleaseLog log; // first: outlives every action
    MultiUndoer history;
    MultiUndoer other { 1000 };
    std::vector<std::int32_t> numbers; // of A1 to A40
    // A1 to A40, not held; valid until the operation.
    std::vector<Action*> entries;
    // For the operation to post (moved, so that the history holds them alone).
    ActionPtr undoable { new QuietAction(&log, 50) };
    ActionPtr notUndoable { new QuietAction(&log, 51, false) };
    ActionPtr clear { new ClearUndoStackAction };
    std::optional<ActionGroup> group;

private:
    ActionPtr MakeEntry(int inId)
    {
        ActionPtr entry;
        if (inId % 10 == 5) {
            const boost::intrusive_ptr<QuietComposite> composite(new QuietComposite(&log, inId));
            const boost::intrusive_ptr<QuietComposite> nested(
                new QuietComposite(&log, 1000 * inId + 2));
            nested->AddAction(new QuietAction(&log, 1000 * inId + 21));
            nested->AddAction(new QuietAction(&log, 1000 * inId + 22));
            composite->AddAction(new QuietAction(&log, 1000 * inId + 1));
            composite->AddAction(nested);
            composite->AddAction(new QuietAction(&log, 1000 * inId + 3));
            entry = composite;
        } else if (inId == 12) {
            ActionPtr inner(new QuietAction(&log, 1000 * inId));
            for (int depth = 1; depth <= 100; ++depth) {
                const boost::intrusive_ptr<QuietComposite> outer(
                    new QuietComposite(&log, depth == 100 ? inId : 1000 * inId + depth));
                outer->AddAction(inner);
                inner = outer;
            }
            entry = inner;
        } else {
            entry = new QuietAction(&log, inId);
        }
        entries.push_back(entry.get());
        return entry;
    }
};

// Every removal of actions from a history (the undone ones dropped by a
// post or by an undo for good, a trim, a lower level limit, a clear, the steps that coalescing
// and groups post) and every destruction of composites it causes complete
// without memory: with any single allocation failing, and with every one
// from the n-th on failing, for each n in turn, the operation leaves exactly
// what it leaves with memory (entries, numbers, references, the order in
// which the removed actions are destroyed) or, where it must allocate for
// itself before it changes anything (a new coalescing step), throws
// std::bad_alloc and leaves everything as it was.
TEST(AllocationFailure, RemovingManyActionsNeedsNoMemory)
{
    struct ManyCase {
        const char* name;
        std::function<void(ManyActions&)> prepare; // before the allocations fail
        std::function<void(ManyActions&)> operation;
        // The entries kept, by tag, oldest first (a post's own entry is 50).
        std::vector<int> kept;
    };
    const auto tags = [](int inFirst, int inLast, std::vector<int> inThen = {}) {
        std::vector<int> ids;
        for (int id = inFirst; id <= inLast; ++id)
            ids.push_back(id);
        ids.insert(ids.end(), inThen.begin(), inThen.end());
        return ids;
    };
    const ManyCase cases[] = {
        { "post after undoing 30", [](ManyActions& f) { f.history.GotoLevel(30); },
            [](ManyActions& f) { f.history.PostAction(std::move(f.undoable)); },
            tags(1, 10, { 50 }) },
        { "post behind an action no longer viable",
            [](ManyActions& f) { f.Plain(30).viable = false; },
            [](ManyActions& f) { f.history.PostAction(std::move(f.undoable)); },
            tags(31, 40, { 50 }) },
        { "a trim whose viability question clears another history",
            [](ManyActions& f) {
                f.Plain(30).viable = false;
                f.Plain(33).onViability = [&f] { f.other.PostAction(std::move(f.clear)); };
            },
            [](ManyActions& f) { f.history.PostAction(std::move(f.undoable)); },
            tags(31, 40, { 50 }) },
        { "undo for good after undoing 29", [](ManyActions& f) { f.history.GotoLevel(29); },
            [](ManyActions& f) { f.history.UndoPermanently(); }, tags(1, 10) },
        { "a lower level limit", [](ManyActions&) {},
            [](ManyActions& f) { f.history.SetMaxLevels(10); }, tags(32, 40) },
        { "a lower level limit after undoing 30", [](ManyActions& f) { f.history.GotoLevel(30); },
            [](ManyActions& f) { f.history.SetMaxLevels(10); }, tags(11, 19) },
        { "a lower level limit after undoing 39", [](ManyActions& f) { f.history.GotoLevel(39); },
            [](ManyActions& f) { f.history.SetMaxLevels(10); }, tags(2, 10) },
        { "clear", [](ManyActions&) {},
            [](ManyActions& f) { f.history.PostAction(std::move(f.clear)); }, {} },
        { "post not undoable", [](ManyActions&) {},
            [](ManyActions& f) { f.history.PostAction(std::move(f.notUndoable)); }, {} },
        { "a new coalescing step after undoing 30", [](ManyActions& f) { f.history.GotoLevel(30); },
            [](ManyActions& f) {
                // Not moved: a step that cannot be made leaves the change alone.
                f.history.PostCoalesced(f.undoable, nullptr, UTF8ToUTF16("typing"));
            },
            tags(1, 10, { -1 }) },
        { "a group committed after undoing 30",
            [](ManyActions& f) {
                f.history.GotoLevel(30);
                f.group.emplace(f.history, UTF8ToUTF16("group"));
                f.group->Add(std::move(f.undoable));
            },
            [](ManyActions& f) { f.group->Commit(); }, tags(1, 10, { -1 }) },
        { "a group of composites cancelled",
            [](ManyActions& f) {
                f.group.emplace(f.history, UTF8ToUTF16("group"));
                ActionPtr inner(new QuietAction(&f.log, 60000));
                for (int depth = 1; depth <= 100; ++depth) {
                    const boost::intrusive_ptr<QuietComposite> outer(
                        new QuietComposite(&f.log, 60000 + depth));
                    outer->AddAction(inner);
                    inner = outer;
                }
                f.group->Add(inner);
                f.group->Add(std::move(f.undoable));
            },
            [](ManyActions& f) { f.group->Cancel(); }, tags(1, 40) },
    };
    const auto run = [&](const ManyCase& inCase, std::optional<std::pair<long, Failing>> inFailing,
                         long* outAllocations, bool* outThrew) {
        Outcome before;
        Outcome after;
        {
            ManyActions fixture;
            inCase.prepare(fixture);
            before = fixture.Take();
            const long made = AllocationsMade();
            *outThrew = false;
            try {
                const FailingAllocation failing(inFailing ? inFailing->first : -1,
                    inFailing ? inFailing->second : Failing::kOnce);
                inCase.operation(fixture);
            } catch (const std::bad_alloc&) {
                *outThrew = true;
            }
            *outAllocations = AllocationsMade() - made;
            fixture.group.reset();
            after = fixture.Take();
            if (!inFailing) {
                for (std::size_t i = 0; i < 40; ++i) {
                    const auto kept = std::find(
                        after.listed.begin(), after.listed.end(), static_cast<int>(i + 1));
                    if (kept != after.listed.end()) {
                        EXPECT_EQ(
                            after.numbers[static_cast<std::size_t>(kept - after.listed.begin())],
                            fixture.numbers[i])
                            << "A" << i + 1 << " keeps its number";
                    }
                }
            }
            ExpectSerialNumbersIncrease(fixture.history);
        }
        return std::pair(before, after);
    };
    long allFailures = 0;
    for (const ManyCase& c : cases) {
        SCOPED_TRACE(c.name);
        long allocations = 0;
        bool threw = false;
        const auto [unchanged, expected] = run(c, std::nullopt, &allocations, &threw);
        ASSERT_FALSE(threw);
        EXPECT_EQ(expected.listed, c.kept);
        for (std::size_t i = 0; i < expected.refCounts.size(); ++i)
            EXPECT_EQ(expected.refCounts[i], 2) << "entry " << i << ": the list's and the map's";
        EXPECT_GT(allocations, 0) << "nothing to fail";
        for (const Failing failing : { Failing::kOnce, Failing::kFromThenOn }) {
            for (long n = 0; n < allocations; ++n) {
                SCOPED_TRACE((failing == Failing::kOnce ? "allocation " : "allocations from ")
                    + std::to_string(n) + " failing");
                long made = 0;
                const auto [before, after] = run(c, std::pair(n, failing), &made, &threw);
                ExpectSame(after, threw ? unchanged : expected);
                ++allFailures;
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    RecordProperty("failed allocations", static_cast<int>(allFailures));
}

// A restorer that counts its merges and allocates nothing.
class CountingRestorer : public StateRestorer {
public:
    int merges = 0;
    void Restore() override { }
    bool MergeIn(StateRestorerPtr /*inRestorer*/) override
    {
        ++merges;
        return true;
    }
};

// A change that cannot join a step for want of memory leaves the step and
// the change exactly as they were: the step's after restorer has merged
// nothing, the change keeps its restorers and is taken back.
TEST(AllocationFailure, AChangeThatCannotJoinForWantOfMemoryLeavesTheStepAsItWas)
{
    int failures = 0;
    for (long k = 0;; ++k) {
        MultiUndoer history(10);
        boost::intrusive_ptr<CoalescingAction> run;
        for (int i = 0; i < 4; ++i) // the step's first room is full
            run = history.PostCoalesced(new QuietAction, run);
        const boost::intrusive_ptr<CountingRestorer> restorer(new CountingRestorer);
        run->SetAfterRestorer(restorer);
        const ActionPtr change(new QuietAction);
        change->SetBeforeRestorer(new CountingRestorer);
        change->SetAfterRestorer(new CountingRestorer);
        const std::int32_t number = history.GetCurSerialNumber();
        bool completed = false;
        try {
            const FailingAllocation failing(k);
            history.PostCoalesced(change, run);
            completed = true;
        } catch (const std::bad_alloc&) {
            ++failures;
            SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
            EXPECT_EQ(run->size(), 4u);
            EXPECT_EQ(restorer->merges, 0) << "the step's after restorer is unchanged";
            EXPECT_EQ(run->ReleaseAfterRestorer(), restorer);
            EXPECT_TRUE(change->HasBeforeRestorer());
            EXPECT_TRUE(change->HasAfterRestorer());
            EXPECT_FALSE(change->IsDone()) << "taken back";
            EXPECT_EQ(history.GetCurSerialNumber(), number);
        }
        if (completed) {
            EXPECT_EQ(run->size(), 5u);
            EXPECT_EQ(restorer->merges, 1);
            break;
        }
        ASSERT_LT(k, 100) << "the growth never completed";
    }
    EXPECT_GT(failures, 0) << "no allocation was made to fail";
}

} // namespace
} // namespace qelundo::test

namespace qelundo::test {
namespace {

// Three histories, each with eight steps on a document of its own: the
// next post needs more room.
struct LinkedDocuments {
    LinkedDocuments()
    {
        for (std::size_t i = 0; i < docs.size(); ++i) {
            histories[i] = std::make_unique<MultiUndoer>(MultiUndoer::kUnlimitedLevels);
            for (const char* token : { "1", "2", "3", "4", "5", "6", "7", "8" })
                histories[i]->PostAction(Edit(i, token));
        }
    }
    ActionPtr Edit(std::size_t inDoc, const std::string& inToken)
    {
        std::string& doc = docs[inDoc];
        return MakeAction(
            inToken, [&doc, inToken] { doc += inToken; },
            [&doc, inToken] { doc.resize(doc.size() - inToken.size()); });
    }
    std::string State() const
    {
        std::string text;
        for (std::size_t i = 0; i < docs.size(); ++i)
            text += Describe(*histories[i]) + " | " + docs[i] + "\n";
        return text;
    }
    // The linked step that the histories list, or null; checks that its
    // listed parts are all done or all undone.
    boost::intrusive_ptr<LinkedStep> ListedStep() const
    {
        boost::intrusive_ptr<LinkedStep> found;
        std::optional<bool> done;
        for (const auto& history : histories)
            for (const ActionPtr& action : *history)
                if (const auto step = LinkedStep::Of(action.get())) {
                    EXPECT_TRUE(!found || found == step);
                    EXPECT_TRUE(!done || *done == action->IsDone())
                        << "moved in some histories only";
                    found = step;
                    done = action->IsDone();
                }
        return found;
    }

    std::array<std::string, 3> docs;
    std::array<std::unique_ptr<MultiUndoer>, 3> histories;
};

// A linked post named `inName` with each allocation failing in turn: a
// failure before the parts are posted changes nothing; one in a history's
// post leaves a stale step that never moves in some histories only. Every
// history keeps working, and a posted step moves with no memory to spare.
void LinkedPostWithEachAllocationFailing(const qelcore::utility::UTF16String& inName)
{
    int staleSteps = 0;
    for (long k = 0;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        LinkedDocuments world;
        std::vector<LinkedStep::Entry> entries;
        for (std::size_t i = 0; i < world.docs.size(); ++i)
            entries.push_back({ *world.histories[i], world.Edit(i, "m") });
        const std::string before = world.State();
        bool threw = false;
        {
            const FailingAllocation failing(k);
            try {
                LinkedStep::Post(entries, inName);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        const boost::intrusive_ptr<LinkedStep> step = world.ListedStep();
        if (!threw) {
            ASSERT_TRUE(step);
            EXPECT_FALSE(step->IsStale());
            EXPECT_EQ(step->GetName(), inName);
            {
                const FailingAllocation failing(0, Failing::kFromThenOn);
                world.histories[1]->Undo();
                world.histories[2]->Redo();
            }
            EXPECT_EQ(world.docs[0] + world.docs[1] + world.docs[2], "12345678m12345678m12345678m");
            EXPECT_GT(staleSteps, 0) << "no failure inside a history's post";
            break;
        }
        if (!step)
            EXPECT_EQ(world.State(), before);
        else
            EXPECT_TRUE(step->IsStale());
        staleSteps += step ? 1 : 0;
        for (std::size_t i = 0; i < world.docs.size(); ++i) {
            world.histories[i]->PostAction(world.Edit(i, "z"));
            world.histories[i]->Undo();
            EXPECT_EQ(NameOf(world.histories[i]->CouldRedoAction()), "z");
        }
    }
}

TEST(AllocationFailure, LinkedStepsFailWithoutMovingInSomeHistoriesOnly)
{
    // Unnamed, and with a name long enough to be allocated.
    for (const char* name : { "", "Move the shapes to the other drawing" }) {
        SCOPED_TRACE(name);
        LinkedPostWithEachAllocationFailing(UTF8ToUTF16(name));
    }
}

// Long histories, whose serial-number maps have inner nodes: with any
// allocation failing (alone, or with all after it), a copy is made whole or
// throws std::bad_alloc, and posts each go in or throw; either way every
// listed action keeps exactly the list's and the map's references and the
// numbers still increase.
TEST(AllocationFailure, LongHistoriesAreCopiedAndGrownWholeOrNotAtAll)
{
    struct LongCase {
        const char* name;
        std::size_t length;
        std::size_t posts;
    };
    const LongCase cases[] = {
        { "a copy of 1000", 1000, 0 },
        { "20 posts into 1000", 1000, 20 },
    };
    const auto expectIntact = [](const MultiUndoer& inHistory) {
        for (const ActionPtr& action : inHistory)
            ASSERT_EQ(action->GetRefCount(), 2) << "the list's and the map's";
        ExpectSerialNumbersIncrease(inHistory);
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Failing failing : { Failing::kOnce, Failing::kFromThenOn }) {
            bool completed = false;
            for (long n = 0; !completed; ++n) {
                MultiUndoer history(MultiUndoer::kUnlimitedLevels);
                for (std::size_t i = 0; i < c.length; ++i)
                    history.PostAction(new QuietAction);
                std::vector<ActionPtr> posts;
                for (std::size_t i = 0; i < c.posts; ++i)
                    posts.push_back(new QuietAction);
                std::optional<MultiUndoer> copy;
                try {
                    const FailingAllocation failingAllocation(n, failing);
                    if (c.posts == 0)
                        copy.emplace(history);
                    for (ActionPtr& post : posts)
                        history.PostAction(std::move(post));
                    completed = true;
                } catch (const std::bad_alloc&) { }
                posts.clear();
                if (copy) {
                    EXPECT_EQ(copy->size(), history.size());
                    for (const ActionPtr& action : history)
                        ASSERT_EQ(copy->GetSerialNumber(action.get()),
                            history.GetSerialNumber(action.get()));
                    copy.reset();
                }
                expectIntact(history);
                if (::testing::Test::HasFailure())
                    return;
                ASSERT_LT(n, 100000) << "the operation never completed";
            }
        }
    }
}

} // namespace
} // namespace qelundo::test
