// A random session against a model: sliders dragged, a text field typed
// into and left with Enter or Escape, shortcuts, clicks on the history
// panel, each through real input, frame by frame. The oracle knows nothing
// of the tools: it keeps the list of document states that the user has seen
// (a new one after every edit that changed a value, the undone ones dropped
// by it) and where the user stands; after every operation the document, the
// number of steps and the highlighted row must be what it says.
//
// Used by ImGuiSessionModelTest (seeded sessions) and by the fuzz target
// ImGuiSessionFuzzer (sessions chosen by the fuzzer's bytes).
#pragma once

#include <qelundo/imgui/UndoTools.h>

#include "ImGuiDriver.h"

#include <imgui_stdlib.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::imgui::test {

struct State {
    std::array<float, 3> sliders { 0.5f, 0.5f, 0.5f };
    std::string text = "abc";
    bool operator==(const State& inOther) const
    {
        return sliders == inOther.sliders && text == inOther.text;
    }
};

struct Oracle {
    std::vector<State> states { State() };
    std::size_t current = 0;

    void Edited(const State& inNow)
    {
        if (inNow == states[current])
            return;
        states.resize(current + 1);
        states.push_back(inNow);
        ++current;
    }
};

class Session {
public:
    // `inPick(low, high)` chooses a number in [low, high].
    explicit Session(std::function<int(int, int)> inPick)
        : mPick(std::move(inPick))
    {
        ui.SetDraw([this] { Draw(); });
        ui.Frames(2);
    }

    void Draw()
    {
        tools.HandleShortcuts();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("Document", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        for (int i = 0; i < 3; ++i) {
            ImGui::PushID(i);
            tools.Edit(
                "Slide", document.sliders[static_cast<std::size_t>(i)],
                [](float& ioValue) { return ImGui::SliderFloat("Value", &ioValue, 0.0f, 1.0f); },
                [this, i](const float& inValue) {
                    document.sliders[static_cast<std::size_t>(i)] = inValue;
                });
            ImGui::PopID();
            mSliders[static_cast<std::size_t>(i)] = ItemCentre();
        }
        tools.Edit(
            "Type", document.text,
            [](std::string& ioText) { return ImGui::InputText("Text", &ioText); },
            [this](const std::string& inText) { document.text = inText; });
        mText = ItemCentre();
        ImGui::End();

        ImGui::SetNextWindowPos(ImVec2(400, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("Steps", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        mRowsOrigin = ImGui::GetCursorScreenPos();
        tools.HistoryList("history");
        ImGui::End();
    }

    // One random operation; returns its name for the trace.
    std::string Step()
    {
        const int kind = Pick(0, 9);
        if (kind <= 3) {
            const auto slider = static_cast<std::size_t>(Pick(0, 2));
            const float by = static_cast<float>(Pick(-120, 120));
            const ImVec2 from = mSliders[slider];
            ui.Drag(from, ImVec2(from.x + by, from.y), Pick(1, 8));
            ui.Frames(20); // no double click next
            oracle.Edited(document);
            return "drag " + std::to_string(slider) + " by " + std::to_string(by);
        }
        if (kind <= 5) {
            const bool escape = Pick(0, 2) == 0;
            ui.Click(mText);
            std::string typed(static_cast<std::size_t>(Pick(0, 3)), 'x');
            ui.Type(typed);
            ui.Key(escape ? ImGuiDriver::kEscape : ImGuiDriver::kEnter);
            ui.Frames(20);
            oracle.Edited(document);
            return std::string(escape ? "escape " : "type ") + typed;
        }
        if (kind == 6) {
            ui.Chord(ImGuiDriver::kZ);
            if (oracle.current > 0)
                --oracle.current;
            return "undo";
        }
        if (kind == 7) {
            const bool shift = Pick(0, 1) == 0;
            ui.Chord(shift ? ImGuiDriver::kZ : ImGuiDriver::kY, shift);
            if (oracle.current + 1 < oracle.states.size())
                ++oracle.current;
            return "redo";
        }
        const auto row
            = static_cast<std::size_t>(Pick(0, static_cast<int>(oracle.states.size()) - 1));
        if (row >= kVisibleRows)
            return "no click";
        const float height = ImGui::GetTextLineHeightWithSpacing();
        ui.Click(
            ImVec2(mRowsOrigin.x + 60, mRowsOrigin.y + (static_cast<float>(row) + 0.5f) * height));
        ui.Frames(20);
        oracle.current = row;
        return "click row " + std::to_string(row);
    }

    int Pick(int inLow, int inHigh) { return mPick(inLow, inHigh); }

    // Returns what differs from the model, or an empty text.
    std::string Check()
    {
        if (!(document == oracle.states[oracle.current]))
            return "the document is not the model's state " + std::to_string(oracle.current);
        if (history->size() != oracle.states.size() - 1)
            return std::to_string(history->size()) + " steps, the model has "
                + std::to_string(oracle.states.size() - 1);
        if (!tools.GetRow(oracle.current).current)
            return "row " + std::to_string(oracle.current) + " is not the current one";
        if (tools.Edits().GetPendingCount() != 0)
            return "an edit is still in progress";
        return std::string();
    }

    static constexpr std::size_t kVisibleRows = 30;

    ImGuiDriver ui;
    State document;
    Oracle oracle;
    HistoryPtr history { new History };
    UndoTools tools { history };

private:
    std::function<int(int, int)> mPick;
    std::array<ImVec2, 3> mSliders {};
    ImVec2 mText;
    ImVec2 mRowsOrigin;
};

} // namespace qelundo::imgui::test
