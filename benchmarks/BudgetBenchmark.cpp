// The memory budget's costs: a post into a full budget that trims one and
// that trims k actions, a live change of the level limit on a history of
// 10,000, the budget's bookkeeping against count-only trimming at L = 10,
// 100 and 1000, and the heap per kept action with the budget on.
//
// The timed rows are Google Benchmark runs (extra arguments go to it); rows
// whose set-up must not be timed measure the operation alone with a clock
// around it (manual time). The heap rows come last, counted by the
// interposed malloc of HeapCounter.cpp.
#include "Increment.h"
#include "Workloads.h"

#include <qelundo/BudgetedUndoer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace qelundo::bench {
namespace {

constexpr std::uint64_t kUnitCost = 1000; // "bytes" of one ordinary step

void Fill(MultiUndoer& ioHistory, int& ioValue, int inCount)
{
    for (int i = 0; i < inCount; ++i)
        ioHistory.PostAction(new Increment(ioValue));
}

void FillWithCost(BudgetedUndoer& ioHistory, int& ioValue, int inCount, std::uint64_t inCost)
{
    for (int i = 0; i < inCount; ++i)
        ioHistory.PostAction(new Increment(ioValue), inCost);
}

// Count-only trimming: a history that keeps L, full, one post (trims one).
void CountOnly(benchmark::State& ioState)
{
    const auto levels = static_cast<int>(ioState.range(0));
    int value = 0;
    MultiUndoer history(levels + 1);
    Fill(history, value, levels);
    for (auto _ : ioState)
        history.PostAction(new Increment(value));
}

// The same history with the budget's bookkeeping (a cost with every post, a
// budget that is never reached): the count limit trims.
void BookkeepingOnly(benchmark::State& ioState)
{
    const auto levels = static_cast<int>(ioState.range(0));
    int value = 0;
    BudgetedUndoer history(levels + 1);
    history.SetMemoryBudget(kUnitCost * static_cast<std::uint64_t>(levels) * 2);
    FillWithCost(history, value, levels, kUnitCost);
    for (auto _ : ioState)
        history.PostAction(new Increment(value), kUnitCost);
}

// The budget trims instead of the count: L steps fill it, each post trims
// the oldest one.
void BudgetTrimsOne(benchmark::State& ioState)
{
    const auto levels = static_cast<int>(ioState.range(0));
    int value = 0;
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(kUnitCost * static_cast<std::uint64_t>(levels));
    FillWithCost(history, value, levels, kUnitCost);
    for (auto _ : ioState)
        history.PostAction(new Increment(value), kUnitCost);
}

// A post that costs k steps into a full budget of L: trims k actions. The
// refill after it is not timed.
void BudgetTrimsK(benchmark::State& ioState)
{
    const auto levels = static_cast<int>(ioState.range(0));
    const auto k = static_cast<int>(ioState.range(1));
    int value = 0;
    BudgetedUndoer history(MultiUndoer::kUnlimitedLevels);
    history.SetMemoryBudget(kUnitCost * static_cast<std::uint64_t>(levels));
    FillWithCost(history, value, levels, kUnitCost);
    for (auto _ : ioState) {
        const auto start = std::chrono::steady_clock::now();
        history.PostAction(new Increment(value), kUnitCost * static_cast<std::uint64_t>(k));
        const auto stop = std::chrono::steady_clock::now();
        ioState.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        history.UndoPermanently(); // the heavy step goes; the history refills
        FillWithCost(history, value, levels - static_cast<int>(history.size()), kUnitCost);
    }
}

// A live change of the level limit on a history of 10,000 actions: lowered
// to keep `range(0)` (the removed ones refilled untimed), or raised.
void LiveLimit(benchmark::State& ioState)
{
    constexpr int kHeld = 10000;
    const auto keep = static_cast<int>(ioState.range(0));
    int value = 0;
    MultiUndoer history(MultiUndoer::kUnlimitedLevels);
    Fill(history, value, kHeld);
    for (auto _ : ioState) {
        const auto start = std::chrono::steady_clock::now();
        history.SetMaxLevels(keep + 1);
        const auto stop = std::chrono::steady_clock::now();
        ioState.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        history.SetMaxLevels(MultiUndoer::kUnlimitedLevels);
        Fill(history, value, kHeld - static_cast<int>(history.size()));
    }
}

BENCHMARK(CountOnly)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BookkeepingOnly)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BudgetTrimsOne)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BudgetTrimsK)
    ->UseManualTime()
    ->Args({ 1000, 1 })
    ->Args({ 1000, 10 })
    ->Args({ 1000, 100 });
