// Reads what a host can observe of a history, without leaving a trace: each
// action with its serial number and done flag, the base serial number and
// the serial counter.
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

/// Describes `inHistory` as "A1[1] A2'[2] | base 0 | counter 2", an
/// apostrophe marking an undone action. Works on a copy with no observer and
/// puts every done flag back, so the history and the recorder are left as
/// they were. Assumes the ordinary shape: done actions before undone ones.
inline std::string Describe(const MultiUndoer& inHistory, Recorder& ioRecorder)
{
    const auto savedEvents = ioRecorder.events;
    MultiUndoer view(inHistory);
    view.SetHooks(nullptr);
    const auto level = static_cast<std::int32_t>(view.GetLevel());
    const auto size = static_cast<std::int32_t>(view.size());

    std::string text;
    std::int32_t index = 0;
    for (const ActionPtr& action : view) {
        ++index;
        view.GotoLevel(size - index); // makes this action the newest done one
        text += NameOf(action) + (index > size - level ? "'" : "") + "["
            + std::to_string(view.GetCurSerialNumber()) + "] ";
    }
    view.GotoLevel(size);
    const std::int32_t base = view.GetCurSerialNumber();
    view.GotoLevel(level);

    view.PostAction(new Probe);
    const std::int32_t counter = view.GetCurSerialNumber() - 1;
    ioRecorder.events = savedEvents;
    return text + "| base " + std::to_string(base) + " | counter " + std::to_string(counter);
}

/// Checks that the serial numbers of `inHistory`'s actions increase from the
/// oldest to the newest, as Describe reads them.
inline void ExpectSerialNumbersIncrease(const MultiUndoer& inHistory, Recorder& ioRecorder)
{
    const std::string view = Describe(inHistory, ioRecorder);
    std::int32_t previous = INT32_MIN;
    for (std::size_t at = view.find('['); at != std::string::npos; at = view.find('[', at + 1)) {
        const std::int32_t number = std::stoi(view.substr(at + 1));
        EXPECT_GT(number, previous) << view;
        previous = number;
    }
}

} // namespace qelundo::test
