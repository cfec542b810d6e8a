#include <qelundo/ActionGroup.h>

#include <qelundo/MultiUndoer.h>

#include "InputContract.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace qelundo {

ActionGroup::ActionGroup(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName)
    : mHistory(ioHistory)
    , mGroup(new MultiAction(inName))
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
}

void ActionGroup::Add(ActionPtr inAction)
{
    if (!inAction)
        detail::ReportInputContractViolation("inAction != 0", "..\\..\\src\\ActionGroup", __LINE__);
    if (IsFinished())
        throw std::logic_error("qelundo::ActionGroup::Add: the group is already finished");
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

void ActionGroup::Commit()
{
    if (IsFinished())
        return;
    const boost::intrusive_ptr<MultiAction> group = std::move(mGroup);
    if (group->empty())
        return;
    try {
        mHistory.PostAction(group);
    } catch (...) {
        if (!mHistory.GetSerialNumber(group.get()) && group->CanUndo())
            group->Undo();
        throw;
    }
}

void ActionGroup::Cancel()
{
    if (IsFinished())
        return;
    const boost::intrusive_ptr<MultiAction> group = std::move(mGroup);
    if (!group->empty() && group->CanUndo())
        group->Undo();
}

} // namespace qelundo
