// A host that calls only the undo library itself, none of the core services'
// functions: it lists only libqelundo as needed, and the undo library must
// find libqelcore on its own.
#include <qelundo/MultiUndoer.h>

#include <cstdio>

namespace {

class Count : public qelundo::Action {
public:
    explicit Count(int& ioValue)
        : Action(true, false, qelcore::utility::UTF16String())
        , mValue(ioValue)
    { }

protected:
    void RedoSelf() override { ++mValue; }
    void UndoSelf() override { --mValue; }

private:
    int& mValue;
};

} // namespace

int main()
{
    int value = 0;
    qelundo::MultiUndoer history(10);
    history.PostAction(new Count(value));
    history.Undo();
    const bool ok = value == 0 && history.GetLevel() == 1;
    std::puts(ok ? "undo-only consumer: ok" : "undo-only consumer: FAILED");
    return ok ? 0 : 1;
}
