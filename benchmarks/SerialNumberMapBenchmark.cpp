// The serial-number map on its own, against the sorted array it replaced
// (Boost.Container's flat_map of the same entries, with room reserved for
// all of them as the history reserved it): the record and the removal that a
// post's trim makes at a steady size, a lookup, and the heap per entry, from
// 10 to 10^6 entries. The listed actions' addresses come in no order, and a
// trimmed action's address comes back as the next posted one's, as the
// allocator hands a freed block out again.
#include "Workloads.h"

#include <qelundo/MultiUndoer.h>

#include "SerialNumberMapNodes.h"

#include <benchmark/benchmark.h>
#include <boost/container/flat_map.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using qelundo::ActionPtr;

class Plain : public qelundo::Action {
public:
    Plain()
        : Action(true, false, {})
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }
};

using Flat = boost::container::flat_map<ActionPtr, std::int32_t>;
using Tree = qelundo::detail::SerialNumberMap;

const int kSizes[] = { 10, 100, 1000, 10000, 100000, 1000000 };

// `inCount` actions in the order of the list, their addresses shuffled.
std::vector<ActionPtr> Listed(int inCount)
{
    std::vector<ActionPtr> actions;
    actions.reserve(static_cast<std::size_t>(inCount));
    for (int i = 0; i < inCount; ++i)
        actions.emplace_back(new Plain);
    std::shuffle(actions.begin(), actions.end(), std::mt19937(18));
    return actions;
}

void Record(Flat& ioMap, const ActionPtr& inAction, std::int32_t inNumber)
{
    ioMap.insert_or_assign(inAction, inNumber);
}

void Record(Tree& ioMap, const ActionPtr& inAction, std::int32_t inNumber)
{
    ioMap.InsertOrAssign(inAction, inNumber, 8);
}

void Remove(Flat& ioMap, const ActionPtr& inAction)
{
    ioMap.erase(inAction);
}

void Remove(Tree& ioMap, const ActionPtr& inAction)
{
    ioMap.Erase(inAction.get());
}

bool Lookup(const Flat& inMap, const ActionPtr& inAction)
{
    return inMap.find(inAction) != inMap.end();
}

bool Lookup(const Tree& inMap, const ActionPtr& inAction)
{
    return inMap.Find(inAction.get()) != nullptr;
}

// Records every action's number (the array in one sorted pass, so that
// setting up a large one does not take a quadratic time).
template <class Map>
void Fill(Map& ioMap, const std::vector<ActionPtr>& inActions)
{
    std::int32_t number = 0;
    if constexpr (std::is_same_v<Map, Flat>) {
        std::vector<std::pair<ActionPtr, std::int32_t>> entries;
        entries.reserve(inActions.size());
        for (const ActionPtr& action : inActions)
            entries.emplace_back(action, ++number);
        ioMap.reserve(inActions.size());
        ioMap.insert(entries.begin(), entries.end());
    } else {
        for (const ActionPtr& action : inActions)
            Record(ioMap, action, ++number);
    }
}

// The oldest entry goes and its action comes back as the newest.
template <class Map>
void RecordAndRemove(benchmark::State& ioState, int inSize)
{
    const std::vector<ActionPtr> actions = Listed(inSize);
    Map map;
    Fill(map, actions);
    std::size_t oldest = 0;
    auto number = static_cast<std::int32_t>(inSize);
    for (auto _ : ioState) {
        const ActionPtr& action = actions[oldest];
        Remove(map, action);
        Record(map, action, ++number);
        oldest = oldest + 1 == actions.size() ? 0 : oldest + 1;
    }
}

template <class Map>
void Find(benchmark::State& ioState, int inSize)
{
    const std::vector<ActionPtr> actions = Listed(inSize);
    Map map;
    Fill(map, actions);
    std::minstd_rand random(18);
    for (auto _ : ioState)
        benchmark::DoNotOptimize(Lookup(map, actions[random() % actions.size()]));
}

// Heap per entry once the map is full (and, for the tree, turned over once).
template <class Map>
double HeapPerEntry(int inSize)
{
    const std::vector<ActionPtr> actions = Listed(inSize);
    double bytes = 0;
    qelundo::bench::CountHeap(true);
    {
        const qelundo::bench::HeapCounter before = qelundo::bench::CurrentHeap();
        Map map;
        Fill(map, actions);
        // The array's room is what was reserved, whatever turns over; the
        // tree's leaves fill as the entries come and go.
        std::int32_t number = inSize;
        if constexpr (std::is_same_v<Map, Tree>)
            for (const ActionPtr& action : actions) {
                Remove(map, action);
                Record(map, action, ++number);
            }
        bytes = static_cast<double>(qelundo::bench::CurrentHeap().bytes - before.bytes) / inSize;
    }
    qelundo::bench::CountHeap(false);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    for (int size : kSizes) {
        const auto name = [size](const char* inWorkload, const char* inMap) {
            std::string text(inWorkload);
            text.append("/n=").append(std::to_string(size)).append("/").append(inMap);
            return text;
        };
        benchmark::RegisterBenchmark(name("record+remove", "flat").c_str(),
            [size](benchmark::State& state) { RecordAndRemove<Flat>(state, size); });
        benchmark::RegisterBenchmark(name("record+remove", "tree").c_str(),
            [size](benchmark::State& state) { RecordAndRemove<Tree>(state, size); });
        benchmark::RegisterBenchmark(name("lookup", "flat").c_str(),
            [size](benchmark::State& state) { Find<Flat>(state, size); });
        benchmark::RegisterBenchmark(name("lookup", "tree").c_str(),
            [size](benchmark::State& state) { Find<Tree>(state, size); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n| entries | flat bytes/entry | tree bytes/entry |\n|---:|---:|---:|\n");
    for (int size : kSizes)
        std::printf(
            "| %d | %.1f | %.1f |\n", size, HeapPerEntry<Flat>(size), HeapPerEntry<Tree>(size));
    return 0;
}
