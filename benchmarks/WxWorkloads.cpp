// wxWidgets' command processor doing the work it supports: Submit, Undo and
// Redo with a limit of L commands. It has no jump to an index, no clean
// index and no command groups, so it takes no part in those workloads.
#include "Workloads.h"
#include "WxIncrement.h"

#include <wx/cmdproc.h>

namespace qelundo::bench {
namespace {

struct WxAdapter {
    static std::unique_ptr<wxCommandProcessor> Make(int inLevels)
    {
        return std::make_unique<wxCommandProcessor>(inLevels);
    }
    static void Post(wxCommandProcessor& ioProcessor, int& ioValue)
    {
        ioProcessor.Submit(new WxIncrement(ioValue));
    }
    static void Undo(wxCommandProcessor& ioProcessor) { ioProcessor.Undo(); }
    static void Redo(wxCommandProcessor& ioProcessor) { ioProcessor.Redo(); }
};

} // namespace

Implementation Wx()
{
    return MakeImplementation<WxAdapter, Supports { false, false, false }>("wx");
}

} // namespace qelundo::bench
