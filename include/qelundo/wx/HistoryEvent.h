// HistoryEvent: what a History or a HistoryGroup sends to the handlers bound
// to it, one event type per change.
//
//     history.Bind(qelundo::wx::EVT_HISTORY_CLEAN, [&](qelundo::wx::HistoryEvent& inEvent) {
//         frame.SetTitle(inEvent.GetFlag() ? "Drawing" : "*Drawing");
//     });
//     history.Bind(qelundo::wx::EVT_HISTORY_FAILED, [&](qelundo::wx::HistoryEvent& inEvent) {
//         statusBar->SetStatusText(inEvent.GetString());   // handled: no wxLogError
//     });
//
// The events are processed at once (wxEvtHandler::ProcessEvent), in this
// order after every operation: CAN_UNDO, CAN_REDO, UNDO_TEXT, REDO_TEXT,
// LEVEL, COUNT, CLEAN (each only when its value changed), then CHANGED; a
// failure adds FAILED after them. A group sends ACTIVE last when another
// history becomes active. A handler that throws does not stop the others;
// its exception is reported as a failure.
#pragma once

#include <qelundo/wx/Export.h>

#include <wx/event.h>

namespace qelundo::wx {

class History;

/// The event of a history's (or a group's) change: GetInt() holds the new
/// level or count, or 1 and 0 for a flag; GetString() the new text or the
/// failure's message.
class QELUNDO_WX_API HistoryEvent : public wxCommandEvent {
public:
    /// Makes an event of the type `inType` about `inHistory` (may be null).
    explicit HistoryEvent(wxEventType inType = wxEVT_NULL, History* inHistory = nullptr);

    /// Returns the history whose state the event reports: the one that sent
    /// it, or a group's active history (null when none is active).
    History* GetHistory() const noexcept { return mHistory; }
    /// Returns the new value of a flag (can undo, can redo, clean).
    bool GetFlag() const noexcept { return GetInt() != 0; }

    /// Returns a copy, for wxPostEvent and QueueEvent.
    /// Throws: std::bad_alloc.
    wxEvent* Clone() const override;

private:
    History* mHistory;
};

/// Whether undo is possible changed (GetFlag()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_CAN_UNDO, HistoryEvent);
/// Whether redo is possible changed (GetFlag()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_CAN_REDO, HistoryEvent);
/// The undo menu text changed (GetString()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_UNDO_TEXT, HistoryEvent);
/// The redo menu text changed (GetString()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_REDO_TEXT, HistoryEvent);
/// The level, the number of undone actions, changed (GetInt()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_LEVEL, HistoryEvent);
/// The number of actions held changed (GetInt()).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_COUNT, HistoryEvent);
/// The clean state changed (GetFlag(): clean).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_CLEAN, HistoryEvent);
/// Sent last, once after every operation, also one that failed.
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_CHANGED, HistoryEvent);
/// An operation started by a menu, a list row or a method that never throws
/// failed (GetString(): the message). Unhandled, it goes to wxLogError.
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_FAILED, HistoryEvent);
/// A group's active history changed (GetHistory(): the new one, or null).
wxDECLARE_EXPORTED_EVENT(QELUNDO_WX_API, EVT_HISTORY_ACTIVE, HistoryEvent);

} // namespace qelundo::wx
