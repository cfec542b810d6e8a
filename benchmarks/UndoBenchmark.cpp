// Runs every workload on qelundo, the contract floor, Qt's undo stack and
// wxWidgets' command processor (each peer when built with it), interleaved in
// random order over several repetitions, then prints nanoseconds per
// operation and the median per-repetition ratios of qelundo to each other
// implementation, the live heap per kept action, and the cost of recording
// serial numbers over a long run.
//
// Extra arguments go to Google Benchmark (--benchmark_repetitions=N, ...);
// with --benchmark_filter only the chosen timed workloads run (for profiling).
#include "Workloads.h"

#include <qelcore/RefCountedObject.h>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qelundo::bench {
namespace {

struct Workload {
    const char* name;
    TimedWorkload Implementation::*run;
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

// Heap rows: one history of each L, then many small histories.
struct HeapRow {
    int histories;
    int levels;
};
// (The serial-number map's own heap up to 10^6 entries is measured by
// qelundo-map-benchmark: filling one history of 10^6 actions here takes a
// trim's viability walk over every kept action per post.)
const HeapRow kHeapRows[]
    = { { 1, 10 }, { 1, 100 }, { 1, 1000 }, { 1, 10000 }, { 1, 100000 }, { 10000, 10 } };

// Growth rows: serial numbers recorded one after the other into one history.
constexpr int kGrowthLevels = 10;
const std::int64_t kGrowthPosts[] = { 1000000, 10000000 };

// The price of one reference that the contract makes a step hold: a copy of
// an intrusive pointer, an atomic increment and decrement.
constexpr const char* kReferenceCost = "cost/reference taken and dropped";

void ReferenceCost(benchmark::State& ioState)
{
    struct Counted : qelcore::utility::RefCountedObject { };
    const boost::intrusive_ptr<Counted> held(new Counted);
    for (auto _ : ioState) {
        boost::intrusive_ptr<Counted> step = held;
        benchmark::DoNotOptimize(step);
    }
}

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

void PrintCell(double inValue, const char* inFormat)
{
    if (inValue > 0)
        std::printf(inFormat, inValue);
    else
        std::printf(" – |");
}

// The heading of a table with two leading columns, then one column an
// implementation (its name and `inUnit`), then qelundo's ratio to each other.
void PrintHeading(
    const char* inLeading, const char* inUnit, const std::vector<Implementation>& inImplementations)
{
    std::printf("\n| %s |", inLeading);
    for (const Implementation& implementation : inImplementations)
        std::printf(" %s %s |", implementation.name.c_str(), inUnit);
    for (std::size_t i = 1; i < inImplementations.size(); ++i)
        std::printf(" qelundo/%s |", inImplementations[i].name.c_str());
    std::printf("\n|---|---:|");
    for (std::size_t i = 1; i < 2 * inImplementations.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
}

void PrintTimes(const Collector& inCollector, const std::vector<Implementation>& inImplementations)
{
    PrintHeading("workload | L", "ns/op", inImplementations);
    for (const Workload& workload : kWorkloads) {
        for (int levels : workload.levels) {
            const double steps = workload.stepsPerLevel != 0 ? workload.stepsPerLevel * levels : 1;
            const auto samplesOf = [&](const std::string& inName) {
                const auto it = inCollector.samples.find(Key(workload, levels, inName));
                return it != inCollector.samples.end() ? it->second : std::vector<double>();
            };
            std::printf("| %s | %d |", workload.name, levels);
            for (const Implementation& implementation : inImplementations)
                PrintCell(Median(samplesOf(implementation.name)) / steps, " %.1f |");
            const auto ours = samplesOf(inImplementations.front().name);
            for (std::size_t i = 1; i < inImplementations.size(); ++i)
                PrintCell(MedianRatio(ours, samplesOf(inImplementations[i].name)), " %.2f |");
            std::printf("\n");
        }
    }
    if (const auto it = inCollector.samples.find(kReferenceCost); it != inCollector.samples.end())
        std::printf("\nOne reference taken and dropped (two atomic operations): %.1f ns\n",
            Median(it->second));
}

void PrintHeap(const std::vector<Implementation>& inImplementations)
{
    PrintHeading("live heap per kept action | histories × L", "bytes (blocks)", inImplementations);
    for (const HeapRow& row : kHeapRows) {
        std::printf("| %s | %d × %d |", row.histories == 1 ? "one history" : "small histories",
            row.histories, row.levels);
        std::vector<double> bytes;
        for (const Implementation& implementation : inImplementations) {
            const HeapUse use = implementation.heap(row.histories, row.levels);
            std::printf(" %.1f (%.2f) |", use.bytes, use.blocks);
            bytes.push_back(use.bytes);
            std::fputc('.', stderr);
        }
        for (std::size_t i = 1; i < bytes.size(); ++i)
            std::printf(" %.2f |", bytes.front() / bytes[i]);
        std::printf("\n");
    }
}

void PrintGrowth(const std::vector<Implementation>& inImplementations)
{
    std::printf("\n| serial numbers recorded over time (L = %d) |", kGrowthLevels);
    for (const Implementation& implementation : inImplementations)
        std::printf(" %s ns/number |", implementation.name.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < inImplementations.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    std::vector<std::vector<double>> perNumber(inImplementations.size());
    for (std::int64_t posts : kGrowthPosts) {
        std::printf("| %lld |", static_cast<long long>(posts));
        for (std::size_t i = 0; i < inImplementations.size(); ++i) {
            const double seconds = inImplementations[i].growth(posts, kGrowthLevels);
            perNumber[i].push_back(seconds * 1e9 / static_cast<double>(posts));
            std::printf(" %.1f |", perNumber[i].back());
            std::fputc('.', stderr);
        }
        std::printf("\n");
    }
    std::printf("| ratio 10^7 / 10^6 per number (1 is linear) |");
    for (const std::vector<double>& numbers : perNumber)
        std::printf(" %.2f |", numbers.back() / numbers.front());
    std::printf("\n");
}

} // namespace
} // namespace qelundo::bench

int main(int argc, char** argv)
{
    using namespace qelundo::bench;
    std::vector<Implementation> implementations = { Library(), Floor() };
    for (Implementation peer : { Qt(), Wx() })
        if (!peer.name.empty())
            implementations.push_back(std::move(peer));

    for (const Workload& workload : kWorkloads)
        for (int levels : workload.levels)
            for (const Implementation& implementation : implementations)
                if (const TimedWorkload& run = implementation.*workload.run)
                    benchmark::RegisterBenchmark(Key(workload, levels, implementation.name).c_str(),
                        [run, levels](benchmark::State& state) { run(state, levels); });

    bool filtered = false;
    benchmark::RegisterBenchmark(kReferenceCost, ReferenceCost);

    std::vector<char*> arguments = { argv[0] };
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.02";
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaving.data());
    arguments.push_back(minTime.data());
    for (int i = 1; i < argc; ++i) {
        filtered = filtered || std::string_view(argv[i]).starts_with("--benchmark_filter");
        arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    PrintTimes(collector, implementations);
    if (filtered)
        return 0;
    PrintHeap(implementations);
    PrintGrowth(implementations);
    return 0;
}
