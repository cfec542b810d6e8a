/*
 * Shows the state of a MultiUndoer to a wxWidgets program as events, menu texts, window titles and
 * document flags. Operations run inside an OperationScope; after it closes, RefreshState reads the
 * undoer into the cached members, updates the menu, marks and listeners, and lets SendEvents
 * report the differences. Changes made directly on the undoer arrive through UndoerChanged and
 * take the same refresh. Failures travel as exception pointers: Post rethrows them, the other
 * operations send EVT_HISTORY_FAILED. Handlers may destroy the history, hence the weak references.
 */
#include <qelundo/wx/History.h>

#include "../CountedOperation.h"
#include "../NextSteps.h"
#include "EditCommands.h"
#include "Listener.h"
#include "Strings.h"

#include <qelcore/Localizer.h>
#include <qelundo/ClearUndoStackAction.h>

#include <wx/docview.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <limits>

namespace qelundo::wx {

// The undoer that tells its History when an operation ends normally, also
// when the host calls it directly.
class History::Undoer final : public MultiUndoer {
public:
    Undoer(std::int32_t inMaxLevels, History* inOwner)
        : MultiUndoer(inMaxLevels)
        , mOwner(inOwner)
    { }

    // GetUndoerPtr shares ownership, so the undoer can outlive its History; without this call a
    // later change would reach a destroyed owner.
    void Detach() noexcept { mOwner = nullptr; }

protected:
    void OnItemsChanged() override
    {
        if (mOwner)
            mOwner->UndoerChanged();
    }

private:
    History* mOwner;
};

// Counts the History's own operations, so that the undoer's end-of-operation
// call does not send the events twice.
class History::OperationScope final : public qelundo::detail::CountedOperation<wxWeakRef<History>> {
public:
    // The base holds the history weakly, since it may be destroyed while the operation runs.
    explicit OperationScope(History& ioHistory)
        : CountedOperation(&ioHistory, ioHistory.mOperationDepth, ioHistory.mUndoer)
    { }
};

namespace detail {

// Keeps a document's modified flag or a window's title in step with the
// clean state; forgets its target when that is destroyed.
class ModifiedMark {
public:
    ModifiedMark() = default;
    ModifiedMark(const ModifiedMark&) = delete;
    ModifiedMark& operator=(const ModifiedMark&) = delete;
    virtual ~ModifiedMark() = default;
    virtual void Apply(bool inModified) = 0;
    // Whether this marks `inTarget`; with null, whether its target is gone.
    virtual bool Marks(const wxTrackable* inTarget) const = 0;
};

namespace {

class DocumentMark final : public ModifiedMark {
public:
    explicit DocumentMark(wxDocument& ioDocument)
        : mDocument(&ioDocument)
    { }
    void Apply(bool inModified) override
    {
        // Modify is called only on a difference, so a refresh that leaves the clean state alone
        // does not touch the document.
        if (mDocument && mDocument->IsModified() != inModified)
            mDocument->Modify(inModified);
    }
    bool Marks(const wxTrackable* inTarget) const override { return mDocument.get() == inTarget; }

private:
    wxWeakRef<wxDocument> mDocument;
};

class TitleMark final : public ModifiedMark {
public:
    TitleMark(wxTopLevelWindow& ioWindow, const wxString& inTitle)
        : mWindow(&ioWindow)
        , mTitle(inTitle)
    { }
    void Apply(bool inModified) override
    {
        if (!mWindow)
            return;
        // Built from the stored title, not from the window's current one, so stars do not pile up:
        // "a.txt" becomes "*a.txt" when modified and "a.txt" again when clean.
        const wxString title = inModified ? wxS("*") + mTitle : mTitle;
        if (mWindow->GetTitle() != title)
            mWindow->SetTitle(title);
    }
    bool Marks(const wxTrackable* inTarget) const override { return mWindow.get() == inTarget; }

private:
    wxWeakRef<wxTopLevelWindow> mWindow;
    wxString mTitle;
};

} // namespace

void HistoryLinks::Attach(History& ioHistory, Listener& ioListener)
{
    std::vector<Listener*>& listeners = ioHistory.mListeners;
    // A listener is held once, so a second attach does not make it hear each change twice.
    if (std::find(listeners.begin(), listeners.end(), &ioListener) == listeners.end())
        listeners.push_back(&ioListener);
}

void HistoryLinks::Detach(History& ioHistory, Listener& ioListener) noexcept
{
    std::vector<Listener*>& listeners = ioHistory.mListeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), &ioListener), listeners.end());
}

} // namespace detail

