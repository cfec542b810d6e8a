#include <qelundo/MultiAction.h>

#include <qelundo/NonCriticalActionFailure.h>

#include "ActionSteps.h"
#include "InputContract.h"
#include "SaveAndRestore.h"

#include <algorithm>
#include <utility>

namespace qelundo {

using qelcore::utility::UTF16String;

namespace {

constexpr std::size_t kFirstChildren = 4;

} // namespace

MultiAction::MultiAction(const UTF16String& inActionString)
    : Action(false, true, inActionString)
    , mUndoing(false)
    , mRedoing(false)
{ }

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
    // A group starts with room for a few children, so that a small one
    // needs one or two allocations instead of one per doubling.
    if (mActions.size() == mActions.capacity())
        mActions.reserve(std::max<std::size_t>(kFirstChildren, 2 * mActions.capacity()));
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
    return detail::AllStillViable(mActions);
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

// Each child is held for the length of its own calls, so that it stays alive
// even if a derived composite takes it out of the list meanwhile.

void MultiAction::UndoChildrenNewestFirst()
{
    for (std::size_t i = mActions.size(); i-- > 0;) {
        if (i >= mActions.size())
            continue;
        const ActionPtr child = mActions[i];
        if (detail::CanUndoStep(*child))
            detail::UndoStep(*child);
    }
}

void MultiAction::RedoChildrenOldestFirst()
{
    std::size_t i = 0;
    while (i < mActions.size()) {
        const ActionPtr child = mActions[i];
        try {
            if (detail::CanRedoStep(*child))
                detail::RedoStep(*child);
            ++i;
        } catch (const NonCriticalActionFailure&) {
            DropChild(i, child);
            if (mActions.empty())
                throw;
        }
    }
}

void MultiAction::DropChild(std::size_t inIndex, const ActionPtr& inChild)
{
    if (inIndex >= mActions.size() || mActions[inIndex] != inChild)
        return;
    // Taken out before it is released, so that the child's destructor sees a
    // consistent list.
    const ActionPtr dropped = std::move(mActions[inIndex]);
    mActions.erase(mActions.begin() + static_cast<std::ptrdiff_t>(inIndex));
}

} // namespace qelundo
