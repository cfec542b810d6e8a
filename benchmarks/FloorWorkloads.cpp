// The contract floor: the virtual do and undo calls, the viability call for
// each kept action, the linear searches for the last done and the first
// undone action and the level count, an append and a front erase. No
// reference counting, no serial-number map, no notifications, no restorers.
#include "Workloads.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qelundo::bench {
namespace {

class FloorAction {
public:
    virtual ~FloorAction() = default;
    virtual void Do() = 0;
    virtual void Undo() = 0;
    virtual bool Viable() const { return true; }
    bool done = false;
    int serial = 0;
};

class FloorIncrement : public FloorAction {
public:
    explicit FloorIncrement(int& ioValue)
        : mValue(ioValue)
    { }
    void Do() override { ++mValue; }
    void Undo() override { --mValue; }

private:
    int& mValue;
};

class FloorGroup : public FloorAction {
public:
    explicit FloorGroup(int& ioValue)
    {
        for (int i = 0; i < 10; ++i)
            mChildren.push_back(std::make_unique<FloorIncrement>(ioValue));
    }
    void Do() override
    {
        for (auto& child : mChildren)
            child->Do();
    }
    void Undo() override
    {
        for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
            (*it)->Undo();
    }
    bool Viable() const override
    {
        return std::all_of(
            mChildren.begin(), mChildren.end(), [](const auto& c) { return c->Viable(); });
    }

private:
    std::vector<std::unique_ptr<FloorAction>> mChildren;
};

class FloorHistory {
public:
    explicit FloorHistory(std::size_t inKeep)
        : mKeep(inKeep)
    { }

    void Post(std::unique_ptr<FloorAction> inAction)
    {
        inAction->Do();
        inAction->done = true;
        mList.erase(
            std::find_if(mList.begin(), mList.end(), [](const auto& a) { return !a->done; }),
            mList.end());
        inAction->serial = ++mCounter;
        mList.push_back(std::move(inAction));
        std::size_t number = 0;
        for (std::size_t i = mList.size(); i-- > 0;)
            if (++number > mKeep || !mList[i]->Viable()) {
                mBase = mList[i]->serial;
                mList.erase(mList.begin(), mList.begin() + static_cast<std::ptrdiff_t>(i + 1));
                break;
            }
    }

    void Undo()
    {
        for (std::size_t i = mList.size(); i-- > 0;)
            if (mList[i]->done) {
                mList[i]->Undo();
                mList[i]->done = false;
                return;
            }
    }

    void Redo()
    {
        for (auto& action : mList)
            if (!action->done) {
                action->Do();
                action->done = true;
                return;
            }
    }

    std::size_t Level() const
    {
        return static_cast<std::size_t>(
            std::count_if(mList.begin(), mList.end(), [](const auto& a) { return !a->done; }));
    }

    void GotoLevel(std::size_t inTarget)
    {
        const std::size_t level = Level();
        if (inTarget < level) {
            std::size_t first = 0;
            while (mList[first]->done)
                ++first;
            for (std::size_t k = 0; k < level - inTarget; ++k) {
                mList[first + k]->Do();
                mList[first + k]->done = true;
            }
        } else if (inTarget > level && inTarget <= mList.size()) {
            std::size_t last = mList.size() - 1;
            while (!mList[last]->done)
                --last;
            for (std::size_t k = 0; k < inTarget - level; ++k) {
                mList[last - k]->Undo();
                mList[last - k]->done = false;
            }
        }
    }

    int Serial() const
    {
        for (std::size_t i = mList.size(); i-- > 0;)
            if (mList[i]->done)
                return mList[i]->serial;
        return mBase;
    }

private:
    std::vector<std::unique_ptr<FloorAction>> mList;
    std::size_t mKeep;
    int mCounter = 0;
    int mBase = 0;
};

std::unique_ptr<FloorHistory> Full(int inLevels, int& ioValue)
{
    auto history = std::make_unique<FloorHistory>(static_cast<std::size_t>(inLevels));
    for (int i = 0; i < inLevels; ++i)
        history->Post(std::make_unique<FloorIncrement>(ioValue));
    return history;
}

} // namespace

Implementation Floor()
{
    Implementation floor;
    floor.name = "floor";
    floor.post = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        for (auto _ : state)
            history->Post(std::make_unique<FloorIncrement>(value));
        benchmark::DoNotOptimize(value);
    };
    floor.undoRedo = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        for (auto _ : state) {
            for (int i = 0; i < levels; ++i)
                history->Undo();
            for (int i = 0; i < levels; ++i)
                history->Redo();
        }
        benchmark::DoNotOptimize(value);
    };
    floor.jump = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        for (auto _ : state) {
            history->GotoLevel(static_cast<std::size_t>(levels));
            history->GotoLevel(0);
        }
        benchmark::DoNotOptimize(value);
    };
    floor.serial = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        history->GotoLevel(static_cast<std::size_t>(levels / 2));
        for (auto _ : state)
            benchmark::DoNotOptimize(history->Serial());
    };
    floor.composite = [](benchmark::State& state, int levels) {
        int value = 0;
        FloorHistory history(static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i)
            history.Post(std::make_unique<FloorGroup>(value));
        for (auto _ : state) {
            history.Post(std::make_unique<FloorGroup>(value));
            history.Undo();
            history.Redo();
        }
        benchmark::DoNotOptimize(value);
    };
    floor.heap = [](int levels) {
        static int value = 0;
        return MeasureHeap(levels, [](int inLevels) { return Full(inLevels, value); });
    };
    return floor;
}

} // namespace qelundo::bench
