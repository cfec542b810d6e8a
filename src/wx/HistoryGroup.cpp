/*
 * Lets several undo histories share one set of undo and redo commands and one Edit menu, all
 * acting on the history that is active. A Link listens to the member histories. A change in the
 * active one, or a switch to another, ends in ActiveChanged, which compares the new state with the
 * cached one, updates the menu and then sends events for the differences. With no active history
 * the group counts as clean, with nothing to undo or redo. Histories are held by plain pointer and
 * not owned.
 */
#include <qelundo/wx/HistoryGroup.h>

#include "EditCommands.h"
#include "Listener.h"

#include <qelundo/wx/History.h>

#include <wx/log.h>
#include <wx/weakref.h>

#include <algorithm>
#include <exception>

namespace qelundo::wx {

// The group's place among the followers of each of its histories.
class HistoryGroup::Link final : public detail::Listener {
public:
    explicit Link(HistoryGroup& ioGroup)
        : mGroup(ioGroup)
    { }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link()
    {
        // Leaves the remaining histories, so that none keeps a pointer to a destroyed listener.
        for (History* history : mHistories)
            detail::HistoryLinks::Detach(*history, *this);
    }

    void HistoryChanged(History& ioHistory) override
    {
        // Changes in the other histories are passed over: their state is read afresh when they
        // become active.
        if (&ioHistory == mGroup.mActive)
            mGroup.ActiveChanged(false);
    }
    void HistoryDestroyed(History& ioHistory) noexcept override
    {
        detail::HistoryLinks::Detach(ioHistory, *this);
        // Taken off the list before the group reports, so that handlers calling GetHistories no
        // longer find it.
        mHistories.erase(
            std::remove(mHistories.begin(), mHistories.end(), &ioHistory), mHistories.end());
        // The override is noexcept: an exception that got out would end the program.
        try {
            mGroup.HistoryGone(ioHistory);
        } catch (...) {
            // Out of memory while reporting: the group has let it go already.
        }
    }

    // Each history stands here at most once, in the order of adding, and is attached for as long
    // as it is listed.
    std::vector<History*> mHistories;

private:
    HistoryGroup& mGroup;
};

HistoryGroup::HistoryGroup()
    : mLink(std::make_unique<Link>(*this))
    , mMenu(std::make_unique<detail::EditMenu>())
    , mUndoText(History::GetBareUndoText())
    , mRedoText(History::GetBareRedoText())
{ }

// Defaulted here because deleting the Link through its unique_ptr needs the complete type.
HistoryGroup::~HistoryGroup() = default;

void HistoryGroup::Add(History& ioHistory)
{
    std::vector<History*>& histories = mLink->mHistories;
    if (std::find(histories.begin(), histories.end(), &ioHistory) != histories.end())
        return;
    // Listed first, attached second: a failed push_back leaves nothing attached, and a failed
    // Attach is undone by pop_back, which does not throw.
    histories.push_back(&ioHistory);
    try {
        detail::HistoryLinks::Attach(ioHistory, *mLink);
    } catch (...) {
        histories.pop_back();
        throw;
    }
}

void HistoryGroup::Remove(History& ioHistory)
{
    std::vector<History*>& histories = mLink->mHistories;
    const auto found = std::find(histories.begin(), histories.end(), &ioHistory);
    if (found == histories.end())
        return;
    histories.erase(found);
    detail::HistoryLinks::Detach(ioHistory, *mLink);
    // Comes last, so that handlers of the resulting events find the history already out of the
    // group.
    if (mActive == &ioHistory)
        SetActive(nullptr);
}

void HistoryGroup::HistoryGone(History& ioHistory)
{
    if (&ioHistory != mActive)
        return;
    // Cleared first, or ActiveChanged would question a history that is being destroyed.
    mActive = nullptr;
    ActiveChanged(true);
}

std::vector<History*> HistoryGroup::GetHistories() const
{
    return mLink->mHistories;
}

History* HistoryGroup::GetActive() const noexcept
{
    return mActive;
}

void HistoryGroup::SetActive(History* inHistory)
{
    if (inHistory == mActive) {
        // Choosing the active history again still refreshes the menu and sends
        // EVT_HISTORY_CHANGED, but not EVT_HISTORY_ACTIVE.
        ActiveChanged(false);
        return;
    }
    // Done before the assignment: if Add throws, the former history stays active. A history
    // already in the group is not added twice.
    if (inHistory)
        Add(*inHistory);
    mActive = inHistory;
    ActiveChanged(true);
}

void HistoryGroup::Send(wxEventType inType, int inValue, const wxString& inText)
{
    HistoryEvent event(inType, mActive);
    event.SetInt(inValue);
    event.SetString(inText);
    ProcessEvent(event);
}

void HistoryGroup::ActiveChanged(bool inActiveReplaced)
{
    const History* active = mActive;
    const bool canUndo = active && active->CanUndo();
    const bool canRedo = active && active->CanRedo();
    const bool clean = !active || active->IsClean();
    const wxString undoText = active ? active->GetUndoText() : History::GetBareUndoText();
    const wxString redoText = active ? active->GetRedoText() : History::GetBareRedoText();
    const bool undoChanged = canUndo != mCanUndo;
    const bool redoChanged = canRedo != mCanRedo;
    const bool cleanChanged = clean != mClean;
    const bool undoTextChanged = undoText != mUndoText;
    const bool redoTextChanged = redoText != mRedoText;
    // The cache and the menu are brought up to date before the first event, so a handler that asks
    // the group or causes another change meets the new state. If the active history goes from
    // nothing to undo to one undoable action, EVT_HISTORY_CAN_UNDO goes out with 1, and no
    // EVT_HISTORY_CAN_REDO follows while redo stays impossible.
    mCanUndo = canUndo;
    mCanRedo = canRedo;
    mClean = clean;
    mUndoText = undoText;
    mRedoText = redoText;
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);

