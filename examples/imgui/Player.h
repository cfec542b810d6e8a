// Player: scripted mouse and keyboard input for ImGui, one frame at a time,
// fed into ImGuiIO before each ImGui::NewFrame (after the platform
// backend's own NewFrame, whose input it replaces).
//
// Targets are found when their frame comes (a widget's place is known only
// once it has been drawn), through functions that return a point.
#pragma once

#include <imgui.h>

#include <deque>
#include <functional>
#include <string>

namespace scene {

class Player {
public:
    using Where = std::function<ImVec2()>;

    // A frame over the target, one pressed, one released.
    void Click(Where inWhere);
    // Presses on the target and moves by `inBy` over `inFrames` frames.
    void Drag(Where inFrom, ImVec2 inBy, int inFrames);
    // Ctrl (+Shift) + the key for `inKey`, pressed and released.
    void Chord(ImGuiKey inKey, bool inShift = false);
    // The key for `inKey` alone, pressed and released.
    void Key(ImGuiKey inKey);
    // Types `inText`, a character per frame.
    void Type(const std::string& inText);
    // Runs `inCall` before the next frame.
    void Call(std::function<void()> inCall);
    // Frames without input.
    void Wait(int inFrames);

    // Returns whether every scripted frame has been played.
    bool Done() const { return mFrames.empty(); }
    // Puts the next frame's input into `ioIo` (and runs its call).
    void Apply(ImGuiIO& ioIo);

private:
    struct Frame {
        Where where; // resolves the anchor when set
        ImVec2 offset { 0, 0 };
        bool down = false;
        bool ctrl = false;
        bool shift = false;
        ImGuiKey key = -1;
        std::string text;
        std::function<void()> call;
    };

    std::deque<Frame> mFrames;
    ImVec2 mAnchor { -1, -1 };
    ImVec2 mMouse { -1, -1 };
};

} // namespace scene
