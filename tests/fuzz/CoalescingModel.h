// The model of the operations that build steps: a change that joins the
// newest step (MultiUndoer::PostCoalesced) and a group scope (ActionGroup),
// written from their documented rules on top of HistoryModel.h. Only the
// groups fuzz target runs them, so the base target's inputs keep their
// meaning.
#pragma once

#include "HistoryModel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qelundo::fuzz {

inline bool Listed(const ModelHistory& inHistory, int inId)
{
    return std::find(inHistory.list.begin(), inHistory.list.end(), inId) != inHistory.list.end();
}

/// Whether a coalescing step `inStep` (-1: none) can grow now: open, the
/// newest listed action, done, undoable, viable, and holding the newest
/// serial number.
inline bool CanCoalesceInto(const Model& inModel, const ModelHistory& inHistory, int inStep)
{
    if (inStep < 0 || inHistory.list.empty() || inHistory.list.back() != inStep)
        return false;
    const ModelAction& step = inModel.actions[static_cast<std::size_t>(inStep)];
    if (step.closed || !step.done || !step.undoable)
        return false;
    const auto entry = inHistory.serials.find(inStep);
    return entry != inHistory.serials.end() && entry->second == inHistory.counter
        && inModel.StillViable(inStep);
}

/// Posts `inChild` into `inStep` or as the new step `inNewStep` (made empty
/// by the caller); returns the step that holds it, or -1 when it was posted
/// alone (not undoable). `outGrew` tells whether the step grew (from
/// BeforePost on), also when that threw.
inline int PostCoalesced(Model& ioModel, ModelHistory& ioHistory, int inChild, int inStep,
    int inNewStep, bool* outGrew = nullptr)
{
    const auto at
        = [&](int inId) -> ModelAction& { return ioModel.actions[static_cast<std::size_t>(inId)]; };
    const auto asNewStep = [&] {
        ioModel.AddChild(inNewStep, inChild);
        ioHistory.Post(inNewStep);
        return inNewStep;
    };
    if (!at(inChild).undoable) {
        ioHistory.Post(inChild);
        return -1;
    }
    if (!CanCoalesceInto(ioModel, ioHistory, inStep))
        return asNewStep();
    const std::string step = std::to_string(inStep);
    ioModel.Notify("J" + step);
    if (!CanCoalesceInto(ioModel, ioHistory, inStep))
        return asNewStep();
    if (outGrew != nullptr)
        *outGrew = true;
    if (ioHistory.hooks)
        ioModel.Notify("BP" + step);
    try {
        if (!at(inChild).done)
            ioHistory.Step(inChild, "R");
        ioModel.AddChild(inStep, inChild);
        if (ioHistory.serials.count(inStep) != 0) {
            ioHistory.counter = ModelHistory::Next(ioHistory.counter);
            ioHistory.serials[inStep] = ioHistory.counter;
        }
        ioModel.RestoreAfter(inStep);
        if (ioHistory.hooks)
            ioModel.Notify("AP" + step);
        ioModel.Notify("C");
    } catch (...) {
        if (ioHistory.hooks)
            ioModel.Notify("AP" + step);
        throw;
    }
    return inStep;
}

/// How a group scope ends.
enum class GroupEnd { kCommit, kCancel, kLeave, kThrow };

/// A group scope: each child done as it is added (without notifications),
/// then the end. An exception leaving the scope cancels the group, and a
/// scope left normally commits it; the exceptions of those two are dropped.
/// `outFailed` tells whether a post or a taking back failed on the way, also
/// when the scope dropped the exception.
inline void GroupScope(Model& ioModel, ModelHistory& ioHistory, int inGroup,
    const std::vector<int>& inChildren, GroupEnd inEnd, bool* outFailed = nullptr)
{
    const auto commit = [&] {
        if (ioModel.actions[static_cast<std::size_t>(inGroup)].children.empty())
            return;
        try {
            ioHistory.Post(inGroup);
        } catch (...) {
            if (outFailed != nullptr)
                *outFailed = true;
            if (!Listed(ioHistory, inGroup) && ioModel.CanUndo(inGroup))
                ioModel.Undo(inGroup);
            throw;
        }
    };
    const auto cancel = [&] {
        if (!ioModel.actions[static_cast<std::size_t>(inGroup)].children.empty()
            && ioModel.CanUndo(inGroup))
            ioModel.Undo(inGroup);
    };
    try {
        for (int child : inChildren) {
            if (!ioModel.actions[static_cast<std::size_t>(child)].done)
                ioModel.Redo(child);
            ioModel.AddChild(inGroup, child);
        }
        if (inEnd == GroupEnd::kThrow)
            throw ModelFailure();
    } catch (...) {
        try {
            cancel();
        } catch (...) {
            if (outFailed != nullptr)
                *outFailed = true;
        }
        throw;
    }
    if (inEnd == GroupEnd::kCommit)
        commit();
    else if (inEnd == GroupEnd::kCancel)
        cancel();
    else {
        try {
            commit();
        } catch (...) { }
    }
}

} // namespace qelundo::fuzz
