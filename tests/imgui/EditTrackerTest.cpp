// Widget edits as steps: real ImGui widgets (slider, drag, text field,
// checkbox, combo) driven by mouse and keyboard, frame by frame.
#include <qelundo/imgui/UndoTools.h>

#include "ImGuiDriver.h"

#include <qelundo/MultiUndoerHooks.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <imgui_stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qelundo::imgui::test {
namespace {

using qelcore::utility::UTF16ToUTF8;

// Feeds scripted input to a frame loop and checks which undo steps come out of it. Draw passes
// each Model value through tools.Edit, whose setter writes the new value back, and Track keeps the
// outcomes that asked for a command. Draw also records where the widgets are, and the tests aim
// their next input there, so a frame must run before the first click. Afterwards the tests compare
// the model, the names from Steps() and the count of pending edits.
struct Model {
    float size = 0.5f;
    float angle = 0.0f;
    std::string name = "box";
    bool visible = true;
    int shape = 0;
};

// A window with one widget of each kind, each edited through the tools, the
// shortcuts handled before them.
class ImGuiEditTest : public testing::Test {
protected:
    ImGuiEditTest()
    {
        tools.SetFailureHandler(
            [this](const Outcome& inFailure) { failures.push_back(inFailure); });
        ui.SetDraw([this] { Draw(); });
        // Draw fills in the widget positions, so without these frames a test's first click would
        // go to (0, 0).
        ui.Frames(2);
    }

    void Draw()
    {
        // The outcome is dropped, so `outcomes` holds widget edits alone and an undo by shortcut
        // does not change its size.
        tools.HandleShortcuts();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        // While the slider is hidden, its position and focus flag keep their last values; draw it
        // again before relying on them.
        if (showSize) {
            Track(tools.Edit(
                "Size", model.size,
                [](float& ioValue) { return ImGui::SliderFloat("Size", &ioValue, 0.0f, 1.0f); },
                [this](const float& inValue) { model.size = inValue; }));
            // ItemCentre and the Is/GetItem calls describe the last item submitted, so they must
            // directly follow the Edit they belong to.
            size = ItemCentre();
            sizeFocused = ImGui::IsItemFocused();
            sizeLeft = ImGui::GetItemRectMin().x;
        }
        Track(tools.Edit(
            "Angle", model.angle,
            [](float& ioValue) { return ImGui::DragFloat("Angle", &ioValue, 1.0f); },
            [this](const float& inValue) { model.angle = inValue; }));
        angle = ItemCentre();
        Track(tools.Edit(
            "Rename", model.name,
            [](std::string& ioValue) { return ImGui::InputText("Name", &ioValue); },
            [this](const std::string& inValue) { model.name = inValue; }));
        name = ItemCentre();
        nameFocused = ImGui::IsItemFocused();
        Track(tools.Edit(
            "Visibility", model.visible,
            [](bool& ioValue) { return ImGui::Checkbox("Visible", &ioValue); },
            [this](const bool& inValue) { model.visible = inValue; }));
        visible = ItemCentre();
        // The list is one string with a zero after each entry, and the model stores the index: Box
        // 0, Ball 1, Cone 2.
        Track(tools.Edit(
            "Shape", model.shape,
            [](int& ioValue) { return ImGui::Combo("Shape", &ioValue, "Box\0Ball\0Cone\0"); },
            [this](const int& inValue) { model.shape = inValue; }));
        shape = ItemCentre();
        ImGui::End();
    }

    void Track(const Outcome& inOutcome)
    {
        // Edit returns an outcome for each widget in each frame; without this test a drag of 30
        // moves would leave far more than one entry.
        if (inOutcome.Asked())
            outcomes.push_back(inOutcome);
    }

    // Lists the history from the oldest step to the newest. The suffix lets one comparison check
    // name, order and done state together.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> names;
        for (const ActionPtr& step : *history)
            names.push_back(
                UTF16ToUTF8(step->GetActionString()) + (step->IsDone() ? "" : " (undone)"));
        return names;
    }
    // Declared first, so the ImGui context exists before the tools are built and is destroyed
    // after them.
    ImGuiDriver ui;
    Model model;
    // Must stay above `tools`, which is initialised from it.
    HistoryPtr history { new History };
    UndoTools tools { history };
    std::vector<Outcome> outcomes;
    std::vector<Outcome> failures;
    bool showSize = true;
    bool sizeFocused = false;
    bool nameFocused = false;
    float sizeLeft = 0;
    ImVec2 size, angle, name, visible, shape;
};

