#include <qelundo/MultiAction.h>

#include <qelundo/CoalescingAction.h>
#include <qelundo/NonCriticalActionFailure.h>

#include "ActionSteps.h"
#include "InputContract.h"
#include "ReleaseScope.h"
#include "SaveAndRestore.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qelundo {

using qelcore::utility::UTF16String;

namespace {

constexpr std::size_t kFirstChildren = 4;

// The dynamic type of the last action that proved to be no composite. Whether
// an action is one depends on its type alone, so the next action of that
// type needs no dynamic_cast, which costs most for the host's own action
// types (a failing search of their bases). Shared by every thread: another
// thread's type only makes the next test take the cast.
std::atomic<const std::type_info*> gLastLeafType { nullptr };

// Returns `inAction` as a composite, or null when it is none.
const MultiAction* AsComposite(const Action& inAction) noexcept
{
    const std::type_info& type = typeid(inAction);
    if (&type == gLastLeafType.load(std::memory_order_relaxed))
        return nullptr;
    const auto* composite = dynamic_cast<const MultiAction*>(&inAction);
    if (composite == nullptr)
        gLastLeafType.store(&type, std::memory_order_relaxed);
    return composite;
}

bool HoldsAComposite(const std::vector<ActionPtr>& inChildren) noexcept
{
    return std::any_of(inChildren.begin(), inChildren.end(),
        [](const ActionPtr& inChild) { return inChild && AsComposite(*inChild) != nullptr; });
}

// Whether code of the composite's own type could take children out of its
// list while it walks them: a type derived by the host can (its list is
// protected); the library's own composites change their lists only through
// the walk's drops, which a walk's release scope defers.
bool MayChangeItsList(const MultiAction& inComposite) noexcept
{
    const std::type_info& type = typeid(inComposite);
    return &type != &typeid(MultiAction) && &type != &typeid(CoalescingAction);
}

// Runs `inStep` on the child in `inSlot`, holding a reference to it for the
// length of the call when `inHold`.
template <class Step>
void OnChild(const ActionPtr& inSlot, bool inHold, Step&& inStep)
{
    if (inHold) {
        // A copy, so that the child outlives its removal from the list.
        const ActionPtr held = inSlot; // NOLINT(performance-unnecessary-copy-initialization)
        inStep(*held);
    } else {
        inStep(*inSlot);
    }
}

} // namespace

// The steps of AddAction, undo and redo (a friend of MultiAction that the
// library does not export).
struct MultiActionImpl {
    static bool ContainsComposite(const Action& inRoot, const MultiAction& inComposite);
    static void TakeOverFirstChild(MultiAction& ioComposite, Action& inChild);
    static void TakeOverLaterChild(MultiAction& ioComposite, Action& inChild);
    static void UndoChildrenNewestFirst(MultiAction& ioComposite);
    static void RedoChildrenOldestFirst(MultiAction& ioComposite, detail::ReleaseScope& ioWalk);
    static void DropChild(MultiAction& ioComposite, std::size_t inIndex, const Action* inChild,
        detail::ReleaseScope& ioWalk);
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
    if (HoldsAComposite(mActions)) {
        detail::ReleaseScope::ReleaseParts(*this, mActions, mAfterRestorer, mBeforeRestorer);
        return;
    }
    // No nest below: the children go here, and Action's destructor releases
    // the restorers after them, in the order of the loop.
    for (ActionPtr& child : mActions)
        child.reset();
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
    const MultiAction* root = AsComposite(inRoot);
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
                ? AsComposite(*composite->mActions.front())
                : nullptr;
            if (only == nullptr)
                break;
            composite = only;
        }
        if (composite->mActions.size() < 2 || !expanded.insert(composite).second)
            continue;
        for (const ActionPtr& child : composite->mActions)
            if (const MultiAction* nested = AsComposite(*child))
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

// Each walk opens a release scope: a child that a nested walk of this
// composite drops (a host's call-out that redoes it again, say) is released
// only when the outermost walk is over, not under a child's call that is
// still running.
void MultiAction::UndoSelf()
{
    const detail::ReleaseScope walk(detail::ReleaseScope::Kind::kPass);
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
    detail::ReleaseScope walk(detail::ReleaseScope::Kind::kPass);
    const detail::SaveAndRestore<bool> redoing(mRedoing, true);
    try {
        MultiActionImpl::RedoChildrenOldestFirst(*this, walk);
    } catch (...) {
        if (!mUndoing)
            UndoSelf();
        throw;
    }
}

// A child is held for the length of its own calls only when the composite's
// own code could take it out of the list meanwhile (see MayChangeItsList);
// otherwise the list holds it until the walk's scope closes.

void MultiActionImpl::UndoChildrenNewestFirst(MultiAction& ioComposite)
{
    const std::vector<ActionPtr>& children = ioComposite.mActions;
    const bool hold = MayChangeItsList(ioComposite);
    for (std::size_t i = children.size(); i-- > 0;) {
        if (i >= children.size())
            continue;
        OnChild(children[i], hold, [](Action& ioChild) {
            if (detail::CanUndoStep(ioChild))
                detail::UndoStep(ioChild);
        });
    }
}

void MultiActionImpl::RedoChildrenOldestFirst(
    MultiAction& ioComposite, detail::ReleaseScope& ioWalk)
{
    const std::vector<ActionPtr>& children = ioComposite.mActions;
    const bool hold = MayChangeItsList(ioComposite);
    std::size_t i = 0;
    while (i < children.size()) {
        const Action* const child = children[i].get();
        try {
            OnChild(children[i], hold, [](Action& ioChild) {
                if (detail::CanRedoStep(ioChild))
                    detail::RedoStep(ioChild);
            });
            ++i;
        } catch (const NonCriticalActionFailure&) {
            DropChild(ioComposite, i, child, ioWalk);
            if (children.empty())
                throw;
        }
    }
}

void MultiActionImpl::DropChild(MultiAction& ioComposite, std::size_t inIndex,
    const Action* inChild, detail::ReleaseScope& ioWalk)
{
    std::vector<ActionPtr>& children = ioComposite.mActions;
    if (inIndex >= children.size() || children[inIndex].get() != inChild)
        return;
    // Taken out before it is released, so that the child's destructor sees a
    // consistent list.
    ActionPtr dropped = std::move(children[inIndex]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(inIndex));
    ioWalk.ReleaseOwn(dropped);
}

} // namespace qelundo
