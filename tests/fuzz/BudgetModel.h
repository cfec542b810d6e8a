// An executable model of a history bounded by a level limit and by a memory
// budget with minimum levels, written from the rules that the library
// documents, not from its code. It keeps the actions' flags in the shared
// action model of HistoryModel.h and adds the list, the serial numbers and
// the costs. Every trim is done the simple way: one action at a time, the
// oldest done one first, an undone one from the newest end once no done one
// leads the list; then, where the trim asks viability, every kept done action
// that leads the list is asked, newest first, and the first that is no longer
// viable goes with every older one.
#pragma once

#include "HistoryModel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace qelundo::fuzz {

class BudgetModelHistory {
public:
    static constexpr std::uint64_t kNoBudget = std::numeric_limits<std::uint64_t>::max();

    BudgetModelHistory(Model& ioModel, std::int32_t inMaxLevels)
        : maxLevels(inMaxLevels)
        , mModel(ioModel)
    { }

    std::vector<int> list;
    std::map<int, std::int32_t> serials;
    std::map<int, std::uint64_t> costs; // of the listed actions
    std::int32_t counter = 0;
    std::int32_t base = 0;
    std::int32_t maxLevels;
    std::uint64_t budget = kNoBudget;
    std::uint64_t minimum = 0;
    bool costFunction = false;
    std::map<int, std::uint64_t> answers; // what the cost function says, by action

    std::uint64_t Total() const
    {
        std::uint64_t total = 0;
        for (int id : list)
            total += costs.at(id);
        return total;
    }

    bool Done(int inId) const { return mModel.actions[static_cast<std::size_t>(inId)].done; }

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

    std::int32_t CurrentSerial() const
    {
        const int last = LastDone();
        return last < 0 ? base : serials.at(list[static_cast<std::size_t>(last)]);
    }

    // --- Operations --------------------------------------------------------

    /// A post of `inId`; `inGiven` is a cost given with it.
    void Post(int inId, std::optional<std::uint64_t> inGiven)
    {
        mModel.Redo(inId);
        const ModelAction& action = mModel.actions[static_cast<std::size_t>(inId)];
        if (action.undoable) {
            PruneRedos();
            counter = HistoryCounter(counter);
            serials[inId] = counter;
            list.push_back(inId);
            costs[inId] = inGiven ? *inGiven : Asked(inId);
            PostTrim(maxLevels <= 1 ? 0 : maxLevels - 1);
            KeepBudget(false);
        } else if (action.kind == Kind::kClear) {
            const std::int32_t current = CurrentSerial();
            Clear();
            base = current;
        } else {
            Clear();
            counter = HistoryCounter(counter);
            base = counter;
        }
    }

    /// Whether `inStep` can grow (see MultiUndoer::CanCoalesceInto).
    bool CanGrow(int inStep) const
    {
        if (inStep < 0 || list.empty() || list.back() != inStep)
            return false;
        const ModelAction& step = mModel.actions[static_cast<std::size_t>(inStep)];
        return !step.children.empty() && !step.closed && step.done && step.undoable
            && serials.at(inStep) == counter && mModel.StillViable(inStep);
    }

    /// The growth of the newest step `inStep` by the change `inChange`.
    void Grow(int inStep, int inChange, std::optional<std::uint64_t> inGiven)
    {
        mModel.Redo(inChange);
        mModel.AddChild(inStep, inChange);
        counter = HistoryCounter(counter);
        serials[inStep] = counter;
        if (inGiven)
            costs[inStep] += *inGiven;
        else if (costFunction)
            costs[inStep] = answers[inStep];
        KeepBudget(true);
    }

    void Undo()
    {
        const int before = LastDone() + 1;
        if (const int last = LastDone(); last >= 0)
            mModel.Undo(list[static_cast<std::size_t>(last)]);
        AskMoved(before);
        KeepBudget(true);
    }

    void Redo()
    {
        const int before = LastDone() + 1;
        if (const int first = FirstUndone(); first >= 0)
            mModel.Redo(list[static_cast<std::size_t>(first)]);
        AskMoved(before);
        KeepBudget(true);
    }

