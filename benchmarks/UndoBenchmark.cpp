// Runs every workload on qelundo, Qt's undo stack (when built with Qt) and
// the contract floor, interleaved in random order over several repetitions,
// then prints nanoseconds per operation and the median ratios
// qelundo/Qt and qelundo/floor, and the heap use per kept action.
//
// Extra arguments go to Google Benchmark (--benchmark_repetitions=N, ...).
#include "Workloads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

qelundo::bench::HeapCounter gHeap;

} // namespace

void* operator new(std::size_t inSize)
{
    ++gHeap.allocations;
    gHeap.bytes += static_cast<std::int64_t>(inSize);
    if (void* memory = std::malloc(inSize != 0 ? inSize : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}
void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}

namespace qelundo::bench {

HeapCounter CurrentHeap()
{
    return gHeap;
}

namespace {

struct Workload {
    const char* name;
    std::function<void(benchmark::State&, int)> Implementation::*run;
    std::vector<int> levels;
    int stepsPerLevel; // steps per iteration: stepsPerLevel * L, or 1 when 0
};

const Workload kWorkloads[] = {
    { "post", &Implementation::post, { 10, 100, 1000 }, 0 },
    { "undo+redo", &Implementation::undoRedo, { 10, 100, 1000 }, 2 },
    { "jump", &Implementation::jump, { 10, 100, 1000 }, 2 },
    { "serial", &Implementation::serial, { 10, 100, 1000 }, 0 },
    { "composite", &Implementation::composite, { 10, 100 }, 0 },
};

std::string Key(const Workload& inWorkload, int inLevels, const std::string& inImplementation)
{
    return std::string(inWorkload.name) + "/L=" + std::to_string(inLevels) + "/" + inImplementation;
}

// Keeps the real time of every repetition of every benchmark.
class Collector : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, std::vector<double>> samples;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& inRuns) override
    {
        for (const Run& run : inRuns)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                samples[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        std::fputc('.', stderr);
    }
};

double Median(std::vector<double> inValues)
{
    if (inValues.empty())
        return 0;
    std::sort(inValues.begin(), inValues.end());
    const std::size_t middle = inValues.size() / 2;
    return inValues.size() % 2 != 0 ? inValues[middle]
                                    : (inValues[middle - 1] + inValues[middle]) / 2;
}

// The median over repetitions of the ratio of two benchmarks, repetition by
// repetition: both ran interleaved, so each pair saw the same machine.
double MedianRatio(const std::vector<double>& inOurs, const std::vector<double>& inTheirs)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(inOurs.size(), inTheirs.size()); ++i)
        if (inTheirs[i] > 0)
            ratios.push_back(inOurs[i] / inTheirs[i]);
    return Median(ratios);
}

void PrintTable(const Collector& inCollector, const std::vector<Implementation>& inImplementations)
{
    const bool withQt = inImplementations.size() == 3;
    std::printf("\n| workload | L | qelundo ns/op | floor ns/op |%s qelundo/floor |%s\n",
        withQt ? " Qt ns/op |" : "", withQt ? " qelundo/Qt |" : "");
    std::printf("|---|---:|---:|---:|%s---:|%s\n", withQt ? "---:|" : "", withQt ? "---:|" : "");
    for (const Workload& workload : kWorkloads) {
        for (int levels : workload.levels) {
            const double steps = workload.stepsPerLevel != 0 ? workload.stepsPerLevel * levels : 1;
            const auto samplesOf = [&](const std::string& inName) {
                const auto it = inCollector.samples.find(Key(workload, levels, inName));
                return it != inCollector.samples.end() ? it->second : std::vector<double>();
            };
            const auto ours = samplesOf("qelundo");
            const auto floor = samplesOf("floor");
            std::printf("| %s | %d | %.1f | %.1f |", workload.name, levels, Median(ours) / steps,
                Median(floor) / steps);
            if (withQt)
                std::printf(" %.1f |", Median(samplesOf("Qt")) / steps);
            std::printf(" %.2f |", MedianRatio(ours, floor));
            if (withQt)
                std::printf(" %.2f |", MedianRatio(ours, samplesOf("Qt")));
            std::printf("\n");
        }
    }
    std::printf("\n| heap per kept action (L=1000) | bytes | allocations |\n|---|---:|---:|\n");
    for (const Implementation& implementation : inImplementations) {
        const HeapUse use = implementation.heap(1000);
        std::printf(
            "| %s | %.1f | %.2f |\n", implementation.name.c_str(), use.bytes, use.allocations);
    }
}

} // namespace
} // namespace qelundo::bench

int main(int argc, char** argv)
{
    using namespace qelundo::bench;
    std::vector<Implementation> implementations = { Library(), Floor() };
    if (Implementation qt = Qt(); !qt.name.empty())
        implementations.push_back(qt);

    for (const Workload& workload : kWorkloads)
        for (int levels : workload.levels)
            for (const Implementation& implementation : implementations)
                benchmark::RegisterBenchmark(Key(workload, levels, implementation.name).c_str(),
                    [run = implementation.*workload.run, levels](
                        benchmark::State& state) { run(state, levels); });

    std::vector<char*> arguments = { argv[0] };
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.02";
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaving.data());
    arguments.push_back(minTime.data());
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    PrintTable(collector, implementations);
    return 0;
}
