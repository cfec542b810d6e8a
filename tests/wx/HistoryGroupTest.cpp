// A group of histories behind one Edit menu: the active history drives the
// menu, the commands and the events; switching, removing and destroying
// histories leave the menu in step and harmless. Also the German catalogue
// through WxLocalizer.
#include <qelundo/wx/History.h>
#include <qelundo/wx/HistoryGroup.h>
#include <qelundo/wx/HistoryListCtrl.h>
#include <qelundo/wx/WxLocalizer.h>

#include "WxTestSupport.h"

#include <gmock/gmock.h>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/translation.h>

#include <memory>
#include <string>
#include <vector>

namespace qelundo::wx::test {
namespace {

using testing::ElementsAre;

// Owns a real frame with an Edit menu, so that the tests can read labels and send menu commands
// without simulating mouse or keys.
struct MenuFrame {
    MenuFrame()
        : frame(new wxFrame(nullptr, wxID_ANY, "group"))
        , edit(new wxMenu)
    {
        // The labels start without a shortcut, so the "\tCtrl+Z" expected in the tests appears
        // only once a group or a history has taken over the menu.
        edit->Append(wxID_UNDO, "&Undo");
        edit->Append(wxID_REDO, "&Redo");
        auto* bar = new wxMenuBar;
        bar->Append(edit, "&Edit");
        // The frame now owns the bar and the bar owns the menu; `edit` stays valid only until the
        // frame is deleted.
        frame->SetMenuBar(bar);
    }
    // A copy would destroy the same frame a second time.
    MenuFrame(const MenuFrame&) = delete;
    MenuFrame& operator=(const MenuFrame&) = delete;
    ~MenuFrame()
    {
        // wxWidgets defers the deletion of a top-level window to idle time, hence the Pump() after
        // it.
        frame->Destroy();
        Pump();
    }
    // Joins label and enabled state in one string, so a single comparison checks both. `inId` must
    // be in the Edit menu, as the found item is used without a null test.
    std::string Menu(int inId) const
    {
        const wxMenuItem* item = edit->FindItem(inId);
        return item->GetItemLabel().utf8_string() + (item->IsEnabled() ? "" : " (disabled)");
    }
    void Command(int inId) const
    {
        // The event is processed before the call returns, so results can be checked at once. It is
        // sent even if the menu item is disabled.
        wxCommandEvent event(wxEVT_MENU, inId);
        frame->ProcessWindowEvent(event);
    }

    wxFrame* frame;
    wxMenu* edit;
};

// The order of the members matters, as they are destroyed in reverse: the window goes before the
// group and the histories, and the strings go last because the posted Append actions hold
// references to them.
class WxHistoryGroupTest : public testing::Test {
protected:
    std::string first;
    std::string second;
    History one;
    History two;
    HistoryGroup group;
    MenuFrame window;
    LogCapture log;
};

TEST_F(WxHistoryGroupTest, ActiveHistoryDrivesMenuCommandsAndEvents)
{
    group.SetEditMenu(window.edit);
    group.BindEditCommands(*window.frame);
    std::vector<std::string> events;
    // Builds a handler that logs "name int string". A flag event has an empty string, which leaves
    // the trailing space in "canUndo 1 "; a text event has 0 as its number.
    const auto record = [&events](const char* inName) {
        return [&events, inName](HistoryEvent& ioEvent) {
            events.push_back(std::string(inName) + " " + std::to_string(ioEvent.GetInt()) + " "
                + ioEvent.GetString().utf8_string());
        };
    };
    group.Bind(EVT_HISTORY_CAN_UNDO, record("canUndo"));
    group.Bind(EVT_HISTORY_CAN_REDO, record("canRedo"));
    group.Bind(EVT_HISTORY_UNDO_TEXT, record("undoText"));
    group.Bind(EVT_HISTORY_CLEAN, record("clean"));
    group.Bind(EVT_HISTORY_ACTIVE, [&](HistoryEvent& ioEvent) {
        events.push_back(ioEvent.GetHistory() == &one ? "active one"
                : ioEvent.GetHistory() == &two        ? "active two"
                                                      : "active none");
    });
    group.Add(one);
    group.Add(two);
    one.Post(new Append(first, 'a'));
    two.Post(new Append(second, 'b'));
    two.Post(new Append(second, 'c'));
    EXPECT_TRUE(events.empty()) << "no history is active yet";
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");

    // Only differences from the state without an active history are sent: canRedo stays 0 and is
    // absent, while clean goes from true to false.
    group.SetActive(&one);
    EXPECT_THAT(
        events, ElementsAre("canUndo 1 ", "undoText 0 &Undo Type a", "clean 0 ", "active one"));
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type a\tCtrl+Z");
    events.clear();

    window.Command(wxID_UNDO);
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "bc");
    EXPECT_THAT(events, ElementsAre("canUndo 0 ", "canRedo 1 ", "undoText 0 &Undo", "clean 1 "));
    events.clear();