    // A handler may destroy the group (against the rules): the sequence
    // stops then. One that throws does not stop the others.
    const wxWeakRef<HistoryGroup> self(this);
    std::exception_ptr error;
    const auto send = [this, &self, &error](
                          bool inWanted, wxEventType inType, int inValue, const wxString& inText) {
        if (!inWanted || !self)
            return;
        try {
            Send(inType, inValue, inText);
        } catch (...) {
            // The first exception is kept and reported once, after the whole sequence; later ones
            // are dropped.
            if (!error)
                error = std::current_exception();
        }
    };
    send(undoChanged, EVT_HISTORY_CAN_UNDO, canUndo, wxString());
    send(redoChanged, EVT_HISTORY_CAN_REDO, canRedo, wxString());
    send(undoTextChanged, EVT_HISTORY_UNDO_TEXT, 0, undoText);
    send(redoTextChanged, EVT_HISTORY_REDO_TEXT, 0, redoText);
    send(cleanChanged, EVT_HISTORY_CLEAN, clean, wxString());
    send(true, EVT_HISTORY_CHANGED, 0, wxString());
    send(inActiveReplaced, EVT_HISTORY_ACTIVE, 0, wxString());
    if (!self || !error)
        return;
    wxString message = wxS("unknown exception");
    try {
        // Rethrown only to reach its text; anything not derived from std::exception keeps the
        // default message.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        message = wxString::FromUTF8(failure.what());
    } catch (...) { }
    HistoryEvent failed(EVT_HISTORY_FAILED, mActive);
    failed.SetString(message);
    bool handled = false;
    try {
        handled = ProcessEvent(failed);
    } catch (...) {
        // A failure handler that throws counts as not having handled it, so the message still goes
        // to the log.
        handled = false;
    }
    if (!handled)
        wxLogError("qelundo: an undo operation failed: %s", message);
}

void HistoryGroup::Undo()
{
    // Nothing is updated here: the cached state follows when the history notifies the Link.
    if (mActive)
        mActive->Undo();
}

void HistoryGroup::Redo()
{
    if (mActive)
        mActive->Redo();
}

void HistoryGroup::SetEditMenu(wxMenu* inMenu)
{
    mMenu->SetMenu(inMenu);
    // Gives the new menu the cached state at once instead of at the next change.
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

wxMenu* HistoryGroup::GetEditMenu() const
{
    return mMenu->GetMenu();
}

void HistoryGroup::SetUndoAccelerator(const wxString& inAccelerator)
{
    mMenu->SetUndoAccelerator(inAccelerator);
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

void HistoryGroup::SetRedoAccelerator(const wxString& inAccelerator)
{
    mMenu->SetRedoAccelerator(inAccelerator);
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

wxString HistoryGroup::GetUndoAccelerator() const
{
    return mMenu->GetUndoAccelerator();
}

wxString HistoryGroup::GetRedoAccelerator() const
{
    return mMenu->GetRedoAccelerator();
}

void HistoryGroup::BindEditCommands(wxEvtHandler& ioHandler)
{
    // The prefix is needed: the plain name would find this member function.
    detail::BindEditCommands(*this, ioHandler);
}

} // namespace qelundo::wx
