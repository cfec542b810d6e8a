/*
 * Runs a window of line lists, one document to a notebook tab, beside a panel with the current
 * document's history. User edits go from the page to its ListDocument, whose onChanged callback
 * brings them back through Reload(), so the controls follow the document. A tab change runs
 * PageChanged(), which points the history group and the panel at the new document, and
 * UpdateMarks() then rewrites tab labels, title and status text. The frame holds the documents
 * while pages and panel only refer to them, so the windows must be destroyed first.
 */
#include "EditorFrame.h"

#include <qelundo/wx/HistoryListCtrl.h>

#include <wx/artprov.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <utility>

namespace lists {

namespace {

// Numbered after wxID_HIGHEST to stay clear of wxWidgets' own ids. The order matters: the frame
// enables kDeleteLine to kMoveDown as one range, so an id put between them falls under the same
// selection test.
enum CommandId {
    kAddLine = wxID_HIGHEST + 1,
    kDeleteLine,
    kMoveUp,
    kMoveDown,
};

// Sets a flag for the length of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& ioFlag)
        : mFlag(ioFlag)
        , mSaved(std::exchange(ioFlag, true))
    { }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { mFlag = mSaved; }

private:
    bool& mFlag;
    bool mSaved;
};

} // namespace

DocumentPage::DocumentPage(wxWindow* inParent, ListDocument& ioDocument)
    : wxPanel(inParent)
    , mDocument(ioDocument)
    , mLines(new wxListBox(this, wxID_ANY))
    , mEditor(new wxTextCtrl(this, wxID_ANY))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mLines, 1, wxEXPAND | wxALL, 4);
    sizer->Add(mEditor, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    SetSizer(sizer);
    mLines->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { SelectionChanged(); });
    mEditor->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        const int selected = GetSelection();
        // Without a selected line there is nothing to type into, and text that a reload puts there
        // must not return to the document as an edit.
        if (!mReloading && selected >= 0)
            mDocument.Type(static_cast<std::size_t>(selected), mEditor->GetValue());
    });
    // The callback captures this page, so the document must not call it once the page is gone.
    mDocument.onChanged = [this](int inSelect) { Reload(inSelect); };
    Reload(-1);
}

int DocumentPage::GetSelection() const
{
    return mLines->GetSelection();
}

// Works in a fixed order: line texts, then the selection, then the editor, which takes its text
// from whichever line ends up selected.
void DocumentPage::Reload(int inSelect)
{
    const FlagScope reloading(mReloading);
    const std::vector<wxString>& items = mDocument.GetItems();
    // With an unchanged count only differing lines are rewritten, which leaves the selection
    // alone. Otherwise Set() replaces the whole list and drops the selection, so the caller's
    // inSelect has to bring it back.
    if (mLines->GetCount() == items.size()) {
        for (unsigned int line = 0; line < items.size(); ++line)
            if (mLines->GetString(line) != items[line])
                mLines->SetString(line, items[line]);
    } else {
        wxArrayString strings;
        for (const wxString& item : items)
            strings.Add(item);
        mLines->Set(strings);
    }
    // Any index outside the list, -1 included, leaves the selection as it is: with 3 items, 0 to 2
    // are taken and 3 is ignored.
    if (inSelect >= 0 && inSelect < static_cast<int>(items.size()))
        mLines->SetSelection(inSelect);
    const int selected = GetSelection();
    const wxString text = selected >= 0 ? items[static_cast<std::size_t>(selected)] : wxString();
    // Equal text is left alone because setting it again would move the caret under a typing user.
    // ChangeValue(), unlike SetValue(), sends no wxEVT_TEXT.
    if (mEditor->GetValue() != text)
        mEditor->ChangeValue(text);
    mEditor->Enable(selected >= 0);
}

void DocumentPage::SelectionChanged()
{
    if (mReloading)
        return;
    // Typing ends before the editor is loaded with another line's text.
    mDocument.EndTyping();
    Reload(GetSelection());
}

void DocumentPage::Select(int inLine)
{
    mLines->SetSelection(inLine);
    // SetSelection() sends no wxEVT_LISTBOX, so the handler is called by hand.
    SelectionChanged();
}

void DocumentPage::AddLine()
{
    const int selected = GetSelection();
    const std::size_t index
        = selected >= 0 ? static_cast<std::size_t>(selected) + 1 : mDocument.GetItems().size();
    mDocument.Insert(index, wxString());
    mEditor->SetFocus();
}

