// The ImGui tools driven as a user drives them: clicks on the history panel
// and the Edit menu, shortcuts, frame by frame in a context without a window.
#include <qelundo/imgui/UndoTools.h>

#include "ImGuiDriver.h"

#include <qelcore/Localizer.h>
#include <qelundo/FunctionAction.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::imgui::test {
namespace {

using qelcore::utility::UTF8ToUTF16;
using testing::ElementsAre;

// A step that adds one to a counter; its name may be counted or may throw,
// its undo and redo may throw or run a callback.
class Step : public Action {
public:
    Step(std::string inName, int& ioValue)
        : Action(true, false, UTF8ToUTF16(inName))
        , mValue(ioValue)
    { }

    int* nameCalls = nullptr;
    bool nameThrows = false;
    bool undoThrows = false;
    bool declines = false; // no longer viable: undo and redo leave it as it is
    std::function<void()> onUndo;
    bool* destroyed = nullptr;

    ~Step() override
    {
        if (destroyed)
            *destroyed = true;
    }

    qelcore::utility::UTF16String GetActionString() const override
    {
        if (nameCalls)
            ++*nameCalls;
        if (nameThrows)
            throw std::runtime_error("no name");
        return Action::GetActionString();
    }

protected:
    bool DoStillViable() const override { return !declines; }
    void RedoSelf() override { ++mValue; }
    void UndoSelf() override
    {
        if (undoThrows)
            throw std::runtime_error("undo failed");
        if (onUndo)
            onUndo();
        --mValue;
    }

private:
    int& mValue;
};

// Draws the history panel at the top left of the display, in a window of
// its own, and remembers where its rows are.
class ImGuiPanelTest : public testing::Test {
protected:
    ImGuiPanelTest()
    {
        tools->SetFailureHandler(
            [this](const Outcome& inFailure) { failures.push_back(inFailure); });
        ui.SetDraw([this] { Draw(); });
    }

    void Draw()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        ImGui::Begin("Panel", nullptr,
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
        origin = ImGui::GetCursorScreenPos();
        rowHeight = ImGui::GetTextLineHeightWithSpacing();
        const Outcome outcome = tools ? tools->HistoryList("history") : Outcome();
        ImGui::End();
        if (outcome.Asked() || outcome.Failed())
            outcomes.push_back(outcome);
    }

    Step* Post(const std::string& inName)
    {
        auto* step = new Step(inName, value);
        tools->Post(ActionPtr(step));
        return step;
    }
    void PostSteps(int inCount)
    {
        for (int i = 1; i <= inCount; ++i)
            Post("Step " + std::to_string(i));
    }

    ImVec2 RowPoint(std::uint64_t inRow) const
    {
        return ImVec2(origin.x + 60, origin.y + (static_cast<float>(inRow) + 0.5f) * rowHeight);
    }

    std::vector<bool> DoneFlags()
    {
        std::vector<bool> flags;
        for (std::uint64_t row = 0; row < tools->GetRowCount(); ++row)
            flags.push_back(tools->GetRow(row).done);
        return flags;
    }
    std::uint64_t CurrentRow()
    {
        for (std::uint64_t row = 0; row < tools->GetRowCount(); ++row)
            if (tools->GetRow(row).current)
                return row;
        return ~std::uint64_t(0);
    }

