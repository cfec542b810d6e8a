#include <qelundo/MultiAction.h>

#include <qelundo/NonCriticalActionFailure.h>

#include "ActionSteps.h"
#include "InputContract.h"
#include "ReleaseScope.h"
#include "SaveAndRestore.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qelundo {

using qelcore::utility::UTF16String;

namespace {

constexpr std::size_t kFirstChildren = 4;

} // namespace

// The steps of AddAction, undo and redo (a friend of MultiAction that the
// library does not export).
struct MultiActionImpl {
    static bool ContainsComposite(const Action& inRoot, const MultiAction& inComposite);
    static void TakeOverFirstChild(MultiAction& ioComposite, Action& inChild);
    static void TakeOverLaterChild(MultiAction& ioComposite, Action& inChild);
    static void UndoChildrenNewestFirst(MultiAction& ioComposite);
    static void RedoChildrenOldestFirst(MultiAction& ioComposite);
    static void DropChild(MultiAction& ioComposite, std::size_t inIndex, const ActionPtr& inChild);
};

MultiAction::MultiAction(const UTF16String& inActionString)
    : Action(false, true, inActionString)
    , mUndoing(false)
    , mRedoing(false)
{ }

// The children go oldest first, then the Action part's restorers, as a
// recursive destruction would release them, but a nested composite's parts
// are released by the outermost loop (see ReleaseScope), on a small stack.
MultiAction::~MultiAction()
{
    detail::ReleaseScope::ReleaseParts(*this, mActions, mAfterRestorer, mBeforeRestorer);
}

void MultiAction::AddAction(ActionPtr inAction)
{
    if (!inAction)
        detail::ReportInputContractViolation("inAction != 0", "..\\..\\src\\MultiAction", 121);
    if (MultiActionImpl::ContainsComposite(*inAction, *this))
        detail::ReportInputContractViolation(
            "inAction does not contain this composite", "..\\..\\src\\MultiAction", __LINE__);
    // Room first, so that a shortage of memory leaves the composite and the
    // child exactly as they were. A group starts with room for a few
    // children, so that a small one needs one or two allocations instead of
    // one per doubling.
    if (mActions.size() == mActions.capacity())
        mActions.reserve(std::max<std::size_t>(kFirstChildren, 2 * mActions.capacity()));
    if (mActions.empty())
        MultiActionImpl::TakeOverFirstChild(*this, *inAction);
    else
        MultiActionImpl::TakeOverLaterChild(*this, *inAction);
    mActions.push_back(std::move(inAction)); // into the room made above: cannot throw
}

// Walks the composites of the added child's subtree only: adding an action
// that is no composite costs one type test. A run of composites with one
// child each is followed without the walk's list; only a composite with
// several children multiplies the paths through a shared subtree, so each of
// those is expanded once, and the walk ends in time linear in the links.
bool MultiActionImpl::ContainsComposite(const Action& inRoot, const MultiAction& inComposite)
{
    const auto* root = dynamic_cast<const MultiAction*>(&inRoot);
    if (root == nullptr)
        return false;
    std::vector<const MultiAction*> toVisit { root };
    std::unordered_set<const MultiAction*> expanded;
    while (!toVisit.empty()) {
        const MultiAction* composite = toVisit.back();
        toVisit.pop_back();
        for (;;) {
            if (composite == &inComposite)
                return true;
            const MultiAction* only = composite->mActions.size() == 1
                ? dynamic_cast<const MultiAction*>(composite->mActions.front().get())
                : nullptr;
            if (only == nullptr)
                break;
            composite = only;
        }
        if (composite->mActions.size() < 2 || !expanded.insert(composite).second)
            continue;
        for (const ActionPtr& child : composite->mActions)
            if (const auto* nested = dynamic_cast<const MultiAction*>(child.get()))
                toVisit.push_back(nested);
    }
    return false;
}

void MultiActionImpl::TakeOverFirstChild(MultiAction& ioComposite, Action& inChild)
{
    // Never-done comes from the child's done flag, not its never-done flag:
    // a child that was done once and undone makes the composite never done.
    ioComposite.mDone = inChild.IsDone();
    ioComposite.mNeverDone = !inChild.IsDone();
    ioComposite.mUndoable = inChild.IsUndoable();
    if (ioComposite.HasBeforeRestorer())
        inChild.ReleaseBeforeRestorer();
    else
        ioComposite.SetBeforeRestorer(inChild.ReleaseBeforeRestorer());
    ioComposite.SetAfterRestorer(inChild.ReleaseAfterRestorer());
}

void MultiActionImpl::TakeOverLaterChild(MultiAction& ioComposite, Action& inChild)
{
    ioComposite.mUndoable = ioComposite.mUndoable && inChild.IsUndoable();
    inChild.ReleaseBeforeRestorer();
    const StateRestorerPtr mine = ioComposite.ReleaseAfterRestorer();
    const StateRestorerPtr theirs = inChild.ReleaseAfterRestorer();
    const bool merged = mine && mine->MergeIn(theirs);
    ioComposite.SetAfterRestorer(merged ? mine : theirs);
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
        MultiActionImpl::UndoChildrenNewestFirst(*this);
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
        MultiActionImpl::RedoChildrenOldestFirst(*this);
    } catch (...) {
        if (!mUndoing)
            UndoSelf();
        throw;
    }
}

// Each child is held for the length of its own calls, so that it stays alive
// even if a derived composite takes it out of the list meanwhile.

void MultiActionImpl::UndoChildrenNewestFirst(MultiAction& ioComposite)
{
    const std::vector<ActionPtr>& children = ioComposite.mActions;
    for (std::size_t i = children.size(); i-- > 0;) {
        if (i >= children.size())
            continue;
        const ActionPtr child = children[i];
        if (detail::CanUndoStep(*child))
            detail::UndoStep(*child);
    }
}

void MultiActionImpl::RedoChildrenOldestFirst(MultiAction& ioComposite)
{
    const std::vector<ActionPtr>& children = ioComposite.mActions;
    std::size_t i = 0;
    while (i < children.size()) {
        const ActionPtr child = children[i];
        try {
            if (detail::CanRedoStep(*child))
                detail::RedoStep(*child);
            ++i;
        } catch (const NonCriticalActionFailure&) {
            DropChild(ioComposite, i, child);
            if (children.empty())
                throw;
        }
    }
}

void MultiActionImpl::DropChild(
    MultiAction& ioComposite, std::size_t inIndex, const ActionPtr& inChild)
{
    std::vector<ActionPtr>& children = ioComposite.mActions;
    if (inIndex >= children.size() || children[inIndex] != inChild)
        return;
    // Taken out before it is released, so that the child's destructor sees a
    // consistent list.
    ActionPtr dropped = std::move(children[inIndex]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(inIndex));
    detail::ReleaseScope::Release(dropped);
}

} // namespace qelundo