void DocumentPage::DeleteLine()
{
    const int selected = GetSelection();
    if (selected >= 0)
        mDocument.Remove(static_cast<std::size_t>(selected));
}

void DocumentPage::MoveLine(int inBy)
{
    const int selected = GetSelection();
    const int target = selected + inBy;
    // Testing the target alone is not enough: with no selection, -1 + 1 gives 0, which looks like
    // a valid line.
    if (selected >= 0 && target >= 0 && target < static_cast<int>(mDocument.GetItems().size()))
        mDocument.Move(static_cast<std::size_t>(selected), static_cast<std::size_t>(target));
}

EditorFrame::EditorFrame()
    : wxFrame(nullptr, wxID_ANY, _("qelundo lists"), wxDefaultPosition, wxSize(900, 560))
{
    // The menus come first because the group is given mEditMenu below, and the status bar must
    // exist before NewDocument() leads to SetStatusText().
    BuildMenus();
    BuildToolBar();
    CreateStatusBar();

    auto* panel = new wxPanel(this);
    mTabs = new wxNotebook(panel, wxID_ANY);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(new wxStaticText(panel, wxID_ANY, _("History")), 0, wxALL, 4);
    mHistoryList = new qelundo::wx::HistoryListCtrl(panel, wxID_ANY);
    side->Add(mHistoryList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(mTabs, 3, wxEXPAND | wxALL, 4);
    sizer->Add(side, 2, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 4);
    panel->SetSizer(sizer);

    mGroup.SetEditMenu(mEditMenu);
    mGroup.BindEditCommands(*this);
    mGroup.Bind(qelundo::wx::EVT_HISTORY_CHANGED, [this](qelundo::wx::HistoryEvent& ioEvent) {
        UpdateMarks();
        ioEvent.Skip();
    });
    mTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& ioEvent) {
        PageChanged();
        ioEvent.Skip();
    });
    // Bound without an id, so it sees every menu command that reaches the frame. It must skip the
    // ids it doesn't handle, such as wxID_UNDO and wxID_REDO, to let other handlers have them.
    Bind(wxEVT_MENU, &EditorFrame::OnCommand, this);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& ioEvent) {
            const DocumentPage* page = CurrentPage();
            ioEvent.Enable(page && page->GetSelection() >= 0);
        },
        kDeleteLine, kMoveDown);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& ioEvent) {
            ListDocument* document = CurrentDocument();
            ioEvent.Enable(document && document->GetHistory().IsModified());
        },
        wxID_REVERT_TO_SAVED);
    // Comes last, since it uses the notebook, the history panel and the group.
    NewDocument();
}

EditorFrame::~EditorFrame()
{
    // The pages and the history panel refer to the documents: they go first;
    // the documents' last events find no window to mark.
    DestroyChildren();
    // CurrentPage(), PageChanged() and UpdateMarks() test this pointer, which would otherwise
    // dangle while the members are destroyed.
    mTabs = nullptr;
}

void EditorFrame::BuildMenus()
{
    auto* file = new wxMenu;
    file->Append(wxID_NEW, _("&New\tCtrl+N"));
    file->Append(wxID_SAVE, _("&Save\tCtrl+S"));
    file->Append(wxID_REVERT_TO_SAVED, _("&Revert"));
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));
    mEditMenu = new wxMenu;
    mEditMenu->Append(wxID_UNDO, qelundo::wx::History::GetBareUndoText());
    mEditMenu->Append(wxID_REDO, qelundo::wx::History::GetBareRedoText());
    mEditMenu->AppendSeparator();
    mEditMenu->Append(kAddLine, _("&Add Line\tCtrl+L"));
    mEditMenu->Append(kDeleteLine, _("&Delete Line"));
    mEditMenu->Append(kMoveUp, _("Move &Up\tAlt+Up"));
    mEditMenu->Append(kMoveDown, _("Move &Down\tAlt+Down"));
    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(mEditMenu, _("&Edit"));
    SetMenuBar(bar);
}

