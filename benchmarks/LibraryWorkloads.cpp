#include "Workloads.h"

#include <qelundo/qelundo.h>

#include <memory>

namespace qelundo::bench {
namespace {

class Increment : public Action {
public:
    explicit Increment(int& ioValue)
        : Action(true, false, {})
        , mValue(ioValue)
    { }

protected:
    void RedoSelf() override { ++mValue; }
    void UndoSelf() override { --mValue; }

private:
    int& mValue;
};

// A history that keeps `inLevels` actions, full.
std::unique_ptr<MultiUndoer> Full(int inLevels, int& ioValue)
{
    auto history = std::make_unique<MultiUndoer>(inLevels + 1);
    for (int i = 0; i < inLevels; ++i)
        history->PostAction(new Increment(ioValue));
    return history;
}

ActionPtr Group(int& ioValue)
{
    boost::intrusive_ptr<MultiAction> group(new MultiAction({}));
    for (int i = 0; i < 10; ++i)
        group->AddAction(new Increment(ioValue));
    return group;
}

} // namespace

Implementation Library()
{
    Implementation lib;
    lib.name = "qelundo";
    lib.post = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        for (auto _ : state)
            history->PostAction(new Increment(value));
        benchmark::DoNotOptimize(value);
    };
    lib.undoRedo = [](benchmark::State& state, int levels) {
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
    lib.jump = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        for (auto _ : state) {
            history->GotoLevel(levels);
            history->GotoLevel(0);
        }
        benchmark::DoNotOptimize(value);
    };
    lib.serial = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = Full(levels, value);
        history->GotoLevel(levels / 2);
        for (auto _ : state)
            benchmark::DoNotOptimize(history->GetCurSerialNumber());
    };
    lib.composite = [](benchmark::State& state, int levels) {
        int value = 0;
        auto history = std::make_unique<MultiUndoer>(levels + 1);
        for (int i = 0; i < levels; ++i)
            history->PostAction(Group(value));
        for (auto _ : state) {
            history->PostAction(Group(value));
            history->Undo();
            history->Redo();
        }
        benchmark::DoNotOptimize(value);
    };
    lib.heap = [](int levels) {
        static int value = 0;
        return MeasureHeap(levels, [](int inLevels) { return Full(inLevels, value); });
    };
    return lib;
}

} // namespace qelundo::bench
