// UndoTools: undo and redo for a Dear ImGui host: Edit menu items, the
// keyboard shortcuts, a history panel and widget edits as steps.
//
// One UndoTools per document, called every frame from the host's ImGui code:
//
//     qelundo::imgui::UndoTools tools(qelundo::imgui::HistoryPtr(new qelundo::imgui::History));
//     // every frame, between ImGui::NewFrame() and ImGui::Render():
//     tools.HandleShortcuts();                   // Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y
//     if (ImGui::BeginMenu("Edit")) {
//         tools.MenuItems();                     // "Undo Resize", "Ctrl+Z", enabled or not
//         ImGui::EndMenu();
//     }
//     tools.Edit("Resize", shape.size,
//         [](float& ioSize) { return ImGui::SliderFloat("Size", &ioSize, 0, 100); },
//         [&document, id](const float& inSize) { document.Find(id).size = inSize; });
//     tools.HistoryWindow("History");            // the steps; a click jumps
//
// Lifetimes: the tools share their History (a reference-counted object), so
// it lives while they show it, also when the host drops its own reference.
// The tools hold the history through every operation they run, and touch
// nothing of themselves after the host's code returns, so an action may even
// destroy the tools (close the document) from inside a click or a shortcut.
// The steps they post refer to the tools only weakly: a step that outlives
// its tools still undoes and redoes, it just moves no focus.
//
// Failures: no call throws what the host's code throws; each returns an
// Outcome holding it and calls the failure handler (see Outcome.h). The
// history panel and the menu items read the host's names and states every
// frame; a name that throws is drawn as "?", a state that throws as a
// disabled item, and the failure is told with Command::kDraw, in each frame
// where it happens.
//
// Every call needs a current ImGui context inside a frame (the drawing calls
// also a current window or menu, as ImGui's own widgets do), on the thread
// that runs the interface.
#pragma once

