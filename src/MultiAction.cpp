#include <qelundo/MultiAction.h>

#include <qelundo/NonCriticalActionFailure.h>

#include "InputContract.h"
#include "SaveAndRestore.h"

#include <utility>

namespace qelundo {

using qelcore::utility::UTF16String;

MultiAction::MultiAction(const UTF16String& inActionString)
    : Action(false, true, inActionString)
    , mUndoing(false)
    , mRedoing(false)
{
}

// The children go oldest first, before the Action part.
MultiAction::~MultiAction()
{
    for (ActionPtr& child : mActions)
        child.reset();
}

void MultiAction::AddAction(ActionPtr inAction)
{
    if (!inAction)
        detail::ReportInputContractViolation("inAction != 0", "..\\..\\src\\MultiAction", 121);
    if (mActions.empty())
        TakeOverFirstChild(*inAction);
    else
        TakeOverLaterChild(*inAction);
    mActions.push_back(std::move(inAction));
}

void MultiAction::TakeOverFirstChild(Action& inChild)
{
    // Never-done comes from the child's done flag, not its never-done flag:
    // a child that was done once and undone makes the composite never done.
    mDone = inChild.IsDone();
    mNeverDone = !inChild.IsDone();
    mUndoable = inChild.IsUndoable();
    if (HasBeforeRestorer())
        inChild.ReleaseBeforeRestorer();
    else
        SetBeforeRestorer(inChild.ReleaseBeforeRestorer());
    SetAfterRestorer(inChild.ReleaseAfterRestorer());
}

void MultiAction::TakeOverLaterChild(Action& inChild)
{
    mUndoable = mUndoable && inChild.IsUndoable();
    inChild.ReleaseBeforeRestorer();
    const StateRestorerPtr mine = ReleaseAfterRestorer();
    const StateRestorerPtr theirs = inChild.ReleaseAfterRestorer();
    const bool merged = mine && mine->MergeIn(theirs);
    SetAfterRestorer(merged ? mine : theirs);
}

UTF16String MultiAction::GetActionString() const
{
    if (!mActionString.empty() || mActions.empty())
        return mActionString;
    return mActions.front()->GetActionString();
}

// Every walk over the children goes by index and reads the size afresh: a
// child must not add to its parent while the parent walks them, but if one
// does, the walk stays inside the list.

bool MultiAction::DoStillViable() const
{
    for (std::size_t i = 0; i < mActions.size(); ++i)
        if (!mActions[i]->StillViable())
            return false;
    return true;
}

void MultiAction::UndoSelf()
{
    const detail::SaveAndRestore<bool> undoing(mUndoing, true);
    try {
        UndoChildrenNewestFirst();
    } catch (...) {
        // A failed undo is rolled back unless it is itself the roll-back of a
        // failed redo; a roll-back is final.
        if (!mRedoing)
            RedoSelf();
        throw;
    }
}

void MultiAction::RedoSelf()
{
    const detail::SaveAndRestore<bool> redoing(mRedoing, true);
    try {
        RedoChildrenOldestFirst();
    } catch (...) {
        if (!mUndoing)
            UndoSelf();
        throw;
    }
}

void MultiAction::UndoChildrenNewestFirst()
{
    for (std::size_t i = mActions.size(); i-- > 0;) {
        if (i < mActions.size() && mActions[i]->CanUndo() && i < mActions.size())
            mActions[i]->Undo();
    }
}

void MultiAction::RedoChildrenOldestFirst()
{
    std::size_t i = 0;
    while (i < mActions.size()) {
        try {
            if (mActions[i]->CanRedo() && i < mActions.size())
                mActions[i]->Redo();
            ++i;
        } catch (const NonCriticalActionFailure&) {
            if (i < mActions.size()) {
                // Dropped outside the list's own erase, so that the child's
                // destructor sees a consistent list.
                const ActionPtr dropped = std::move(mActions[i]);
                mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (mActions.empty())
                throw;
        }
    }
}

} // namespace qelundo
