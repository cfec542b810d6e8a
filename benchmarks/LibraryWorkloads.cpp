/*
 * Puts the library's MultiUndoer behind the same set of static functions that the floor's adapter
 * has, so that MakeImplementation can build its workloads from either. Levels count undone steps:
 * going to inLevels undoes a full history, and going to 0 redoes it.
 */
#include "Increment.h"
#include "Workloads.h"

#include <qelundo/qelundo.h>

namespace qelundo::bench {
namespace {

struct LibraryAdapter {
    static std::unique_ptr<MultiUndoer> Make(int inLevels)
    {
        return std::make_unique<MultiUndoer>(inLevels + 1); // keeps inLevels
    }
    static void Post(MultiUndoer& ioHistory, int& ioValue)
    {
        ioHistory.PostAction(new Increment(ioValue));
    }
    static void PostGroup(MultiUndoer& ioHistory, int& ioValue)
    {
        // The group is filled before it is posted, so the ten increments enter the history as one
        // step.
        boost::intrusive_ptr<MultiAction> group(new MultiAction({}));
        for (int i = 0; i < 10; ++i)
            group->AddAction(new Increment(ioValue));
        ioHistory.PostAction(group);
    }
    static void Undo(MultiUndoer& ioHistory) { ioHistory.Undo(); }
    static void Redo(MultiUndoer& ioHistory) { ioHistory.Redo(); }
    static void UndoAll(MultiUndoer& ioHistory, int inLevels) { ioHistory.GotoLevel(inLevels); }
    static void RedoAll(MultiUndoer& ioHistory, int) { ioHistory.GotoLevel(0); }
    static void UndoHalf(MultiUndoer& ioHistory, int inLevels)
    {
        ioHistory.GotoLevel(inLevels / 2);
    }
    static bool Serial(MultiUndoer& ioHistory) { return ioHistory.GetCurSerialNumber() == 0; }
};

} // namespace

Implementation Library()
{
    return MakeImplementation<LibraryAdapter>("qelundo");
}

} // namespace qelundo::bench
