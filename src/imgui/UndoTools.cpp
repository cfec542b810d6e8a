/*
 * Puts an undo history into ImGui as menu items, shortcuts and a clickable list of states. Read
 * condenses the history into a snapshot that is reused until the history's generation changes or
 * the saved mark moves, and the drawing code works from it. Undo, redo, jumps and posts go through
 * Run, which catches what the history throws, tells the failure handler and returns an Outcome.
 * Clicks are only noted while drawing and carried out afterwards, since an action may change the
 * list or destroy this object.
 */
#include <qelundo/imgui/UndoTools.h>

#include "Text.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace qelundo::imgui {

namespace {

// As the largest index it is out of range for ActionAt, which then yields no action. As the
// scrolled-to row it makes the next drawing scroll to the current one.
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// The built-in localiser returns what follows the first "=", here "&Undo", and LabelText then
// drops the mark.
constexpr const char* kUndoKey = "$$$/qelundo/Undo=&Undo";
constexpr const char* kRedoKey = "$$$/qelundo/Redo=&Redo";
constexpr const char* kUndoShortcutKey = "$$$/qelundo/imgui/UndoShortcut=Ctrl+Z";
constexpr const char* kRedoShortcutKey = "$$$/qelundo/imgui/RedoShortcut=Ctrl+Shift+Z";
constexpr const char* kEmptyRowKey = "$$$/qelundo/imgui/EmptyRow=<empty>";

// What is shown when the host's text cannot be had.
constexpr char kUnknownText = '?';

bool Pressed(ImGuiKey inKey)
{
    // Only a non-negative index is passed on. The `true` asks for key repeat, so that holding the
    // shortcut goes on stepping.
    const int index = ImGui::GetKeyIndex(inKey);
    return index >= 0 && ImGui::IsKeyPressed(index, true);
}

// The label's text when the localiser fails.
std::string LabelOr(const char* inKey, const char* inFallback, Outcome& ioFailure)
{
    // Building the fallback string can throw too, for lack of memory; the callers up the chain
    // catch that.
    try {
        return detail::LocalizedLabel(inKey);
    } catch (...) {
        ioFailure.command = Command::kDraw;
        ioFailure.error = std::current_exception();
        return inFallback;
    }
}

void Tell(const FailureHandler& inHandler, const Outcome& inOutcome) noexcept
{
    // Successes are filtered out here, so callers can pass on an outcome without testing it first.
    if (!inOutcome.Failed() || !inHandler)
        return;
    try {
        inHandler(inOutcome);
    } catch (...) {
        // The outcome still holds the failure; the handler's own is dropped.
    }
}

} // namespace

UndoTools::UndoTools(HistoryPtr inHistory)
    : mHistory(std::move(inHistory))
{
    MarkSaved();
}

UndoTools::~UndoTools() = default;

void UndoTools::SetHistory(HistoryPtr inHistory)
{
    // What refers to the old history goes with it: pending edits, the scroll position and the
    // saved mark, which holds a raw pointer to an action. MarkSaved has to come after the
    // assignment because it reads the new history.
    mHistory = std::move(inHistory);
    mEdits.Clear();
    mScrolledToRow = kNoRow;
    MarkSaved();
}

void UndoTools::SetFailureHandler(FailureHandler inHandler)
{
    mFailureHandler = std::move(inHandler);
}

void UndoTools::MarkSaved()
{
    // The snapshot is checked by generation alone, which moving the mark does not change, so it
    // has to be invalidated by hand.
    mSnapshot.valid = false;
    mSaved = Saved();
    if (!mHistory)
        return;
    mSaved.recorded = true;
    mSaved.serial = mHistory->GetCurSerialNumber();
    // Searches from the newest step back. If no step is done, only the serial number identifies
    // the saved state.
    for (auto it = mHistory->rbegin(); it != mHistory->rend(); ++it) {
        if ((*it)->IsDone()) {
            mSaved.action = it->get();
            break;
        }
    }
}

void UndoTools::ForgetSaved() noexcept
{
    // With no mark recorded, IsModified answers true until the next MarkSaved.
    mSnapshot.valid = false;
    mSaved = Saved();
}

bool UndoTools::IsModified()
{
    return Read().modified;
}

