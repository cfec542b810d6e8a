// The wx history through real windows: its events by count and order, the
// Edit menu, the accelerators, the toolbar's update events, the title and
// the document's modified flag, after every operation and every failure,
// and what is left when the history or its windows go first.
#include <qelundo/wx/History.h>

#include "WxTestSupport.h"

#include <gmock/gmock.h>

#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qelundo::wx::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Writes every event a history or group sends as "name value".
class EventLog {
public:
    explicit EventLog(wxEvtHandler& ioSource)
    {
        const auto record = [this](const char* inName, bool inText) {
            return [this, inName, inText](HistoryEvent& ioEvent) {
                std::string entry = inName;
                if (inText)
                    entry += " " + ioEvent.GetString().utf8_string();
                else if (ioEvent.GetEventType() != EVT_HISTORY_CHANGED)
                    entry += " " + std::to_string(ioEvent.GetInt());
                entries.push_back(entry);
                ioEvent.Skip();
            };
        };
        ioSource.Bind(EVT_HISTORY_CAN_UNDO, record("canUndo", false));
        ioSource.Bind(EVT_HISTORY_CAN_REDO, record("canRedo", false));
        ioSource.Bind(EVT_HISTORY_UNDO_TEXT, record("undoText", true));
        ioSource.Bind(EVT_HISTORY_REDO_TEXT, record("redoText", true));
        ioSource.Bind(EVT_HISTORY_LEVEL, record("level", false));
        ioSource.Bind(EVT_HISTORY_COUNT, record("count", false));
        ioSource.Bind(EVT_HISTORY_CLEAN, record("clean", false));
        ioSource.Bind(EVT_HISTORY_CHANGED, record("changed", false));
        ioSource.Bind(EVT_HISTORY_FAILED, record("failed", true));
        ioSource.Bind(EVT_HISTORY_ACTIVE, record("active", false));
    }

    std::vector<std::string> Take() { return std::exchange(entries, {}); }

    std::vector<std::string> entries;
};

// A frame with an Edit menu (undo, redo) and a toolbar with the same two
// commands, as a wx application builds them.
struct EditFrame {
    EditFrame()
        : frame(new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(400, 300)))
        , edit(new wxMenu)
    {
        edit->Append(wxID_UNDO, "&Undo");
        edit->Append(wxID_REDO, "&Redo");
        auto* bar = new wxMenuBar;
        bar->Append(edit, "&Edit");
        frame->SetMenuBar(bar);
        tools = frame->CreateToolBar();
        tools->AddTool(wxID_UNDO, "Undo", wxBitmap(16, 16));
        tools->AddTool(wxID_REDO, "Redo", wxBitmap(16, 16));
        tools->Realize();
        frame->Show();
    }
    EditFrame(const EditFrame&) = delete;
    EditFrame& operator=(const EditFrame&) = delete;
    ~EditFrame()
    {
        if (frame)
            frame->Destroy();
        Pump();
    }

    wxString Label(int inId) const { return edit->FindItem(inId)->GetItemLabel(); }
    bool Enabled(int inId) const { return edit->FindItem(inId)->IsEnabled(); }
    // What the user sees: "label" or "label (disabled)".
    std::string Menu(int inId) const
    {
        return Label(inId).utf8_string() + (Enabled(inId) ? "" : " (disabled)");
    }
    // Sends the command a menu item or a tool sends.
    void Command(int inId) const
    {
        wxCommandEvent event(wxEVT_MENU, inId);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }
    // Asks for the tools' state, as wx does in idle time.
    bool ToolEnabled(int inId) const
    {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return tools->GetToolEnabled(inId);
    }

    wxFrame* frame;
    wxMenu* edit;
    wxToolBar* tools = nullptr;
};

class WxHistoryTest : public testing::Test {
protected:
    std::string document;
    Faults faults;
    History history;
    LogCapture log;
};

