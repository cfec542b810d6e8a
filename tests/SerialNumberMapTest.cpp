// The serial-number map against std::map: random records, lookups and
// removals in every order of addresses, at sizes that take the tree through
// its splits, overflows, merges and collapses, with the references it holds
// counted; copies; and every allocation of a record failing in turn, which
// must leave the map as it was.
#include <qelundo/MultiUndoer.h>

#include "SerialNumberMapNodes.h"
#include "support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace qelundo::test {
namespace {

using detail::SerialNumberMap;

class Plain : public Action {
public:
    Plain()
        : Action(true, false, {})
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }
};

using Oracle = std::map<const Action*, std::int32_t>;

// The actions, each held once here: a count of 2 means the map holds it.
class SerialNumberMapTest : public ::testing::Test {
protected:
    void MakeActions(std::size_t inCount)
    {
        for (std::size_t i = 0; i < inCount; ++i)
            actions.emplace_back(new Plain);
    }

    // Every action: found with its number exactly when the oracle has it,
    // and held by the map exactly then.
    void ExpectSame(const SerialNumberMap& inMap, const Oracle& inOracle) const
    {
        ASSERT_EQ(inMap.size(), inOracle.size());
        for (const ActionPtr& action : actions) {
            const auto expected = inOracle.find(action.get());
            const std::int32_t* number = inMap.Find(action.get());
            if (expected == inOracle.end()) {
                ASSERT_EQ(number, nullptr);
                ASSERT_EQ(action->GetRefCount(), 1);
            } else {
                ASSERT_NE(number, nullptr);
                ASSERT_EQ(*number, expected->second);
                ASSERT_EQ(action->GetRefCount(), 2);
            }
        }
    }

    std::vector<ActionPtr> actions;
};

// The orders in which addresses arrive: as allocated, reversed, shuffled.
enum class Order { kAscending, kDescending, kShuffled };

TEST_F(SerialNumberMapTest, GrowsAndShrinksThroughEveryShapeAsAMapDoes)
{
    MakeActions(20000);
    std::sort(actions.begin(), actions.end(),
        [](const ActionPtr& inA, const ActionPtr& inB) { return inA.get() < inB.get(); });
    std::mt19937 random(18);
    for (const Order order : { Order::kAscending, Order::kDescending, Order::kShuffled }) {
        SCOPED_TRACE(static_cast<int>(order));
        std::vector<const ActionPtr*> arriving;
        for (const ActionPtr& action : actions)
            arriving.push_back(&action);
        if (order == Order::kDescending)
            std::reverse(arriving.begin(), arriving.end());
        else if (order == Order::kShuffled)
            std::shuffle(arriving.begin(), arriving.end(), random);
        SerialNumberMap map;
        ASSERT_FALSE(map.Erase(arriving.front()->get())) << "nothing to erase in a new map";
        Oracle oracle;
        std::int32_t number = 0;
        for (const ActionPtr* action : arriving) {
            map.InsertOrAssign(*action, ++number, 8);
            oracle[action->get()] = number;
        }
        ExpectSame(map, oracle);
        // Numbers replaced, then every other entry removed from the front (as
        // a trim does) and the rest from the back, checking on the way.
        for (std::size_t i = 0; i < arriving.size(); i += 7) {
            map.InsertOrAssign(*arriving[i], -number, 8);
            oracle[arriving[i]->get()] = -number;
        }
        for (std::size_t i = 0; i < arriving.size(); i += 2) {
            ASSERT_TRUE(map.Erase(arriving[i]->get()));
            oracle.erase(arriving[i]->get());
            ASSERT_FALSE(map.Erase(arriving[i]->get()));
            if (i % 4000 == 0)
                ExpectSame(map, oracle);
        }
        ExpectSame(map, oracle);
        for (std::size_t i = arriving.size(); i-- > 0;) {
            map.Erase(arriving[i]->get());
            oracle.erase(arriving[i]->get());
        }
        ExpectSame(map, oracle);
        ASSERT_FALSE(map.Erase(arriving.front()->get())) << "nothing to erase once emptied";
        // Usable again once empty.
        map.InsertOrAssign(*arriving.front(), 1, 1);
        oracle[arriving.front()->get()] = 1;
        ExpectSame(map, oracle);
    }
}

