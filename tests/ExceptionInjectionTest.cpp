// Makes every call-out of an operation throw in turn (each hook, each
// overridable, the actions' own code, DoStillViable, each restorer) and
// checks the outcome against the failure rules: the exception that reaches
// the caller is the one thrown; the calls up to the failure are those of a
// normal run; the notifications that follow are exactly the after-hooks of
// the brackets left open (an after-undo or after-redo only when the action
// itself failed, an after-post for a post); the list is as it stood at the
// failure; the document matches the done flags; nothing leaks.
#include <qelundo/qelundo.h>

#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace qelundo::test {
namespace {

bool IsNotification(const std::string& inEvent)
{
    for (const char* prefix : { "Before", "After", "OnJustBeforePost", "OnItemsChanged" })
        if (inEvent.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::vector<std::string> Notifications(std::vector<std::string>::const_iterator inFirst,
    std::vector<std::string>::const_iterator inLast)
{
    std::vector<std::string> notifications;
    std::copy_if(inFirst, inLast, std::back_inserter(notifications), IsNotification);
    return notifications;
}

// "BeforeUndo(A2)" -> "A2"
std::string Argument(const std::string& inEvent)
{
    const auto open = inEvent.find('(');
    return inEvent.substr(open + 1, inEvent.size() - open - 2);
}

bool Starts(const std::string& inEvent, const char* inPrefix)
{
    return inEvent.rfind(inPrefix, 0) == 0;
}

// The after-notifications that must follow a failure at `inEvents[inFailed]`:
// one for each bracket that is open there, innermost first.
std::vector<std::string> ExpectedCloses(
    const std::vector<std::string>& inEvents, std::size_t inFailed)
{
    std::vector<std::string> open; // the closing notification of each open bracket
    for (std::size_t i = 0; i <= inFailed; ++i) {
        const std::string& event = inEvents[i];
        const bool failed = i == inFailed;
        if (!failed && Starts(event, "BeforePost"))
            open.push_back("AfterPost(" + Argument(event) + ")");
        else if (!failed && Starts(event, "BeforeUndo"))
            open.push_back("AfterUndo(" + Argument(event) + ")");
        else if (!failed && Starts(event, "BeforeRedo"))
            open.push_back("AfterRedo(" + Argument(event) + ")");
        else if (Starts(event, "AfterUndo") || Starts(event, "AfterRedo"))
            open.pop_back(); // closed, also when it is the one that threw
        // An AfterPost that throws is sent again: its bracket stays open.
    }
    return std::vector<std::string>(open.rbegin(), open.rend());
}

enum class Setup { kPlain, kGroup, kGroupUndone };

// A history of A1, A2 and A3 (A3 undone) under a limit of 4, with an observer;
// or A1 and a group G of G1 to G3 (done or undone). Every action has restorers.
class Scenario : public TestBench {
public:
    explicit Scenario(Setup inSetup)
    {
        const bool inWithGroup = inSetup != Setup::kPlain;
        history.SetHooks(&hooks);
        history.SetDeepRestoreState(true);
        Post(Track(MakeAction("A1")));
        if (inWithGroup) {
            group = new MultiAction(UTF8ToUTF16("G"));
            for (const char* name : { "G1", "G2", "G3" }) {
                group->AddAction(Track(MakeAction(name)));
                heldByGroup.push_back(tracked.back());
            }
            history.PostAction(group);
            if (inSetup == Setup::kGroupUndone)
                history.Undo();
        } else {
            Post(Track(MakeAction("A2")));
            Post(Track(MakeAction("A3")));
            history.Undo();
        }
        recorder.Take();
    }

    ActionPtr Track(ActionPtr inAction, Document* inDocument = nullptr)
    {
        const std::string name = NameOf(inAction);
        inAction->SetBeforeRestorer(MakeRestorer(name + ".before"));
        inAction->SetAfterRestorer(MakeRestorer(name + ".after"));
        tracked.push_back(inAction);
        documentOf.push_back(inDocument != nullptr ? inDocument : &document);
        return inAction;
    }

    // The posted action edits a document of its own: a failed post may leave
    // it done though the history does not hold it.
    ActionPtr Posted(const std::string& inName, TestAction::Options inOptions = {})
    {
        return Track(ActionPtr(new TestAction(recorder, other, inName, inOptions)), &other);
    }

    void Post(const ActionPtr& inAction) { history.PostAction(inAction); }

    std::vector<std::string> ListNames() const
    {
        std::vector<std::string> names;
        for (const ActionPtr& action : history)
            names.push_back(NameOf(action));
        return names;
    }

    // The document holds the token of every tracked action that is done, in
    // the order they were made (which is the order they were done).
    void ExpectDocumentMatchesFlags()
    {
        for (Document* checked : { &document, &other }) {
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < tracked.size(); ++i)
                if (documentOf[i] == checked && tracked[i]->IsDone()
                    && dynamic_cast<TestAction*>(tracked[i].get()) != nullptr)
                    expected.push_back(NameOf(tracked[i]));
            EXPECT_EQ(checked->tokens, expected);
        }
        // A group's pass is all or nothing: finished, or rolled back.
        for (const ActionPtr& child : heldByGroup)
            EXPECT_EQ(child->IsDone(), group->IsDone()) << NameOf(child);
    }

    void ExpectBookkeepingIntact()
    {
        for (const ActionPtr& action : history) {
            const bool isTracked = action == group
                || std::find(tracked.begin(), tracked.end(), action) != tracked.end();
            EXPECT_EQ(action->GetRefCount(), 2 + (isTracked ? 1 : 0)) << NameOf(action);
        }
        for (const ActionPtr& action : tracked)
            if (std::find(history.begin(), history.end(), action) == history.end()
                && action->GetRefCount()
                    != 1 + std::count(heldByGroup.begin(), heldByGroup.end(), action) * 2)
                ADD_FAILURE() << NameOf(action) << " is held though it is not in the list";
        ExpectSerialNumbersIncrease(history, recorder);
    }

    Document other;
    RecordingUndoer history { recorder, 4 };
    RecordingHooks hooks { recorder };
    std::vector<ActionPtr> tracked;
    std::vector<Document*> documentOf;
    std::vector<ActionPtr> heldByGroup; // children: ours, this list's and the group's
    boost::intrusive_ptr<MultiAction> group;
};

struct InjectionCase {
    const char* name;
    Setup setup;
    std::function<void(Scenario&)> operation;
};

TEST(ExceptionInjection, EveryCallOutThatThrowsLeavesWhatTheRulesSay)
{
    const InjectionCase cases[] = {
        { "post undoable", Setup::kPlain, [](Scenario& s) { s.Post(s.Posted("P")); } },
        { "post not undoable", Setup::kPlain,
            [](Scenario& s) { s.Post(s.Posted("N", { false })); } },
        { "post clear", Setup::kPlain,
            [](Scenario& s) { s.Post(s.Track(ActionPtr(new ClearUndoStackAction), &s.other)); } },
        { "undo", Setup::kPlain, [](Scenario& s) { s.history.Undo(); } },
        { "redo", Setup::kPlain, [](Scenario& s) { s.history.Redo(); } },
        { "undo permanently", Setup::kPlain, [](Scenario& s) { s.history.UndoPermanently(); } },
        { "jump forward", Setup::kPlain, [](Scenario& s) { s.history.GotoLevel(0); } },
        { "jump back over a run", Setup::kPlain, [](Scenario& s) { s.history.GotoLevel(3); } },
        { "undo a group", Setup::kGroup, [](Scenario& s) { s.history.Undo(); } },
        { "redo a group", Setup::kGroupUndone, [](Scenario& s) { s.history.Redo(); } },
    };
    int injected = 0;
    for (const InjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference run, with the list as it stands at every event.
        std::vector<std::string> events;
        std::vector<std::vector<std::string>> lists;
        {
            Scenario reference(c.setup);
            reference.recorder.ObserveEvents([&] { lists.push_back(reference.ListNames()); });
            c.operation(reference);
            reference.recorder.ObserveEvents(nullptr);
            events = reference.recorder.Take();
        }
        for (std::size_t failed = 0; failed < events.size(); ++failed) {
            SCOPED_TRACE("failing at " + events[failed] + " (#" + std::to_string(failed) + ")");
            Scenario scenario(c.setup);
            std::string reached;
            try {
                scenario.recorder.ThrowAtEventNumber(failed + 1);
                c.operation(scenario);
            } catch (const InjectedFailure& e) {
                reached = e.what();
            }
            ++injected;
            const std::vector<std::string>& log = scenario.recorder.events;
            EXPECT_EQ(reached, events[failed]) << "the exception thrown reaches the caller";
            ASSERT_GT(log.size(), failed);
            EXPECT_TRUE(std::equal(events.begin(),
                events.begin() + static_cast<std::ptrdiff_t>(failed) + 1, log.begin()))
                << "the calls up to the failure are those of a normal run";
            EXPECT_EQ(
                Notifications(log.begin() + static_cast<std::ptrdiff_t>(failed) + 1, log.end()),
                ExpectedCloses(events, failed));
            EXPECT_EQ(scenario.ListNames(), lists[failed]) << "the list as it stood";
            scenario.recorder.events.clear();
            scenario.ExpectDocumentMatchesFlags();
            scenario.ExpectBookkeepingIntact();
        }
    }
    RecordProperty("injected", injected);
}

TEST(ExceptionInjection, AFailingMergeInLeavesTheChildOutAndBothAfterRestorersGone)
{
    for (std::size_t failed = 1;; ++failed) {
        SCOPED_TRACE("failing at MergeIn call " + std::to_string(failed));
        TestBench bench;
        boost::intrusive_ptr<MultiAction> group(new MultiAction(UTF8ToUTF16("G")));
        std::vector<ActionPtr> children;
        for (const char* name : { "C1", "C2", "C3" }) {
            children.push_back(bench.MakeAction(name, { true, true }));
            children.back()->SetAfterRestorer(
                bench.MakeRestorer(std::string(name) + ".after", true));
        }
        bench.recorder.ThrowAtEventNumber(failed);
        std::size_t added = 0;
        try {
            for (const ActionPtr& child : children) {
                group->AddAction(child);
                ++added;
            }
        } catch (const InjectedFailure& e) {
            EXPECT_EQ(e.what(), bench.recorder.events.back());
            EXPECT_EQ(group->size(), added) << "the child is not appended";
            EXPECT_FALSE(group->HasAfterRestorer());
            EXPECT_FALSE(children[added]->HasAfterRestorer());
            continue;
        }
        EXPECT_EQ(added, 3u);
        EXPECT_EQ(failed, 3u) << "two MergeIn calls, then none fails";
        break;
    }
}

} // namespace
} // namespace qelundo::test
