// ImGuiDriver: a Dear ImGui context without a window or a renderer, driven
// frame by frame with mouse and keyboard input as a backend would feed it.
//
//     ImGuiDriver ui;
//     ui.Frame([&] { ImGui::Begin("W"); tools.HistoryList("list"); ImGui::End(); });
//     ui.Click(ImVec2(20, 30));        // press in one frame, release in the next
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

class ImGuiDriver {
public:
    // Key indices as a backend maps them (io.KeyMap).
    enum Key {
        kTab = 1,
        kLeft,
        kRight,
        kUp,
        kDown,
        kEnter,
        kEscape,
        kBackspace,
        kDelete,
        kA = 'A',
        kY = 'Y',
        kZ = 'Z'
    };

    ImGuiDriver()
        : mContext(ImGui::CreateContext())
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.KeyMap[ImGuiKey_Tab] = kTab;
        io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
        io.KeyMap[ImGuiKey_RightArrow] = kRight;
        io.KeyMap[ImGuiKey_UpArrow] = kUp;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        io.KeyMap[ImGuiKey_Delete] = kDelete;
        io.KeyMap[ImGuiKey_A] = kA;
        io.KeyMap[ImGuiKey_Y] = kY;
        io.KeyMap[ImGuiKey_Z] = kZ;
        io.MousePos = ImVec2(-1, -1);
    }
    ImGuiDriver(const ImGuiDriver&) = delete;
    ImGuiDriver& operator=(const ImGuiDriver&) = delete;
    ~ImGuiDriver() { ImGui::DestroyContext(mContext); }

    // Sets the draw function used by the input helpers' frames.
    void SetDraw(std::function<void()> inDraw) { mDraw = std::move(inDraw); }

    // Runs one frame with `inDraw` (or the draw function).
    void Frame(const std::function<void()>& inDraw = {})
    {
        ImGui::NewFrame();
        if (inDraw)
            inDraw();
        else if (mDraw)
            mDraw();
        ImGui::Render();
        ++mFrames;
    }
    void Frames(int inCount)
    {
        for (int i = 0; i < inCount; ++i)
            Frame();
    }

    void MoveMouse(ImVec2 inPosition)
    {
        ImGui::GetIO().MousePos = inPosition;
        Frame();
    }
    void Press(ImVec2 inPosition)
    {
        ImGui::GetIO().MousePos = inPosition;
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
    }
    void Release()
    {
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
    }
    // A hover frame, a press frame and a release frame.
    void Click(ImVec2 inPosition)
    {
        MoveMouse(inPosition);
        Press(inPosition);
        Release();
    }
    // Presses at `inFrom`, moves to `inTo` over `inSteps` frames, releases.
    void Drag(ImVec2 inFrom, ImVec2 inTo, int inSteps)
    {
        MoveMouse(inFrom);
        Press(inFrom);
        for (int i = 1; i <= inSteps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(inSteps);
            MoveMouse(
                ImVec2(inFrom.x + (inTo.x - inFrom.x) * t, inFrom.y + (inTo.y - inFrom.y) * t));
        }
        Release();
    }

    void SetModifiers(bool inCtrl, bool inShift = false, bool inAlt = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = inCtrl;
        io.KeyShift = inShift;
        io.KeyAlt = inAlt;
    }
    // Holds `inKey` down for `inFrames` frames, then releases it (one more
    // frame).
    void Key(int inKey, int inFrames = 1)
    {
        ImGui::GetIO().KeysDown[inKey] = true;
        Frames(inFrames);
        ImGui::GetIO().KeysDown[inKey] = false;
        Frame();
    }
    // Ctrl (+Shift, +Alt) + `inKey`, pressed and released.
    void Chord(int inKey, bool inShift = false, bool inAlt = false)
    {
        SetModifiers(true, inShift, inAlt);
        Key(inKey);
        SetModifiers(false);
    }
    // Types `inText`, one character per frame.
    void Type(const std::string& inText)
    {
        for (const char c : inText) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            Frame();
        }
    }

    int FrameCount() const { return mFrames; }

private:
    ImGuiContext* mContext;
    std::function<void()> mDraw;
    int mFrames = 0;
};

// Returns the centre of the last item's rectangle.
inline ImVec2 ItemCentre()
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
}