    ImGuiDriver ui;
    int value = 0;
    HistoryPtr history { new History };
    std::unique_ptr<UndoTools> tools = std::make_unique<UndoTools>(history);
    std::vector<Outcome> outcomes;
    std::vector<Outcome> failures;
    ImVec2 origin;
    float rowHeight = 0;
};

TEST_F(ImGuiPanelTest, AClickOnARowMovesTheHistoryThere)
{
    PostSteps(5);
    ui.Frames(2);
    struct Case {
        std::uint64_t row;
        int value;
        std::vector<bool> done;
    };
    const Case cases[] = {
        { 2, 2, { true, true, true, false, false, false } },
        { 0, 0, { true, false, false, false, false, false } },
        { 5, 5, { true, true, true, true, true, true } },
        { 4, 4, { true, true, true, true, true, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        outcomes.clear();
        ui.Click(RowPoint(c.row));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].command, Command::kJump);
        EXPECT_FALSE(outcomes[0].Failed());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(DoneFlags(), c.done);
        EXPECT_EQ(CurrentRow(), c.row);
    }

    // The current row again, and the empty space below the rows: nothing.
    outcomes.clear();
    ui.Click(RowPoint(4));
    ui.Click(RowPoint(12));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(failures.empty());
}

// A jump that passes over a step that declines leaves done and undone steps
// interleaved; the current row is still the state the history's level names,
// so a click on it moves nothing and a click on another row goes to its level.
TEST_F(ImGuiPanelTest, TheCurrentRowIsTheLevelsWhenDoneAndUndoneStepsInterleave)
{
    Post("a");
    Step* b = Post("b");
    Post("c");
    Post("d");
    ui.Frames(2);
    b->declines = true;
    ui.Click(RowPoint(0));
    EXPECT_EQ(DoneFlags(), (std::vector<bool> { true, false, true, false, false }));
    EXPECT_EQ(history->GetLevel(), 3u);
    EXPECT_EQ(CurrentRow(), 1u) << "4 steps - level 3, not the row of b, the newest done";
    EXPECT_EQ(value, 1);

    outcomes.clear();
    ui.Click(RowPoint(1));
    EXPECT_TRUE(outcomes.empty()) << "the current row moves nothing";
    EXPECT_EQ(history->GetLevel(), 3u);

    // A jump counts its steps, and b, done already, takes one without
    // moving: three steps from level 3 redo a and c and reach level 1.
    b->declines = false;
    ui.Click(RowPoint(4));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(history->GetLevel(), 1u);
    EXPECT_EQ(CurrentRow(), 3u);
    EXPECT_EQ(DoneFlags(), (std::vector<bool> { true, true, true, true, false }));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ImGuiPanelTest, RowsShowTheOpenedStateTheStepsAndTheSavedOne)
{
    EXPECT_EQ(tools->GetRowCount(), 1u);
    EXPECT_EQ(tools->GetRow(0).name, "<empty>");
    EXPECT_TRUE(tools->GetRow(0).saved);
    EXPECT_FALSE(tools->IsModified());

    PostSteps(3);
    tools->MarkSaved();
    tools->Undo();
    tools->Undo();
    const UndoTools::Row row3 = tools->GetRow(3);
    EXPECT_EQ(row3.name, "Step 3");
    EXPECT_TRUE(row3.saved);
    EXPECT_FALSE(row3.done);
    EXPECT_FALSE(row3.current);
    EXPECT_TRUE(tools->GetRow(1).current);
    EXPECT_TRUE(tools->IsModified());
    tools->GotoRow(3);
    EXPECT_FALSE(tools->IsModified());

    // A new step after an undo drops the saved one: nothing is marked.
    tools->Undo();
    Post("Other");
    for (std::uint64_t row = 0; row < tools->GetRowCount(); ++row)
        EXPECT_FALSE(tools->GetRow(row).saved) << row;
    EXPECT_TRUE(tools->IsModified());
    tools->ForgetSaved();
    EXPECT_TRUE(tools->IsModified());
    EXPECT_THROW(tools->GetRow(tools->GetRowCount()), std::out_of_range);
}

TEST_F(ImGuiPanelTest, TheSavedStateMovesToTheOpenedRowWhenItsStepIsTrimmed)
{
    history.reset(new History(3)); // keeps two steps
    tools->SetHistory(history);
    Post("A");
    tools->MarkSaved();
    Post("B");
    EXPECT_TRUE(tools->GetRow(1).saved);
    Post("C"); // A trimmed: the opened row is the state after A
    EXPECT_EQ(tools->GetRowCount(), 3u);
    EXPECT_TRUE(tools->GetRow(0).saved);
    EXPECT_FALSE(tools->GetRow(1).saved);
    tools->GotoRow(0);
    EXPECT_FALSE(tools->IsModified());
}

TEST_F(ImGuiPanelTest, OnlyTheVisibleRowsAreRead)
{
    int nameCalls = 0;
    // Posting is linear in the history's length (every kept step's viability
    // is asked), so the test makes 10,000 rows; the benchmark goes to 100,000.
    for (int i = 0; i < 10000; ++i)
        Post("Step " + std::to_string(i + 1))->nameCalls = &nameCalls;
    ui.Frames(3);
    nameCalls = 0;
    ui.Frame();
    // The panel is 400 pixels high: some 25 rows, each read once.
    EXPECT_GT(nameCalls, 10);
    EXPECT_LT(nameCalls, 40);
    // It scrolled to the current row, the last one: a click on the panel's
    // last visible row jumps to a step near the end.
    outcomes.clear();
    ui.Click(ImVec2(60, 400 - rowHeight * 1.5f));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_GT(value, 9970);
    EXPECT_LT(value, 10000);

    // A jump to the top scrolls the current row into view again.
    tools->GotoRow(0);
    ui.Frames(2);
    outcomes.clear();
    ui.Click(RowPoint(1));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(value, 1);
}

TEST_F(ImGuiPanelTest, AnActionThatThrowsDuringAJumpIsReportedAndTheFrameGoesOn)
{
    PostSteps(2);
    Step* failing = Post("Failing");
    failing->undoThrows = true;
    ui.Frames(2);
    ui.Click(RowPoint(0));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].command, Command::kJump);
    EXPECT_EQ(DescribeFailure(failures[0].error), "undo failed");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].Failed());
    // Nothing was moved; the panel goes on drawing and answering.
    EXPECT_EQ(value, 3);
    failing->undoThrows = false;
    ui.Frames(2);
    ui.Click(RowPoint(1));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(ImGuiPanelTest, AnActionMayDestroyTheToolsDuringAJump)
{
    PostSteps(2);
    Post("Close")->onUndo = [this] { tools.reset(); };
    ui.Frames(2);
    ui.Click(RowPoint(0));
    EXPECT_EQ(tools, nullptr);
    EXPECT_EQ(value, 0);
    ui.Frames(2); // no panel any more
}