// Each operation sends the events of what changed, each once, in the
// documented order, and CHANGED last.
TEST_F(WxHistoryTest, EventsReportEachChangeOnceInOrder)
{
    EventLog events(history);
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    const std::vector<Step> steps = {
        { "post a", [&] { history.Post(new Append(document, 'a')); },
            { "canUndo 1", "undoText &Undo Type a", "count 1", "clean 0", "changed" } },
        { "post b", [&] { history.Post(new Append(document, 'b')); },
            { "undoText &Undo Type b", "count 2", "changed" } },
        { "undo", [&] { history.Undo(); },
            { "canRedo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1",
                "changed" } },
        { "save", [&] { history.SetClean(); }, { "clean 1", "changed" } },
        { "jump to 2", [&] { history.SetLevel(2); },
            { "canUndo 0", "undoText &Undo", "redoText &Redo Type a", "level 2", "clean 0",
                "changed" } },
        { "jump out of range", [&] { history.SetLevel(3); }, {} },
        { "redo", [&] { history.Redo(); },
            { "canUndo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1", "clean 1",
                "changed" } },
        { "undo for good", [&] { history.UndoPermanently(); },
            { "canUndo 0", "canRedo 0", "undoText &Undo", "redoText &Redo", "level 0", "count 0",
                "clean 0", "changed" } },
        { "post c, clear",
            [&] {
                history.Post(new Append(document, 'c'));
                events.Take();
                history.Clear();
            },
            { "canUndo 0", "undoText &Undo", "count 0", "changed" } },
        { "forget the clean state", [&] { history.ResetClean(); }, { "changed" } },
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_THAT(events.Take(), ElementsAreArray(step.expected)) << step.what;
    }
    EXPECT_EQ(document, "c");
    EXPECT_THAT(log.errors, IsEmpty());
}

