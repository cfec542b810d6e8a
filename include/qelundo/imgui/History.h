// History: a MultiUndoer that counts its operations, so that the ImGui tools
// redraw 100,000 steps for what the visible rows cost.
//
// An immediate-mode interface draws the history every frame. Reading where a
// MultiUndoer stands takes a pass over its list; the tools do that pass once
// per change instead, and they learn of a change from this counter: it moves
// at the start and at the end of every post, undo, redo and jump, also one
// that throws half-way.
//
//     auto history = boost::intrusive_ptr<qelundo::imgui::History>(
//         new qelundo::imgui::History(100));          // keeps 99 steps
//     qelundo::imgui::UndoTools tools(history);
//
// Make it with new and hold it in a boost::intrusive_ptr: the tools share it,
// so it lives as long as any of them shows it.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

namespace qelundo::imgui {

/// A MultiUndoer with a change counter for the ImGui tools.
class History : public MultiUndoer {
public:
    /// Constructs an empty history with the level limit `inMaxLevels` (see
    /// MultiUndoer's constructor).
    explicit History(std::int32_t inMaxLevels = kUnlimitedLevels)
        : MultiUndoer(inMaxLevels)
    { }

    /// Returns a number that differs from the one returned before every
    /// operation that may have changed the list or the actions' done flags.
    std::uint64_t GetGeneration() const noexcept { return mGeneration; }

    /// Moves the change counter, for a host that changed an action's state
    /// behind the history's back (an action undone directly, say).
    void Touch() noexcept { ++mGeneration; }

protected:
    /// Moves the change counter. Final: the tools rely on it.
    void OnItemsChanged() final { Touch(); }
    /// Moves the change counter. Final: the tools rely on it.
    void OnJustBeforePost(ActionPtr) final { Touch(); }

private:
    std::uint64_t mGeneration = 0;
};

/// A shared reference to a History.
using HistoryPtr = boost::intrusive_ptr<History>;

} // namespace qelundo::imgui