TEST_F(ImGuiPanelTest, AnActionThatCallsTheToolsAgainLeavesThemInStepWithTheHistory)
{
    // From inside a jump: a nested undo, and a post (which the history's
    // rules forbid there; it stays memory-safe, and the panel must show what
    // the history then holds).
    PostSteps(2);
    bool nested = false;
    Post("Reentrant")->onUndo = [this, &nested] {
        if (std::exchange(nested, true))
            return;
        tools->Undo(); // the reentrant step itself is still done here
        Post("Nested");
    };
    ui.Frames(2);
    ui.Click(RowPoint(0));
    ui.Frames(2);
    // The step undone twice (its own undo ran nested) is the host's
    // affair; the panel must show the history as it is.
    ASSERT_EQ(tools->GetRowCount(), history->size() + 1);
    std::uint64_t row = 1;
    for (const ActionPtr& step : *history) {
        EXPECT_EQ(tools->GetRow(row).done, step->IsDone()) << row;
        ++row;
    }
    EXPECT_EQ(CurrentRow(), history->size() - history->GetLevel()) << "the level's row";
    ui.Click(RowPoint(tools->GetRowCount() - 1));
    EXPECT_EQ(CurrentRow(), tools->GetRowCount() - 1);
}

TEST_F(ImGuiPanelTest, TheToolsKeepTheHistoryAliveAndTheStepsOutliveTheTools)
{
    bool destroyed = false;
    Post("A")->destroyed = &destroyed;
    History* shown = history.get();
    history.reset();
    ui.Frames(2);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(tools->GetHistory().get(), shown);
    ui.Click(RowPoint(0));
    EXPECT_EQ(value, 0);

    // The history outlives the tools: undo and redo without them.
    history = tools->GetHistory();
    tools.reset();
    history->Redo();
    EXPECT_EQ(value, 1);
    history.reset();
    EXPECT_TRUE(destroyed);
}

TEST_F(ImGuiPanelTest, ANameThatThrowsIsDrawnAsAQuestionMarkAndReported)
{
    Post("A")->nameThrows = true;
    ui.Frame();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back().command, Command::kDraw);
    EXPECT_EQ(DescribeFailure(failures.back().error), "no name");
    EXPECT_THROW(tools->GetRow(1), std::runtime_error);
}

TEST_F(ImGuiPanelTest, WithoutAHistoryThePanelIsEmptyAndCommandsFail)
{
    tools->SetHistory(HistoryPtr());
    ui.Frames(2);
    EXPECT_EQ(tools->GetRowCount(), 0u);
    EXPECT_FALSE(tools->Undo().Failed());
    EXPECT_TRUE(tools->GotoRow(0).Failed());
    EXPECT_TRUE(tools
                    ->Post(MakeAction(
                        "A", [] {}, [] {}))
                    .Failed());
    EXPECT_FALSE(tools->GetUndoItem().enabled);
    EXPECT_TRUE(tools->IsModified());
}

