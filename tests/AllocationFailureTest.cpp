// Makes the k-th allocation fail, for k = 0, 1, 2, ... until the operation
// completes, and checks after every failure that std::bad_alloc reached the
// caller, that the history's bookkeeping is intact and that it keeps working.
#include <qelundo/qelundo.h>

#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Allocations left before the one that fails; negative when disarmed.
long gAllocationsLeft = -1;

void* Allocate(std::size_t inSize)
{
    if (gAllocationsLeft >= 0 && gAllocationsLeft-- == 0)
        return nullptr;
    return std::malloc(inSize != 0 ? inSize : 1);
}

// Arms the failure for the length of a scope.
class FailingAllocation {
public:
    explicit FailingAllocation(long inAllocationsBefore) { gAllocationsLeft = inAllocationsBefore; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    ~FailingAllocation() { gAllocationsLeft = -1; }
};

} // namespace

// The replacements below pair malloc with free on purpose; GCC's inliner sees
// only the free behind a delete-expression.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t inSize)
{
    if (void* memory = Allocate(inSize))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept
{
    return Allocate(inSize);
}
void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}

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

// An action that allocates nothing when it is done, undone or asked.
class QuietAction : public Action {
public:
    QuietAction()
        : Action(true, false, UTF8ToUTF16("quiet"))
    { }
    bool viable = true;

protected:
    bool DoStillViable() const override { return viable; }
    void RedoSelf() override { }
    void UndoSelf() override { }
};

// Removals of many actions at once (more than a handful) erase their serial
// numbers in one pass, with scratch memory; without that memory they are
// erased one by one. Either way the removed actions lose both of the
// history's references, the kept ones keep exactly two and their numbers,
// and nothing is thrown.
TEST(AllocationFailure, RemovingManyActionsNeedsNoMemory)
{
    struct Posts {
        ActionPtr undoable;
        ActionPtr clear;
    };
    struct ManyCase {
        const char* name;
        std::function<void(MultiUndoer&, std::vector<ActionPtr>&, const Posts&)> operation;
        std::size_t firstKept; // of the 40 actions A1 to A40
        std::size_t kept;
    };
    const ManyCase cases[] = {
        { "post after undoing 30",
            [](MultiUndoer& h, std::vector<ActionPtr>&, const Posts& p) {
                h.GotoLevel(30);
                h.PostAction(p.undoable);
            },
            0, 10 },
        { "post behind an action no longer viable",
            [](MultiUndoer& h, std::vector<ActionPtr>& actions, const Posts& p) {
                static_cast<QuietAction&>(*actions[29]).viable = false;
                h.PostAction(p.undoable);
            },
            30, 10 },
        { "undo permanently after undoing 29",
            [](MultiUndoer& h, std::vector<ActionPtr>&, const Posts&) {
                h.GotoLevel(29);
                h.UndoPermanently();
            },
            0, 10 },
        { "clear",
            [](MultiUndoer& h, std::vector<ActionPtr>&, const Posts& p) { h.PostAction(p.clear); },
            0, 0 },
    };
    for (const ManyCase& c : cases) {
        for (const bool failing : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (failing ? ", no memory" : ""));
            Recorder recorder;
            MultiUndoer history(100);
            std::vector<ActionPtr> actions;
            std::vector<std::int32_t> numbers;
            for (int i = 1; i <= 40; ++i) {
                actions.push_back(new QuietAction);
                history.PostAction(actions.back());
                numbers.push_back(history.GetCurSerialNumber());
            }
            const Posts posts { new QuietAction, new ClearUndoStackAction };
            {
                const FailingAllocation noMemory(failing ? 0 : LONG_MAX);
                c.operation(history, actions, posts);
            }
            const std::size_t end = c.firstKept + c.kept;
            for (std::size_t i = 0; i < actions.size(); ++i)
                EXPECT_EQ(actions[i]->GetRefCount(), i >= c.firstKept && i < end ? 3 : 1)
                    << "A" << i + 1;
            ASSERT_GE(history.size(), c.kept);
            // The kept actions are the oldest in the list; made the newest
            // done one by one, they show their numbers.
            MultiUndoer view(history);
            view.GotoLevel(static_cast<std::int32_t>(view.size() - c.kept));
            for (std::size_t i = end; i-- > c.firstKept;) {
                EXPECT_EQ(view.begin()[static_cast<std::ptrdiff_t>(i - c.firstKept)], actions[i]);
                EXPECT_EQ(view.GetCurSerialNumber(), numbers[i]) << "A" << i + 1;
                view.Undo();
            }
            ExpectSerialNumbersIncrease(history, recorder);
        }
    }
}

} // namespace
} // namespace qelundo::test