BENCHMARK(LiveLimit)->UseManualTime()->Arg(10000)->Arg(9999)->Arg(5000)->Arg(0);

// Heap per kept action of `histories` full histories of L, made by `inMake`.
template <class Make>
double HeapPerKeptAction(int inHistories, int inLevels, Make inMake)
{
    int value = 0;
    std::vector<std::unique_ptr<MultiUndoer>> histories;
    histories.reserve(static_cast<std::size_t>(inHistories));
    CountHeap(true);
    const HeapCounter before = CurrentHeap();
    for (int h = 0; h < inHistories; ++h)
        histories.push_back(inMake(value));
    const HeapCounter after = CurrentHeap();
    CountHeap(false);
    histories.clear();
    return static_cast<double>(after.bytes - before.bytes) / inHistories / inLevels;
}

void PrintHeapRows()
{
    std::printf(
        "\n| L | histories | count only B/kept | budget on B/kept |\n|---:|---:|---:|---:|\n");
    const struct {
        int histories;
        int levels;
    } rows[] = { { 1, 100 }, { 1, 10000 }, { 1000, 10 } };
    for (const auto& row : rows) {
        const int levels = row.levels;
        const double countOnly = HeapPerKeptAction(row.histories, levels, [&](int& ioValue) {
            auto history = std::make_unique<MultiUndoer>(levels + 1);
            Fill(*history, ioValue, levels + 1);
            return history;
        });
        const double budgeted = HeapPerKeptAction(row.histories, levels, [&](int& ioValue) {
            auto history = std::make_unique<BudgetedUndoer>(MultiUndoer::kUnlimitedLevels);
            history->SetMemoryBudget(kUnitCost * static_cast<std::uint64_t>(levels));
            FillWithCost(*history, ioValue, levels + 1, kUnitCost);
            return std::unique_ptr<MultiUndoer>(std::move(history));
        });
        std::printf("| %d | %d | %.1f | %.1f |\n", levels, row.histories, countOnly, budgeted);
    }
}

// The posts of one timed row, `inPosts` of them, for counting instructions
// (valgrind --tool=callgrind --toggle-collect='*MeasuredPosts*'): a count
// that the load of the machine does not change.
template <class Post>
[[gnu::noinline]] void MeasuredPosts(int inPosts, Post inPost)
{
    for (int i = 0; i < inPosts; ++i)
        inPost();
}

// "--count=ROW:L:N": N posts of the row CountOnly, BookkeepingOnly or
// BudgetTrimsOne at L, set up first.
bool RunCounted(const std::string& inSpec)
{
    const std::size_t first = inSpec.find(':');
    const std::size_t second = inSpec.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    const std::string row = inSpec.substr(0, first);
    const int levels = std::stoi(inSpec.substr(first + 1, second - first - 1));
    const int posts = std::stoi(inSpec.substr(second + 1));
    int value = 0;
    if (row == "CountOnly") {
        MultiUndoer history(levels + 1);
        Fill(history, value, levels);
        MeasuredPosts(posts, [&] { history.PostAction(new Increment(value)); });
    } else if (row == "BookkeepingOnly" || row == "BudgetTrimsOne") {
        const bool byCount = row == "BookkeepingOnly";
        BudgetedUndoer history(byCount ? levels + 1 : MultiUndoer::kUnlimitedLevels);
        history.SetMemoryBudget(kUnitCost * static_cast<std::uint64_t>(levels) * (byCount ? 2 : 1));
        FillWithCost(history, value, levels, kUnitCost);
        MeasuredPosts(posts, [&] { history.PostAction(new Increment(value), kUnitCost); });
    } else {
        return false;
    }
    return true;
}

} // namespace
} // namespace qelundo::bench

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--count=", 0) == 0)
            return qelundo::bench::RunCounted(argument.substr(8)) ? 0 : 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qelundo::bench::PrintHeapRows();
    return 0;
}