// An erasure leaves the separator before a leaf at the erased key: a key
// between that separator and the leaf's new first key goes to the front of
// that leaf, also when the leaf is full again and passes an entry left.
TEST_F(SerialNumberMapTest, AKeyBelowALeafsFirstEntryLandsInFrontOfIt)
{
    MakeActions(3000);
    std::sort(actions.begin(), actions.end(),
        [](const ActionPtr& inA, const ActionPtr& inB) { return inA.get() < inB.get(); });
    SerialNumberMap map;
    Oracle oracle;
    std::int32_t number = 0;
    const auto record = [&](std::size_t inIndex) {
        map.InsertOrAssign(actions[inIndex], ++number, 1);
        oracle[actions[inIndex].get()] = number;
    };
    const auto erase = [&](std::size_t inIndex) {
        ASSERT_TRUE(map.Erase(actions[inIndex].get()));
        oracle.erase(actions[inIndex].get());
    };
    for (std::size_t i = 0; i < actions.size(); i += 2)
        record(i);
    // Windows of six neighbours: room on the left, the old first entry gone,
    // the leaf refilled, then the key in front.
    for (std::size_t i = 2; i + 3 < actions.size(); i += 6) {
        erase(i - 2);
        erase(i);
        record(i + 3);
        record(i + 1);
    }
    ExpectSame(map, oracle);
}

TEST_F(SerialNumberMapTest, RandomRecordsAndRemovalsAgreeWithAMapAtEverySize)
{
    MakeActions(12000);
    std::mt19937 random(1800);
    SerialNumberMap map;
    Oracle oracle;
    // Phases that favour records, then removals, so that the size sweeps up
    // to two levels above the leaves and back down to one, twice.
    for (int phase = 0; phase < 4; ++phase) {
        const int recordsPerHundred = phase % 2 == 0 ? 80 : 20;
        for (int step = 0; step < 40000; ++step) {
            const ActionPtr& action = actions[random() % actions.size()];
            if (static_cast<int>(random() % 100) < recordsPerHundred) {
                const auto number = static_cast<std::int32_t>(random());
                map.InsertOrAssign(action, number, random() % 200);
                oracle[action.get()] = number;
            } else {
                ASSERT_EQ(map.Erase(action.get()), oracle.erase(action.get()) == 1);
            }
            if (step % 5000 == 0)
                ExpectSame(map, oracle);
        }
        ExpectSame(map, oracle);
    }
}

TEST_F(SerialNumberMapTest, ACopyHoldsItsOwnReferencesAndOutlivesTheOriginal)
{
    MakeActions(3000);
    for (const std::size_t entries : { std::size_t(0), std::size_t(5), std::size_t(3000) }) {
        SCOPED_TRACE(entries);
        auto original = std::make_unique<SerialNumberMap>();
        Oracle oracle;
        for (std::size_t i = 0; i < entries; ++i) {
            original->InsertOrAssign(actions[i], static_cast<std::int32_t>(i), 16);
            oracle[actions[i].get()] = static_cast<std::int32_t>(i);
        }
        SerialNumberMap copy(*original);
        original.reset();
        ExpectSame(copy, oracle);
        copy.Clear();
        ExpectSame(copy, {});
    }
}

