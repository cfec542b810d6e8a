// Qt's undo stack doing the same work: push, undo and redo, setIndex,
// isClean, beginMacro and endMacro, with setUndoLimit(L).
#include "Workloads.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace qelundo::bench {
namespace {

// Each command adds or takes 1 through a reference to the caller's counter, so that integer must
// outlive every stack holding one.
class QtIncrement : public QUndoCommand {
public:
    explicit QtIncrement(int& ioValue)
        : mValue(ioValue)
    { }
    void redo() override { ++mValue; }
    void undo() override { --mValue; }

private:
    int& mValue;
};

struct QtAdapter {
    static std::unique_ptr<QUndoStack> Make(int inLevels)
    {
        auto stack = std::make_unique<QUndoStack>();
        // Qt accepts a limit only while the stack is empty, so this comes before any push.
        stack->setUndoLimit(inLevels);
        return stack;
    }
    // push() takes ownership and calls redo() at once, which makes the first increment.
    static void Post(QUndoStack& ioStack, int& ioValue) { ioStack.push(new QtIncrement(ioValue)); }
    static void PostGroup(QUndoStack& ioStack, int& ioValue)
    {
        // Pushes up to endMacro() become children of one command, so ten increments take one undo
        // step and one level of the limit.
        ioStack.beginMacro(QString());
        for (int i = 0; i < 10; ++i)
            ioStack.push(new QtIncrement(ioValue));
        ioStack.endMacro();
    }
    static void Undo(QUndoStack& ioStack) { ioStack.undo(); }
    static void Redo(QUndoStack& ioStack) { ioStack.redo(); }
    static void UndoAll(QUndoStack& ioStack, int) { ioStack.setIndex(0); }
    static void RedoAll(QUndoStack& ioStack, int inLevels) { ioStack.setIndex(inLevels); }
    static void UndoHalf(QUndoStack& ioStack, int inLevels)
    {
        ioStack.setClean();
        // With 10 levels the index goes from 10 to 5, with 5 to 3, away from the clean mark just
        // set at the top.
        ioStack.setIndex(inLevels - inLevels / 2);
    }
    static bool Serial(QUndoStack& ioStack) { return ioStack.isClean(); }
};

} // namespace

Implementation Qt()
{
    return MakeImplementation<QtAdapter>("Qt");
}

} // namespace qelundo::bench