// The Edit menu of a menu bar, with the tools' items.
class ImGuiMenuTest : public ImGuiPanelTest {
protected:
    ImGuiMenuTest()
    {
        ui.SetDraw([this] { DrawMenu(); });
    }

    void DrawMenu()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Editor", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoTitleBar);
        if (ImGui::BeginMenuBar()) {
            menuPoint
                = ImVec2(ImGui::GetCursorScreenPos().x + 10, ImGui::GetCursorScreenPos().y + 5);
            if (ImGui::BeginMenu("Edit")) {
                itemOrigin = ImGui::GetCursorScreenPos();
                const Outcome outcome = tools->MenuItems();
                if (outcome.Asked() || outcome.Failed())
                    outcomes.push_back(outcome);
                ImGui::EndMenu();
            }
            ImGui::EndMenuBar();
        }
        const Outcome outcome = tools->HandleShortcuts();
        if (outcome.Asked() || outcome.Failed())
            outcomes.push_back(outcome);
        ImGui::End();
    }

    // Opens the Edit menu and clicks its item `inIndex` (0: undo, 1: redo).
    void ClickItem(int inIndex)
    {
        ui.Click(menuPoint);
        ui.Frame();
        const float height = ImGui::GetFrameHeight();
        ui.Click(ImVec2(itemOrigin.x + 20,
            itemOrigin.y + height * 0.5f + static_cast<float>(inIndex) * height));
    }

    ImVec2 menuPoint;
    ImVec2 itemOrigin;
};

TEST_F(ImGuiMenuTest, ItemsShowTheStepTheShortcutAndWhetherTheyCanRun)
{
    struct Expected {
        std::string undo;
        bool undoEnabled;
        std::string redo;
        bool redoEnabled;
    };
    const auto items = [this] {
        const UndoTools::MenuItemState undo = tools->GetUndoItem();
        const UndoTools::MenuItemState redo = tools->GetRedoItem();
        EXPECT_EQ(undo.shortcut, "Ctrl+Z");
        EXPECT_EQ(redo.shortcut, "Ctrl+Shift+Z");
        return Expected { undo.label, undo.enabled, redo.label, redo.enabled };
    };
    const auto expect = [&](const Expected& inExpected) {
        const Expected got = items();
        EXPECT_EQ(got.undo, inExpected.undo);
        EXPECT_EQ(got.undoEnabled, inExpected.undoEnabled);
        EXPECT_EQ(got.redo, inExpected.redo);
        EXPECT_EQ(got.redoEnabled, inExpected.redoEnabled);
    };
    expect({ "Undo###qelundo-undo", false, "Redo###qelundo-redo", false });
    Post("Resize & Move");
    expect({ "Undo Resize  Move###qelundo-undo", true, "Redo###qelundo-redo", false });
    tools->Undo();
    expect({ "Undo###qelundo-undo", false, "Redo Resize  Move###qelundo-redo", true });

    // A stale step keeps its text and disables its item.
    bool viable = true;
    tools->Post(MakeAction(
        "Stale", [] {}, [] {}, [&viable] { return viable; }));
    viable = false;
    expect({ "Undo Stale###qelundo-undo", false, "Redo###qelundo-redo", false });
}

// A language for the tools' texts: mnemonics and an id separator in them.
class German : public qelcore::config::Localizer {
public:
    qelcore::utility::UTF16String Localize(const char* inKey) const override
    {
        const std::string key(inKey);
        if (key.rfind("$$$/qelundo/Undo=", 0) == 0)
            return UTF8ToUTF16("&Rückgängig");
        if (key.rfind("$$$/qelundo/imgui/UndoShortcut=", 0) == 0)
            return UTF8ToUTF16("Strg+Z");
        if (key.rfind("$$$/qelundo/imgui/EmptyRow=", 0) == 0)
            return UTF8ToUTF16("<leer>");
        return Localizer::Localize(inKey);
    }
};

