/*
 * Builds the default accelerator suffixes and writes label and enabled state into a menu's undo
 * and redo items, touching an item only where it differs.
 */
#include "EditCommands.h"

#include <wx/accel.h>

namespace qelundo::wx::detail {

namespace {

// wxCommandProcessor's defaults: Ctrl+Y redoes on Windows, Ctrl+Shift+Z
// elsewhere.
wxString DefaultRedoAccelerator()
{
#ifdef __WXMSW__
    return wxS("\t") + wxAcceleratorEntry(wxACCEL_CTRL, 'Y').ToString();
#else
    return wxS("\t") + wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z').ToString();
#endif
}

} // namespace

EditMenu::EditMenu()
    : mUndoAccelerator(wxS("\t") + wxAcceleratorEntry(wxACCEL_CTRL, 'Z').ToString())
    , mRedoAccelerator(DefaultRedoAccelerator())
{ }

void UpdateMenuItem(wxMenu& ioMenu, int inId, bool inEnabled, const wxString& inLabel)
{
    wxMenuItem* item = ioMenu.FindItem(inId);
    // A menu may lack either item; the other is still updated.
    if (!item)
        return;
    if (item->GetItemLabel() != inLabel)
        item->SetItemLabel(inLabel);
    if (item->IsEnabled() != inEnabled)
        item->Enable(inEnabled);
}

void EditMenu::Update(
    bool inCanUndo, const wxString& inUndoText, bool inCanRedo, const wxString& inRedoText) const
{
    wxMenu* menu = mMenu.get();
    if (!menu)
        return;
    // The accelerator is stored with its leading tab, which wxWidgets takes as the separator
    // between label and shortcut, so plain concatenation is enough.
    UpdateMenuItem(*menu, wxID_UNDO, inCanUndo, inUndoText + mUndoAccelerator);
    UpdateMenuItem(*menu, wxID_REDO, inCanRedo, inRedoText + mRedoAccelerator);
}

} // namespace qelundo::wx::detail
