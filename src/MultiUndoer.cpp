// MultiUndoer: construction, the simple accessors and the single steps that
// every operation is made of. Posting and trimming, undo, redo and levels, the
// serial numbers and coalescing each have a source of their own.
#include <qelundo/MultiUndoer.h>

#include "ActionSteps.h"
#include "MultiUndoerImpl.h"

namespace qelundo {

namespace {

enum class Step { kUndo, kRedo };

template <Step kStep>
void NotifyBefore(MultiUndoerHooks& ioHooks, const ActionPtr& inAction)
{
    if constexpr (kStep == Step::kUndo)
        ioHooks.BeforeUndo(inAction);
    else
        ioHooks.BeforeRedo(inAction);
}

template <Step kStep>
void NotifyAfter(MultiUndoerHooks& ioHooks, const ActionPtr& inAction)
{
    if constexpr (kStep == Step::kUndo)
        ioHooks.AfterUndo(inAction);
    else
        ioHooks.AfterRedo(inAction);
}

// One undo or redo of an action bracketed by the observer's notifications.
// `inHooks` refers to the history's field, so that each point reads it anew.
// Only an exception from the action's own step is answered by the
// after-notification; one from the after-notification itself goes on alone.
template <Step kStep>
void NotifiedStep(MultiUndoerHooks* const& inHooks, const ActionPtr& inAction)
{
    if (inHooks != nullptr)
        NotifyBefore<kStep>(*inHooks, inAction);
    try {
        if constexpr (kStep == Step::kUndo)
            detail::UndoStep(*inAction);
        else
            detail::RedoStep(*inAction);
    } catch (...) {
        if (inHooks != nullptr)
            NotifyAfter<kStep>(*inHooks, inAction);
        throw;
    }
    if (inHooks != nullptr)
        NotifyAfter<kStep>(*inHooks, inAction);
}

} // namespace

MultiUndoer::MultiUndoer(std::int32_t inMaxLevels)
    : mMaxLevels(inMaxLevels)
    , mSerialCounter(0)
    , mBaseSerialNumber(0)
    , mHooks(nullptr)
    , mDeepRestoreState(false)
{ }

// A copy is a new object that nobody holds yet: its count starts at 0.
// NOLINTNEXTLINE(bugprone-copy-constructor-init): the count is not copied
MultiUndoer::MultiUndoer(const MultiUndoer& inOther)
    : RefCountedObject()
    , mMaxLevels(inOther.mMaxLevels)
    , mActions(inOther.mActions)
    , mSerialCounter(inOther.mSerialCounter)
    , mBaseSerialNumber(inOther.mBaseSerialNumber)
    , mSerialNumbers(inOther.mSerialNumbers)
    , mHooks(inOther.mHooks)
    , mDeepRestoreState(inOther.mDeepRestoreState)
{ }

// The map's references go first, so that an action nothing else holds is
// destroyed while the list is released, oldest first.
MultiUndoer::~MultiUndoer()
{
    mSerialNumbers.Clear();
    for (ActionPtr& action : mActions)
        action.reset();
}

void MultiUndoer::SetDeepRestoreState(bool inDeepRestoreState) noexcept
{
    mDeepRestoreState = inDeepRestoreState;
}

void MultiUndoer::SetHooks(MultiUndoerHooks* inHooks) noexcept
{
    mHooks = inHooks;
}

void MultiUndoer::OnItemsChanged()
{ }

void MultiUndoer::OnJustBeforePost(ActionPtr /*inAction*/)
{ }

void MultiUndoer::CallUndo(ActionPtr inAction)
{
    NotifiedStep<Step::kUndo>(mHooks, inAction);
}

void MultiUndoer::CallRedo(ActionPtr inAction)
{
    NotifiedStep<Step::kRedo>(mHooks, inAction);
}

} // namespace qelundo
