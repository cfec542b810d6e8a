// MultiUndoer's coalescing members: a change that joins the newest step.
// Kept apart from the rest of the history; the serial-number map is used only
// through find, so that any map type with the usual interface serves.
#include <qelundo/MultiUndoer.h>

#include <qelundo/CoalescingAction.h>

#include "InputContract.h"
#include "KeepAlive.h"
#include "MultiUndoerImpl.h"
#include "SerialNumberMapNodes.h"
#include "SerialNumbers.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace qelundo {

bool MultiUndoer::CanCoalesceInto(const CoalescingAction* inStep) const
{
    if (inStep == nullptr || inStep->IsClosed() || mActions.empty()
        || mActions.back().get() != inStep || !inStep->IsDone() || !inStep->IsUndoable())
        return false;
    // Any post since the step last grew has taken a newer number, also one
    // whose action has gone again (undone for good, trimmed).
    const std::int32_t* number = mSerialNumbers.Find(mActions.back().get());
    return number != nullptr && *number == mSerialCounter && inStep->StillViable();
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
    // Taken by value before any call-out: `inStep` is often the host's own
    // variable, which a call-out may reset or point at another step.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const boost::intrusive_ptr<CoalescingAction> step = inStep;
    if (!inAction->IsUndoable()) {
        PostAction(inAction);
        return {};
    }
    if (!CanCoalesceInto(step.get()))
        return MultiUndoerImpl::PostAsNewStep(*this, inAction, inNewStepName);
    OnJustBeforePost(step);
    if (!CanCoalesceInto(step.get()))
        return MultiUndoerImpl::PostAsNewStep(*this, inAction, inNewStepName);
    return MultiUndoerImpl::GrowStep(*this, step, inAction, inNewStepName);
}

boost::intrusive_ptr<CoalescingAction> MultiUndoerImpl::PostAsNewStep(MultiUndoer& ioHistory,
    const ActionPtr& inAction, const qelcore::utility::UTF16String& inNewStepName)
{
    boost::intrusive_ptr<CoalescingAction> step(new CoalescingAction(inNewStepName));
    step->AddAction(inAction);
    ioHistory.PostAction(step);
    return step;
}

namespace {

// Whether a growth may go on with `inStep`: it is still the newest listed
// action, done, with the newest number the history gave out, as the growth
// found it. Asks nothing (no viability question): it tells only whether a
// call-out of the growth changed the history.
bool StillAsFound(const std::vector<ActionPtr>& inActions, const detail::SerialNumberMap& inNumbers,
    std::int32_t inCounter, const Action& inStep)
{
    if (inActions.empty() || inActions.back().get() != &inStep || !inStep.IsDone())
        return false;
    const std::int32_t* number = inNumbers.Find(inActions.back().get());
    return number != nullptr && *number == inCounter;
}

// Takes back a change that is done but belongs to no step (or to a step that
// is not done), so that the document matches the history again.
void TakeBack(Action& ioChange)
{
    if (ioChange.IsDone() && ioChange.CanUndo())
        ioChange.Undo();
}

} // namespace

