// HistoryGroup: several histories (one per open document), one of them
// active, behind one Edit menu.
//
// The group does not own its histories; a history that is destroyed leaves
// the group (and stops being active). The group's Edit menu, its command
// handlers and its events follow the active history.
//
//     qelundo::wx::HistoryGroup group;
//     group.SetEditMenu(editMenu);
//     group.BindEditCommands(*frame);
//     group.Add(drawing1.history);
//     group.Add(drawing2.history);
//     notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxBookCtrlEvent& inEvent) {
//         group.SetActive(&documentAt(inEvent.GetSelection()).history);
//         inEvent.Skip();
//     });
//
// Events (HistoryEvent, GetHistory() the active history): CAN_UNDO,
// CAN_REDO, UNDO_TEXT, REDO_TEXT and CLEAN when the active history's values
// change (also by a change of the active history), then CHANGED; then
// ACTIVE when another history became active. An exception from a handler is
// caught and reported through EVT_HISTORY_FAILED, or wxLogError.
#pragma once

#include <qelundo/wx/Export.h>
#include <qelundo/wx/HistoryEvent.h>

#include <wx/event.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxMenu;

namespace qelundo::wx {

class History;

namespace detail {
class EditMenu;
} // namespace detail

/// Histories of which one is active, with one Edit menu.
class QELUNDO_WX_API HistoryGroup : public wxEvtHandler {
public:
    /// Makes an empty group.
    /// Throws: std::bad_alloc.
    HistoryGroup();
    HistoryGroup(const HistoryGroup&) = delete;
    HistoryGroup& operator=(const HistoryGroup&) = delete;
    /// Forgets the histories (they are not owned); leaves the edit menu as
    /// it is. Sends no event.
    ~HistoryGroup() override;

    /// Adds `ioHistory` (not owned) unless it is in the group already; it
    /// does not become active.
    /// Throws: std::bad_alloc.
    void Add(History& ioHistory);
    /// Removes `ioHistory`; when it was active, no history is active.
    void Remove(History& ioHistory);
    /// Returns the histories, in the order added.
    std::vector<History*> GetHistories() const;
    /// Returns the active history, or null.
    History* GetActive() const noexcept;
    /// Makes `inHistory` active (added first when it is not in the group);
    /// null makes none active. Sends the events for what changed.
    /// Throws: std::bad_alloc.
    void SetActive(History* inHistory);

    /// Returns whether the active history can undo.
    bool CanUndo() const noexcept { return mCanUndo; }
    /// Returns whether the active history can redo.
    bool CanRedo() const noexcept { return mCanRedo; }
    /// Returns the active history's undo text, or the bare "&Undo".
    wxString GetUndoText() const { return mUndoText; }
    /// Returns the active history's redo text, or the bare "&Redo".
    wxString GetRedoText() const { return mRedoText; }
    /// Returns whether the active history is clean (true without one).
    bool IsClean() const noexcept { return mClean; }

    /// Undoes in the active history; never throws.
    void Undo();
    /// Redoes in the active history; never throws.
    void Redo();

    /// Keeps the items wxID_UNDO and wxID_REDO of `inMenu` in step with the
    /// active history (see History::SetEditMenu).
    void SetEditMenu(wxMenu* inMenu);
    /// Returns the edit menu, or null.
    wxMenu* GetEditMenu() const;
    /// Sets what follows the undo text in the menu label ("\tCtrl+Z").
    void SetUndoAccelerator(const wxString& inAccelerator);
    /// Sets what follows the redo text in the menu label.
    void SetRedoAccelerator(const wxString& inAccelerator);
    /// Returns what follows the undo text in the menu label.
    wxString GetUndoAccelerator() const;
    /// Returns what follows the redo text in the menu label.
    wxString GetRedoAccelerator() const;
    /// Binds wxID_UNDO and wxID_REDO's commands and update events on
    /// `ioHandler` to the active history (see History::BindEditCommands).
    void BindEditCommands(wxEvtHandler& ioHandler);

private:
    class Link;

    void ActiveChanged(bool inActiveReplaced);
    void HistoryGone(History& ioHistory);
    void Send(wxEventType inType, int inValue, const wxString& inText);

    std::unique_ptr<Link> mLink;
    std::unique_ptr<detail::EditMenu> mMenu;
    History* mActive = nullptr;
    wxString mUndoText;
    wxString mRedoText;
    bool mCanUndo = false;
    bool mCanRedo = false;
    bool mClean = true;
};

} // namespace qelundo::wx
