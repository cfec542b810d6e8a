/*
 * Keeps an action's done state and runs its undo and redo steps. Undo and Redo first ask CanUndo
 * or CanRedo, return quietly on a refusal, and otherwise call UndoSelf or RedoSelf before they
 * change the flags. Two flags are shared by these paths: whether the action is done now, and
 * whether it has never been done. The detail functions at the end let a history take these steps
 * and scan its list for actions no longer viable.
 */
#include <qelundo/Action.h>

#include <qelcore/Localizer.h>

#include "ActionSteps.h"

#include <utility>

namespace qelundo {

using qelcore::utility::UTF16String;

namespace {

// An empty name still leaves the joining space: "&Undo" and "Draw" give "&Undo Draw", "&Undo"
// alone gives "&Undo ".
UTF16String MenuText(const char* inPrefixKey, const UTF16String& inName)
{
    UTF16String text = qelcore::config::Localizer::Translate(inPrefixKey);
    text += qelcore::utility::AsciiToUTF16(" ", 1);
    text += inName;
    return text;
}

} // namespace

Action::Action(bool inUndoable, bool inDone, const UTF16String& inActionString)
    : mNeverDone(!inDone)
    , mUndoable(inUndoable)
    , mDone(inDone)
    , mActionString(inActionString)
{ }

Action::~Action() = default;

UTF16String Action::GetActionString() const
{
    return mActionString;
}

UTF16String Action::GetUndoDescription() const
{
    return MenuText("$$$/qelundo/Undo=&Undo", GetActionString());
}

UTF16String Action::GetRedoDescription() const
{
    return MenuText("$$$/qelundo/Redo=&Redo", GetActionString());
}

bool Action::CanUndo() const
{
    // Viability comes first: an override sees the question even for an
    // action that is not done.
    if (!DoStillViable())
        return false;
    return mDone && mUndoable;
}

bool Action::CanRedo() const
{
    if (mDone)
        return false;
    // The first do needs neither undoability nor viability; those conditions bind only a repeat.
    if (mNeverDone)
        return true;
    if (!mUndoable)
        return false;
    return DoStillViable();
}

void Action::Undo()
{
    if (!CanUndo())
        return;
    // The flag changes only after the step returns, so a step that throws leaves the action
    // counted as done.
    UndoSelf();
    mDone = false;
}

void Action::Redo()
{
    if (!CanRedo())
        return;
    RedoSelf();
    // Also ends the first-do exemption, so the next CanRedo checks mUndoable and viability.
    MarkActionDone();
}

void Action::SetActionString(const UTF16String& inActionString)
{
    mActionString = inActionString;
}

UTF16String Action::GetActionType() const
{
    return mActionType;
}

void Action::SetActionType(const UTF16String& inActionType)
{
    mActionType = inActionType;
}

void Action::SetBeforeRestorer(StateRestorerPtr inRestorer)
{
    mBeforeRestorer = std::move(inRestorer);
}

void Action::SetAfterRestorer(StateRestorerPtr inRestorer)
{
    mAfterRestorer = std::move(inRestorer);
}

StateRestorerPtr Action::ReleaseBeforeRestorer() noexcept
{
    // Swapping empties the slot and hands its reference to the caller without running the
    // restorer.
    StateRestorerPtr released;
    released.swap(mBeforeRestorer);
    return released;
}

StateRestorerPtr Action::ReleaseAfterRestorer() noexcept
{
    StateRestorerPtr released;
    released.swap(mAfterRestorer);
    return released;
}

// The restorer is held for the length of its call, so that one which empties
// or replaces its own slot is not destroyed while it runs.
void Action::RestoreBeforeState()
{
    if (const StateRestorerPtr restorer = mBeforeRestorer)
        restorer->Restore();
}

void Action::RestoreAfterState()
{
    if (const StateRestorerPtr restorer = mAfterRestorer)
        restorer->Restore();
}

bool Action::DoStillViable() const
{
    return true;
}

void Action::MarkActionDone() noexcept
{
    mDone = true;
    mNeverDone = false;
}

namespace detail {

void UndoStep(Action& ioAction)
{
    ioAction.Undo();
}

void RedoStep(Action& ioAction)
{
    ioAction.Redo();
}

bool AllStillViable(const std::vector<ActionPtr>& inActions)
{
    for (std::size_t i = 0; i < inActions.size(); ++i)
        if (!inActions[i]->StillViable())
            return false;
    return true;
}

std::size_t IndexOfNewestToDrop(const std::vector<ActionPtr>& inActions, std::int32_t inKeep)
{
    // 64 bits wide, so counting past the largest inKeep cannot overflow.
    std::int64_t number = 0;
    for (std::size_t i = inActions.size(); i-- > 0;) {
        ++number;
        // The count is tested first, so actions beyond inKeep are not asked. With five viable
        // actions and inKeep 3, indices 4, 3 and 2 pass, and index 1, the fourth counted, is
        // returned.
        if (number > inKeep || i >= inActions.size() || !inActions[i]->StillViable())
            return i;
    }
    return static_cast<std::size_t>(-1);
}

bool CanUndoStep(const Action& inAction)
{
    return inAction.CanUndo();
}

bool CanRedoStep(const Action& inAction)
{
    return inAction.CanRedo();
}

} // namespace detail

} // namespace qelundo