namespace {

int ClampToInt(std::uint64_t inValue)
{
    // Compares in 64 bits before narrowing: where int has 32 bits, 2147483648 becomes 2147483647.
    return inValue > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
        ? std::numeric_limits<int>::max()
        : static_cast<int>(inValue);
}

wxString Localized(const char* inKey)
{
    return detail::ToWx(qelcore::config::Localizer::Translate(inKey));
}

wxString MessageOf(const std::exception_ptr& inError)
{
    // Rethrowing gives access to the exception's type; inError must not be null.
    try {
        std::rethrow_exception(inError);
    } catch (const std::exception& error) {
        return wxString::FromUTF8(error.what());
    } catch (...) {
        return wxS("unknown exception");
    }
}

} // namespace

History::History(std::int32_t inMaxLevels)
    : mBound(new Undoer(inMaxLevels, this))
    , mMenu(std::make_unique<detail::EditMenu>())
{
    // mUndoer shares ownership, while mBound keeps access to Detach for the destructor.
    mUndoer.reset(mBound);
    mCleanSerial = mUndoer->GetCurSerialNumber();
    mUndoText = GetBareUndoText();
    mRedoText = GetBareRedoText();
}

// Cuts off the undoer first, then resets the menu, then tells the listeners from the last attached
// to the first. Each HistoryDestroyed must shorten mListeners, or the loop would not end.
History::~History()
{
    mBound->Detach();
    try {
        mMenu->Update(false, GetBareUndoText(), false, GetBareRedoText());
    } catch (...) {
        // A failed translation leaves the menu disabled as it was set last.
    }
    // A listener detaches itself when told.
    while (!mListeners.empty())
        mListeners.back()->HistoryDestroyed(*this);
}

MultiUndoer& History::GetUndoer() const noexcept
{
    return *mUndoer;
}

boost::intrusive_ptr<MultiUndoer> History::GetUndoerPtr() const noexcept
{
    return mUndoer;
}

wxString History::GetBareUndoText()
{
    return Localized("$$$/qelundo/Undo=&Undo");
}

wxString History::GetBareRedoText()
{
    return Localized("$$$/qelundo/Redo=&Redo");
}

// Refreshes after a failed post too, then rethrows to the caller instead of sending an event. The
// post's own error takes precedence over one from the refresh.
void History::Post(ActionPtr inAction)
{
    const wxWeakRef<History> self(this);
    std::exception_ptr error;
    {
        // While the scope is open, UndoerChanged holds back; the inner block closes it before the
        // one refresh below.
        OperationScope scope(*this);
        try {
            scope.Undoer().PostAction(std::move(inAction));
        } catch (...) {
            error = std::current_exception();
        }
    }
    std::exception_ptr readError;
    // The operation may have destroyed the history: its members are then off limits, but the
    // error, a local, is still thrown.
    if (self)
        readError = SafeRefreshState();
    if (error)
        std::rethrow_exception(error);
    if (readError)
        std::rethrow_exception(readError);
}