// One pass over the list per change of the history; every frame in between
// reads the result.
const UndoTools::Snapshot& UndoTools::Read()
{
    if (!mHistory) {
        mSnapshot = Snapshot();
        mSnapshot.newestDone = kNoRow;
        mSnapshot.oldestUndone = kNoRow;
        mSnapshot.modified = true;
        return mSnapshot;
    }
    const std::uint64_t generation = mHistory->GetGeneration();
    // The result refers to the member, so a later Read that finds a change overwrites what an
    // earlier caller still holds.
    if (mSnapshot.valid && mSnapshot.generation == generation)
        return mSnapshot;
    // The pass fills a local copy and the member is set at the end, so a throw on the way leaves
    // the former snapshot whole.
    Snapshot state;
    state.generation = generation;
    state.size = static_cast<std::size_t>(mHistory->size());
    state.newestDone = kNoRow;
    state.oldestUndone = kNoRow;
    std::size_t savedIndex = kNoRow;
    std::size_t index = 0;
    std::size_t undone = 0;
    // For the steps done, undone, done, undone this gives newestDone 2, oldestUndone 1 and undone
    // 2, hence currentRow 4 - 2 = 2.
    for (const ActionPtr& action : *mHistory) {
        if (action->IsDone()) {
            state.newestDone = index;
        } else {
            if (undone == 0)
                state.oldestUndone = index;
            ++undone;
        }
        // The saved pointer is only compared, not followed, since its action may have left the
        // list. Its serial number is asked for below only if it was found here.
        if (action.get() == mSaved.action)
            savedIndex = index;
        ++index;
    }
    // The row of the state the level names (the level counts the undone
    // steps), so that GotoRow(currentRow) moves nothing, also when a jump
    // passed over a step that declined and left done and undone steps
    // interleaved.
    state.currentRow = state.size - undone;
    // If neither case below fits, savedRow stays empty and no row gets the mark.
    if (mSaved.recorded) {
        // The saved state is the opened row once the saved step was trimmed
        // (the base number is then the trimmed step's); otherwise the row of
        // the step that was newest at the save, while it keeps its number (a
        // step that grew after the save has a new one).
        if (mHistory->GetBaseSerialNumber() == mSaved.serial)
            state.savedRow = 0;
        else if (savedIndex != kNoRow && mHistory->GetSerialNumber(mSaved.action) == mSaved.serial)
            state.savedRow = savedIndex + 1;
        // Decided by serial numbers alone, whether or not a row was found: undoing back to the
        // saved number makes the document unmodified again.
        state.modified = mHistory->GetCurSerialNumber() != mSaved.serial;
    } else {
        state.modified = true;
    }
    state.valid = true;
    mSnapshot = state;
    return mSnapshot;
}