void EditorFrame::BuildToolBar()
{
    // The tools reuse the menu items' ids, so one command handler and one enabling rule serve
    // both.
    wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT);
    tools->AddTool(wxID_UNDO, _("Undo"), wxArtProvider::GetBitmapBundle(wxART_UNDO, wxART_TOOLBAR));
    tools->AddTool(wxID_REDO, _("Redo"), wxArtProvider::GetBitmapBundle(wxART_REDO, wxART_TOOLBAR));
    tools->AddSeparator();
    tools->AddTool(kAddLine, _("Add"), wxArtProvider::GetBitmapBundle(wxART_PLUS, wxART_TOOLBAR));
    tools->AddTool(
        kDeleteLine, _("Delete"), wxArtProvider::GetBitmapBundle(wxART_MINUS, wxART_TOOLBAR));
    tools->Realize();
}

ListDocument& EditorFrame::NewDocument()
{
    const wxString name = wxString::Format(_("List %d"), mNextNumber++);
    // Each document is allocated on its own, so the references held by pages and handlers survive
    // growth of mDocuments.
    mDocuments.push_back(std::make_unique<ListDocument>(name));
    ListDocument& document = *mDocuments.back();
    document.GetHistory().Bind(
        qelundo::wx::EVT_HISTORY_CLEAN, [this](qelundo::wx::HistoryEvent& ioEvent) {
            UpdateMarks();
            ioEvent.Skip();
        });
    mGroup.Add(document.GetHistory());
    mTabs->AddPage(new DocumentPage(mTabs, document), name, true);
    // Called directly, so that group, panel and marks are right whether or not AddPage() sent a
    // page event.
    PageChanged();
    return document;
}

DocumentPage* EditorFrame::CurrentPage() const
{
    return mTabs ? dynamic_cast<DocumentPage*>(mTabs->GetCurrentPage()) : nullptr;
}

ListDocument* EditorFrame::CurrentDocument() const
{
    DocumentPage* page = CurrentPage();
    return page ? &page->GetDocument() : nullptr;
}

void EditorFrame::PageChanged()
{
    if (!mTabs)
        return;
    ListDocument* document = CurrentDocument();
    // Without a current page, null goes to both the group and the panel, so neither keeps the
    // previous history.
    qelundo::wx::History* history = document ? &document->GetHistory() : nullptr;
    mGroup.SetActive(history);
    mHistoryList->SetHistory(history);
    UpdateMarks();
}

void EditorFrame::UpdateMarks()
{
    if (!mTabs)
        return;
    // Goes through all tabs, as a history other than the current one may have changed. A modified
    // "List 2" is labelled "*List 2", and a label is written only when it differs.
    for (std::size_t page = 0; page < mTabs->GetPageCount(); ++page) {
        auto* documentPage = dynamic_cast<DocumentPage*>(mTabs->GetPage(page));
        if (!documentPage)
            continue;
        ListDocument& document = documentPage->GetDocument();
        const wxString label
            = (document.GetHistory().IsModified() ? wxS("*") : wxString()) + document.GetName();
        if (mTabs->GetPageText(page) != label)
            mTabs->SetPageText(page, label);
    }
    ListDocument* document = CurrentDocument();
    if (!document)
        return;
    const qelundo::wx::History& history = document->GetHistory();
    SetTitle((history.IsModified() ? wxS("*") : wxString()) + document->GetName() + wxS(" - ")
        + _("qelundo lists"));
    SetStatusText(wxString::Format(_("%d steps, level %d, %s"), history.GetCount(),
        history.GetLevel(), history.IsModified() ? _("modified") : _("saved")));
}

void EditorFrame::OnCommand(wxCommandEvent& ioEvent)
{
    DocumentPage* page = CurrentPage();
    // New and Quit are handled first because they work without a page; the commands in the second
    // switch all dereference it.
    switch (ioEvent.GetId()) {
    case wxID_NEW:
        NewDocument();
        return;
    case wxID_EXIT:
        Close();
        return;
    default:
        break;
    }
    if (!page) {
        ioEvent.Skip();
        return;
    }
    switch (ioEvent.GetId()) {
    case wxID_SAVE:
        page->GetDocument().Save();
        break;
    case wxID_REVERT_TO_SAVED:
        page->GetDocument().Revert();
        break;
    case kAddLine:
        page->AddLine();
        break;
    case kDeleteLine:
        page->DeleteLine();
        break;
    case kMoveUp:
        page->MoveLine(-1);
        break;
    case kMoveDown:
        page->MoveLine(1);
        break;
    default:
        ioEvent.Skip();
        break;
    }
}

} // namespace lists