using testing::ElementsAre;
using testing::IsEmpty;

TEST_F(ImGuiEditTest, ADragOverManyFramesIsOneStep)
{
    // Runs 33 frames: hover, press, 30 moves and release. The slider goes from its middle, 0.5, to
    // its left end, 0.0.
    ui.Drag(size, ImVec2(sizeLeft, size.y), 30);
    EXPECT_FLOAT_EQ(model.size, 0.0f);
    EXPECT_THAT(Steps(), ElementsAre("Size"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].command, Command::kPost);
    EXPECT_FALSE(outcomes[0].Failed());

    // Called outside a frame: the step's setter alone must bring the model back, with no widget
    // drawn in between.
    tools.Undo();
    EXPECT_FLOAT_EQ(model.size, 0.5f);
    tools.Redo();
    EXPECT_FLOAT_EQ(model.size, 0.0f);
    EXPECT_EQ(tools.Edits().GetPendingCount(), 0u);
}

TEST_F(ImGuiEditTest, AnEditThatEndsWhereItBeganPostsNothing)
{
    // A click on the drag that does not move it; a drag away and back; a
    // text field typed into and left with Escape (which puts the text back).
    ui.Click(angle);
    // 30 frames of 1/60 s are half a second, longer than ImGui's default double-click time of 0.3
    // s.
    ui.Frames(30); // no double click, which would open the text input
    ui.MoveMouse(angle);
    ui.Press(angle);
    // The drag's speed is 1.0 per pixel, so 30 pixels to the right give 30.0.
    ui.MoveMouse(ImVec2(angle.x + 30, angle.y));
    EXPECT_FLOAT_EQ(model.angle, 30.0f);
    ui.MoveMouse(angle);
    ui.Release();
    EXPECT_FLOAT_EQ(model.angle, 0.0f);
    ui.Click(name);
    ui.Type("abc");
    // The model follows each keystroke while the edit is still pending; the step is a separate
    // matter, decided when the edit ends.
    EXPECT_EQ(model.name, "boxabc");
    ui.Key(ImGuiDriver::kEscape);
    EXPECT_EQ(model.name, "box");
    EXPECT_THAT(Steps(), IsEmpty());
    EXPECT_THAT(outcomes, IsEmpty());
    EXPECT_EQ(tools.Edits().GetPendingCount(), 0u);
}

TEST_F(ImGuiEditTest, TypingIsOneStepWhenTheFieldIsLeft)
{
    ui.Click(name);
    ui.Type("es");
    // Two characters are in, but the field is still active, so its edit has not ended.
    EXPECT_THAT(Steps(), IsEmpty());
    ui.Key(ImGuiDriver::kEnter);
    EXPECT_EQ(model.name, "boxes");
    EXPECT_THAT(Steps(), ElementsAre("Rename"));
    tools.Undo();
    EXPECT_EQ(model.name, "box");
}

TEST_F(ImGuiEditTest, TwoWidgetsEditedInTurnAreTwoSteps)
{
    // From the text field straight to the slider: the field ends its edit
    // in the frame where the slider begins one.
    ui.Click(name);
    ui.Type("!");
    ui.Drag(size, ImVec2(sizeLeft, size.y), 10);
    ui.Click(visible);
    EXPECT_THAT(Steps(), ElementsAre("Rename", "Size", "Visibility"));
    EXPECT_FALSE(model.visible);
    // Row 0 is the state before the first step, and row n the state after n steps.
    tools.GotoRow(0);
    EXPECT_EQ(model.name, "box");
    EXPECT_FLOAT_EQ(model.size, 0.5f);
    EXPECT_TRUE(model.visible);
    // Row 2 has Rename and Size done and Visibility undone, hence the box is still ticked.
    tools.GotoRow(2);
    EXPECT_EQ(model.name, "box!");
    EXPECT_FLOAT_EQ(model.size, 0.0f);
    EXPECT_TRUE(model.visible);
}

TEST_F(ImGuiEditTest, AChoiceWithoutAnActivationIsAStepAtOnce)
{
    ui.Click(shape);
    // Gives the opened list a frame to be laid out before the click aims at an entry.
    ui.Frame();
    // The combo's list opens below it; its second entry is a line further.
    ui.Click(ImVec2(shape.x, shape.y + 2 * ImGui::GetFrameHeight()));
    EXPECT_EQ(model.shape, 1);
    EXPECT_THAT(Steps(), ElementsAre("Shape"));
    tools.Undo();
    EXPECT_EQ(model.shape, 0);
}

