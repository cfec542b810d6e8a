#include <qelundo/MultiUndoer.h>

#include <qelundo/ClearUndoStackAction.h>

#include "SerialNumbers.h"
#include "support/HistoryView.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

static_assert(std::has_virtual_destructor_v<MultiUndoer>);
static_assert(std::is_base_of_v<qelcore::utility::RefCountedObject, MultiUndoer>);

class MultiUndoerTest : public RecordingTest {
protected:
    std::string View(const MultiUndoer& inHistory) { return Describe(inHistory, recorder); }

    void Apply(MultiUndoer& ioHistory, const std::string& inOperation);

    std::vector<std::string> Names(const MultiUndoer& inHistory)
    {
        std::vector<std::string> names;
        for (const ActionPtr& action : inHistory)
            names.push_back(NameOf(action) + (action->IsDone() ? "" : "'"));
        return names;
    }
};

TEST_F(MultiUndoerTest, ANewHistoryIsEmpty)
{
    MultiUndoer history(10);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.begin() == history.end());
    EXPECT_TRUE(history.rbegin() == history.rend());
    EXPECT_EQ(history.GetCurSerialNumber(), 0);
    EXPECT_EQ(history.GetLevel(), 0u);
    EXPECT_FALSE(history.CouldUndoAction());
    EXPECT_FALSE(history.CouldRedoAction());
}

TEST_F(MultiUndoerTest, IterationShowsTheActionsOldestFirstAndNewestFirst)
{
    MultiUndoer history(10);
    history.PostAction(MakeAction("A1"));
    history.PostAction(MakeAction("A2"));
    history.Undo();
    EXPECT_THAT(Names(history), ElementsAre("A1", "A2'"));
    std::vector<std::string> reversed;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        reversed.push_back(NameOf(*it));
    EXPECT_THAT(reversed, ElementsAre("A2", "A1"));
}

// One row of the worked example: the operations, then what a host sees.
struct Step {
    std::vector<std::string> operations;
    const char* view;
    std::int32_t current;
};

void MultiUndoerTest::Apply(MultiUndoer& ioHistory, const std::string& inOperation)
{
    if (inOperation == "undo")
        ioHistory.Undo();
    else if (inOperation == "redo")
        ioHistory.Redo();
    else if (inOperation == "N")
        ioHistory.PostAction(MakeAction("N", { /*undoable=*/false }));
    else if (inOperation == "X")
        ioHistory.PostAction(new ClearUndoStackAction);
    else
        ioHistory.PostAction(MakeAction(inOperation));
}

TEST_F(MultiUndoerTest, WorkedExampleOfPostingTrimmingAndSerialNumbers)
{
    const Step steps[] = {
        { {}, "| base 0 | counter 0", 0 },
        { { "A1", "A2", "A3" }, "A1[1] A2[2] A3[3] | base 0 | counter 3", 3 },
        { { "A4" }, "A2[2] A3[3] A4[4] | base 1 | counter 4", 4 },
        { { "undo", "undo" }, "A2[2] A3'[3] A4'[4] | base 1 | counter 4", 2 },
        { { "redo" }, "A2[2] A3[3] A4'[4] | base 1 | counter 4", 3 },
        { { "A5" }, "A2[2] A3[3] A5[5] | base 1 | counter 5", 5 },
        { { "N" }, "| base 6 | counter 6", 6 },
        { { "A6", "A7" }, "A6[7] A7[8] | base 6 | counter 8", 8 },
        { { "undo" }, "A6[7] A7'[8] | base 6 | counter 8", 7 },
        // Clearing keeps the number of the state the document is in (A6's).
        { { "X" }, "| base 7 | counter 8", 7 },
    };
    MultiUndoer history(4);
    for (const Step& step : steps) {
        std::string operations;
        for (const std::string& operation : step.operations) {
            Apply(history, operation);
            operations += operation + " ";
        }
        SCOPED_TRACE("after: " + operations);
        EXPECT_EQ(View(history), step.view);
        EXPECT_EQ(history.GetCurSerialNumber(), step.current);
    }
}

} // namespace
} // namespace qelundo::test
