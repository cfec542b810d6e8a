// thread_local histories that hold nested composites while their thread
// ends: one destroyed with its actions, one emptied by a thread_local
// document's destructor. Each is constructed before the thread first
// destroys a composite, so that any thread_local state the library keeps is
// destroyed before them. Worker threads are checked when joined, the main
// thread's own histories at program exit.
#include "ExitNests.h"

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using exit_test::Log;

constexpr int kWorkers = 4;

struct ThreadLogs {
    Log destroyed;
    Log chain;
    Log cleared;
};

// One per worker, and the last for the main thread.
ThreadLogs gLogs[kWorkers + 1];

struct Document {
    qelundo::MultiUndoer& history;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { history.PostAction(new qelundo::ClearUndoStackAction); }
};

void FillThreadLocalHistories(ThreadLogs& ioLogs)
{
    thread_local qelundo::MultiUndoer destroyed(qelundo::MultiUndoer::kUnlimitedLevels);
    thread_local qelundo::MultiUndoer cleared(qelundo::MultiUndoer::kUnlimitedLevels);
    thread_local const Document document { cleared };
    exit_test::DestroyANestNow();
    destroyed.PostAction(exit_test::MakeNest(ioLogs.destroyed, 0));
    destroyed.PostAction(exit_test::MakeNest(ioLogs.destroyed, 10));
    destroyed.PostAction(exit_test::MakeChain(ioLogs.chain, 100, 1000));
    cleared.PostAction(exit_test::MakeNest(ioLogs.cleared, 20));
}

bool Released(const ThreadLogs& inLogs)
{
    const int destroyed[] = { 1, 2, 3, 4, 5, 11, 12, 13, 14, 15 };
    const int chain[] = { 100 };
    const int cleared[] = { 21, 22, 23, 24, 25 };
    bool released = exit_test::Matches("destroyed history", inLogs.destroyed, destroyed, 6);
    released = exit_test::Matches("chain in the destroyed history", inLogs.chain, chain, 1000)
        && released;
    released
        = exit_test::Matches("history cleared at exit", inLogs.cleared, cleared, 3) && released;
    return released;
}

void CheckMainThreadAtExit()
{
    if (!Released(gLogs[kWorkers]))
        std::_Exit(EXIT_FAILURE);
}

} // namespace

int main()
{
    std::atexit(CheckMainThreadAtExit);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([i] { FillThreadLocalHistories(gLogs[i]); });
    for (std::thread& worker : workers)
        worker.join();
    bool released = true;
    for (int i = 0; i < kWorkers; ++i)
        released = Released(gLogs[i]) && released;
    FillThreadLocalHistories(gLogs[kWorkers]);
    return released ? EXIT_SUCCESS : EXIT_FAILURE;
}
