// The workloads that the benchmark runs on each implementation: qelundo,
// Qt's undo stack and the contract floor (the least code that does what the
// history's contract makes unavoidable). Host actions add or take 1 from an
// integer, so that the undo machinery's own cost shows.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::bench {

/// Heap use of a history that keeps `levels` actions, per kept action.
struct HeapUse {
    double bytes = 0;
    double allocations = 0;
};

/// One implementation of every workload. Each timed function runs the whole
/// benchmark loop and returns the number of steps that one iteration makes.
struct Implementation {
    std::string name;
    std::function<void(benchmark::State&, int)> post; // steady-state post into a full history
    std::function<void(benchmark::State&, int)> undoRedo; // undo all, redo all
    std::function<void(benchmark::State&, int)> jump; // to level L and back to 0
    std::function<void(benchmark::State&, int)> serial; // current serial number, half undone
    std::function<void(benchmark::State&, int)> composite; // post, undo, redo a group of 10
    std::function<HeapUse(int)> heap;
};

Implementation Library();
Implementation Floor();
/// Qt's QUndoStack; empty `name` when the benchmark is built without Qt.
Implementation Qt();

/// Counts the heap use between two calls; the benchmark binary replaces the
/// global operator new to count.
struct HeapCounter {
    std::int64_t bytes = 0;
    std::int64_t allocations = 0;
};
HeapCounter CurrentHeap();

/// Writes every workload once over an adapter that says how one
/// implementation does each thing. The adapter has, for its history type H:
///   static std::unique_ptr<H> Make(int levels);     // empty, keeps `levels`
///   static void Post(H&, int& value);               // one increment
///   static void PostGroup(H&, int& value);          // a group of 10
///   static void Undo(H&), Redo(H&);
///   static void UndoAll(H&, int levels), RedoAll(H&, int levels);   // jumps
///   static void UndoHalf(H&, int levels);
///   static bool Serial(H&);                         // the clean test
template <class Adapter>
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
    made.jump = [full](benchmark::State& state, int levels) {
        int value = 0;
        auto history = full(levels, value);
        for (auto _ : state) {
            Adapter::UndoAll(*history, levels);
            Adapter::RedoAll(*history, levels);
        }
        benchmark::DoNotOptimize(value);
    };
    made.serial = [full](benchmark::State& state, int levels) {
        int value = 0;
        auto history = full(levels, value);
        Adapter::UndoHalf(*history, levels);
        for (auto _ : state)
            benchmark::DoNotOptimize(Adapter::Serial(*history));
    };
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
    made.heap = [full](int levels) {
        int value = 0;
        const HeapCounter before = CurrentHeap();
        auto kept = full(levels, value);
        const HeapCounter after = CurrentHeap();
        benchmark::DoNotOptimize(kept);
        return HeapUse { static_cast<double>(after.bytes - before.bytes) / levels,
            static_cast<double>(after.allocations - before.allocations) / levels };
    };
    return made;
}

} // namespace qelundo::bench
