/*
 * Defines the event types that report an undo history's state and the one event class they share,
 * a command event that also carries a pointer to the history.
 */
#include <qelundo/wx/HistoryEvent.h>

namespace qelundo::wx {

wxDEFINE_EVENT(EVT_HISTORY_CAN_UNDO, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_CAN_REDO, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_UNDO_TEXT, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_REDO_TEXT, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_LEVEL, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_COUNT, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_CLEAN, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_CHANGED, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_FAILED, HistoryEvent);
wxDEFINE_EVENT(EVT_HISTORY_ACTIVE, HistoryEvent);

HistoryEvent::HistoryEvent(wxEventType inType, History* inHistory)
    : wxCommandEvent(inType)
    , mHistory(inHistory)
{ }

// Without this override a queued event would be cloned as its base class and lose the history
// pointer.
wxEvent* HistoryEvent::Clone() const
{
    return new HistoryEvent(*this);
}

} // namespace qelundo::wx