    // Another history becomes active: only what differs is sent.
    group.SetActive(&two);
    // All four values differ here: `one` was undone and clean with a redo waiting, `two` has two
    // steps done and none to redo.
    EXPECT_THAT(events,
        ElementsAre(
            "canUndo 1 ", "canRedo 0 ", "undoText 0 &Undo Type c", "clean 0 ", "active two"));
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type c\tCtrl+Z");
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo\tCtrl+Shift+Z (disabled)");
    // The inactive history's changes leave the menu alone.
    one.Redo();
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type c\tCtrl+Z");
    window.Command(wxID_UNDO);
    EXPECT_EQ(second, "b");
    EXPECT_EQ(first, "a");
    EXPECT_THAT(group.GetHistories(), ElementsAre(&one, &two));
}

TEST_F(WxHistoryGroupTest, RemovedOrDestroyedActiveHistoryLeavesTheMenuHarmless)
{
    group.SetEditMenu(window.edit);
    group.BindEditCommands(*window.frame);
    auto doomed = std::make_unique<History>();
    doomed->Post(new Append(first, 'a'));
    group.SetActive(doomed.get());
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type a\tCtrl+Z");
    std::vector<History*> activated;
    // Bound after the first activation, so the list starts with the nullptr sent when the active
    // history is destroyed.
    group.Bind(EVT_HISTORY_ACTIVE,
        [&](HistoryEvent& ioEvent) { activated.push_back(ioEvent.GetHistory()); });
    doomed.reset();
    EXPECT_THAT(activated, ElementsAre(nullptr));
    EXPECT_EQ(group.GetActive(), nullptr);
    EXPECT_TRUE(group.GetHistories().empty());
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
    // With no active history the command must do nothing; the final check of `first` would fail if
    // it took off the 'a'.
    window.Command(wxID_UNDO);

    group.SetActive(&one);
    one.Post(new Append(first, 'b'));
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo Type b\tCtrl+Z");
    group.Remove(one);
    EXPECT_THAT(activated, ElementsAre(nullptr, &one, nullptr));
    EXPECT_EQ(group.GetActive(), nullptr);
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
    // The removed history still undoes its own 'b' and could redo it, yet the menu's Redo stays
    // disabled.
    one.Undo();
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo\tCtrl+Shift+Z (disabled)");
    EXPECT_EQ(first, "a");
}

TEST_F(WxHistoryGroupTest, GroupDestroyedFirstLeavesItsHistoriesAndCommandsWorking)
{
    auto doomed = std::make_unique<HistoryGroup>();
    doomed->SetEditMenu(window.edit);
    doomed->BindEditCommands(*window.frame);
    doomed->SetActive(&one);
    one.Post(new Append(first, 'a'));
    doomed.reset();
    one.Post(new Append(first, 'b'));
    window.Command(wxID_UNDO);
    // With the group gone the command no longer reaches `one`; otherwise the 'b' would be missing.
    EXPECT_EQ(first, "ab");
    EXPECT_TRUE(one.CanUndo());
}

#ifdef QELUNDO_CATALOGS_DIR
// The German catalogue, built with msgfmt, translates the menus and the
// list's first row once the localiser is installed and the history
// refreshed.
TEST_F(WxHistoryGroupTest, GermanCatalogueTranslatesMenusAndTheList)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QELUNDO_CATALOGS_DIR);
    auto* translations = new wxTranslations;
    // Set() takes ownership, so the object is not deleted here; Set(nullptr) frees it later.
    wxTranslations::Set(translations);
    translations->SetLanguage("de");
    ASSERT_TRUE(translations->AddCatalog("qelundo"));
    WxLocalizer localizer;
    qelcore::config::Localizer::Install(&localizer);
    // Declared after `localizer`, so its destructor takes the localiser out before that object
    // dies.
    struct Uninstall {
        ~Uninstall()
        {
            qelcore::config::Localizer::Install(nullptr);
            wxTranslations::Set(nullptr);
        }
    } uninstall;

    one.SetEditMenu(window.edit);
    one.Post(new Append(first, 'a'));
    // Only the command word is translated; "Type a" is the action's own string, built without a
    // lookup.
    EXPECT_EQ(window.Menu(wxID_UNDO), "&Rückgängig Type a\tCtrl+Z");
    EXPECT_EQ(window.Menu(wxID_REDO), "&Wiederholen\tCtrl+Shift+Z (disabled)");
    // The list is a child of the frame and is deleted with it.
    auto* list = new HistoryListCtrl(window.frame, wxID_ANY, &one);
    EXPECT_EQ(list->GetRowText(0), "<leer>");
    EXPECT_EQ(History::GetBareRedoText(), "&Wiederholen");

    // Back to English: a refresh brings the texts back.
    qelcore::config::Localizer::Install(nullptr);
    // The German translations are still set at this point; removing the localiser and refreshing
    // is enough to get English.
    one.Refresh();
    EXPECT_EQ(window.Menu(wxID_REDO), "&Redo\tCtrl+Shift+Z (disabled)");
    EXPECT_EQ(list->GetRowText(0), "<empty>");
}
#endif

} // namespace
} // namespace qelundo::wx::test