// The Edit menu shows every state with the accelerators, also after
// failures; the toolbar follows through its update events.
TEST_F(WxHistoryTest, EditMenuAndToolsFollowEveryOperationAndFailure)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    history.BindEditCommands(*window.frame);
    const auto menus = [&] {
        return std::vector<std::string> { window.Menu(wxID_UNDO), window.Menu(wxID_REDO) };
    };
    EXPECT_THAT(menus(), ElementsAre("&Undo\tCtrl+Z (disabled)", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_FALSE(window.ToolEnabled(wxID_UNDO));

    history.Post(new Append(document, 'a', &faults));
    history.Post(new Append(document, 'b', &faults));
    EXPECT_THAT(menus(), ElementsAre("&Undo Type b\tCtrl+Z", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_TRUE(window.ToolEnabled(wxID_UNDO));
    EXPECT_FALSE(window.ToolEnabled(wxID_REDO));

    window.Command(wxID_UNDO);
    EXPECT_EQ(document, "a");
    EXPECT_THAT(menus(), ElementsAre("&Undo Type a\tCtrl+Z", "&Redo Type b\tCtrl+Shift+Z"));
    EXPECT_TRUE(window.ToolEnabled(wxID_REDO));

    // A failed undo: reported, the menus match what the history holds.
    faults.failUndo = true;
    window.Command(wxID_UNDO);
    EXPECT_EQ(document, "a");
    ASSERT_EQ(log.errors.size(), 1U);
    EXPECT_THAT(log.errors[0].utf8_string(), testing::HasSubstr("undo failed"));
    EXPECT_EQ(menus()[0].find("(disabled)") == std::string::npos, history.CanUndo());
    faults.failUndo = false;

    // A stale action, then one whose viability test throws: bare texts,
    // disabled, the second one reported.
    faults.viable = false;
    history.Refresh();
    EXPECT_THAT(menus(), ElementsAre("&Undo\tCtrl+Z (disabled)", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_FALSE(window.ToolEnabled(wxID_UNDO));
    faults.viable = true;
    faults.failViable = true;
    history.Refresh();
    EXPECT_THAT(menus(), ElementsAre("&Undo\tCtrl+Z (disabled)", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_EQ(log.errors.size(), 2U);
    faults.failViable = false;

    history.SetUndoAccelerator("\tAlt+Back");
    history.Refresh();
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type a\tAlt+Back");
}

// A jump passes over an action that declines and leaves it where it was, so
// done and undone actions interleave: the Edit menu, the tools and the level
// still say what the undoer does next, and a click does what its item says.
// The middle action changes a document of its own, so the others' order
// checks do not stop the jumps.
TEST_F(WxHistoryTest, MenuNamesWhatAClickDoesAfterAJumpOverADecliningAction)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    history.BindEditCommands(*window.frame);
    const auto menus = [&] {
        return std::vector<std::string> { window.Menu(wxID_UNDO), window.Menu(wxID_REDO) };
    };
    const auto levelAgrees = [&] {
        return static_cast<std::uint64_t>(history.GetLevel()) == history.GetUndoer().GetLevel();
    };
    std::string other;
    Faults stale;
    history.Post(new Append(document, 'a'));
    history.Post(new Append(other, 'b', &stale));
    history.Post(new Append(document, 'c'));

    // Back over b: a and c undone, b still done and declining.
    stale.viable = false;
    history.SetLevel(3);
    ASSERT_EQ(document, "");
    ASSERT_EQ(other, "b");
    EXPECT_THAT(menus(), ElementsAre("&Undo\tCtrl+Z (disabled)", "&Redo Type a\tCtrl+Shift+Z"));
    EXPECT_FALSE(window.ToolEnabled(wxID_UNDO));
    EXPECT_TRUE(window.ToolEnabled(wxID_REDO));
    EXPECT_EQ(history.GetLevel(), 2);
    window.Command(wxID_REDO);
    EXPECT_EQ(document, "a");
    EXPECT_THAT(menus(), ElementsAre("&Undo\tCtrl+Z (disabled)", "&Redo Type c\tCtrl+Shift+Z"));
    window.Command(wxID_REDO);
    EXPECT_EQ(document, "ac");
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c\tCtrl+Z", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_EQ(history.GetLevel(), 0);

    // Forward over b: a and c done, b undone between them.
    stale.viable = true;
    history.SetLevel(3);
    ASSERT_EQ(document, "");
    ASSERT_EQ(other, "");
    stale.viable = false;
    history.SetLevel(0);
    ASSERT_EQ(document, "ac");
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c\tCtrl+Z", "&Redo\tCtrl+Shift+Z (disabled)"));
    EXPECT_EQ(history.GetLevel(), 1);
    EXPECT_TRUE(levelAgrees());
    stale.viable = true;
    history.Refresh();
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c\tCtrl+Z", "&Redo Type b\tCtrl+Shift+Z"));
    EXPECT_TRUE(window.ToolEnabled(wxID_REDO));
    window.Command(wxID_REDO);
    EXPECT_EQ(other, "b");
    EXPECT_EQ(document, "ac");
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c\tCtrl+Z", "&Redo\tCtrl+Shift+Z (disabled)"));
    window.Command(wxID_UNDO);
    EXPECT_EQ(document, "a");
    EXPECT_EQ(history.GetLevel(), 1);
    EXPECT_TRUE(levelAgrees());
    EXPECT_THAT(log.errors, IsEmpty());
}

// The keyboard reaches the history through the menu's accelerators, as a
// user's Ctrl+Z does.
TEST_F(WxHistoryTest, AcceleratorsUndoAndRedo)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    history.BindEditCommands(*window.frame);
    history.Post(new Append(document, 'a'));
    history.Post(new Append(document, 'b'));
    wxUIActionSimulator simulator;
    FocusWindow(*window.frame, simulator);
    simulator.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return document == "a"; })) << document;
    simulator.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return document.empty(); })) << document;
    EXPECT_FALSE(window.Enabled(wxID_UNDO));
    simulator.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil([&] { return document == "a"; })) << document;
    EXPECT_EQ(history.GetLevel(), 1);
}

