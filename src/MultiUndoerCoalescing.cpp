// MultiUndoer's coalescing members: a change that joins the newest step.
// Kept apart from the rest of the history; the serial-number map is used only
// through find, so that any map type with the usual interface serves.
#include <qelundo/MultiUndoer.h>

#include <qelundo/CoalescingAction.h>

#include "InputContract.h"
#include "KeepAlive.h"
#include "MultiUndoerImpl.h"
#include "SerialNumbers.h"

namespace qelundo {

bool MultiUndoer::CanCoalesceInto(const CoalescingAction* inStep) const
{
    if (inStep == nullptr || inStep->IsClosed() || mActions.empty()
        || mActions.back().get() != inStep || !inStep->IsDone() || !inStep->IsUndoable())
        return false;
    // Any post since the step last grew has taken a newer number, also one
    // whose action has gone again (undone for good, trimmed).
    const auto entry = mSerialNumbers.find(mActions.back());
    return entry != mSerialNumbers.end() && entry->second == mSerialCounter
        && inStep->StillViable();
}

boost::intrusive_ptr<CoalescingAction> MultiUndoer::PostCoalesced(ActionPtr inAction,
    const boost::intrusive_ptr<CoalescingAction>& inStep,
    const qelcore::utility::UTF16String& inNewStepName)
{
    if (!inAction)
        detail::ReportInputContractViolation(
            "inAction != 0", "..\\..\\src\\MultiUndoerCoalescing", __LINE__);
    if (inAction == inStep)
        detail::ReportInputContractViolation(
            "inAction != inStep", "..\\..\\src\\MultiUndoerCoalescing", __LINE__);
    // As every operation: alive to the end, also when a call-out drops the
    // last reference to this history.
    const auto self = detail::KeepAliveIfManaged(*this);
    if (!inAction->IsUndoable()) {
        PostAction(inAction);
        return {};
    }
    if (!CanCoalesceInto(inStep.get()))
        return MultiUndoerImpl::PostAsNewStep(*this, inAction, inNewStepName);
    OnJustBeforePost(inStep);
    if (!CanCoalesceInto(inStep.get()))
        return MultiUndoerImpl::PostAsNewStep(*this, inAction, inNewStepName);
    MultiUndoerImpl::GrowStep(*this, inStep, inAction);
    return inStep;
}

boost::intrusive_ptr<CoalescingAction> MultiUndoerImpl::PostAsNewStep(MultiUndoer& ioHistory,
    const ActionPtr& inAction, const qelcore::utility::UTF16String& inNewStepName)
{
    boost::intrusive_ptr<CoalescingAction> step(new CoalescingAction(inNewStepName));
    step->AddAction(inAction);
    ioHistory.PostAction(step);
    return step;
}

// The same frame as a post: AfterPost answers every failure from the do step
// on, and OnItemsChanged ends a growth that went well.
void MultiUndoerImpl::GrowStep(MultiUndoer& ioHistory,
    const boost::intrusive_ptr<CoalescingAction>& inStep, const ActionPtr& inAction)
{
    // The change is held by PostCoalesced's own parameter for the whole growth.
    const ActionPtr step = inStep;
    const ActionPtr& change = inAction;
    if (ioHistory.mHooks != nullptr)
        ioHistory.mHooks->BeforePost(step);
    try {
        if (!change->IsDone())
            ioHistory.CallRedo(change);
        try {
            inStep->AddAction(change);
        } catch (...) {
            // Done but not part of any step: take it back, so that the
            // document matches the history again.
            if (change->CanUndo())
                change->Undo();
            throw;
        }
        step->RestoreAfterState();
        RenumberNewest(ioHistory, step);
        if (ioHistory.mHooks != nullptr)
            ioHistory.mHooks->AfterPost(step);
        ioHistory.OnItemsChanged();
    } catch (...) {
        if (ioHistory.mHooks != nullptr)
            ioHistory.mHooks->AfterPost(step);
        throw;
    }
}

// The grown step takes the next number, as a post would; the counter and the
// step's entry move together, so that every listed number stays unique and the
// newest number is the counter's.
void MultiUndoerImpl::RenumberNewest(MultiUndoer& ioHistory, const ActionPtr& inStep)
{
    const auto entry = ioHistory.mSerialNumbers.find(inStep);
    if (entry == ioHistory.mSerialNumbers.end())
        return;
    ioHistory.mSerialCounter = detail::NextSerialNumber(ioHistory.mSerialCounter);
    entry->second = ioHistory.mSerialCounter;
}

} // namespace qelundo