// Common path of the operations that must not throw at their caller. The state is refreshed after
// a failure too; if the history is gone, the error is dropped.
template <class Operation>
void History::RunOperation(Operation inOperation)
{
    const wxWeakRef<History> self(this);
    std::exception_ptr error;
    {
        OperationScope scope(*this);
        try {
            inOperation(scope.Undoer());
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!self)
        return;
    const std::exception_ptr readError = SafeRefreshState();
    // Tests self again because the refresh runs handlers as well. Only one error is reported, the
    // operation's before the refresh's.
    if (self && (error || readError))
        ReportFailure(error ? error : readError);
}

void History::ReportFailure(const std::exception_ptr& inError)
{
    try {
        // A local copy, so the log line can still be written when a handler has destroyed the
        // history.
        const wxString message = MessageOf(inError);
        HistoryEvent event(EVT_HISTORY_FAILED, this);
        event.SetString(message);
        bool handled = false;
        // A handler that throws counts as not having handled the event, so the failure still
        // reaches the log.
        try {
            handled = ProcessEvent(event);
        } catch (...) {
            handled = false;
        }
        if (!handled)
            wxLogError("qelundo: an undo operation failed: %s", message);
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}

void History::Undo()
{
    RunOperation([](MultiUndoer& ioUndoer) { ioUndoer.Undo(); });
}

void History::Redo()
{
    RunOperation([](MultiUndoer& ioUndoer) { ioUndoer.Redo(); });
}

void History::SetLevel(int inLevel)
{
    // Accepts 0 to size() inclusive: with three items 0 to 3 pass, while -1 and 4 are ignored
    // without a refresh.
    if (inLevel < 0 || static_cast<std::uint64_t>(inLevel) > mUndoer->size())
        return;
    RunOperation([inLevel](MultiUndoer& ioUndoer) { ioUndoer.GotoLevel(inLevel); });
}

void History::UndoPermanently()
{
    RunOperation([](MultiUndoer& ioUndoer) { ioUndoer.UndoPermanently(); });
}

void History::Clear()
{
    // Clearing is itself posted as an action and gets the same refresh and error report as the
    // other operations.
    RunOperation([](MultiUndoer& ioUndoer) { ioUndoer.PostAction(new ClearUndoStackAction()); });
}

void History::SetClean()
{
    mCleanSerial = mUndoer->GetCurSerialNumber();
    Refresh();
}

void History::ResetClean()
{
    // Without a stored serial number every position counts as modified, until SetClean stores one.
    mCleanSerial.reset();
    Refresh();
}

void History::UndoerChanged()
{
    // An operation of this class refreshes by itself once its scope has closed; a change made
    // directly on the undoer has only this call.
    if (mOperationDepth == 0)
        Refresh();
}

void History::Refresh()
{
    const wxWeakRef<History> self(this);
    const std::exception_ptr readError = SafeRefreshState();
    if (self && readError)
        ReportFailure(readError);
}

// What Undo and Redo would do and the level, as the undoer tells them. The
// actions stay held by the undoer while the texts are read.
History::Position History::ReadPosition() const
{
    const qelundo::detail::NextSteps next = qelundo::detail::ReadNextSteps(*mUndoer);
    return Position { next.undoable.get(), next.redoable.get(), next.level };
}

// A stale action stops Undo and Redo: the menus say so. The host's code that
// this asks (viability, names) may throw: the menus then show the bare text,
// and the first exception is handed back.
std::exception_ptr History::RefreshTexts(const Position& inPosition)
{
    std::exception_ptr error;
    // Keeps the first exception and answers with the fallback. The fallback is an argument,
    // evaluated before the question, so an exception from the localiser is not caught here but in
    // SafeRefreshState.
    const auto ask = [&error](const auto& inQuestion, auto inFallback) {
        try {
            return inQuestion();
        } catch (...) {
            if (!error)
                error = std::current_exception();
            return inFallback;
        }
    };
    const Action* undoable = inPosition.undoable;
    const Action* redoable = inPosition.redoable;
    // A null action is not asked at all, and one whose CanUndo throws counts as not undoable.
    // mCanUndo must be set before the text below, which depends on it.
    mCanUndo = undoable && ask([undoable] { return undoable->CanUndo(); }, false);
    mCanRedo = redoable && ask([redoable] { return redoable->CanRedo(); }, false);
    mUndoText = mCanUndo ? ask([undoable] { return detail::ToWx(undoable->GetUndoDescription()); },
                    GetBareUndoText())
                         : GetBareUndoText();
    mRedoText = mCanRedo ? ask([redoable] { return detail::ToWx(redoable->GetRedoDescription()); },
                    GetBareRedoText())
                         : GetBareRedoText();
    return error;
}

// The texts come from the installed localiser, which may throw (or run out
// of memory) like any host code: the failure is handed back, never thrown
// into the caller's event loop.
std::exception_ptr History::SafeRefreshState() noexcept
{
    // An exception from ReadPosition or a bare text ends the refresh early: the menu, listeners
    // and events are then not reached.
    try {
        return RefreshState();
    } catch (...) {
        return std::current_exception();
    }
}

std::exception_ptr History::RefreshState()
{
    // Copied before the members change, so that SendEvents can tell which values differ.
    const State before { mUndoText, mRedoText, mLevel, mCount, mCanUndo, mCanRedo, mClean };

    const Position position = ReadPosition();
    std::exception_ptr error = RefreshTexts(position);
    const MultiUndoer& undoer = *mUndoer;
    mLevel = ClampToInt(position.level);
    mCount = ClampToInt(undoer.size());
    // With 7 stored, the history is clean at serial number 7, also on a return to it, and modified
    // at 8. The check for a stored value comes first, as an empty one must not be read.
    mClean = mCleanSerial && *mCleanSerial == undoer.GetCurSerialNumber();

    // The library's own followers first: menus, marks, lists and groups match
    // the history before any handler of the host runs.
    const auto keep = [&error](const auto& inStep) {
        // A follower that throws does not keep the others from being updated; an error from
        // RefreshTexts stays the first.
        try {
            inStep();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    };
    keep([this] { mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText); });
    for (const std::unique_ptr<detail::ModifiedMark>& mark : mMarks)
        keep([this, &mark] { mark->Apply(!mClean); });
    const wxWeakRef<History> self(this);
    // Walks a copy because HistoryChanged may attach or detach listeners and so invalidate
    // iterators. One attached meanwhile waits for the next refresh; one detached meanwhile is
    // skipped by the search below, so its pointer is not used.
    const std::vector<detail::Listener*> listeners = mListeners;
    for (detail::Listener* listener : listeners) {
        if (!self)
            return error;
        if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end())
            keep([this, listener] { listener->HistoryChanged(*this); });
    }
    if (!self)
        return error;
    const std::exception_ptr handlerError = SendEvents(before);
    // Uses locals only, since a handler may just have destroyed the history.
    return error ? error : handlerError;
}

// A handler may delete this history (against the rules) or change it; each
// event reports the value read before, and the sequence stops once the
// history is gone. A handler that throws does not stop the others.
std::exception_ptr History::SendEvents(const State& inBefore)
{
    // A handler that changes the history causes a nested refresh, whose events go out before the
    // rest of these. If the level falls from 3 to 2 and an undo text handler undoes once more,
    // level 1 is sent before level 2.
    const State now { mUndoText, mRedoText, mLevel, mCount, mCanUndo, mCanRedo, mClean };
    const wxWeakRef<History> self(this);
    std::exception_ptr error;
    const auto send
        = [this, &self, &error](wxEventType inType, int inValue, const wxString& inText) {
              if (!self)
                  return;
              try {
                  HistoryEvent event(inType, this);
                  event.SetInt(inValue);
                  event.SetString(inText);
                  ProcessEvent(event);
              } catch (...) {
                  if (!error)
                      error = std::current_exception();
              }
          };
    if (inBefore.canUndo != now.canUndo)
        send(EVT_HISTORY_CAN_UNDO, now.canUndo, wxString());
    if (inBefore.canRedo != now.canRedo)
        send(EVT_HISTORY_CAN_REDO, now.canRedo, wxString());
    if (inBefore.undoText != now.undoText)
        send(EVT_HISTORY_UNDO_TEXT, 0, now.undoText);
    if (inBefore.redoText != now.redoText)
        send(EVT_HISTORY_REDO_TEXT, 0, now.redoText);
    if (inBefore.level != now.level)
        send(EVT_HISTORY_LEVEL, now.level, wxString());
    if (inBefore.count != now.count)
        send(EVT_HISTORY_COUNT, now.count, wxString());
    if (inBefore.clean != now.clean)
        send(EVT_HISTORY_CLEAN, now.clean, wxString());
    // Sent even when no value differs, as when an action is replaced by one with the same text.
    send(EVT_HISTORY_CHANGED, 0, wxString());
    return error;
}

void History::SetEditMenu(wxMenu* inMenu)
{
    // Only the new menu is updated; items of an earlier one keep their last label and state. Null
    // ends the updates.
    mMenu->SetMenu(inMenu);
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

wxMenu* History::GetEditMenu() const
{
    return mMenu->GetMenu();
}

void History::SetUndoAccelerator(const wxString& inAccelerator)
{
    // Appended to the label as it stands, so it must bring its own tab, as in "\tCtrl+Z".
    mMenu->SetUndoAccelerator(inAccelerator);
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

void History::SetRedoAccelerator(const wxString& inAccelerator)
{
    mMenu->SetRedoAccelerator(inAccelerator);
    mMenu->Update(mCanUndo, mUndoText, mCanRedo, mRedoText);
}

wxString History::GetUndoAccelerator() const
{
    return mMenu->GetUndoAccelerator();
}

wxString History::GetRedoAccelerator() const
{
    return mMenu->GetRedoAccelerator();
}

void History::BindEditCommands(wxEvtHandler& ioHandler)
{
    // Qualified, because the member of the same name hides the template.
    detail::BindEditCommands(*this, ioHandler);
}

void History::ForgetExpiredMarks()
{
    // Runs when a mark is added, not when a target dies; until then an expired mark stays listed
    // and its Apply does nothing.
    mMarks.erase(std::remove_if(mMarks.begin(), mMarks.end(),
                     [](const auto& inMark) { return inMark->Marks(nullptr); }),
        mMarks.end());
}

void History::TrackModified(wxDocument& ioDocument)
{
    ForgetExpiredMarks();
    auto found = std::find_if(mMarks.begin(), mMarks.end(),
        [&ioDocument](const auto& inMark) { return inMark->Marks(&ioDocument); });
    if (found == mMarks.end()) {
        mMarks.push_back(std::make_unique<detail::DocumentMark>(ioDocument));
        // push_back may move the storage and invalidate found, so it is taken anew.
        found = mMarks.end() - 1;
    }
    (*found)->Apply(!mClean);
}

void History::TrackTitle(wxTopLevelWindow& ioWindow, const wxString& inTitle)
{
    ForgetExpiredMarks();
    const auto found = std::find_if(mMarks.begin(), mMarks.end(),
        [&ioWindow](const auto& inMark) { return inMark->Marks(&ioWindow); });
    // The old mark is replaced, not reused as in TrackModified, because it holds the title; two
    // marks for one window would overwrite each other's title at each refresh.
    if (found != mMarks.end())
        mMarks.erase(found);
    mMarks.push_back(std::make_unique<detail::TitleMark>(ioWindow, inTitle));
    // Shows the present state at once, without waiting for the next refresh.
    mMarks.back()->Apply(!mClean);
}

} // namespace qelundo::wx
