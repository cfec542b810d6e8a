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

// The flag and the number belong to FloorHistory, which sets them around Do() and Undo(); the
// actions themselves never touch them.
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
    // Held by reference, so the int must outlive every history that keeps this action.
    int& mValue;
};

// Ten increments on the same int posted as one step: Do() adds 10, Undo() takes 10 off.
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
        // Last child first, the reverse of Do().
        for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
            (*it)->Undo();
    }
    bool Viable() const override
    {
        // Stops at the first child that is not viable; as these children all are, each call asks
        // all ten.
        return std::all_of(
            mChildren.begin(), mChildren.end(), [](const auto& c) { return c->Viable(); });
    }

private:
    std::vector<std::unique_ptr<FloorAction>> mChildren;
};

// Keeps actions oldest first, with the done ones ahead of the undone ones. Every method relies on
// that split, and Post() restores it by dropping the undone tail before it appends.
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
        // Counted up even after undone actions were dropped, so a number is not used twice.
        inAction->serial = ++mCounter;
        mList.push_back(std::move(inAction));
        std::size_t number = 0;
        // Walks from the newest action to the oldest and cuts at the first one that is over the
        // limit or not viable, removing it and everything older. With mKeep 3 and four actions,
        // index 0 is the fourth counted, so only that one goes.
        for (std::size_t i = mList.size(); i-- > 0;)
            if (++number > mKeep || !mList[i]->Viable()) {
                // Must be read before the erase, which destroys the action.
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
        // The level is the number of undone actions: 0 when all are done, the list's size when
        // none is.
        return static_cast<std::size_t>(
            std::count_if(mList.begin(), mList.end(), [](const auto& a) { return !a->done; }));
    }

    // Redoes or undoes the difference to the target level. A target equal to the current level or
    // beyond the list's size changes nothing.
    void GotoLevel(std::size_t inTarget)
    {
        const std::size_t level = Level();
        if (inTarget < level) {
            std::size_t first = 0;
            // Needs no bounds check: a level above the target means at least one undone action
            // exists.
            while (mList[first]->done)
                ++first;
            for (std::size_t k = 0; k < level - inTarget; ++k) {
                mList[first + k]->Do();
                mList[first + k]->done = true;
            }
        } else if (inTarget > level && inTarget <= mList.size()) {
            // Here the level is below the list's size, so a done action exists and the search
            // ends. With ten actions, level 2 and target 5, it stops at index 7, and 7, 6 and 5
            // are undone.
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
        // Nothing kept is done: the state is the one left by the newest trimmed action, or 0 if
        // none was trimmed.
        return mBase;
    }

private:
    std::vector<std::unique_ptr<FloorAction>> mList;
    std::size_t mKeep;
    int mCounter = 0;
    int mBase = 0;
};

struct FloorAdapter {
    static std::unique_ptr<FloorHistory> Make(int inLevels)
    {
        return std::make_unique<FloorHistory>(static_cast<std::size_t>(inLevels));
    }
    static void Post(FloorHistory& ioHistory, int& ioValue)
    {
        ioHistory.Post(std::make_unique<FloorIncrement>(ioValue));
    }
    static void PostGroup(FloorHistory& ioHistory, int& ioValue)
    {
        ioHistory.Post(std::make_unique<FloorGroup>(ioValue));
    }
    static void Undo(FloorHistory& ioHistory) { ioHistory.Undo(); }
    static void Redo(FloorHistory& ioHistory) { ioHistory.Redo(); }
    static void UndoAll(FloorHistory& ioHistory, int inLevels)
    {
        ioHistory.GotoLevel(static_cast<std::size_t>(inLevels));
    }
    static void RedoAll(FloorHistory& ioHistory, int) { ioHistory.GotoLevel(0); }
    static void UndoHalf(FloorHistory& ioHistory, int inLevels)
    {
        ioHistory.GotoLevel(static_cast<std::size_t>(inLevels / 2));
    }
    static bool Serial(FloorHistory& ioHistory) { return ioHistory.Serial() == 0; }
};

} // namespace

Implementation Floor()
{
    return MakeImplementation<FloorAdapter>("floor");
}

} // namespace qelundo::bench
