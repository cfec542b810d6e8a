// wxWidgets' peer of the benchmarks' action: a wxCommand that adds one to an
// int when done and takes it off when undone.
#pragma once

#include <wx/cmdproc.h>
#include <wx/string.h>

namespace qelundo::bench {

class WxIncrement : public wxCommand {
public:
    explicit WxIncrement(int& ioValue, const wxString& inName = wxString())
        : wxCommand(true, inName)
        , mValue(ioValue)
    { }
    bool Do() override
    {
        ++mValue;
        return true;
    }
    bool Undo() override
    {
        --mValue;
        return true;
    }

private:
    int& mValue;
};

} // namespace qelundo::bench
