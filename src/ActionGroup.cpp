#include <qelundo/ActionGroup.h>

#include <qelundo/MultiUndoer.h>

#include "InputContract.h"
#include "KeepAlive.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qelundo {

namespace {

// The groups open on every history, oldest first: a group opened while
// another is open on its history nests in the newest such one.
struct OpenGroup {
    const MultiUndoer* history;
    const ActionGroup* group;
    ActionGroup* outer;
};

struct OpenGroups {
    std::mutex mutex;
    std::vector<OpenGroup> groups;
};

// Built in static storage and never destroyed, so that a group that ends
// while the host's static objects are destroyed still finds it.
OpenGroups& TheOpenGroups()
{
    alignas(OpenGroups) static unsigned char sStorage[sizeof(OpenGroups)];
    static OpenGroups* const sOpen = ::new (static_cast<void*>(sStorage)) OpenGroups;
    return *sOpen;
}

// Registers `inGroup` as open on `inHistory`; returns the group it nests in.
ActionGroup* OpenOn(const MultiUndoer& inHistory, ActionGroup& inGroup)
{
    OpenGroups& open = TheOpenGroups();
    const std::lock_guard<std::mutex> lock(open.mutex);
    ActionGroup* outer = nullptr;
    for (auto entry = open.groups.rbegin(); entry != open.groups.rend(); ++entry)
        if (entry->history == &inHistory) {
            outer = const_cast<ActionGroup*>(entry->group);
            break;
        }
    open.groups.push_back({ &inHistory, &inGroup, outer });
    return outer;
}

void Close(const ActionGroup& inGroup) noexcept
{
    OpenGroups& open = TheOpenGroups();
    const std::lock_guard<std::mutex> lock(open.mutex);
    const auto entry = std::find_if(open.groups.begin(), open.groups.end(),
        [&inGroup](const OpenGroup& inOpen) { return inOpen.group == &inGroup; });
    if (entry != open.groups.end())
        open.groups.erase(entry);
}

// The newest group still open that nests directly in `inGroup`, or null.
ActionGroup* NewestNestedIn(const ActionGroup& inGroup)
{
    OpenGroups& open = TheOpenGroups();
    const std::lock_guard<std::mutex> lock(open.mutex);
    for (auto entry = open.groups.rbegin(); entry != open.groups.rend(); ++entry)
        if (entry->outer == &inGroup)
            return const_cast<ActionGroup*>(entry->group);
    return nullptr;
}

} // namespace

ActionGroup::ActionGroup(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName)
    : mHistory(ioHistory)
    , mKeepHistory(detail::KeepAliveIfManaged(ioHistory))
    , mGroup(new MultiAction(inName))
    , mOuter(OpenOn(ioHistory, *this))
    , mUncaughtAtStart(std::uncaught_exceptions())
{ }

ActionGroup::~ActionGroup()
{
    if (IsFinished())
        return;
    try {
        if (std::uncaught_exceptions() > mUncaughtAtStart)
            Cancel();
        else
            Commit();
    } catch (...) {
        // A destructor must not throw; Commit and Cancel have finished the
        // group as far as they could.
    }
    Close(*this);
}

void ActionGroup::Add(ActionPtr inAction)
{
    if (!inAction)
        detail::ReportInputContractViolation("inAction != 0", "..\\..\\src\\ActionGroup", __LINE__);
    if (IsFinished())
        throw std::logic_error("qelundo::ActionGroup::Add: the group is already finished");
    if (NewestNestedIn(*this) != nullptr)
        throw std::logic_error("qelundo::ActionGroup::Add: a group nested in this one is open");
    if (!inAction->IsUndoable())
        throw std::invalid_argument("qelundo::ActionGroup::Add: the action is not undoable");
    if (!inAction->IsDone())
        inAction->Redo();
    if (!inAction->IsDone())
        throw std::invalid_argument("qelundo::ActionGroup::Add: the action declined to be done");
    try {
        mGroup->AddAction(inAction);
    } catch (...) {
        if (inAction->CanUndo())
            inAction->Undo();
        throw;
    }
}

// The groups nested in this one are committed into it first, newest first:
// their changes become part of this step.
void ActionGroup::Commit()
{
    if (IsFinished())
        return;
    try {
        while (ActionGroup* nested = NewestNestedIn(*this))
            nested->Commit();
    } catch (...) {
        Cancel(); // a nested group could not join: the whole step is taken back
        throw;
    }
    const boost::intrusive_ptr<MultiAction> group = std::move(mGroup);
    Close(*this);
    if (group->empty())
        return;
    if (mOuter != nullptr) {
        // Nested: the group is a child of the group it nests in, done already.
        try {
            mOuter->mGroup->AddAction(group);
        } catch (...) {
            if (group->CanUndo())
                group->Undo();
            throw;
        }
        return;
    }
    try {
        mHistory.PostAction(group);
    } catch (...) {
        if (!mHistory.GetSerialNumber(group.get()) && group->CanUndo())
            group->Undo();
        throw;
    }
}

// The groups nested in this one are taken back first, newest first, as
// their changes came after this group's.
void ActionGroup::Cancel()
{
    if (IsFinished())
        return;
    std::exception_ptr failure;
    while (ActionGroup* nested = NewestNestedIn(*this)) {
        try {
            nested->Cancel();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    const boost::intrusive_ptr<MultiAction> group = std::move(mGroup);
    Close(*this);
    if (!group->empty() && group->CanUndo())
        group->Undo();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qelundo