// Records into maps of one leaf and of several levels, each allocation made
// by the record failing in turn: std::bad_alloc, and the map as before.
TEST_F(SerialNumberMapTest, ARecordThatRunsOutOfMemoryChangesNothing)
{
    MakeActions(9000);
    for (const std::size_t entries : { std::size_t(0), std::size_t(128), std::size_t(8192) }) {
        SCOPED_TRACE(entries);
        SerialNumberMap map;
        Oracle oracle;
        for (std::size_t i = 0; i + 1 < entries; i += 2) {
            map.InsertOrAssign(actions[i], static_cast<std::int32_t>(i), 16);
            oracle[actions[i].get()] = static_cast<std::int32_t>(i);
        }
        // Fill every leaf on the way down so that the record splits.
        for (std::size_t i = 1; i < entries; i += 2) {
            map.InsertOrAssign(actions[i], static_cast<std::int32_t>(i), 16);
            oracle[actions[i].get()] = static_cast<std::int32_t>(i);
        }
        const ActionPtr& added = actions[entries];
        for (long failing = 0;; ++failing) {
            try {
                const FailingAllocation failure(failing);
                map.InsertOrAssign(added, -1, 16);
                break;
            } catch (const std::bad_alloc&) {
                ExpectSame(map, oracle);
            }
        }
        oracle[added.get()] = -1;
        ExpectSame(map, oracle);
    }
}

// Records in address order fill every leaf, so that the record after 64 full
// leaves splits the root and needs a leaf and two inner nodes; the records
// after it fill the right half until a record would split that too. Those
// records, with any of their allocations failing, change nothing. Then the
// keys are erased from the first on: the left half's leaves merge until it
// has one child, which stays beside the full right half and keeps working.
TEST_F(SerialNumberMapTest, NodesSplitAndMergedNextToFullOnesStayConsistent)
{
    // Enough for the root's split and a full right half after it.
    MakeActions(
        std::size_t(7) * detail::serial_map::kLeafSlots * detail::serial_map::kInnerSlots / 4);
    std::sort(actions.begin(), actions.end(),
        [](const ActionPtr& inA, const ActionPtr& inB) { return inA.get() < inB.get(); });
    SerialNumberMap map;
    Oracle oracle;
    // Records action `inIndex` with the allocation `inFailing` of the record
    // failing (none when negative). Returns whether the record threw, which
    // must leave the map as it was.
    const auto record = [&](std::size_t inIndex, long inFailing) {
        const ActionPtr& action = actions[inIndex];
        try {
            const FailingAllocation failure(inFailing);
            map.InsertOrAssign(action, static_cast<std::int32_t>(inIndex), 16);
        } catch (const std::bad_alloc&) {
            ExpectSame(map, oracle);
            return true;
        }
        oracle[action.get()] = static_cast<std::int32_t>(inIndex);
        return false;
    };
    // The first record that needs a third allocation: the new root.
    std::size_t rootSplit = 0;
    while (rootSplit < actions.size() && !record(rootSplit, 2))
        ++rootSplit;
    ASSERT_LT(rootSplit, actions.size()) << "no record split the root";
    EXPECT_TRUE(record(rootSplit, 1));
    EXPECT_TRUE(record(rootSplit, 0));
    EXPECT_FALSE(record(rootSplit, -1));
    // The first later record that needs a second allocation splits the full
    // right half; it is left out.
    std::size_t rightFull = rootSplit + 1;
    while (rightFull < actions.size() && !record(rightFull, 1))
        ++rightFull;
    ASSERT_LT(rightFull, actions.size()) << "the right half never filled";
    EXPECT_TRUE(record(rightFull, 0));
    ExpectSame(map, oracle);

    for (std::size_t i = 0; i < rootSplit; ++i) {
        ASSERT_TRUE(map.Erase(actions[i].get()));
        oracle.erase(actions[i].get());
        if (i % 1000 == 0)
            ExpectSame(map, oracle);
    }
    ExpectSame(map, oracle);
    // The emptied keys are recorded again, newest address first.
    for (std::size_t i = rootSplit; i-- > 0;)
        record(i, -1);
    ExpectSame(map, oracle);
    for (const ActionPtr& action : actions) {
        map.Erase(action.get());
        oracle.erase(action.get());
    }
    ExpectSame(map, oracle);
}

} // namespace
} // namespace qelundo::test
