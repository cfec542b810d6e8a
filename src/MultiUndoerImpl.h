// The history's internal steps. They live here, in a friend that the library
// does not export, rather than as private members of MultiUndoer, so that
// they are no part of the library's binary interface: they may be changed,
// added or removed in any release.
#pragma once

#include <qelundo/MultiUndoer.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qelundo {

class CoalescingAction;

/// The steps that MultiUndoer's operations are made of, with access to its
/// fields. Each takes the history that it works on first.
struct MultiUndoerImpl {
    // Posting and trimming (MultiUndoerPosting.cpp)

    /// Drops the undone actions, numbers and appends `inAction`, and trims.
    static void RecordUndoableAction(MultiUndoer& ioHistory, const ActionPtr& inAction);
    /// Empties the list for an action that cannot be undone, and sets the
    /// base serial number.
    static void ClearForNotUndoableAction(MultiUndoer& ioHistory, const ActionPtr& inAction);
    /// Removes the `inCount` oldest actions from the list (their numbers
    /// already gone), releasing them once the list is final.
    static void DropOldest(MultiUndoer& ioHistory, std::size_t inCount);
    /// Removes the `inCount` newest actions from the list (their numbers
    /// already gone), releasing them once the list is final.
    static void DropNewest(MultiUndoer& ioHistory, std::size_t inCount);
    /// Trims the history to its `inKeep` newest actions with SetMaxLevels'
    /// rules: the oldest done actions first, undone ones from the newest end,
    /// the serial numbers of the kept ones unchanged, the removed released
    /// once the list is final. `inAskViability` chooses whether the kept done
    /// actions are asked StillViable(), as a post's trim does (false: for a
    /// trim that follows one that has just asked them). Does nothing when at
    /// most `inKeep` actions are listed; sends no notification.
    /// Throws: what StillViable() throws (then nothing is removed).
    static void TrimToNewest(MultiUndoer& ioHistory, std::uint64_t inKeep, bool inAskViability);

    // Undo, redo and levels (MultiUndoerNavigation.cpp)

    /// Runs `inRestore` (detail::RestoreBefore or RestoreAfter) on the
    /// action at `inIndex` when that is still `inAction`.
    static void RestoreAt(MultiUndoer& ioHistory, std::size_t inIndex, const Action* inAction,
        void (*inRestore)(Action&));
    /// Redoes `inCount` actions from `inFirst` on, then runs the restorers.
    static void RedoRun(MultiUndoer& ioHistory, std::size_t inFirst, std::size_t inCount);
    /// Undoes `inCount` actions from `inLast` back, then runs the restorers.
    static void UndoRun(MultiUndoer& ioHistory, std::size_t inLast, std::size_t inCount);

    // Coalescing (MultiUndoerCoalescing.cpp)

    /// Posts a new step named `inNewStepName` holding `inAction` alone.
    static boost::intrusive_ptr<CoalescingAction> PostAsNewStep(MultiUndoer& ioHistory,
        const ActionPtr& inAction, const qelcore::utility::UTF16String& inNewStepName);
    /// Makes `inChange` part of the newest step `inStep`, or a new step named
    /// `inNewStepName` when a call-out changed the history before it joined;
    /// returns the step that holds it.
    static boost::intrusive_ptr<CoalescingAction> GrowStep(MultiUndoer& ioHistory,
        const boost::intrusive_ptr<CoalescingAction>& inStep, const ActionPtr& inChange,
        const qelcore::utility::UTF16String& inNewStepName);
    /// Sets the numbers right after a call-out changed the history while
    /// `ioChange` joined `inStep` (numbered `inNumberAtStart` before).
    static void Resynchronise(MultiUndoer& ioHistory, const Action& inStep, Action& ioChange,
        std::optional<std::int32_t> inNumberAtStart);
    /// Gives the newest step `inStep` the next serial number.
    static void RenumberNewest(MultiUndoer& ioHistory, const ActionPtr& inStep);
    /// Gives the listed actions from `inFirst` on new numbers in list order,
    /// the base first when `inBase`.
    static void RenumberFrom(MultiUndoer& ioHistory, std::size_t inFirst, bool inBase);
};

namespace detail {

/// The index that stands for "no such action".
inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

/// Returns the index of the newest done action, or kNoIndex.
inline std::size_t IndexOfLastDone(const std::vector<ActionPtr>& inActions)
{
    for (std::size_t i = inActions.size(); i-- > 0;)
        if (inActions[i]->IsDone())
            return i;
    return kNoIndex;
}

/// Returns the index of the oldest undone action, or kNoIndex.
inline std::size_t IndexOfFirstUndone(const std::vector<ActionPtr>& inActions)
{
    for (std::size_t i = 0; i < inActions.size(); ++i)
        if (!inActions[i]->IsDone())
            return i;
    return kNoIndex;
}

/// Runs the action's before restorer when it has one: an empty slot
/// restores nothing.
inline void RestoreBefore(Action& ioAction)
{
    if (ioAction.HasBeforeRestorer())
        ioAction.RestoreBeforeState();
}

/// Runs the action's after restorer when it has one.
inline void RestoreAfter(Action& ioAction)
{
    if (ioAction.HasAfterRestorer())
        ioAction.RestoreAfterState();
}

/// Erases the entries of the actions in [inFirst, inLast). Releases only the
/// map's references, which never end an action that the list still holds.
/// (MultiUndoerSerialNumbers.cpp)
void EraseSerialNumbers(
    SerialNumberMap& ioMap, const ActionPtr* inFirst, const ActionPtr* inLast) noexcept;

} // namespace detail

} // namespace qelundo
