// A guard that sets a variable for the length of a scope and puts the old
// value back on every exit, also by exception.
#pragma once

#include <utility>

namespace qelundo::detail {

template <class T>
class SaveAndRestore {
public:
    SaveAndRestore(T& ioVariable, T inValue)
        : mVariable(ioVariable)
        , mSaved(std::exchange(ioVariable, std::move(inValue)))
    { }
    SaveAndRestore(const SaveAndRestore&) = delete;
    SaveAndRestore& operator=(const SaveAndRestore&) = delete;
    ~SaveAndRestore() { mVariable = std::move(mSaved); }

private:
    T& mVariable;
    T mSaved;
};

} // namespace qelundo::detail
