// Qt's undo stack doing the same work: push, undo and redo, setIndex,
// isClean, beginMacro and endMacro, with setUndoLimit(L).
#include "Workloads.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

namespace qelundo::bench {
namespace {

class QtIncrement : public QUndoCommand {
public:
    explicit QtIncrement(int& ioValue)
        : mValue(ioValue)
    { }
    void redo() override { ++mValue; }
    void undo() override { --mValue; }

private:
    int& mValue;
};

std::unique_ptr<QUndoStack> Full(int inLevels, int& ioValue)
{
    auto stack = std::make_unique<QUndoStack>();
    stack->setUndoLimit(inLevels);
    for (int i = 0; i < inLevels; ++i)
        stack->push(new QtIncrement(ioValue));
    return stack;
}

void PushGroup(QUndoStack& ioStack, int& ioValue)
{
    ioStack.beginMacro(QString());
    for (int i = 0; i < 10; ++i)
        ioStack.push(new QtIncrement(ioValue));
    ioStack.endMacro();
}

} // namespace

Implementation Qt()
{
    Implementation qt;
    qt.name = "Qt";
    qt.post = [](benchmark::State& state, int levels) {
        int value = 0;
        auto stack = Full(levels, value);
        for (auto _ : state)
            stack->push(new QtIncrement(value));
        benchmark::DoNotOptimize(value);
    };
    qt.undoRedo = [](benchmark::State& state, int levels) {
        int value = 0;
        auto stack = Full(levels, value);
        for (auto _ : state) {
            for (int i = 0; i < levels; ++i)
                stack->undo();
            for (int i = 0; i < levels; ++i)
                stack->redo();
        }
        benchmark::DoNotOptimize(value);
    };
    qt.jump = [](benchmark::State& state, int levels) {
        int value = 0;
        auto stack = Full(levels, value);
        for (auto _ : state) {
            stack->setIndex(0);
            stack->setIndex(levels);
        }
        benchmark::DoNotOptimize(value);
    };
    qt.serial = [](benchmark::State& state, int levels) {
        int value = 0;
        auto stack = Full(levels, value);
        stack->setClean();
        stack->setIndex(levels - levels / 2);
        for (auto _ : state)
            benchmark::DoNotOptimize(stack->isClean());
    };
    qt.composite = [](benchmark::State& state, int levels) {
        int value = 0;
        QUndoStack stack;
        stack.setUndoLimit(levels);
        for (int i = 0; i < levels; ++i)
            PushGroup(stack, value);
        for (auto _ : state) {
            PushGroup(stack, value);
            stack.undo();
            stack.redo();
        }
        benchmark::DoNotOptimize(value);
    };
    qt.heap = [](int levels) {
        static int value = 0;
        return MeasureHeap(levels, [](int inLevels) { return Full(inLevels, value); });
    };
    return qt;
}

} // namespace qelundo::bench
