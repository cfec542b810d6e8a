// Histories of static storage duration that hold nested composites while the
// program ends: one destroyed with its actions, one emptied by another
// static's destructor (a document's shutdown). Both go after the main
// thread's thread_local objects are gone. A check registered before the
// histories exist runs after they are destroyed; the program fails when a
// nest was not released, or released out of order.
#include "ExitNests.h"

#include <cstdlib>

namespace {

using exit_test::Log;

Log gDestroyedLog;
Log gChainLog;
Log gClearedLog;

// Empties its history when it is destroyed.
struct Document {
    qelundo::MultiUndoer& history;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { history.PostAction(new qelundo::ClearUndoStackAction); }
};

void CheckAtExit()
{
    const int destroyed[] = { 1, 2, 3, 4, 5, 11, 12, 13, 14, 15 };
    const int chain[] = { 100 };
    const int cleared[] = { 21, 22, 23, 24, 25 };
    bool released = exit_test::Matches("destroyed history", gDestroyedLog, destroyed, 6);
    released
        = exit_test::Matches("chain in the destroyed history", gChainLog, chain, 1000) && released;
    released = exit_test::Matches("history cleared at exit", gClearedLog, cleared, 3) && released;
    if (!released)
        std::_Exit(EXIT_FAILURE);
}

} // namespace

int main()
{
    std::atexit(CheckAtExit);
    exit_test::DestroyANestNow();
    static qelundo::MultiUndoer destroyed(qelundo::MultiUndoer::kUnlimitedLevels);
    destroyed.PostAction(exit_test::MakeNest(gDestroyedLog, 0));
    destroyed.PostAction(exit_test::MakeNest(gDestroyedLog, 10));
    destroyed.PostAction(exit_test::MakeChain(gChainLog, 100, 1000));
    static qelundo::MultiUndoer cleared(qelundo::MultiUndoer::kUnlimitedLevels);
    cleared.PostAction(exit_test::MakeNest(gClearedLog, 20));
    // Constructed after its history, so destroyed before it.
    static const Document document { cleared };
    return EXIT_SUCCESS;
}
