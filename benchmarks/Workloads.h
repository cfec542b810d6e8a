// The workloads that the benchmark runs on each implementation: qelundo,
// Qt's undo stack, wxWidgets' command processor and the contract floor (the
// least code that does what the history's contract makes unavoidable). Host
// actions add or take 1 from an integer, so that the undo machinery's own
// cost shows.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::bench {

/// The live heap (every malloc, whoever calls it) at one moment.
struct HeapCounter {
    std::int64_t bytes = 0; // usable size plus chunk header of every live block
    std::int64_t blocks = 0; // blocks allocated and not yet freed
};
/// Returns the live heap counted so far; the benchmark binary interposes
/// malloc to count.
HeapCounter CurrentHeap();
/// Switches the counting on or off. A block freed while counting must have
/// been allocated while counting: switch on only around work that frees
/// nothing older.
void CountHeap(bool inCounting);

/// Heap held by `histories` histories per kept action.
struct HeapUse {
    double bytes = 0;
    double blocks = 0;
};

/// A timed workload: runs the whole benchmark loop for a history keeping L.
using TimedWorkload = std::function<void(benchmark::State&, int)>;

/// One implementation of every workload it supports; a workload it does not
/// support stays empty.
struct Implementation {
    std::string name;
    TimedWorkload post; // steady-state post into a full history
    TimedWorkload undoRedo; // undo all, redo all, one step at a time
    TimedWorkload jump; // to level L and back to 0
    TimedWorkload serial; // current serial number, half undone
    TimedWorkload composite; // post, undo, redo a group of 10
    /// Heap of `histories` histories that keep `levels` actions each, per
    /// kept action.
    std::function<HeapUse(int histories, int levels)> heap;
    /// Seconds taken to post `posts` actions, one after the other, into one
    /// history that keeps `levels`.
    std::function<double(std::int64_t posts, int levels)> growth;
};

Implementation Library();
Implementation Floor();
/// Qt's QUndoStack; empty `name` when the benchmark is built without Qt.
Implementation Qt();
/// wxWidgets' wxCommandProcessor; empty `name` when built without it.
Implementation Wx();

/// The adapter's capabilities beyond post, undo and redo.
struct Supports {
    bool jump = true;
    bool serial = true;
    bool composite = true;
};

/// Writes the workloads once over an adapter that says how one
/// implementation does each thing. The adapter has, for its history type H:
///   static std::unique_ptr<H> Make(int levels);     // empty, keeps `levels`
///   static void Post(H&, int& value);               // one increment
///   static void Undo(H&), Redo(H&);
/// and, for what `Supports` says it supports:
///   static void PostGroup(H&, int& value);          // a group of 10
///   static void UndoAll(H&, int levels), RedoAll(H&, int levels);   // jumps
///   static void UndoHalf(H&, int levels);
///   static bool Serial(H&);                         // the clean test
template <class Adapter, Supports kSupports = Supports()>
Implementation MakeImplementation(std::string inName)
{
    const auto full = [](int inLevels, int& ioValue) {
        auto history = Adapter::Make(inLevels);
        for (int i = 0; i < inLevels; ++i)
            Adapter::Post(*history, ioValue);
        return history;
    };
    Implementation made;
    made.name = std::move(inName);
    made.post = [full](benchmark::State& state, int levels) {
        int value = 0;
        auto history = full(levels, value);
        for (auto _ : state)
            Adapter::Post(*history, value);
        benchmark::DoNotOptimize(value);
    };
    made.undoRedo = [full](benchmark::State& state, int levels) {
        int value = 0;
        auto history = full(levels, value);
        for (auto _ : state) {
            for (int i = 0; i < levels; ++i)
                Adapter::Undo(*history);
            for (int i = 0; i < levels; ++i)
                Adapter::Redo(*history);
        }
        benchmark::DoNotOptimize(value);
    };
    if constexpr (kSupports.jump)
        made.jump = [full](benchmark::State& state, int levels) {
            int value = 0;
            auto history = full(levels, value);
            for (auto _ : state) {
                Adapter::UndoAll(*history, levels);
                Adapter::RedoAll(*history, levels);
            }
            benchmark::DoNotOptimize(value);
        };
    if constexpr (kSupports.serial)
        made.serial = [full](benchmark::State& state, int levels) {
            int value = 0;
            auto history = full(levels, value);
            Adapter::UndoHalf(*history, levels);
            for (auto _ : state)
                benchmark::DoNotOptimize(Adapter::Serial(*history));
        };
    if constexpr (kSupports.composite)
        made.composite = [](benchmark::State& state, int levels) {
            int value = 0;
            auto history = Adapter::Make(levels);
            for (int i = 0; i < levels; ++i)
                Adapter::PostGroup(*history, value);
            for (auto _ : state) {
                Adapter::PostGroup(*history, value);
                Adapter::Undo(*history);
                Adapter::Redo(*history);
            }
            benchmark::DoNotOptimize(value);
        };
    made.heap = [full](int histories, int levels) {
        int value = 0;
        using History = decltype(full(levels, value));
        std::vector<History> kept;
        kept.reserve(static_cast<std::size_t>(histories));
        CountHeap(true);
        const HeapCounter before = CurrentHeap();
        for (int i = 0; i < histories; ++i)
            kept.push_back(full(levels, value));
        const HeapCounter after = CurrentHeap();
        CountHeap(false);
        benchmark::DoNotOptimize(kept.data());
        const double actions = static_cast<double>(histories) * levels;
        return HeapUse { static_cast<double>(after.bytes - before.bytes) / actions,
            static_cast<double>(after.blocks - before.blocks) / actions };
    };
    made.growth = [](std::int64_t posts, int levels) {
        int value = 0;
        auto history = Adapter::Make(levels);
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t i = 0; i < posts; ++i)
            Adapter::Post(*history, value);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(value);
        return taken.count();
    };
    return made;
}

} // namespace qelundo::bench
