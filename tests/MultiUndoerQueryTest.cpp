// The read-only queries that a history list or a menu needs: limits, const
// queries, the serial number of each listed action, and the checked jump.
#include <qelundo/MultiUndoer.h>

#include <qelundo/ClearUndoStackAction.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;

// Numbers goes through a const reference, so it compiles only while iteration and the number query
// work on a const history. An entry without a number would appear as an empty optional.
class MultiUndoerQueryTest : public RecordingTest {
protected:
    // The serial number of each listed action, oldest first.
    static std::vector<std::optional<std::int32_t>> Numbers(const MultiUndoer& inHistory)
    {
        std::vector<std::optional<std::int32_t>> numbers;
        for (const ActionPtr& action : inHistory)
            numbers.push_back(inHistory.GetSerialNumber(action.get()));
        return numbers;
    }
};

TEST_F(MultiUndoerQueryTest, TheLimitReadsBackAndTheUnlimitedLimitKeepsEveryStep)
{
    MultiUndoer unlimited(MultiUndoer::kUnlimitedLevels);
    for (int i = 0; i < 300; ++i)
        unlimited.PostAction(MakeAction("A" + std::to_string(i)));
    EXPECT_EQ(unlimited.size(), 300u);
    EXPECT_EQ(unlimited.GetMaxLevels(), MultiUndoer::kUnlimitedLevels);

    const MultiUndoer copy(unlimited);
    EXPECT_EQ(copy.GetMaxLevels(), MultiUndoer::kUnlimitedLevels);
    // A limit of 0 is reported back as given and not adjusted to some smallest useful value.
    EXPECT_EQ(MultiUndoer(0).GetMaxLevels(), 0);
}

TEST_F(MultiUndoerQueryTest, ConstQueriesAgreeWithTheirNonConstForms)
{
    MultiUndoer history(10);
    // Both names refer to one object; the reference merely selects the const overloads, so any
    // difference would lie in the overloads themselves.
    const MultiUndoer& view = history;
    EXPECT_FALSE(view.CouldUndoAction());
    EXPECT_FALSE(view.CouldRedoAction());

    const ActionPtr a1 = MakeAction("A1");
    const ActionPtr a2 = MakeAction("A2");
    history.PostAction(a1);
    history.PostAction(a2);
    // One undo gives both queries an answer: A1 is the newest done action and A2 the oldest undone
    // one.
    history.Undo();
    EXPECT_EQ(view.GetLevel(), history.GetLevel());
    EXPECT_EQ(view.GetLevel(), 1u);
    EXPECT_EQ(view.CouldUndoAction(), a1);
    EXPECT_EQ(view.CouldRedoAction(), a2);
    EXPECT_EQ(history.CouldUndoAction(), a1);
    EXPECT_EQ(history.CouldRedoAction(), a2);
}

// The current number is always the number of the newest done action or the
// base number, so a saved-state marker can be drawn from these queries.
TEST_F(MultiUndoerQueryTest, EveryListedActionHasTheNumberThatItsStateGetsAsCurrent)
{
    // A limit of 4 keeps three actions, so five posts leave A3 to A5, and the base becomes 2, the
    // number of the last action trimmed.
    MultiUndoer history(4);
    for (const char* name : { "A1", "A2", "A3", "A4", "A5" })
        history.PostAction(MakeAction(name));
    EXPECT_THAT(Numbers(history), ElementsAre(3, 4, 5));
    EXPECT_EQ(history.GetBaseSerialNumber(), 2);

    // The end is inclusive because the level equal to the size is valid. Levels 0 to 3 give the
    // current numbers 5, 4, 3 and 2, the last being the base, as no done action is left.
    for (std::uint64_t level = 0; level <= history.size(); ++level) {
        SCOPED_TRACE(level);
        history.GotoLevelChecked(level);
        const ActionPtr newestDone = history.CouldUndoAction();
        const std::int32_t expected = newestDone ? *history.GetSerialNumber(newestDone.get())
                                                 : history.GetBaseSerialNumber();
        EXPECT_EQ(history.GetCurSerialNumber(), expected);
    }
}

TEST_F(MultiUndoerQueryTest, AnActionThatIsNotListedHasNoNumber)
{
    MultiUndoer history(10);
    // Holding both actions keeps their addresses in use after the history lets go of them, so A3
    // cannot be created at A2's address and answer for it.
    const ActionPtr listed = MakeAction("A1");
    const ActionPtr dropped = MakeAction("A2");
    history.PostAction(listed);
    history.PostAction(dropped);
    history.Undo();
    history.PostAction(MakeAction("A3")); // drops A2

    EXPECT_EQ(history.GetSerialNumber(listed.get()), 1);
    EXPECT_EQ(history.GetSerialNumber(dropped.get()), std::nullopt);
    EXPECT_EQ(history.GetSerialNumber(nullptr), std::nullopt);

    // Clearing moves the current number, 3 from A3, into the base and leaves no listed action to
    // ask about.
    history.PostAction(new ClearUndoStackAction());
    EXPECT_EQ(history.GetSerialNumber(listed.get()), std::nullopt);
    EXPECT_EQ(history.GetBaseSerialNumber(), 3);
}

TEST_F(MultiUndoerQueryTest, CheckedJumpMovesInRangeAndRejectsAboveSizeBeforeAnyCall)
{
    RecordingUndoer history(recorder, 10);
    history.PostAction(MakeAction("A1"));
    history.PostAction(MakeAction("A2"));
    recorder.events.clear();

    // Level 3 is one above the size. Unlike GotoLevel, which ignores such a target between its
    // usual two calls, the checked form throws before the first overridable.
    EXPECT_THROW(history.GotoLevelChecked(3), std::out_of_range);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(history.GetLevel(), 0u);

    // The size itself is the highest accepted level and undoes both actions, which empties the
    // document.
    history.GotoLevelChecked(history.size());
    EXPECT_EQ(history.GetLevel(), 2u);
    EXPECT_EQ(document.tokens.size(), 0u);
}

} // namespace
} // namespace qelundo::test
