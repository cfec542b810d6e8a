// An executable model of the undo history and its actions, written from the
// rules that the library documents, not from its code. The fuzz target runs
// every operation on the library and on this model and compares them.
//
// Actions live in one table shared by every model history (copies of a
// history share their actions, as the library's copies do). Everything an
// operation calls out to is written to one event log:
//   J<id>/J-  OnJustBeforePost      C        OnItemsChanged
//   BP AP BU AU BR AR<id>           the observer's notifications
//   R<id> U<id>                     an action's own redo and undo code
//   b<id> a<id>                     a before or after restorer, by its first owner
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::fuzz {

/// Thrown by a model action or notification told to fail.
struct ModelFailure { };
/// Thrown by a model child whose redo fails harmlessly.
struct ModelNonCritical { };

enum class Kind { kPlain, kNonCritical, kGroup, kClear };

struct ModelAction {
    Kind kind = Kind::kPlain;
    bool undoable = true;
    bool done = false;
    bool neverDone = true;
    bool viable = true;
    bool failNext = false;
    int beforeRestorer = -1; // owner id of the restorer held, or -1
    int afterRestorer = -1;
    std::vector<int> children; // groups only, oldest first
    bool undoing = false;
    bool redoing = false;
    bool closed = false; // a group that may no longer grow (see CoalescingModel.h)
};

class Model {
public:
    std::vector<ModelAction> actions;
    std::vector<std::string> log;
    bool failNextNotification = false;

    int Add(ModelAction inAction)
    {
        actions.push_back(inAction);
        return static_cast<int>(actions.size()) - 1;
    }

    void Notify(const std::string& inEvent)
    {
        log.push_back(inEvent);
        if (failNextNotification) {
            failNextNotification = false;
            throw ModelFailure();
        }
    }

    // --- Actions ---------------------------------------------------------

    bool StillViable(int inId) const
    {
        const ModelAction& a = actions[static_cast<std::size_t>(inId)];
        if (a.kind != Kind::kGroup)
            return a.viable;
        for (int child : a.children)
            if (!StillViable(child))
                return false;
        return true;
    }

    bool CanUndo(int inId) const
    {
        const ModelAction& a = actions[static_cast<std::size_t>(inId)];
        return StillViable(inId) && a.done && a.undoable;
    }

    bool CanRedo(int inId) const
    {
        const ModelAction& a = actions[static_cast<std::size_t>(inId)];
        if (a.done)
            return false;
        if (a.neverDone)
            return true;
        if (!a.undoable)
            return false;
        return StillViable(inId);
    }

    void Undo(int inId)
    {
        if (!CanUndo(inId))
            return;
        UndoSelf(inId);
        At(inId).done = false;
    }

    void Redo(int inId)
    {
        if (!CanRedo(inId))
            return;
        RedoSelf(inId);
        At(inId).done = true;
        At(inId).neverDone = false;
    }

    void RestoreBefore(int inId)
    {
        if (At(inId).beforeRestorer >= 0)
            log.push_back("b" + std::to_string(At(inId).beforeRestorer));
    }

    void RestoreAfter(int inId)
    {
        if (At(inId).afterRestorer >= 0)
            log.push_back("a" + std::to_string(At(inId).afterRestorer));
    }

    /// Adds a child to a group: flags from the first child, undoable from
    /// all; the earliest before restorer and the latest after restorer (the
    /// restorers never merge).
    void AddChild(int inGroup, int inChild)
    {
        ModelAction& child = At(inChild);
        ModelAction& group = At(inGroup);
        if (group.children.empty()) {
            group.done = child.done;
            group.neverDone = !child.done;
            group.undoable = child.undoable;
            if (group.beforeRestorer < 0)
                group.beforeRestorer = child.beforeRestorer;
        } else {
            group.undoable = group.undoable && child.undoable;
        }
        group.afterRestorer = child.afterRestorer;
        child.beforeRestorer = -1;
        child.afterRestorer = -1;
        group.children.push_back(inChild);
    }

private:
    ModelAction& At(int inId) { return actions[static_cast<std::size_t>(inId)]; }

    void UndoSelf(int inId)
    {
        ModelAction& a = At(inId);
        if (a.kind == Kind::kGroup) {
            GroupUndo(inId);
            return;
        }
        if (a.kind == Kind::kClear)
            return;
        log.push_back("U" + std::to_string(inId));
        if (std::exchange(a.failNext, false))
            throw ModelFailure();
    }

    void RedoSelf(int inId)
    {
        ModelAction& a = At(inId);
        if (a.kind == Kind::kGroup) {
            GroupRedo(inId);
            return;
        }
        if (a.kind == Kind::kClear)
            return;
        log.push_back("R" + std::to_string(inId));
        if (a.kind == Kind::kNonCritical)
            throw ModelNonCritical();
        if (std::exchange(a.failNext, false))
            throw ModelFailure();
    }

    // A flag set for a scope and put back on every exit.
    class Guard {
    public:
        Guard(Model& ioModel, int inId, bool ModelAction::*inFlag)
            : mModel(ioModel)
            , mId(inId)
            , mFlag(inFlag)
            , mSaved(ioModel.At(inId).*inFlag)
        {
            mModel.At(mId).*mFlag = true;
        }
        ~Guard() { mModel.At(mId).*mFlag = mSaved; }

    private:
        Model& mModel;
        int mId;
        bool ModelAction::*mFlag;
        bool mSaved;
    };

    void GroupUndo(int inGroup)
    {
        At(inGroup).closed = true; // any attempt to undo a coalescing step closes it
        const Guard guard(*this, inGroup, &ModelAction::undoing);
        try {
            for (std::size_t i = At(inGroup).children.size(); i-- > 0;) {
                const int child = At(inGroup).children[i];
                if (CanUndo(child))
                    Undo(child);
            }
        } catch (...) {
            if (!At(inGroup).redoing)
                GroupRedo(inGroup);
            throw;
        }
    }

    void GroupRedo(int inGroup)
    {
        const Guard guard(*this, inGroup, &ModelAction::redoing);
        try {
            std::size_t i = 0;
            while (i < At(inGroup).children.size()) {
                const int child = At(inGroup).children[i];
                try {
                    if (CanRedo(child))
                        Redo(child);
                    ++i;
                } catch (const ModelNonCritical&) {
                    auto& children = At(inGroup).children;
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                    if (children.empty())
                        throw;
                }
            }
        } catch (...) {
            if (!At(inGroup).undoing)
                GroupUndo(inGroup);
            throw;
        }
    }
};

/// One history over the shared model actions. Copying it copies the list,
/// the numbers and the observer switch, as the library's copy constructor.
class ModelHistory {
public:
    ModelHistory(Model& ioModel, std::int32_t inMaxLevels)
        : mModel(&ioModel)
        , mMaxLevels(inMaxLevels)
    { }

    std::vector<int> list;
    std::map<int, std::int32_t> serials; // by action identity
    std::int32_t counter = 0;
    std::int32_t base = 0;
    bool hooks = false;
    bool deep = false;

    std::int32_t CurrentSerial() const
    {
        const int last = LastDone();
        if (last < 0)
            return base;
        const auto it = serials.find(list[static_cast<std::size_t>(last)]);
        return it != serials.end() ? it->second : base;
    }

    std::uint64_t Level() const
    {
        std::uint64_t level = 0;
        for (int id : list)
            level += Done(id) ? 0 : 1;
        return level;
    }

    int LastDone() const
    {
        for (std::size_t i = list.size(); i-- > 0;)
            if (Done(list[i]))
                return static_cast<int>(i);
        return -1;
    }

    int FirstUndone() const
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!Done(list[i]))
                return static_cast<int>(i);
        return -1;
    }

    void Post(int inId)
    {
        mModel->Notify("J" + std::to_string(inId));
        if (hooks)
            mModel->Notify("BP" + std::to_string(inId));
        try {
            Step(inId, "R");
            mModel->RestoreAfter(inId);
            if (mModel->actions[static_cast<std::size_t>(inId)].undoable) {
                PruneRedos();
                counter = Next(counter);
                serials[inId] = counter;
                list.push_back(inId);
                Prune(mMaxLevels <= 1 ? 0 : mMaxLevels - 1);
            } else if (mModel->actions[static_cast<std::size_t>(inId)].kind == Kind::kClear) {
                const std::int32_t current = CurrentSerial();
                Prune(0);
                base = current;
            } else {
                Prune(0);
                counter = Next(counter);
                base = counter;
            }
            if (hooks)
                mModel->Notify("AP" + std::to_string(inId));
            mModel->Notify("C");
        } catch (...) {
            if (hooks)
                mModel->Notify("AP" + std::to_string(inId));
            throw;
        }
    }

    void Undo()
    {
        mModel->Notify("J-");
        const int last = LastDone();
        if (last >= 0) {
            const int id = list[static_cast<std::size_t>(last)];
            Step(id, "U");
            mModel->RestoreBefore(id);
        }
        mModel->Notify("C");
    }

    void Redo()
    {
        mModel->Notify("J-");
        const int first = FirstUndone();
        if (first >= 0) {
            const int id = list[static_cast<std::size_t>(first)];
            Step(id, "R");
            mModel->RestoreAfter(id);
        }
        mModel->Notify("C");
    }

    void UndoPermanently()
    {
        Undo();
        PruneRedos();
        mModel->Notify("C");
    }

    void GotoLevel(std::int32_t inTarget)
    {
        mModel->Notify("J-");
        const auto current = static_cast<std::int32_t>(Level());
        std::vector<int> run;
        if (inTarget >= 0 && inTarget < current) {
            const int first = FirstUndone();
            for (std::int32_t k = 0; k < current - inTarget; ++k)
                run.push_back(list[static_cast<std::size_t>(first + k)]);
            for (int id : run)
                Step(id, "R");
            for (std::size_t k = deep ? 0 : run.size() - 1; k < run.size(); ++k)
                mModel->RestoreAfter(run[k]);
        } else if (inTarget > current && static_cast<std::uint64_t>(inTarget) <= list.size()) {
            const int last = LastDone();
            for (std::int32_t k = 0; k < inTarget - current; ++k)
                run.push_back(list[static_cast<std::size_t>(last - k)]);
            for (int id : run)
                Step(id, "U");
            for (std::size_t k = deep ? 0 : run.size() - 1; k < run.size(); ++k)
                mModel->RestoreBefore(run[k]);
        }
        mModel->Notify("C");
    }

    // Used by the coalescing model as well.

    static std::int32_t Next(std::int32_t inNumber)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(inNumber) + 1u);
    }

    bool Done(int inId) const { return mModel->actions[static_cast<std::size_t>(inId)].done; }

    // One undo ("U") or redo ("R") bracketed by the observer's notifications;
    // only a failure of the action itself is answered by the after one.
    void Step(int inId, const char* inWhich)
    {
        const std::string id = std::to_string(inId);
        const bool undo = inWhich[0] == 'U';
        if (hooks)
            mModel->Notify((undo ? "BU" : "BR") + id);
        try {
            if (undo)
                mModel->Undo(inId);
            else
                mModel->Redo(inId);
        } catch (...) {
            if (hooks)
                mModel->Notify((undo ? "AU" : "AR") + id);
            throw;
        }
        if (hooks)
            mModel->Notify((undo ? "AU" : "AR") + id);
    }

private:
    void Prune(std::int32_t inKeep)
    {
        std::int64_t number = 0;
        for (std::size_t i = list.size(); i-- > 0;) {
            ++number;
            if (number > inKeep || !mModel->StillViable(list[i])) {
                const auto it = serials.find(list[i]);
                base = it != serials.end() ? it->second : 0;
                for (std::size_t k = 0; k <= i; ++k)
                    serials.erase(list[k]);
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i + 1));
                return;
            }
        }
    }

    void PruneRedos()
    {
        const int first = FirstUndone();
        if (first < 0)
            return;
        for (std::size_t k = static_cast<std::size_t>(first); k < list.size(); ++k)
            serials.erase(list[k]);
        list.erase(list.begin() + first, list.end());
    }

    Model* mModel;
    std::int32_t mMaxLevels;
};

} // namespace qelundo::fuzz