    void GotoLevel(std::int32_t inTarget)
    {
        const int before = LastDone() + 1;
        std::int32_t level = 0;
        for (int id : list)
            level += Done(id) ? 0 : 1;
        std::vector<int> run;
        if (inTarget >= 0 && inTarget < level) {
            const int first = FirstUndone();
            for (std::int32_t k = 0; k < level - inTarget; ++k)
                run.push_back(list[static_cast<std::size_t>(first + k)]);
            for (int id : run)
                mModel.Redo(id);
        } else if (inTarget > level && static_cast<std::size_t>(inTarget) <= list.size()) {
            const int last = LastDone();
            for (std::int32_t k = 0; k < inTarget - level; ++k)
                run.push_back(list[static_cast<std::size_t>(last - k)]);
            for (int id : run)
                mModel.Undo(id);
        }
        AskMoved(before);
        KeepBudget(true);
    }

    void UndoPermanently()
    {
        Undo();
        PruneRedos();
        KeepBudget(true);
    }

    void SetMaxLevels(std::int32_t inMaxLevels)
    {
        maxLevels = inMaxLevels;
        const std::size_t keep = inMaxLevels <= 1 ? 0 : static_cast<std::size_t>(inMaxLevels) - 1;
        if (list.size() > keep) {
            while (list.size() > keep)
                RemoveOne();
            AskViability();
        }
        KeepBudget(true);
    }

    void SetBudget(std::uint64_t inBudget)
    {
        budget = inBudget;
        KeepBudget(true);
    }

    void SetMinimum(std::uint64_t inMinimum)
    {
        minimum = inMinimum;
        KeepBudget(true);
    }

    void SetCost(int inId, std::uint64_t inCost)
    {
        if (costs.count(inId) == 0)
            return;
        costs[inId] = inCost;
        KeepBudget(true);
    }

private:
    static std::int32_t HistoryCounter(std::int32_t inNumber)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(inNumber) + 1u);
    }

    std::uint64_t Asked(int inId) { return costFunction ? answers[inId] : 0; }

    // Undo, redo and jumps ask again for every action between where the
    // history stood and where it stands.
    void AskMoved(int inBefore)
    {
        if (!costFunction)
            return;
        const int now = LastDone() + 1;
        for (int i = std::min(inBefore, now); i < std::max(inBefore, now); ++i)
            costs[list[static_cast<std::size_t>(i)]] = answers[list[static_cast<std::size_t>(i)]];
    }

    void Clear()
    {
        list.clear();
        serials.clear();
        costs.clear();
    }

    void Forget(int inId)
    {
        serials.erase(inId);
        costs.erase(inId);
    }

    void PruneRedos()
    {
        const int first = FirstUndone();
        if (first < 0)
            return;
        for (std::size_t k = static_cast<std::size_t>(first); k < list.size(); ++k)
            Forget(list[k]);
        list.erase(list.begin() + first, list.end());
    }

    // A post's trim: newest first, the first beyond `inKeep` or no longer
    // viable goes with every older one.
    void PostTrim(std::int32_t inKeep)
    {
        std::int64_t number = 0;
        for (std::size_t i = list.size(); i-- > 0;) {
            ++number;
            if (number > inKeep || !mModel.StillViable(list[i])) {
                DropThrough(i);
                return;
            }
        }
    }

    void DropThrough(std::size_t inIndex)
    {
        base = serials.at(list[inIndex]);
        for (std::size_t k = 0; k <= inIndex; ++k)
            Forget(list[k]);
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(inIndex + 1));
    }

    void RemoveOne()
    {
        if (Done(list.front())) {
            DropThrough(0);
        } else {
            Forget(list.back());
            list.pop_back();
        }
    }

    void AskViability()
    {
        int run = FirstUndone();
        if (run < 0)
            run = static_cast<int>(list.size());
        for (int i = run; i-- > 0;)
            if (!mModel.StillViable(list[static_cast<std::size_t>(i)])) {
                DropThrough(static_cast<std::size_t>(i));
                return;
            }
    }

    void KeepBudget(bool inAskViability)
    {
        if (budget == kNoBudget)
            return;
        while (Total() > budget && list.size() > minimum) {
            while (Total() > budget && list.size() > minimum)
                RemoveOne();
            if (inAskViability)
                AskViability();
        }
    }

    Model& mModel;
};

} // namespace qelundo::fuzz