TEST_F(ImGuiMenuTest, TextsComeFromTheLocaliser)
{
    German german;
    qelcore::config::Localizer::Install(&german);
    Post("A && B ## C");
    const UndoTools::MenuItemState undo = tools->GetUndoItem();
    const std::string rows0 = tools->GetRow(0).name;
    const std::string rows1 = tools->GetRow(1).name;
    qelcore::config::Localizer::Install(nullptr);
    EXPECT_EQ(undo.label, "Rückgängig A & B #\xC2\xA0# C###qelundo-undo");
    EXPECT_EQ(undo.shortcut, "Strg+Z");
    EXPECT_EQ(rows0, "<leer>");
    EXPECT_EQ(rows1, "A & B #\xC2\xA0# C");
}

TEST_F(ImGuiMenuTest, ClickingTheItemsUndoesAndRedoes)
{
    PostSteps(2);
    ui.Frames(2);
    ClickItem(0);
    EXPECT_EQ(value, 1);
    ClickItem(0);
    EXPECT_EQ(value, 0);
    ClickItem(0); // disabled now: the menu stays open
    EXPECT_EQ(value, 0);
    ui.Click(ImVec2(390, 290));
    ClickItem(1);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].command, Command::kUndo);
    EXPECT_EQ(outcomes[2].command, Command::kRedo);
}

TEST_F(ImGuiMenuTest, ShortcutsUndoAndRedo)
{
    struct Case {
        const char* name;
        int key;
        bool shift;
        bool alt;
        int value; // after the chord, from 2 of 3 steps done
        Command command;
    };
    const Case cases[] = {
        { "Ctrl+Z", ImGuiDriver::kZ, false, false, 1, Command::kUndo },
        { "Ctrl+Shift+Z", ImGuiDriver::kZ, true, false, 3, Command::kRedo },
        { "Ctrl+Y", ImGuiDriver::kY, false, false, 3, Command::kRedo },
        { "Ctrl+Shift+Y", ImGuiDriver::kY, true, false, 2, Command::kNone },
        { "Ctrl+Alt+Z", ImGuiDriver::kZ, false, true, 2, Command::kNone },
        { "Ctrl+A", ImGuiDriver::kA, false, false, 2, Command::kNone },
    };
    PostSteps(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools->GotoRow(2);
        outcomes.clear();
        ui.Chord(c.key, c.shift, c.alt);
        EXPECT_EQ(value, c.value);
        if (c.command == Command::kNone) {
            EXPECT_TRUE(outcomes.empty());
        } else {
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_EQ(outcomes[0].command, c.command);
        }
    }

    // Z alone does nothing; Ctrl+Z held repeats.
    tools->GotoRow(3);
    ui.Key(ImGuiDriver::kZ);
    EXPECT_EQ(value, 3);
    ui.SetModifiers(true);
    ui.Key(ImGuiDriver::kZ, 40); // two thirds of a second
    ui.SetModifiers(false);
    EXPECT_EQ(value, 0);
}

TEST_F(ImGuiMenuTest, ShortcutsWaitWhileAWidgetIsActive)
{
    PostSteps(2);
    float size = 0.5f;
    ui.SetDraw([&] {
        DrawMenu();
        ImGui::SetNextWindowPos(ImVec2(0, 320));
        ImGui::Begin("Widgets");
        ImGui::SliderFloat("Size", &size, 0, 1);
        menuPoint = ItemCentre();
        ImGui::End();
    });
    ui.Frames(2);
    const ImVec2 slider = menuPoint;
    ui.Press(slider);
    ui.Chord(ImGuiDriver::kZ);
    EXPECT_EQ(value, 2);
    ui.Release();
    ui.Chord(ImGuiDriver::kZ);
    EXPECT_EQ(value, 1);
}

TEST_F(ImGuiMenuTest, AFailingShortcutOrItemIsReportedOnce)
{
    PostSteps(1);
    Post("Failing")->undoThrows = true;
    ui.Frames(2);
    ui.Chord(ImGuiDriver::kZ);
    ClickItem(0);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].command, Command::kUndo);
    EXPECT_EQ(failures[1].command, Command::kUndo);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].Failed());
    EXPECT_TRUE(outcomes[1].Failed());
    // A handler that throws changes nothing.
    tools->SetFailureHandler([](const Outcome&) { throw std::logic_error("handler"); });
    EXPECT_EQ(DescribeFailure(tools->Undo().error), "undo failed");
}

} // namespace
} // namespace qelundo::imgui::test
