// The cost of a linked step against the same parts posted separately: one
// linked post across N histories against N posts (one per history), and
// the undo and redo of a linked step from one history against an undo and a
// redo in each of the N histories. Every history keeps 100 steps, so each
// post also trims the oldest one, as in a long session.
//
// Extra arguments go to Google Benchmark.
#include <qelundo/qelundo.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kLimit = 101;

struct Histories {
    explicit Histories(std::int64_t inCount)
    {
        for (std::int64_t i = 0; i < inCount; ++i)
            undoers.push_back(std::make_unique<qelundo::MultiUndoer>(kLimit));
    }
    qelundo::ActionPtr Change()
    {
        return qelundo::MakeAction(
            "Change", [this] { ++count; }, [this] { --count; });
    }
    void PostLinked()
    {
        std::vector<qelundo::LinkedStep::Entry> entries;
        entries.reserve(undoers.size());
        for (const auto& undoer : undoers)
            entries.push_back({ *undoer, Change() });
        qelundo::LinkedStep::Post(entries);
    }
    void PostSeparately()
    {
        for (const auto& undoer : undoers)
            undoer->PostAction(Change());
    }

    std::vector<std::unique_ptr<qelundo::MultiUndoer>> undoers;
    std::int64_t count = 0;
};

void PostLinked(benchmark::State& ioState)
{
    Histories histories(ioState.range(0));
    for (int i = 0; i < kLimit; ++i)
        histories.PostLinked();
    for (auto _ : ioState)
        histories.PostLinked();
    benchmark::DoNotOptimize(histories.count);
}

void PostSeparately(benchmark::State& ioState)
{
    Histories histories(ioState.range(0));
    for (int i = 0; i < kLimit; ++i)
        histories.PostSeparately();
    for (auto _ : ioState)
        histories.PostSeparately();
    benchmark::DoNotOptimize(histories.count);
}

void UndoRedoLinked(benchmark::State& ioState)
{
    Histories histories(ioState.range(0));
    for (int i = 0; i < kLimit; ++i)
        histories.PostLinked();
    qelundo::MultiUndoer& first = *histories.undoers.front();
    for (auto _ : ioState) {
        first.Undo();
        first.Redo();
    }
    benchmark::DoNotOptimize(histories.count);
}

void UndoRedoSeparately(benchmark::State& ioState)
{
    Histories histories(ioState.range(0));
    for (int i = 0; i < kLimit; ++i)
        histories.PostSeparately();
    for (auto _ : ioState) {
        for (const auto& undoer : histories.undoers)
            undoer->Undo();
        for (const auto& undoer : histories.undoers)
            undoer->Redo();
    }
    benchmark::DoNotOptimize(histories.count);
}

BENCHMARK(PostLinked)->Arg(2)->Arg(8);
BENCHMARK(PostSeparately)->Arg(2)->Arg(8);
BENCHMARK(UndoRedoLinked)->Arg(2)->Arg(8);
BENCHMARK(UndoRedoSeparately)->Arg(2)->Arg(8);

} // namespace

BENCHMARK_MAIN();