// The same frame as a post: AfterPost answers every failure from the do step
// on, and OnItemsChanged ends a growth that went well. A call-out before the
// change joins the step that changes the history makes the change a step of
// its own, posted on top of what the call-out did; one while the change joins
// it (MergeIn) leaves the change in the step, renumbered with every newer
// action (see Resynchronise). The step takes its new number before its after
// restorer runs, so that what the restorer or a later call-out does, or
// throws, comes after a numbered growth.
boost::intrusive_ptr<CoalescingAction> MultiUndoerImpl::GrowStep(MultiUndoer& ioHistory,
    const boost::intrusive_ptr<CoalescingAction>& inStep, const ActionPtr& inChange,
    const qelcore::utility::UTF16String& inNewStepName)
{
    const ActionPtr step = inStep;
    const ActionPtr& change = inChange; // held by PostCoalesced's parameter
    const auto asFound = [&ioHistory, &step] {
        return StillAsFound(
            ioHistory.mActions, ioHistory.mSerialNumbers, ioHistory.mSerialCounter, *step);
    };
    const auto endFrame = [&ioHistory, &step] {
        if (ioHistory.mHooks != nullptr)
            ioHistory.mHooks->AfterPost(step);
    };
    const std::optional<std::int32_t> numberAtStart = ioHistory.GetSerialNumber(step.get());
    if (ioHistory.mHooks != nullptr)
        ioHistory.mHooks->BeforePost(step);
    try {
        if (!change->IsDone() && asFound()) {
            try {
                ioHistory.CallRedo(change);
            } catch (...) {
                TakeBack(*change); // done, but AfterRedo threw: it joins no step
                throw;
            }
        }
        if (asFound()) {
            try {
                inStep->AddAction(change);
            } catch (...) {
                TakeBack(*change); // done but part of no step
                throw;
            }
            if (asFound())
                RenumberNewest(ioHistory, step);
            else
                Resynchronise(ioHistory, *inStep, *change, numberAtStart);
            if (step->IsDone())
                step->RestoreAfterState();
            endFrame();
            ioHistory.OnItemsChanged();
            return inStep;
        }
    } catch (...) {
        endFrame();
        throw;
    }
    // A call-out changed the history before the change joined the step.
    endFrame();
    return PostAsNewStep(ioHistory, change, inNewStepName);
}

// A call-out inside AddAction (the step's MergeIn) changed the history while
// the change joined the step. The step holds the change now: when the step is
// no longer done, the change is taken back with it; the step and every newer
// listed action get new numbers (the states they stand for now hold the
// change), and so does the base when it stands for the state the step ended
// in before it grew (the step was cleared or trimmed away).
void MultiUndoerImpl::Resynchronise(MultiUndoer& ioHistory, const Action& inStep, Action& ioChange,
    std::optional<std::int32_t> inNumberAtStart)
{
    if (!inStep.IsDone())
        TakeBack(ioChange);
    const std::vector<ActionPtr>& actions = ioHistory.mActions;
    const auto listed = std::find_if(actions.begin(), actions.end(),
        [&inStep](const ActionPtr& inListed) { return inListed.get() == &inStep; });
    if (listed != actions.end()) {
        RenumberFrom(ioHistory, static_cast<std::size_t>(listed - actions.begin()), false);
        return;
    }
    if (inStep.IsDone() && inNumberAtStart && ioHistory.mBaseSerialNumber == *inNumberAtStart)
        RenumberFrom(ioHistory, 0, true);
}

// The grown step takes the next number, as a post would; the counter and the
// step's entry move together, so that every listed number stays unique and the
// newest number is the counter's.
void MultiUndoerImpl::RenumberNewest(MultiUndoer& ioHistory, const ActionPtr& inStep)
{
    std::int32_t* number = ioHistory.mSerialNumbers.Find(inStep.get());
    // GCOVR_EXCL_START: the growth calls this only right after finding the
    // step numbered (StillAsFound); the test guards against a future caller.
    if (number == nullptr)
        return;
    // GCOVR_EXCL_STOP
    ioHistory.mSerialCounter = detail::NextSerialNumber(ioHistory.mSerialCounter);
    *number = ioHistory.mSerialCounter;
}

// New numbers in list order from `inFirst` on (the base first when
// `inBase`), so that they go on growing along the list. An action listed
// twice is numbered at its newer place.
void MultiUndoerImpl::RenumberFrom(MultiUndoer& ioHistory, std::size_t inFirst, bool inBase)
{
    if (inBase) {
        ioHistory.mSerialCounter = detail::NextSerialNumber(ioHistory.mSerialCounter);
        ioHistory.mBaseSerialNumber = ioHistory.mSerialCounter;
    }
    const std::vector<ActionPtr>& actions = ioHistory.mActions;
    for (std::size_t i = inFirst; i < actions.size(); ++i) {
        if (std::find(
                actions.begin() + static_cast<std::ptrdiff_t>(i) + 1, actions.end(), actions[i])
            != actions.end())
            continue;
        std::int32_t* number = ioHistory.mSerialNumbers.Find(actions[i].get());
        if (number == nullptr)
            continue;
        ioHistory.mSerialCounter = detail::NextSerialNumber(ioHistory.mSerialCounter);
        *number = ioHistory.mSerialCounter;
    }
}

} // namespace qelundo
