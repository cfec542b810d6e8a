// The ImGui tools with the k-th allocation failing, for k = 0, 1, 2, ...
// until the frame completes without a failure: in a frame that jumps on a
// click, one that ends a drag, one that draws and clicks the Edit menu. No
// exception may leave the frame (ImGui's window stack would be left open),
// and afterwards the tools and the history must agree and keep working.
// ImGui allocates with malloc; only this program's operator new fails.
#include <qelundo/imgui/UndoTools.h>

#include "ImGuiDriver.h"
#include "support/FailingAllocation.h"

#include <qelundo/FunctionAction.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace qelundo::imgui::test {
namespace {

// A window with a slider edited through the tools, the Edit menu and the
// history panel; the value counts the done steps.
struct Fixture {
    Fixture()
    {
        tools.SetFailureHandler([this](const Outcome&) { ++failures; });
        ui.SetDraw([this] { Draw(); });
        for (int i = 0; i < 4; ++i)
            tools.Post(MakeAction(
                "Step number " + std::to_string(i) + " of the counter", [this] { ++count; },
                [this] { --count; }));
        ui.Frames(2);
    }

    void Draw()
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Editor", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoTitleBar);
        if (ImGui::BeginMenuBar()) {
            menu = ImVec2(ImGui::GetCursorScreenPos().x + 10, ImGui::GetCursorScreenPos().y + 5);
            if (ImGui::BeginMenu("Edit")) {
                item = ImGui::GetCursorScreenPos();
                tools.MenuItems();
                ImGui::EndMenu();
            }
            ImGui::EndMenuBar();
        }
        tools.Edit(
            "Size", size,
            [](float& ioSize) { return ImGui::SliderFloat("Size", &ioSize, 0.0f, 1.0f); },
            [this](const float& inSize) { size = inSize; });
        slider = ItemCentre();
        sliderLeft = ImGui::GetItemRectMin().x;
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(400, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::Begin("Steps", nullptr, ImGuiWindowFlags_NoTitleBar);
        rows = ImGui::GetCursorScreenPos();
        tools.HistoryList("history");
        ImGui::End();
    }

    // The done counting steps, as the history says.
    int Done() const
    {
        int done = 0;
        for (const ActionPtr& step : *tools.GetHistory())
            done += step->IsDone() && step->GetActionString()[0] == 'S'
                    && step->GetActionString()[1] == 't'
                ? 1
                : 0;
        return done;
    }

    ImGuiDriver ui;
    UndoTools tools { HistoryPtr(new History) };
    int count = 0;
    int failures = 0;
    float size = 0.5f;
    ImVec2 menu, item, slider, rows;
    float sliderLeft = 0;
};

// Runs `inBefore` (the frames up to the one that acts), then the acting
// frame `inAct` with allocation k failing, for every k until none fails.
void Sweep(const char* inName, const std::function<void(Fixture&)>& inBefore,
    const std::function<void(Fixture&)>& inAct, const std::function<void(Fixture&)>& inCheck)
{
    for (long k = 0;; ++k) {
        SCOPED_TRACE(std::string(inName) + ", allocation " + std::to_string(k));
        Fixture fixture;
        inBefore(fixture);
        bool escaped = false;
        bool failed = false;
        {
            const qelundo::test::FailingAllocation failing(k);
            try {
                inAct(fixture);
            } catch (...) {
                escaped = true;
            }
            failed = failing.Failed();
        }
        ASSERT_FALSE(escaped);
        fixture.ui.Frames(3);
        ASSERT_EQ(fixture.count, fixture.Done());
        ASSERT_EQ(fixture.tools.GetRowCount(), fixture.tools.GetHistory()->size() + 1);
        inCheck(fixture);
        if (!failed) {
            EXPECT_GT(k, 0) << "the acting frame allocates nothing";
            if (std::getenv("QELUNDO_SWEEP_TRACE"))
                std::printf("%s: %ld allocations\n", inName, k);
            return;
        }
        ASSERT_LT(k, 2000);
    }
}

TEST(ImGuiAllocationFailure, NoFailureLeavesTheFrame)
{
    Sweep(
        "click on a row",
        [](Fixture& f) {
            f.ui.MoveMouse(
                ImVec2(f.rows.x + 60, f.rows.y + ImGui::GetTextLineHeightWithSpacing() * 1.5f));
            f.ui.Press(ImGui::GetIO().MousePos);
        },
        [](Fixture& f) { f.ui.Release(); }, [](Fixture& f) { EXPECT_EQ(f.count, 1); });
    Sweep(
        "end of a drag",
        [](Fixture& f) {
            f.ui.MoveMouse(f.slider);
            f.ui.Press(f.slider);
            f.ui.MoveMouse(ImVec2(f.sliderLeft, f.slider.y));
        },
        [](Fixture& f) { f.ui.Release(); },
        [](Fixture& f) { EXPECT_EQ(f.tools.Edits().GetPendingCount(), 0u); });
    Sweep(
        "the Edit menu",
        [](Fixture& f) {
            f.ui.Click(f.menu);
            f.ui.Frame();
            f.ui.MoveMouse(ImVec2(f.item.x + 20, f.item.y + ImGui::GetFrameHeight() * 0.5f));
            f.ui.Press(ImGui::GetIO().MousePos);
        },
        [](Fixture& f) { f.ui.Release(); },
        [](Fixture& f) {
            // Without memory for its text the item is drawn disabled.
            EXPECT_TRUE(f.count == 3 || f.failures > 0);
        });
}

} // namespace
} // namespace qelundo::imgui::test
