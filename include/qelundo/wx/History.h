// History: a MultiUndoer that wxWidgets code binds to.
//
// The history owns one reference to its MultiUndoer and tells wx code about
// every change through its own events (HistoryEvent.h): whether undo and redo
// are possible, their menu texts, the level, the count, the clean state, and
// one EVT_HISTORY_CHANGED after every operation. Like wxCommandProcessor it
// keeps the wxID_UNDO and wxID_REDO items of an Edit menu in step (texts with
// their accelerators, enabled state), and it answers the menu commands and
// the wxEVT_UPDATE_UI events of toolbars for a window that it is bound to.
// It keeps a frame's title or a wxDocument's modified flag in step with the
// clean state.
//
//     qelundo::wx::History history(100);          // keeps 99 steps
//     history.SetEditMenu(editMenu);               // "&Undo\tCtrl+Z", disabled
//     history.BindEditCommands(*frame);            // wxID_UNDO, wxID_REDO: menu and tools
//     history.TrackTitle(*frame, "Drawing");       // "*Drawing" while modified
//     history.Post(new InsertText(doc, "abc"));    // undo: "&Undo Typing\tCtrl+Z"
//     history.SetClean();                          // after a save
//
// Lifetimes: the History is an ordinary object (a member of the document,
// say). The MultiUndoer it wraps is reference-counted: whoever takes
// GetUndoerPtr() shares it, and it may outlive the History; once the History
// is gone the undoer works on and notifies nobody. A menu, a window, a list
// control or a group that still refers to a destroyed History is left
// harmless: the menu items are disabled with their bare texts, the commands
// do nothing and the update events disable their tools. A menu, window or
// document destroyed first is forgotten. Do not delete the History from code
// that it calls (an event handler, an action, a hook): use CallAfter.
//
// Threads: use a History, its undoer and its actions from the GUI thread
// only, like every wx window.
//
// Failures: Post() throws what the action throws. Undo, Redo, SetLevel,
// UndoPermanently, Clear and Refresh never throw: a failure is reported
// through EVT_HISTORY_FAILED and, when no handler handles that event, with
// wxLogError. In both cases every other event has been sent first, so menus,
// lists and titles match the history. An exception thrown by a handler of
// these events is caught and reported the same way. Code that calls the
// undoer directly gets the events when the operation ends normally; after
// catching an exception from it, call Refresh().
#pragma once

#include <qelundo/MultiUndoer.h>
#include <qelundo/wx/Export.h>
#include <qelundo/wx/HistoryEvent.h>

#include <wx/event.h>
#include <wx/string.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class wxDocument;
class wxMenu;
class wxTopLevelWindow;

namespace qelundo::wx {

namespace detail {
class EditMenu;
class Listener;
class HistoryLinks;
class ModifiedMark;
} // namespace detail

/// An undo history for wxWidgets code: a MultiUndoer with events, an Edit
/// menu, command handlers and the clean state.
class QELUNDO_WX_API History : public wxEvtHandler {
public:
    /// Makes an empty history around a new MultiUndoer with the level limit
    /// `inMaxLevels` (see MultiUndoer's constructor), clean from the start.
    /// Throws: std::bad_alloc.
    explicit History(std::int32_t inMaxLevels = MultiUndoer::kUnlimitedLevels);
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    /// Leaves the edit menu disabled with its bare texts, tells the list
    /// controls and groups that show it, detaches from the undoer and drops
    /// this object's reference to it. Sends no event.
    ~History() override;

    /// Returns the wrapped undoer, for code that works on a MultiUndoer.
    MultiUndoer& GetUndoer() const noexcept;
    /// Returns a new reference to the wrapped undoer; it may outlive this
    /// object.
    boost::intrusive_ptr<MultiUndoer> GetUndoerPtr() const noexcept;

    /// Posts `inAction` (MultiUndoer::PostAction), then sends the events.
    /// Calls: what PostAction calls; then the handlers.
    /// Throws: what PostAction throws, or else what a handler threw, after
    /// the events were sent.
    void Post(ActionPtr inAction);

    /// Returns whether Undo() would undo an action: the newest done one
    /// exists and its CanUndo() is true (a stale action stops Undo).
    bool CanUndo() const noexcept { return mCanUndo; }
    /// Returns whether Redo() would redo an action.
    bool CanRedo() const noexcept { return mCanRedo; }
    /// Returns the undo menu text without the accelerator: the newest done
    /// action's undo description when CanUndo(), or the bare "&Undo".
    wxString GetUndoText() const { return mUndoText; }
    /// Returns the redo menu text without the accelerator.
    wxString GetRedoText() const { return mRedoText; }
    /// Returns the number of actions that are not done.
    int GetLevel() const noexcept { return mLevel; }
    /// Returns the number of actions held.
    int GetCount() const noexcept { return mCount; }
    /// Returns whether the current serial number is the clean one.
    bool IsClean() const noexcept { return mClean; }
    /// Returns !IsClean(), as wxDocument::IsModified names it.
    bool IsModified() const noexcept { return !mClean; }
    /// Returns the serial number recorded by SetClean(), or no value after
    /// ResetClean().
    std::optional<std::int32_t> GetCleanSerialNumber() const noexcept { return mCleanSerial; }