// A failure goes to the FAILED handler when one handles it, else (nothing
// bound, or the handler skips it) to wxLogError.
TEST_F(WxHistoryTest, FailureGoesToItsHandlerOrElseTheLog)
{
    history.Post(new Append(document, 'a', &faults));
    faults.failUndo = true;
    EXPECT_NO_THROW(history.Undo());
    ASSERT_EQ(log.errors.size(), 1U);
    EXPECT_THAT(log.errors[0].utf8_string(), testing::HasSubstr("undo failed"));

    bool handle = false;
    std::vector<wxString> reported;
    history.Bind(EVT_HISTORY_FAILED, [&](HistoryEvent& ioEvent) {
        EXPECT_EQ(ioEvent.GetHistory(), &history);
        reported.push_back(ioEvent.GetString());
        ioEvent.Skip(!handle);
    });
    history.Undo();
    EXPECT_THAT(reported, ElementsAre("undo failed"));
    EXPECT_EQ(log.errors.size(), 2U) << "a skipped failure event is logged";
    handle = true;
    history.Undo();
    EXPECT_EQ(reported.size(), 2U);
    EXPECT_EQ(log.errors.size(), 2U) << "a handled failure is not logged";
    EXPECT_EQ(document, "a");
    EXPECT_TRUE(history.CanUndo());
}

// An exception from a handler does not stop the other events and is
// reported; Post() hands it to its caller after the events.
TEST_F(WxHistoryTest, ThrowingHandlersNeverEscape)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    history.BindEditCommands(*window.frame);
    std::vector<wxString> reported;
    history.Bind(EVT_HISTORY_FAILED,
        [&](HistoryEvent& ioEvent) { reported.push_back(ioEvent.GetString()); });
    history.Bind(
        EVT_HISTORY_CAN_UNDO, [&](HistoryEvent&) { throw std::runtime_error("handler failed"); });
    EventLog events(history);
    EXPECT_THROW(history.Post(new Append(document, 'a')), std::runtime_error);
    EXPECT_EQ(document, "a");
    EXPECT_THAT(events.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type a", "count 1", "clean 0", "changed"));
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type a\tCtrl+Z");

    EXPECT_NO_THROW(window.Command(wxID_UNDO));
    EXPECT_EQ(document, "");
    EXPECT_THAT(reported, ElementsAre("handler failed"));
    EXPECT_THAT(events.Take(),
        ElementsAre("canUndo 0", "canRedo 1", "undoText &Undo", "redoText &Redo Type a", "level 1",
            "clean 1", "changed", "failed handler failed"));

    // A failure handler that throws falls back on the log.
    history.Bind(EVT_HISTORY_FAILED,
        [&](HistoryEvent&) { throw std::runtime_error("failure handler failed"); });
    EXPECT_NO_THROW(history.Redo());
    EXPECT_EQ(document, "a");
    EXPECT_EQ(log.errors.size(), 1U);
}

// Ctrl+Z, menu commands and tools of a window whose history is gone do
// nothing; the menu is left disabled with its bare texts.
TEST_F(WxHistoryTest, DestroyedHistoryLeavesMenuCommandsAndToolsHarmless)
{
    EditFrame window;
    auto doomed = std::make_unique<History>();
    doomed->SetEditMenu(window.edit);
    doomed->BindEditCommands(*window.frame);
    doomed->Post(new Append(document, 'a'));
    doomed->Undo();
    EXPECT_TRUE(window.Enabled(wxID_REDO));
    doomed.reset();
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo\tCtrl+Shift+Z (disabled)");
    window.Command(wxID_REDO);
    window.Command(wxID_UNDO);
    EXPECT_EQ(document, "");
    EXPECT_FALSE(window.ToolEnabled(wxID_UNDO));
    EXPECT_FALSE(window.ToolEnabled(wxID_REDO));
}

