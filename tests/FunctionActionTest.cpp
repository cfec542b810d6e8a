/*
 * Checks actions built from callables: the first does and redoes the change, the second undoes it,
 * and an optional third says whether the action is still viable. One test drives such an action
 * through a history; the others call it directly.
 */
#include <qelundo/FunctionAction.h>

#include <qelundo/MultiUndoer.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qelundo::test {
namespace {

using ::testing::ElementsAre;

TEST(FunctionAction, DoesUndoesAndRedoesThroughAHistory)
{
    int count = 0;
    MultiUndoer history(10);
    history.PostAction(MakeAction(
        "Increment", [&] { ++count; }, [&] { --count; }));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(UTF16ToUTF8(history.CouldUndoAction()->GetUndoDescription()), "&Undo Increment");
    history.Undo();
    EXPECT_EQ(count, 0);
    history.Redo();
    EXPECT_EQ(count, 1);
}

TEST(FunctionAction, StartsFreshAndUndoableAndAsksViabilityLikeADerivedAction)
{
    std::vector<std::string> calls;
    bool viable = true;
    const ActionPtr action = MakeAction(
        "Edit", [&] { calls.push_back("do"); }, [&] { calls.push_back("undo"); },
        [&] {
            calls.push_back("viable?");
            return viable;
        });
    EXPECT_TRUE(action->NeverDone());
    EXPECT_TRUE(action->IsUndoable());
    // Answered without calling the viability callable, as the list checked at the end shows: its
    // three questions come from Redo, Undo and the declined Redo.
    EXPECT_FALSE(action->CanUndo());
    action->Redo();
    action->Undo();
    viable = false;
    action->Redo();
    EXPECT_FALSE(action->IsDone());
    EXPECT_THAT(calls, ElementsAre("viable?", "do", "viable?", "undo", "viable?"));
}

TEST(FunctionAction, AThrowingCallableKeepsTheFlags)
{
    const ActionPtr action = MakeAction(
        "Fail", [] { throw std::runtime_error("no"); }, [] {});
    EXPECT_THROW(action->Redo(), std::runtime_error);
    // The exception leaves the action as if it had never been tried.
    EXPECT_TRUE(action->NeverDone());
}

TEST(FunctionAction, KeepsMoveOnlyCallablesAndReleasesThemWithTheAction)
{
    auto counter = std::make_shared<int>(0);
    // A weak pointer does not keep the int alive, so it can tell when the action's callable, the
    // sole owner after the move, is destroyed.
    std::weak_ptr<int> watch = counter;
    {
        const ActionPtr action = MakeAction(
            "Own", [owned = std::move(counter)] { ++*owned; }, [] {});
        action->Redo();
        EXPECT_EQ(*watch.lock(), 1);
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace qelundo::test
