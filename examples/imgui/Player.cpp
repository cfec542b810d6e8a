/*
 * Turns scripted gestures into a queue of per-frame input states and plays them back one state per
 * Apply. The gesture methods only append to mFrames, so the order of calls is the order of play.
 * Apply takes the front state, resolves its target if it has one and overwrites the mouse,
 * modifiers and four keys in ImGuiIO. mAnchor and mMouse carry over between states, which keeps
 * the pointer in place through presses, releases and waits.
 */
#include "Player.h"

#include <utility>

namespace scene {

void Player::Click(Where inWhere)
{
    Frame hover;
    hover.where = std::move(inWhere);
    mFrames.push_back(hover);
    Frame press;
    press.down = true;
    mFrames.push_back(press);
    mFrames.push_back(Frame());
    Wait(20); // no double click with the next one
}

void Player::Drag(Where inFrom, ImVec2 inBy, int inFrames)
{
    Frame hover;
    hover.where = std::move(inFrom);
    mFrames.push_back(hover);
    Frame press;
    press.down = true;
    mFrames.push_back(press);
    for (int i = 1; i <= inFrames; ++i) {
        Frame move;
        move.down = true;
        // Runs from 1/inFrames up to exactly 1: with inBy.x = 60 and 12 frames the offsets are 5,
        // 10, ... 60, each measured from the anchor and not from the previous frame.
        const float t = static_cast<float>(i) / static_cast<float>(inFrames);
        move.offset = ImVec2(inBy.x * t, inBy.y * t);
        mFrames.push_back(move);
    }
    Frame release;
    release.offset = inBy;
    mFrames.push_back(release);
    Wait(20);
}

void Player::Chord(ImGuiKey inKey, bool inShift)
{
    Frame press;
    press.ctrl = true;
    press.shift = inShift;
    press.key = inKey;
    mFrames.push_back(press);
    mFrames.push_back(Frame());
}

void Player::Key(ImGuiKey inKey)
{
    Frame press;
    press.key = inKey;
    mFrames.push_back(press);
    mFrames.push_back(Frame());
}

void Player::Type(const std::string& inText)
{
    for (const char c : inText) {
        Frame typed;
        typed.text = std::string(1, c);
        mFrames.push_back(typed);
    }
}

void Player::Call(std::function<void()> inCall)
{
    Frame call;
    call.call = std::move(inCall);
    mFrames.push_back(call);
}

void Player::Wait(int inFrames)
{
    for (int i = 0; i < inFrames; ++i)
        mFrames.push_back(Frame());
}

void Player::Apply(ImGuiIO& ioIo)
{
    if (mFrames.empty())
        return;
    // Taken off the queue before its call runs, so a call that queues further frames does not
    // disturb this one.
    Frame frame = std::move(mFrames.front());
    mFrames.pop_front();
    if (frame.call)
        frame.call();
    if (frame.where) {
        mAnchor = frame.where();
        frame.offset = ImVec2(0, 0);
    }
    // A frame without a target of its own stays where the last one was.
    if (frame.where || frame.offset.x != 0 || frame.offset.y != 0)
        mMouse = ImVec2(mAnchor.x + frame.offset.x, mAnchor.y + frame.offset.y);
    ioIo.MousePos = mMouse;
    ioIo.MouseDown[0] = frame.down;
    ioIo.KeyCtrl = frame.ctrl;
    ioIo.KeyShift = frame.shift;
    // Keys are written in every played frame, so a frame with the default key -1 releases what the
    // last one pressed. A negative index marks a key that the backend has not mapped.
    for (const ImGuiKey key : { ImGuiKey_Z, ImGuiKey_Y, ImGuiKey_Enter, ImGuiKey_Escape }) {
        const int index = ioIo.KeyMap[key];
        if (index >= 0)
            ioIo.KeysDown[index] = key == frame.key;
    }
    for (const char c : frame.text)
        ioIo.AddInputCharacter(static_cast<unsigned char>(c));
}

} // namespace scene