// A menu, window or document destroyed before the history is forgotten.
TEST_F(WxHistoryTest, WindowsAndDocumentsDestroyedFirstAreForgotten)
{
    {
        EditFrame window;
        history.SetEditMenu(window.edit);
        history.BindEditCommands(*window.frame);
        history.TrackTitle(*window.frame, "Drawing");
        auto document1 = std::make_unique<wxDocument>();
        history.TrackModified(*document1);
        history.Post(new Append(document, 'a'));
        EXPECT_TRUE(document1->IsModified());
    }
    EXPECT_EQ(history.GetEditMenu(), nullptr);
    history.Post(new Append(document, 'b'));
    history.Undo();
    EXPECT_EQ(document, "a");
}

// The title and the document's modified flag follow the clean state through
// saves, undos back to the saved state and a forgotten clean state.
TEST_F(WxHistoryTest, TitleAndDocumentFollowTheCleanState)
{
    EditFrame window;
    wxDocument doc;
    history.TrackTitle(*window.frame, "Drawing");
    history.TrackModified(doc);
    const auto marks = [&] {
        return window.frame->GetTitle().utf8_string() + (doc.IsModified() ? " modified" : "");
    };
    EXPECT_EQ(marks(), "Drawing");
    history.Post(new Append(document, 'a'));
    EXPECT_EQ(marks(), "*Drawing modified");
    history.SetClean();
    EXPECT_EQ(marks(), "Drawing");
    history.Post(new Append(document, 'b'));
    EXPECT_EQ(marks(), "*Drawing modified");
    history.Undo();
    EXPECT_EQ(marks(), "Drawing");
    history.TrackTitle(*window.frame, "Renamed");
    EXPECT_EQ(marks(), "Renamed");
    history.ResetClean();
    EXPECT_EQ(marks(), "*Renamed modified");
}

// Calls on the undoer itself are seen when they end; after an exception the
// host calls Refresh().
TEST_F(WxHistoryTest, DirectUndoerCallsAreSeen)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    EventLog events(history);
    history.GetUndoer().PostAction(new Append(document, 'a', &faults));
    EXPECT_THAT(events.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type a", "count 1", "clean 0", "changed"));
    EXPECT_TRUE(window.Enabled(wxID_UNDO));
    faults.failUndo = true;
    EXPECT_THROW(history.GetUndoer().Undo(), std::runtime_error);
    history.Refresh();
    events.Take();
    faults.failUndo = false;
    history.GetUndoer().Undo();
    EXPECT_THAT(events.Take(),
        ElementsAre("canUndo 0", "canRedo 1", "undoText &Undo", "redoText &Redo Type a", "level 1",
            "clean 1", "changed"));
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo Type a\tCtrl+Shift+Z");
}

// A handler that starts another operation: the nested one's events come
// inside the outer ones, and the last word is the final state.
TEST_F(WxHistoryTest, HandlerThatStartsAnotherOperation)
{
    EditFrame window;
    history.SetEditMenu(window.edit);
    bool undoOnce = true;
    history.Bind(EVT_HISTORY_COUNT, [&](HistoryEvent& ioEvent) {
        ioEvent.Skip();
        if (std::exchange(undoOnce, false))
            history.Undo();
    });
    history.Post(new Append(document, 'a'));
    EXPECT_EQ(document, "");
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo Type a\tCtrl+Shift+Z");
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
}

// An action that destroys its own history on redo: the operation ends
// without touching it, and the menu is left harmless.
TEST_F(WxHistoryTest, ActionThatDestroysItsHistory)
{
    class Destroy : public Action {
    public:
        explicit Destroy(std::unique_ptr<History>& ioOwner)
            : Action(true, false, qelcore::utility::UTF8ToUTF16("Destroy"))
            , mOwner(ioOwner)
        { }

    protected:
        void RedoSelf() override { mOwner.reset(); }
        void UndoSelf() override { }

    private:
        std::unique_ptr<History>& mOwner;
    };
    EditFrame window;
    auto owned = std::make_unique<History>();
    owned->SetEditMenu(window.edit);
    owned->BindEditCommands(*window.frame);
    owned->Post(new Destroy(owned));
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
    window.Command(wxID_UNDO);
}

