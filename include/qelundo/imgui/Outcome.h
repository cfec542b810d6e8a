// Outcome: what a call of the ImGui tools did, and how failures are told.
//
// The tools run the host's actions from inside a frame (a click on the
// history panel, a shortcut, the end of a widget's edit). Whatever such an
// action, a hook or a restorer throws never leaves the tools' call: the call
// returns an Outcome that holds the exception, and the failure handler (when
// one is set) is called with it first. The frame goes on normally; the
// history stays consistent (see MultiUndoer) and the tools read it anew.
//
//     tools.SetFailureHandler([&](const qelundo::imgui::Outcome& inFailure) {
//         log.push_back(qelundo::imgui::DescribeFailure(inFailure.error));
//     });
//     if (const auto outcome = tools.HandleShortcuts(); outcome.Failed())
//         ...;   // told to the handler already
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace qelundo::imgui {

/// What a call of the tools was asked to do.
enum class Command {
    kNone, ///< Nothing: no click, no shortcut, no finished edit.
    kUndo, ///< Undo the newest done step.
    kRedo, ///< Redo the oldest undone step.
    kJump, ///< Move to a row of the history panel.
    kPost, ///< Post a finished edit as a step.
    kDraw, ///< Read the host's texts or states to draw them.
};

/// The result of one call of the tools.
struct Outcome {
    /// What was asked (kDraw only for a failure while drawing).
    Command command = Command::kNone;
    /// What the host's code threw, or empty.
    std::exception_ptr error;
    /// For an edit: whether the widget changed the value in this frame.
    bool changed = false;

    /// Returns whether something was asked for (and done, unless Failed()).
    bool Asked() const noexcept { return command != Command::kNone && command != Command::kDraw; }
    /// Returns whether the host's code threw.
    bool Failed() const noexcept { return static_cast<bool>(error); }
};

/// Called with every failed Outcome before the call returns it. What it
/// throws is dropped: the Outcome still holds the failure.
using FailureHandler = std::function<void(const Outcome&)>;

/// Returns the message of `inError`: what() of a std::exception, or a fixed
/// text for anything else; empty for an empty pointer. Never throws.
std::string DescribeFailure(const std::exception_ptr& inError) noexcept;

} // namespace qelundo::imgui
