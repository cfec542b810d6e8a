// The workloads that the benchmark runs on each implementation: qelundo,
// Qt's undo stack and the contract floor (the least code that does what the
// history's contract makes unavoidable). Host actions add or take 1 from an
// integer, so that the undo machinery's own cost shows.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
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

template <class Make>
HeapUse MeasureHeap(int inLevels, Make inMake)
{
    const HeapCounter before = CurrentHeap();
    auto kept = inMake(inLevels);
    const HeapCounter after = CurrentHeap();
    benchmark::DoNotOptimize(kept);
    return { static_cast<double>(after.bytes - before.bytes) / inLevels,
        static_cast<double>(after.allocations - before.allocations) / inLevels };
}

} // namespace qelundo::bench