#include <qelundo/imgui/EditTracker.h>
#include <qelundo/imgui/History.h>
#include <qelundo/imgui/Outcome.h>

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qelundo::imgui {

/// The ImGui face of one History.
class UndoTools {
public:
    /// Shows `inHistory` (may be empty: then every item is disabled and the
    /// panel lists nothing). The current state is the saved one.
    explicit UndoTools(HistoryPtr inHistory = HistoryPtr());
    UndoTools(const UndoTools&) = delete;
    UndoTools& operator=(const UndoTools&) = delete;
    ~UndoTools();

    /// Shows another history (or none), with its current state as the saved
    /// one; edits in progress are dropped.
    void SetHistory(HistoryPtr inHistory);
    /// Returns the history shown, or an empty pointer.
    const HistoryPtr& GetHistory() const noexcept { return mHistory; }

    /// Sets the handler told of every failure (empty: none).
    void SetFailureHandler(FailureHandler inHandler);

    /// Records the current state as the saved one (after a save): the panel
    /// marks its row, and IsModified() is false while the history is there.
    void MarkSaved();
    /// Forgets the saved state: no row is marked, IsModified() is true.
    void ForgetSaved() noexcept;
    /// Returns whether the history stands elsewhere than at the saved state.
    bool IsModified();

    /// Draws the undo and redo items of an open menu ("Undo Resize" with its
    /// shortcut, disabled when there is nothing to undo), and does the one
    /// that was clicked.
    /// Calls: the actions' CanUndo/CanRedo and descriptions (every frame the
    /// menu is open); on a click what MultiUndoer::Undo or Redo calls.
    Outcome MenuItems();

    /// Undoes on Ctrl+Z and redoes on Ctrl+Shift+Z or Ctrl+Y (Cmd with
    /// ImGui's macOS behaviours), each press and each key repeat. Does
    /// nothing while a widget is active: a drag or a text field in progress
    /// (which has its own undo) keeps the keys. Call it once per frame, for
    /// the document that has the focus.
    /// Calls: on a press what MultiUndoer::Undo or Redo calls.
    Outcome HandleShortcuts();

    /// Draws the history panel as a window titled `inTitle` (with a close
    /// button when `ioOpen` is given; see ImGui::Begin).
    /// Calls: what HistoryList calls.
    Outcome HistoryWindow(
        const char* inTitle, bool* ioOpen = nullptr, ImGuiWindowFlags inFlags = 0);

    /// Draws the history panel as a child region of the current window: a
    /// row for the opened state, then one per step, oldest first; the
    /// current row highlighted, undone steps dimmed, the saved row marked.
    /// Only the visible rows are drawn (ImGuiListClipper), so its cost does
    /// not grow with the history. A click on a row moves the history there;
    /// a row becoming current scrolls into view.
    /// Calls: the visible steps' GetActionString; on a click what
    /// MultiUndoer::GotoLevelChecked calls.
    Outcome HistoryList(const char* inId, const ImVec2& inSize = ImVec2(0, 0));

    /// One row of the history panel, as it is drawn.
    struct Row {
        std::string name; ///< The step's name (the opened row: "<empty>", localised).
        bool done = true; ///< The step is done (drawn normally) or undone (dimmed).
        bool current
            = false; ///< The history stands here: the row of its level, steps - GetLevel() (highlighted).
        bool saved = false; ///< The saved state (marked).
    };
    /// Returns the number of rows of the panel: the opened state and one per
    /// step; 0 without a history.
    std::uint64_t GetRowCount();
    /// Returns row `inRow` as the panel draws it.
    /// Calls: the step's GetActionString. Throws: what it throws;
    /// std::out_of_range for a row at or beyond GetRowCount().
    Row GetRow(std::uint64_t inRow);

    /// An undo or redo menu item, as MenuItems draws it.
    struct MenuItemState {
        std::string label; ///< "Undo Resize", mnemonics dropped, localised.
        std::string shortcut; ///< "Ctrl+Z", localised.
        bool enabled = false; ///< Whether a click would do something.
    };
    /// Returns the undo item; a failure of the host's code gives the bare
    /// disabled item and is told to the failure handler. Never throws.
    MenuItemState GetUndoItem();
    /// Returns the redo item, as GetUndoItem. Never throws.
    MenuItemState GetRedoItem();

    /// Undoes the newest done step (MultiUndoer::Undo). Never throws.
    Outcome Undo();
    /// Redoes the oldest undone step (MultiUndoer::Redo). Never throws.
    Outcome Redo();
    /// Moves to the state of panel row `inRow`: 0 is the opened state, row
    /// n the state after the n-th step (MultiUndoer::GotoLevelChecked).
    /// Never throws; a row out of range is a failure (std::out_of_range).
    Outcome GotoRow(std::uint64_t inRow);
    /// Posts `inAction` (MultiUndoer::PostAction). Never throws; an empty
    /// pointer or a missing history is a failure.
    Outcome Post(ActionPtr inAction);

    /// Draws one widget whose edit becomes one step, and returns what
    /// happened (changed: the widget changed the value in this frame).
    ///
    /// `inWidget(ioValue)` draws the widget on the value and returns whether
    /// it changed it (what ImGui's widgets return). From the widget's
    /// activation to its deactivation (a drag, a colour picker, typing into
    /// a field) the value changes live; when it ends, one step named
    /// `inStepName` is posted with the value before and after, unless they
    /// are equal (an edit that ends where it began, a text field left with
    /// Escape). A change without an activation (a combo's choice) is a step
    /// at once. `inApply(value)` puts a value into the host's data when the
    /// step is undone or redone: capture what finds the data again (an id),
    /// not a reference that may go stale. The step's restorers give the
    /// widget the keyboard focus again and scroll it into view, the next
    /// time it is drawn.
    ///
    /// T: copyable and comparable with ==; it is copied once per frame
    /// before the widget is drawn.
    /// Calls: inWidget; when an edit ends, what MultiUndoer::PostAction
    /// calls. Throws: what inWidget throws, and what copying T throws before
    /// the widget is drawn. A failure while the edit is followed or its step
    /// made (copying or comparing T, moving Apply, std::bad_alloc) is a
    /// failed kPost outcome, and that edit makes no step.
    template <class T, class Widget, class Apply>
    Outcome Edit(std::string_view inStepName, T& ioValue, Widget&& inWidget, Apply inApply)
    {
        T before(ioValue);
        const bool changed = static_cast<bool>(std::forward<Widget>(inWidget)(ioValue));
        ActionPtr step;
        try {
            step
                = mEdits.Track(inStepName, std::move(before), ioValue, std::move(inApply), changed);
        } catch (...) {
            return EditFailed(std::current_exception(), changed);
        }
        Outcome outcome;
        if (step)
            outcome = Post(std::move(step));
        outcome.changed = changed;
        return outcome;
    }

    /// Returns the edit tracker behind Edit().
    EditTracker& Edits() noexcept { return mEdits; }

private:
    struct Snapshot {
        std::uint64_t generation = 0;
        bool valid = false;
        std::size_t size = 0;
        std::size_t newestDone = 0; // kNoRow when none
        std::size_t oldestUndone = 0; // kNoRow when none
        std::size_t currentRow = 0;
        std::optional<std::size_t> savedRow;
        bool modified = false;
    };
    struct Saved {
        bool recorded = false;
        std::int32_t serial = 0;
        const Action* action = nullptr; // newest done action at the save; null: opened state
    };
    template <class Operation>
    Outcome Run(Command inCommand, Operation inOperation);
    const Snapshot& Read();
    ActionPtr ActionAt(std::size_t inIndex) const;
    MenuItemState ReadMenuItem(std::size_t inIndex, bool inUndo, Outcome& ioFailure) const;
    Row ReadRow(std::size_t inRow, const Snapshot& inState, const std::string& inEmptyRow) const;
    Outcome Finish(const std::optional<std::size_t>& inClicked, const Outcome& inFailure);
    Outcome EditFailed(std::exception_ptr inError, bool inChanged) const noexcept;
    MenuItemState GetMenuItem(bool inUndo);
    std::optional<std::size_t> DrawList(const char* inId, const ImVec2& inSize, Outcome& ioFailure);
    void KeepVisible(float inTop, float inHeight);
    void DrawRow(std::size_t inRow, const Snapshot& inState, const std::string& inEmptyRow,
        std::optional<std::size_t>& outClicked, Outcome& ioFailure);

    HistoryPtr mHistory;
    FailureHandler mFailureHandler;
    Saved mSaved;
    Snapshot mSnapshot;
    std::size_t mScrolledToRow = static_cast<std::size_t>(-1);
    EditTracker mEdits;
};

} // namespace qelundo::imgui