TEST_F(ImGuiEditTest, UndoAndRedoGiveTheWidgetTheFocusAgain)
{
    ui.Drag(size, ImVec2(sizeLeft, size.y), 5);
    ui.Click(name);
    ui.Key(ImGuiDriver::kEnter); // leaves the field unchanged: no step
    ui.Click(ImVec2(450, 380)); // nothing there
    ui.Frame();
    // Makes sure the focus has really left the slider; otherwise the check after the undo would
    // pass even if nothing restored it.
    EXPECT_FALSE(sizeFocused);
    ui.Chord(ImGuiDriver::kZ);
    EXPECT_FLOAT_EQ(model.size, 0.5f);
    EXPECT_TRUE(sizeFocused);
    EXPECT_FALSE(nameFocused);
    // Takes the focus away again, so that the redo has to bring it back by itself.
    ui.Click(ImVec2(450, 380));
    ui.Frame();
    ui.Chord(ImGuiDriver::kZ, true);
    EXPECT_FLOAT_EQ(model.size, 0.0f);
    EXPECT_TRUE(sizeFocused);

    // A restorer that runs while the widget is not drawn is forgotten.
    ui.Click(name);
    ui.Key(ImGuiDriver::kEnter);
    EXPECT_FALSE(sizeFocused);
    showSize = false;
    ui.Chord(ImGuiDriver::kZ);
    ui.Frames(3);
    showSize = true;
    // Draws the slider again and refreshes sizeFocused; a request left over from the undo would
    // show here as a late jump of the focus.
    ui.Frames(2);
    EXPECT_FALSE(sizeFocused);
}

TEST_F(ImGuiEditTest, AWidgetThatDisappearsDuringItsEditPostsNothing)
{
    ui.MoveMouse(size);
    ui.Press(size);
    ui.MoveMouse(ImVec2(sizeLeft, size.y));
    // The press began the edit, which stays pending while the button is held.
    EXPECT_EQ(tools.Edits().GetPendingCount(), 1u);
    // Hidden before the release, so the slider is not there to see its own edit end.
    showSize = false;
    ui.Frames(3);
    ui.Release();
    showSize = true;
    ui.Frames(2);
    // A later edit on another widget must still post normally, with nothing left of the abandoned
    // one.
    ui.Drag(angle, ImVec2(angle.x + 10, angle.y), 3);
    EXPECT_THAT(Steps(), ElementsAre("Angle"));
    EXPECT_EQ(tools.Edits().GetPendingCount(), 0u);
}

TEST(ImGuiFocusRestorer, ARestorerThatOutlivesItsTrackerDoesNothing)
{
    // Lives outside the inner block so that the tracker is destroyed before the restorer is used.
    StateRestorerPtr restorer;
    {
        EditTracker tracker;
        restorer = tracker.MakeFocusRestorer(42);
    }
    restorer->Restore(); // no tracker, no ImGui context: nothing to do
    ImGuiDriver ui;
    // The second call comes inside a running frame, where a context does exist; the test passes if
    // neither call crashes or throws.
    ui.Frame([&] { restorer->Restore(); });
    SUCCEED();
}

// Hooks whose BeforePost throws.
class RefusingHooks : public MultiUndoerHooks {
public:
    void BeforePost(ActionPtr) override { throw std::runtime_error("refused"); }
};

TEST_F(ImGuiEditTest, APostThatFailsIsReportedAndTheFrameGoesOn)
{
    RefusingHooks hooks;
    history->SetHooks(&hooks);
    ui.Drag(size, ImVec2(sizeLeft, size.y), 5);
    // The history holds a pointer to a local object, so it is cleared before `hooks` goes out of
    // scope. This also lets the next post through.
    history->SetHooks(nullptr);
    // The exception reached the handler instead of leaving Draw, where it would have cut the frame
    // off before ImGui::Render.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].command, Command::kPost);
    EXPECT_EQ(DescribeFailure(failures[0].error), "refused");
    EXPECT_THAT(Steps(), IsEmpty());
    ui.Drag(angle, ImVec2(angle.x + 10, angle.y), 3);
    EXPECT_THAT(Steps(), ElementsAre("Angle"));
}

} // namespace
} // namespace qelundo::imgui::test