// Turns whatever the operation throws into the returned Outcome. An operation gets the history as
// its argument and must not capture `this`, which may be gone before it ends.
template <class Operation>
Outcome UndoTools::Run(Command inCommand, Operation inOperation)
{
    Outcome outcome;
    outcome.command = inCommand;
    // Copies: the operation may destroy this object (an action that closes
    // the document), so nothing of it is used once the operation began.
    const HistoryPtr history = mHistory;
    FailureHandler handler;
    // Copying the handler can throw. The operation has not begun then, so the member can still be
    // told, and the command is given up with the history untouched.
    try {
        handler = mFailureHandler;
    } catch (...) {
        outcome.error = std::current_exception();
        Tell(mFailureHandler, outcome);
        return outcome;
    }
    try {
        inOperation(history);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    Tell(handler, outcome);
    return outcome;
}

// Reports a failure caught outside Run, filed as a post. `inChanged` is passed through as given,
// so the handler and the caller see the same value.
Outcome UndoTools::EditFailed(std::exception_ptr inError, bool inChanged) const noexcept
{
    Outcome outcome;
    outcome.command = Command::kPost;
    outcome.error = std::move(inError);
    outcome.changed = inChanged;
    Tell(mFailureHandler, outcome);
    return outcome;
}

Outcome UndoTools::Undo()
{
    // Without a history, undo and redo do nothing and record no error, whereas GotoRow and Post
    // fail.
    return Run(Command::kUndo, [](const HistoryPtr& inHistory) {
        if (inHistory)
            inHistory->Undo();
    });
}

Outcome UndoTools::Redo()
{
    return Run(Command::kRedo, [](const HistoryPtr& inHistory) {
        if (inHistory)
            inHistory->Redo();
    });
}

Outcome UndoTools::GotoRow(std::uint64_t inRow)
{
    return Run(Command::kJump, [inRow](const HistoryPtr& inHistory) {
        // A row equal to the size is valid, as there is one more row than there are steps. The
        // test also keeps the subtraction below from wrapping.
        if (!inHistory || inRow > inHistory->size())
            throw std::out_of_range("qelundo::imgui::UndoTools::GotoRow: no such row");
        // Rows count up from the oldest state, levels count undone steps: with 5 steps, row 5 is
        // level 0 and row 0 is level 5.
        inHistory->GotoLevelChecked(inHistory->size() - inRow);
    });
}

Outcome UndoTools::Post(ActionPtr inAction)
{
    // Captured by reference so that the pointer can be moved into the history; Run calls the
    // lambda before Post returns.
    return Run(Command::kPost, [&inAction](const HistoryPtr& inHistory) {
        if (!inHistory)
            throw std::logic_error("qelundo::imgui::UndoTools::Post: no history");
        if (!inAction)
            throw std::invalid_argument("qelundo::imgui::UndoTools::Post: no action");
        inHistory->PostAction(std::move(inAction));
    });
}

Outcome UndoTools::HandleShortcuts()
{
    // An active item, such as a text field being edited, keeps its keys; the history must not step
    // underneath it.
    if (!mHistory || ImGui::IsAnyItemActive())
        return Outcome();
    const ImGuiIO& io = ImGui::GetIO();
    const bool command = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
    // Windows reports AltGr as Ctrl with Alt, so without the Alt test typing a character could
    // step the history.
    if (!command || io.KeyAlt)
        return Outcome();
    if (Pressed(ImGuiKey_Z))
        return io.KeyShift ? Redo() : Undo();
    // Redo thus has two shortcuts, with Shift+Z and with Y; Shift+Y does nothing.
    if (Pressed(ImGuiKey_Y) && !io.KeyShift)
        return Redo();
    return Outcome();
}

ActionPtr UndoTools::ActionAt(std::size_t inIndex) const
{
    // Bounds checked at each use: the host's code called while drawing may
    // have changed the list since it was read.
    if (!mHistory || inIndex >= mHistory->size())
        return ActionPtr();
    // Returns a copy of the pointer, not a reference into the list, which the host's code may
    // change while the caller still uses the action.
    return *(mHistory->begin() + static_cast<std::ptrdiff_t>(inIndex));
}

UndoTools::MenuItemState UndoTools::ReadMenuItem(
    std::size_t inIndex, bool inUndo, Outcome& ioFailure) const
{
    MenuItemState item;
    const ActionPtr action = ActionAt(inIndex);
    try {
        if (action) {
            item.enabled = inUndo ? action->CanUndo() : action->CanRedo();
            item.label = detail::LabelText(
                inUndo ? action->GetUndoDescription() : action->GetRedoDescription());
        } else {
            item.label = detail::LocalizedLabel(inUndo ? kUndoKey : kRedoKey);
        }
    } catch (...) {
        ioFailure.command = Command::kDraw;
        ioFailure.error = std::current_exception();
        // CanUndo or CanRedo may have said yes before the description threw, so the item is
        // disabled again. If the plain label fails as well, its failure replaces the first one.
        item.enabled = false;
        item.label = LabelOr(inUndo ? kUndoKey : kRedoKey, inUndo ? "Undo" : "Redo", ioFailure);
    }
    // ImGui hides the text from "###" on and takes the item's id from there, so the id stays the
    // same while the description in front changes.
    item.label += inUndo ? "###qelundo-undo" : "###qelundo-redo";
    item.shortcut = LabelOr(inUndo ? kUndoShortcutKey : kRedoShortcutKey,
        inUndo ? "Ctrl+Z" : "Ctrl+Shift+Z", ioFailure);
    return item;
}

UndoTools::MenuItemState UndoTools::GetUndoItem()
{
    return GetMenuItem(true);
}

UndoTools::MenuItemState UndoTools::GetRedoItem()
{
    return GetMenuItem(false);
}

UndoTools::MenuItemState UndoTools::GetMenuItem(bool inUndo)
{
    Outcome failure;
    MenuItemState item;
    try {
        // Undo concerns the newest done step, redo the oldest undone one; if there is none, kNoRow
        // leads to the plain label.
        item = ReadMenuItem(inUndo ? Read().newestDone : Read().oldestUndone, inUndo, failure);
    } catch (...) {
        failure.command = Command::kDraw;
        failure.error = std::current_exception();
        item = MenuItemState(); // empty texts: no memory for them
    }
    Tell(mFailureHandler, failure);
    return item;
}

std::uint64_t UndoTools::GetRowCount()
{
    // Row 0 is the state before the first step, hence one row more than steps.
    return mHistory ? Read().size + 1 : 0;
}

UndoTools::Row UndoTools::GetRow(std::uint64_t inRow)
{
    // Throws to the caller instead of returning an Outcome; a failure of the localiser or of the
    // action's text passes through as well.
    if (inRow >= GetRowCount())
        throw std::out_of_range("qelundo::imgui::UndoTools::GetRow: no such row");
    return ReadRow(static_cast<std::size_t>(inRow), Read(), detail::LocalizedLabel(kEmptyRowKey));
}

UndoTools::Row UndoTools::ReadRow(
    std::size_t inRow, const Snapshot& inState, const std::string& inEmptyRow) const
{
    Row row;
    row.current = inRow == inState.currentRow;
    row.saved = inState.savedRow && *inState.savedRow == inRow;
    // Row n shows the step at index n - 1, the one that leads to that state. If the list has
    // shrunk since the snapshot, ActionAt yields null and the row gets a question mark.
    if (inRow == 0) {
        row.name = inEmptyRow;
    } else if (const ActionPtr action = ActionAt(inRow - 1)) {
        row.done = action->IsDone();
        row.name = detail::LabelText(action->GetActionString());
    } else {
        row.name.assign(1, kUnknownText);
    }
    return row;
}

Outcome UndoTools::MenuItems()
{
    const Snapshot& state = Read();
    Outcome failure;
    MenuItemState undo;
    MenuItemState redo;
    // Without memory for the texts, the items are drawn bare and disabled.
    try {
        undo = ReadMenuItem(state.newestDone, true, failure);
    } catch (...) {
        failure.command = Command::kDraw;
        failure.error = std::current_exception();
    }
    // Tried apart from the undo item, so that a failure there does not cost the redo item its
    // text.
    try {
        redo = ReadMenuItem(state.oldestUndone, false, failure);
    } catch (...) {
        failure.command = Command::kDraw;
        failure.error = std::current_exception();
    }
    // Both items are drawn before either click is acted on, so the redo item is also there in the
    // frame of an undo. The bare labels carry the same "###" ids as the full ones.
    const bool undoClicked
        = ImGui::MenuItem(undo.label.empty() ? "Undo###qelundo-undo" : undo.label.c_str(),
            undo.shortcut.empty() ? "Ctrl+Z" : undo.shortcut.c_str(), false, undo.enabled);
    const bool redoClicked
        = ImGui::MenuItem(redo.label.empty() ? "Redo###qelundo-redo" : redo.label.c_str(),
            redo.shortcut.empty() ? "Ctrl+Shift+Z" : redo.shortcut.c_str(), false, redo.enabled);
    // Told before a command runs, as this object may be gone afterwards. After a click the
    // command's outcome is returned, so a drawing failure reaches the handler only.
    Tell(mFailureHandler, failure);
    if (undoClicked)
        return Undo();
    if (redoClicked)
        return Redo();
    return failure;
}

Outcome UndoTools::HistoryWindow(const char* inTitle, bool* ioOpen, ImGuiWindowFlags inFlags)
{
    Outcome failure;
    std::optional<std::size_t> clicked;
    // ImGui wants End after Begin even when Begin returns false for a collapsed window, so only
    // the list is conditional.
    if (ImGui::Begin(inTitle, ioOpen, inFlags))
        clicked = DrawList("##qelundo-history", ImVec2(0, 0), failure);
    ImGui::End();
    return Finish(clicked, failure);
}

Outcome UndoTools::HistoryList(const char* inId, const ImVec2& inSize)
{
    Outcome failure;
    const std::optional<std::size_t> clicked = DrawList(inId, inSize, failure);
    return Finish(clicked, failure);
}

// The jump runs after the panel's ImGui scopes are closed, so that the
// host's code it calls is outside them, whatever it throws.
Outcome UndoTools::Finish(const std::optional<std::size_t>& inClicked, const Outcome& inFailure)
{
    Tell(mFailureHandler, inFailure);
    if (inClicked)
        return GotoRow(*inClicked);
    return inFailure;
}

std::optional<std::size_t> UndoTools::DrawList(
    const char* inId, const ImVec2& inSize, Outcome& ioFailure)
{
    std::optional<std::size_t> clicked;
    if (ImGui::BeginChild(inId, inSize)) {
        const Snapshot& state = Read();
        // ImGui counts rows in int: a longer history shows its first rows.
        const std::size_t count = mHistory ? state.size + 1 : 0;
        const int rows = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
        const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
        // Scrolls only when the current row has moved; otherwise the user could not scroll away
        // from it.
        if (state.currentRow != mScrolledToRow) {
            KeepVisible(ImGui::GetCursorPosY() + static_cast<float>(state.currentRow) * rowHeight,
                rowHeight);
            mScrolledToRow = state.currentRow;
        }
        std::string emptyRow;
        // Looked up once per drawing and shared by the rows. If even the fallback cannot be built,
        // the text stays empty and the list is still drawn.
        try {
            emptyRow = LabelOr(kEmptyRowKey, "<empty>", ioFailure);
        } catch (...) {
            ioFailure.command = Command::kDraw;
            ioFailure.error = std::current_exception();
        }
        ImGuiListClipper clipper;
        // Only the rows in view are submitted, placed by this fixed height, so each row must stay
        // one text line high.
        clipper.Begin(rows, rowHeight);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                DrawRow(static_cast<std::size_t>(row), state, emptyRow, clicked, ioFailure);
        }
    }
    ImGui::EndChild();
    return clicked;
}