    /// Undoes the newest done action (MultiUndoer::Undo); never throws.
    void Undo();
    /// Redoes the oldest undone action (MultiUndoer::Redo); never throws.
    void Redo();
    /// Moves to the level `inLevel` (MultiUndoer::GotoLevel): 0 redoes
    /// everything, GetCount() undoes everything; a level out of that range
    /// does nothing. Never throws.
    void SetLevel(int inLevel);
    /// Undoes the newest done action and forgets every undone action
    /// (MultiUndoer::UndoPermanently); never throws.
    void UndoPermanently();
    /// Empties the list and keeps the current serial number, so the clean
    /// state is kept (posts a ClearUndoStackAction); never throws.
    void Clear();
    /// Records the current state as the clean one (after a save); sends the
    /// events for what changed.
    void SetClean();
    /// Forgets the clean state: no state is clean any more.
    void ResetClean();
    /// Reads the undoer again and sends the events for what differs, then
    /// EVT_HISTORY_CHANGED. Call it after catching an exception from the
    /// undoer, and after the language changed. An exception from the host's
    /// code that it asks (CanUndo, CanRedo, descriptions) leaves that menu
    /// item disabled with its bare text and is reported; never throws.
    void Refresh();

    /// Keeps the items wxID_UNDO and wxID_REDO of `inMenu` (null: none) in
    /// step: their labels (text and accelerator) and enabled state. The menu
    /// is not owned; one destroyed first is forgotten.
    void SetEditMenu(wxMenu* inMenu);
    /// Returns the edit menu, or null.
    wxMenu* GetEditMenu() const;
    /// Sets what follows the undo text in the menu label, "\tCtrl+Z" by
    /// default.
    void SetUndoAccelerator(const wxString& inAccelerator);
    /// Sets what follows the redo text, "\tCtrl+Shift+Z" by default
    /// ("\tCtrl+Y" on Windows).
    void SetRedoAccelerator(const wxString& inAccelerator);
    /// Returns what follows the undo text in the menu label.
    wxString GetUndoAccelerator() const;
    /// Returns what follows the redo text in the menu label.
    wxString GetRedoAccelerator() const;
    /// Binds to `ioHandler` (a frame, usually) the commands wxID_UNDO and
    /// wxID_REDO, from menus, accelerators and tools, to Undo() and Redo(),
    /// and their wxEVT_UPDATE_UI events to CanUndo()/CanRedo() and the menu
    /// labels. Once this history is destroyed, the commands do nothing and
    /// the update events disable them.
    void BindEditCommands(wxEvtHandler& ioHandler);

    /// Keeps `ioDocument`'s modified flag (wxDocument::Modify) equal to
    /// IsModified(), from now on. A document destroyed first is forgotten.
    void TrackModified(wxDocument& ioDocument);
    /// Keeps `ioWindow`'s title `inTitle` while clean and "*" + `inTitle`
    /// while modified, from now on; a second call for the same window
    /// changes the title. A window destroyed first is forgotten.
    void TrackTitle(wxTopLevelWindow& ioWindow, const wxString& inTitle);

    /// Returns the bare localised undo menu text ("&Undo").
    static wxString GetBareUndoText();
    /// Returns the bare localised redo menu text ("&Redo").
    static wxString GetBareRedoText();

private:
    class Undoer;
    friend class Undoer;
    class OperationScope;
    friend class detail::HistoryLinks;
    struct Position {
        const Action* undoable = nullptr;
        const Action* redoable = nullptr;
        std::uint64_t level = 0;
    };

    template <class Operation>
    void RunOperation(Operation inOperation);
    void UndoerChanged();
    void ForgetExpiredMarks();
    std::exception_ptr RefreshState();
    std::exception_ptr SafeRefreshState() noexcept;
    void ReportFailure(const std::exception_ptr& inError);
    Position ReadPosition() const;
    std::exception_ptr RefreshTexts(const Position& inPosition);

    // What the events report, copied before an operation to see what
    // changed.
    struct State {
        wxString undoText;
        wxString redoText;
        int level = 0;
        int count = 0;
        bool canUndo = false;
        bool canRedo = false;
        bool clean = true;
    };
    std::exception_ptr SendEvents(const State& inBefore);

    boost::intrusive_ptr<MultiUndoer> mUndoer;
    Undoer* mBound;
    std::optional<std::int32_t> mCleanSerial;
    wxString mUndoText;
    wxString mRedoText;
    int mLevel = 0;
    int mCount = 0;
    int mOperationDepth = 0;
    bool mCanUndo = false;
    bool mCanRedo = false;
    bool mClean = true;
    std::unique_ptr<detail::EditMenu> mMenu;
    std::vector<detail::Listener*> mListeners;
    std::vector<std::unique_ptr<detail::ModifiedMark>> mMarks;
};

} // namespace qelundo::wx