// A localiser that throws (a host's, out of memory) while the menu texts are
// read: the operations still never throw, the failure is reported, and the
// history is right again once the localiser works.
TEST_F(WxHistoryTest, ThrowingLocaliserNeverEscapesTheOperations)
{
    class Throwing : public qelcore::config::Localizer {
    public:
        bool armed = false;
        qelcore::utility::UTF16String Localize(const char* inKey) const override
        {
            if (armed)
                throw std::bad_alloc();
            return qelcore::config::Localizer::Localize(inKey);
        }
    };
    Throwing localizer;
    qelcore::config::Localizer::Install(&localizer);
    struct Uninstall {
        ~Uninstall() { qelcore::config::Localizer::Install(nullptr); }
    } uninstall;
    EditFrame window;
    history.SetEditMenu(window.edit);
    history.BindEditCommands(*window.frame);
    history.Post(new Append(document, 'a'));
    localizer.armed = true;
    EXPECT_NO_THROW(window.Command(wxID_UNDO));
    EXPECT_NO_THROW(window.Command(wxID_REDO));
    EXPECT_NO_THROW(history.Refresh());
    EXPECT_THROW(history.Post(new Append(document, 'b')), std::bad_alloc);
    EXPECT_EQ(document, "ab");
    EXPECT_FALSE(log.errors.empty());
    localizer.armed = false;
    history.Refresh();
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type b\tCtrl+Z");
    EXPECT_EQ(history.GetCount(), 2);
}