void UndoTools::KeepVisible(float inTop, float inHeight)
{
    // Reads and scrolls the current window, so it has to be called between BeginChild and
    // EndChild.
    const float scroll = ImGui::GetScrollY();
    const float height = ImGui::GetWindowHeight();
    if (height <= 0)
        return;
    // Moves no further than needed. With scroll 100 and height 50, a row 10 high at 160 scrolls to
    // 160 + 10 - 50 = 120, one at 80 scrolls to 80, and one at 120 moves nothing.
    if (inTop < scroll)
        ImGui::SetScrollY(inTop);
    else if (inTop + inHeight > scroll + height)
        ImGui::SetScrollY(inTop + inHeight - height);
}

void UndoTools::DrawRow(std::size_t inRow, const Snapshot& inState, const std::string& inEmptyRow,
    std::optional<std::size_t>& outClicked, Outcome& ioFailure)
{
    Row row;
    try {
        row = ReadRow(inRow, inState, inEmptyRow);
    } catch (...) {
        ioFailure.command = Command::kDraw;
        ioFailure.error = std::current_exception();
        // The throw left `row` unassigned, so the flag is worked out again; without it a click on
        // the current row would count as a jump.
        row.current = inRow == inState.currentRow;
        row.name.assign(1, kUnknownText);
    }
    // The rows share one label, so the pushed number is what tells their ids apart.
    ImGui::PushID(static_cast<int>(inRow));
    if (ImGui::Selectable("##row", row.current) && !row.current)
        outClicked = inRow;
    ImGui::PopID();

    // These refer to the item submitted last, the Selectable; another item in between would shift
    // the mark and the text.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float markWidth = ImGui::GetFontSize();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The mark has a column one font size wide, kept free in every row: at size 16 the dot is
    // centred 8 from the left with radius 4, and the text starts at 16.
    if (row.saved) {
        const ImVec2 centre(min.x + markWidth * 0.5f, (min.y + max.y) * 0.5f);
        drawList->AddCircleFilled(centre, markWidth * 0.25f, ImGui::GetColorU32(ImGuiCol_Text));
    }
    drawList->AddText(ImVec2(min.x + markWidth, min.y),
        ImGui::GetColorU32(row.done ? ImGuiCol_Text : ImGuiCol_TextDisabled), row.name.data(),
        row.name.data() + row.name.size());
}

} // namespace qelundo::imgui
