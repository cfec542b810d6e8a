// The wx list editor as a user drives it: keys typed into the line editor
// (one step per line), the menu accelerators, two documents behind one Edit
// menu, the history panel, save and revert, the marks in the title and on
// the tabs, and the German texts.
#include "EditorFrame.h"

#include "WxTestSupport.h"

#include <qelundo/wx/HistoryListCtrl.h>
#include <qelundo/wx/WxLocalizer.h>

#include <gmock/gmock.h>

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace qelundo::wx::test {
namespace {

using testing::ElementsAre;

class WxEditorTest : public testing::Test {
protected:
    WxEditorTest()
        : frame(new lists::EditorFrame)
    {
        frame->SetPosition(wxPoint(0, 0));
        frame->Show();
        PumpUntil([this] { return frame->IsShownOnScreen(); });
    }
    ~WxEditorTest() override
    {
        frame->Destroy();
        Pump();
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const wxString& line : frame->CurrentDocument()->GetItems())
            lines.push_back(line.utf8_string());
        return lines;
    }
    std::string Menu(int inId) const
    {
        const wxMenuItem* item = frame->GetEditMenu()->FindItem(inId);
        return item->GetItemLabel().utf8_string() + (item->IsEnabled() ? "" : " (disabled)");
    }
    // Presses a key with modifiers on the focused line editor and waits for
    // `inDone`.
    template <class Condition>
    bool Press(int inKey, int inModifiers, const Condition& inDone)
    {
        simulator.Char(inKey, inModifiers);
        return PumpUntil(inDone);
    }
    void TypeLine(const char* inText)
    {
        lists::DocumentPage& page = *frame->CurrentPage();
        FocusWindow(*page.GetEditor(), simulator);
        const std::size_t lines = page.GetDocument().GetItems().size();
        ASSERT_TRUE(Press(
            'l', wxMOD_CONTROL, [&] { return page.GetDocument().GetItems().size() == lines + 1; }));
        simulator.Text(inText);
        ASSERT_TRUE(PumpUntil([&] { return page.GetEditor()->GetValue() == inText; }));
    }

    LogCapture log;
    wxUIActionSimulator simulator;
    lists::EditorFrame* frame;
};

TEST_F(WxEditorTest, TypingIsOneStepPerLineAndTheMenusFollow)
{
    TypeLine("milk");
    TypeLine("eggs");
    EXPECT_THAT(Lines(), ElementsAre("milk", "eggs"));
    qelundo::wx::History& history = frame->CurrentDocument()->GetHistory();
    EXPECT_EQ(history.GetCount(), 4) << "add and type, twice";
    EXPECT_EQ(Menu(wxID_UNDO), "&Undo Typing\tCtrl+Z");
    EXPECT_TRUE(frame->GetTitle().StartsWith("*List 1"));

    ASSERT_TRUE(Press('z', wxMOD_CONTROL, [&] { return Lines()[1].empty(); }));
    EXPECT_EQ(frame->CurrentPage()->GetEditor()->GetValue(), "");
    EXPECT_EQ(Menu(wxID_UNDO), "&Undo Add Line\tCtrl+Z");
    EXPECT_EQ(Menu(wxID_REDO), "&Redo Typing\tCtrl+Shift+Z");
    ASSERT_TRUE(Press('z', wxMOD_CONTROL | wxMOD_SHIFT, [&] { return Lines()[1] == "eggs"; }));

    // The history panel shows every step; a click on the first typing jumps.
    qelundo::wx::HistoryListCtrl& list = *frame->GetHistoryList();
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetRowText(2), "Typing");
    wxRect row;
    list.GetItemRect(2, row);
    simulator.MouseMove(list.ClientToScreen(row.GetPosition() + wxPoint(30, row.height / 2)));
    Pump();
    simulator.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() == 1; }));
    EXPECT_THAT(Lines(), ElementsAre("milk"));
    EXPECT_EQ(history.GetLevel(), 2);
    EXPECT_THAT(log.errors, testing::IsEmpty());
}

TEST_F(WxEditorTest, SaveRevertAndTwoDocumentsBehindOneEditMenu)
{
    TypeLine("first");
    lists::ListDocument& one = *frame->CurrentDocument();
    ASSERT_TRUE(Press('s', wxMOD_CONTROL, [&] { return one.GetHistory().IsClean(); }));
    EXPECT_EQ(frame->GetTitle(), "List 1 - qelundo lists");
    TypeLine("second");
    EXPECT_EQ(frame->GetTabs()->GetPageText(0), "*List 1");

    // A second document: the Edit menu follows it, then the first again.
    ASSERT_TRUE(Press('n', wxMOD_CONTROL, [&] { return frame->GetTabs()->GetPageCount() == 2; }));
    EXPECT_EQ(Menu(wxID_UNDO), "&Undo\tCtrl+Z (disabled)");
    EXPECT_EQ(frame->GetHistoryList()->GetItemCount(), 1);
    TypeLine("other");
    EXPECT_EQ(Menu(wxID_UNDO), "&Undo Typing\tCtrl+Z");
    frame->GetTabs()->SetSelection(0);
    Pump();
    EXPECT_EQ(frame->CurrentDocument(), &one);
    EXPECT_EQ(frame->GetHistoryList()->GetItemCount(), 5);

    // Revert: back to the saved line, the undone steps still redoable.
    wxCommandEvent revert(wxEVT_MENU, wxID_REVERT_TO_SAVED);
    frame->ProcessWindowEvent(revert);
    EXPECT_THAT(Lines(), ElementsAre("first"));
    EXPECT_TRUE(one.GetHistory().IsClean());
    EXPECT_EQ(frame->GetTabs()->GetPageText(0), "List 1");
    EXPECT_EQ(Menu(wxID_REDO), "&Redo Add Line\tCtrl+Shift+Z");

    // Once the saved state is gone from the history (undone for good), revert
    // is one step.
    one.GetHistory().UndoPermanently();
    EXPECT_THAT(Lines(), ElementsAre(""));
    frame->ProcessWindowEvent(revert);
    EXPECT_THAT(Lines(), ElementsAre("first"));
    EXPECT_EQ(Menu(wxID_UNDO), "&Undo Revert\tCtrl+Z");
}

TEST(WxEditorGermanTest, MenusAndStepsInGerman)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QELUNDO_CATALOGS_DIR);
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage("de");
    ASSERT_TRUE(translations->AddCatalog("qelundo"));
    ASSERT_TRUE(translations->AddCatalog("qelundo-wx-editor"));
    WxLocalizer localizer;
    qelcore::config::Localizer::Install(&localizer);
    {
        auto* frame = new lists::EditorFrame;
        lists::ListDocument& document = *frame->CurrentDocument();
        document.Insert(0, "Milch");
        const wxMenuItem* undo = frame->GetEditMenu()->FindItem(wxID_UNDO);
        EXPECT_EQ(undo->GetItemLabel(), wxString::FromUTF8("&Rückgängig Zeile hinzufügen\tCtrl+Z"));
        EXPECT_EQ(frame->GetHistoryList()->GetRowText(0), "<leer>");
        EXPECT_TRUE(frame->GetTitle().EndsWith("qelundo-Listen"));
        frame->Destroy();
        Pump();
    }
    qelcore::config::Localizer::Install(nullptr);
    wxTranslations::Set(nullptr);
}

} // namespace
} // namespace qelundo::wx::test