// Random sessions (posts, failing and stale actions, undo, redo, jumps,
// saves, clears, trims by a short limit): after each operation the history,
// its menu and its events match what a full reading of the undoer says, each
// changed value reported once, in order, then CHANGED.
TEST_F(WxHistoryTest, RandomSessionsMatchAFullReadingOfTheUndoer)
{
    struct Expected {
        bool canUndo = false;
        bool canRedo = false;
        std::string undoText = "&Undo";
        std::string redoText = "&Redo";
        int level = 0;
        int count = 0;
        bool clean = true;
    };
    // Reads everything from the oldest action on, without the history's
    // shortcuts.
    const auto read = [](const History& inHistory) {
        Expected expected;
        const MultiUndoer& undoer = inHistory.GetUndoer();
        const Action* undoable = nullptr;
        const Action* redoable = nullptr;
        for (const ActionPtr& action : undoer) {
            if (action->IsDone()) {
                undoable = action.get();
            } else {
                ++expected.level;
                if (!redoable)
                    redoable = action.get();
            }
        }
        const auto safe = [](const auto& inQuestion) {
            try {
                return inQuestion();
            } catch (...) {
                return false;
            }
        };
        expected.canUndo = undoable && safe([undoable] { return undoable->CanUndo(); });
        expected.canRedo = redoable && safe([redoable] { return redoable->CanRedo(); });
        if (expected.canUndo)
            expected.undoText = qelcore::utility::UTF16ToUTF8(undoable->GetUndoDescription());
        if (expected.canRedo)
            expected.redoText = qelcore::utility::UTF16ToUTF8(redoable->GetRedoDescription());
        expected.count = static_cast<int>(undoer.size());
        const auto clean = inHistory.GetCleanSerialNumber();
        expected.clean = clean && *clean == undoer.GetCurSerialNumber();
        return expected;
    };
    const auto changes = [](const Expected& inBefore, const Expected& inAfter) {
        std::vector<std::string> events;
        const auto flag
            = [](bool inValue) { return inValue ? std::string("1") : std::string("0"); };
        if (inBefore.canUndo != inAfter.canUndo)
            events.push_back("canUndo " + flag(inAfter.canUndo));
        if (inBefore.canRedo != inAfter.canRedo)
            events.push_back("canRedo " + flag(inAfter.canRedo));
        if (inBefore.undoText != inAfter.undoText)
            events.push_back("undoText " + inAfter.undoText);
        if (inBefore.redoText != inAfter.redoText)
            events.push_back("redoText " + inAfter.redoText);
        if (inBefore.level != inAfter.level)
            events.push_back("level " + std::to_string(inAfter.level));
        if (inBefore.count != inAfter.count)
            events.push_back("count " + std::to_string(inAfter.count));
        if (inBefore.clean != inAfter.clean)
            events.push_back("clean " + flag(inAfter.clean));
        events.push_back("changed");
        return events;
    };

    std::mt19937 random(22);
    for (int session = 0; session < 8; ++session) {
        EditFrame window;
        History shortHistory(3 + session % 4);
        shortHistory.SetEditMenu(window.edit);
        EventLog events(shortHistory);
        std::vector<std::unique_ptr<Faults>> sessionFaults;
        std::string text;
        Expected before = read(shortHistory);
        for (int step = 0; step < 80; ++step) {
            bool ran = true; // a jump out of range does nothing and says nothing
            switch (random() % 9) {
            case 0:
            case 1:
            case 2: {
                sessionFaults.push_back(std::make_unique<Faults>());
                Faults& fault = *sessionFaults.back();
                fault.failUndo = random() % 6 == 0;
                fault.failRedo = random() % 8 == 0;
                // Post throws what the action throws, after the events.
                try {
                    shortHistory.Post(
                        new Append(text, static_cast<char>('a' + random() % 26), &fault));
                } catch (const std::runtime_error&) { }
                break;
            }
            case 3:
                shortHistory.Undo();
                break;
            case 4:
                shortHistory.Redo();
                break;
            case 5: {
                const int target = static_cast<int>(random() % (shortHistory.GetCount() + 2));
                ran = target <= shortHistory.GetCount();
                shortHistory.SetLevel(target);
                break;
            }
            case 6:
                if (random() % 2)
                    shortHistory.SetClean();
                else
                    shortHistory.ResetClean();
                break;
            case 7:
                if (!sessionFaults.empty())
                    sessionFaults[random() % sessionFaults.size()]->viable = random() % 3 != 0;
                shortHistory.Refresh();
                break;
            default:
                if (random() % 3 == 0)
                    shortHistory.Clear();
                else
                    shortHistory.UndoPermanently();
                break;
            }
            const Expected after = read(shortHistory);
            std::vector<std::string> seen = events.Take();
            // A failure is reported after the other events.
            if (!seen.empty() && seen.back().rfind("failed", 0) == 0)
                seen.pop_back();
            const std::string where
                = "session " + std::to_string(session) + ", step " + std::to_string(step);
            if (ran) {
                ASSERT_THAT(seen, ElementsAreArray(changes(before, after))) << where;
            } else {
                ASSERT_THAT(seen, IsEmpty()) << where;
            }
            ASSERT_EQ(shortHistory.CanUndo(), after.canUndo) << where;
            ASSERT_EQ(shortHistory.CanRedo(), after.canRedo) << where;
            ASSERT_EQ(shortHistory.GetUndoText().utf8_string(), after.undoText) << where;
            ASSERT_EQ(shortHistory.GetLevel(), after.level) << where;
            ASSERT_EQ(shortHistory.GetCount(), after.count) << where;
            ASSERT_EQ(shortHistory.IsClean(), after.clean) << where;
            ASSERT_EQ(window.Menu(wxID_UNDO),
                after.undoText + "\tCtrl+Z" + (after.canUndo ? "" : " (disabled)"))
                << where;
            ASSERT_EQ(window.Menu(wxID_REDO),
                after.redoText + "\tCtrl+Shift+Z" + (after.canRedo ? "" : " (disabled)"))
                << where;
            before = after;
        }
    }
}

} // namespace
} // namespace qelundo::wx::test
