// The benchmarks' action: adds one to an int when done, takes it off when
// undone, so that the history's own cost is what is measured.
#pragma once

#include <qelundo/Action.h>

namespace qelundo::bench {

class Increment : public Action {
public:
    explicit Increment(int& ioValue, const qelcore::utility::UTF16String& inName = {})
        : Action(true, false, inName)
        , mValue(ioValue)
    { }

protected:
    void RedoSelf() override { ++mValue; }
    void UndoSelf() override { --mValue; }

private:
    int& mValue;
};

} // namespace qelundo::bench
