// The list editor's main window: documents in a notebook, one history each,
// one Edit menu and toolbar through a HistoryGroup, a history panel, Save
// and Revert, the modified mark in the title and on the tabs.
#pragma once

#include "ListDocument.h"

#include <qelundo/wx/HistoryGroup.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

class wxListBox;
class wxNotebook;
class wxTextCtrl;

namespace qelundo::wx {
class HistoryListCtrl;
}

namespace lists {

class DocumentPage;

/// The editor's main window.
class EditorFrame : public wxFrame {
public:
    EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;
    ~EditorFrame() override;

    /// Opens a new, empty document in a new tab and makes it current.
    ListDocument& NewDocument();
    /// Returns the current document, or null.
    ListDocument* CurrentDocument() const;
    /// Returns the current document's page, or null.
    DocumentPage* CurrentPage() const;

    wxNotebook* GetTabs() const { return mTabs; }
    qelundo::wx::HistoryListCtrl* GetHistoryList() const { return mHistoryList; }
    qelundo::wx::HistoryGroup& GetGroup() { return mGroup; }
    wxMenu* GetEditMenu() const { return mEditMenu; }

private:
    void BuildMenus();
    void BuildToolBar();
    void PageChanged();
    void UpdateMarks();
    void OnCommand(wxCommandEvent& ioEvent);

    qelundo::wx::HistoryGroup mGroup;
    std::vector<std::unique_ptr<ListDocument>> mDocuments;
    wxNotebook* mTabs = nullptr;
    qelundo::wx::HistoryListCtrl* mHistoryList = nullptr;
    wxMenu* mEditMenu = nullptr;
    int mNextNumber = 1;
};

/// One document's page: its lines and a text field for the selected one.
class DocumentPage : public wxPanel {
public:
    DocumentPage(wxWindow* inParent, ListDocument& ioDocument);

    ListDocument& GetDocument() const { return mDocument; }
    wxListBox* GetLines() const { return mLines; }
    wxTextCtrl* GetEditor() const { return mEditor; }
    /// The selected line, or -1.
    int GetSelection() const;

    /// Selects line `inLine`, as a click on it does.
    void Select(int inLine);
    /// Adds a line after the selected one (or at the end) and selects it.
    void AddLine();
    /// Removes the selected line.
    void DeleteLine();
    /// Moves the selected line up (-1) or down (+1).
    void MoveLine(int inBy);

private:
    void Reload(int inSelect);
    void SelectionChanged();

    ListDocument& mDocument;
    wxListBox* mLines;
    wxTextCtrl* mEditor;
    bool mReloading = false;
};

} // namespace lists
