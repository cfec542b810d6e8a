// The Edit menu and the wxID_UNDO / wxID_REDO commands of a History or a
// HistoryGroup: both offer CanUndo, GetUndoText, Undo and the accelerators
// under the same names.
#pragma once

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/string.h>
#include <wx/weakref.h>

namespace qelundo::wx::detail {

// The undo and redo items of one menu (not owned; forgotten when it is
// destroyed), with the accelerators that their labels end in.
class EditMenu {
public:
    EditMenu();

    void SetMenu(wxMenu* inMenu) { mMenu = inMenu; }
    wxMenu* GetMenu() const { return mMenu.get(); }
    void SetUndoAccelerator(const wxString& inAccelerator) { mUndoAccelerator = inAccelerator; }
    void SetRedoAccelerator(const wxString& inAccelerator) { mRedoAccelerator = inAccelerator; }
    const wxString& GetUndoAccelerator() const { return mUndoAccelerator; }
    const wxString& GetRedoAccelerator() const { return mRedoAccelerator; }

    // Sets the two items' labels and enabled state; an item that already
    // shows them is left alone.
    void Update(bool inCanUndo, const wxString& inUndoText, bool inCanRedo,
        const wxString& inRedoText) const;

private:
    wxWeakRef<wxMenu> mMenu;
    wxString mUndoAccelerator;
    wxString mRedoAccelerator;
};

// Sets one item's label and enabled state when they differ.
void UpdateMenuItem(wxMenu& ioMenu, int inId, bool inEnabled, const wxString& inLabel);

// Binds wxID_UNDO and wxID_REDO's commands and update events on `ioHandler`
// to `ioSource`, through a weak reference: once the source is destroyed the
// commands do nothing and the update events disable them.
template <class Source>
void BindEditCommands(Source& ioSource, wxEvtHandler& ioHandler)
{
    const wxWeakRef<Source> source(&ioSource);
    ioHandler.Bind(
        wxEVT_MENU,
        [source](wxCommandEvent&) {
            if (source)
                source->Undo();
        },
        wxID_UNDO);
    ioHandler.Bind(
        wxEVT_MENU,
        [source](wxCommandEvent&) {
            if (source)
                source->Redo();
        },
        wxID_REDO);
    ioHandler.Bind(
        wxEVT_UPDATE_UI,
        [source](wxUpdateUIEvent& ioEvent) {
            ioEvent.Enable(source && source->CanUndo());
            if (source)
                ioEvent.SetText(source->GetUndoText() + source->GetUndoAccelerator());
        },
        wxID_UNDO);
    ioHandler.Bind(
        wxEVT_UPDATE_UI,
        [source](wxUpdateUIEvent& ioEvent) {
            ioEvent.Enable(source && source->CanRedo());
            if (source)
                ioEvent.SetText(source->GetRedoText() + source->GetRedoAccelerator());
        },
        wxID_REDO);
}

} // namespace qelundo::wx::detail
