// Reads what a host can observe of a history without changing it: each
// action with its serial number and done flag, and the base serial number;
// and, on a copy, the serial counter.
#pragma once

#include "support/Recorder.h"

#include <climits>
#include <string>

namespace qelundo::test {

/// An undoable action that does nothing; used to probe the serial counter.
class Probe : public Action {
public:
    Probe()
        : Action(true, false, UTF8ToUTF16("probe"))
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }
};

/// Describes `inHistory` as "A1[1] A2'[2] | base 0", an apostrophe marking an
/// undone action and "[-]" an action without a serial number. Read-only: it
/// asks the history's queries and calls nothing else.
inline std::string Describe(const MultiUndoer& inHistory)
{
    std::string text;
    for (const ActionPtr& action : inHistory) {
        const auto number = inHistory.GetSerialNumber(action.get());
        text += NameOf(action) + (action->IsDone() ? "" : "'") + "["
            + (number ? std::to_string(*number) : "-") + "] ";
    }
    return text + "| base " + std::to_string(inHistory.GetBaseSerialNumber());
}

/// Returns the serial number that the next undoable action posted to
/// `inHistory` would get. Posts a probe to a copy with no observer, so it
/// relies on the copy constructor; the recorder's events are put back.
inline std::int32_t NextSerialNumber(const MultiUndoer& inHistory, Recorder& ioRecorder)
{
    const auto savedEvents = ioRecorder.events;
    MultiUndoer copy(inHistory);
    copy.SetHooks(nullptr);
    copy.PostAction(new Probe);
    ioRecorder.events = savedEvents;
    return copy.GetCurSerialNumber();
}

/// Describe(inHistory) followed by " | counter C", C being the serial number
/// last given out (see NextSerialNumber).
inline std::string Describe(const MultiUndoer& inHistory, Recorder& ioRecorder)
{
    return Describe(inHistory) + " | counter "
        + std::to_string(NextSerialNumber(inHistory, ioRecorder) - 1);
}

/// Checks that every action of `inHistory` has a serial number and that they
/// increase from the oldest to the newest. Read-only.
inline void ExpectSerialNumbersIncrease(const MultiUndoer& inHistory)
{
    const std::string view = Describe(inHistory);
    std::int64_t previous = INT64_MIN;
    for (const ActionPtr& action : inHistory) {
        const auto number = inHistory.GetSerialNumber(action.get());
        ASSERT_TRUE(number) << NameOf(action) << " has no serial number: " << view;
        EXPECT_GT(*number, previous) << view;
        previous = *number;
    }
}

/// The same; the recorder is not needed any more and kept for callers.
inline void ExpectSerialNumbersIncrease(const MultiUndoer& inHistory, Recorder& /*ioRecorder*/)
{
    ExpectSerialNumbersIncrease(inHistory);
}

} // namespace qelundo::test
