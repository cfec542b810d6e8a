// A tiny host built against the library as a consumer project would build it.
#include <qelundo/qelundo.h>

#include <cstdio>
#include <string>

// The menu text of the library's own localiser. A host that builds the
// library on a core of its own defines the text its localiser gives.
#ifndef QELUNDO_CONSUMER_UNDO_MENU
#define QELUNDO_CONSUMER_UNDO_MENU "&Undo Append"
#endif

namespace {

class Append : public qelundo::Action {
public:
    explicit Append(std::string& ioText)
        : Action(true, false, qelcore::utility::UTF8ToUTF16("Append"))
        , mText(ioText)
    { }

protected:
    void RedoSelf() override { mText += "x"; }
    void UndoSelf() override { mText.pop_back(); }

private:
    std::string& mText;
};

} // namespace

int main()
{
    std::string text;
    qelundo::MultiUndoer history(10);
    history.PostAction(new Append(text));
    const std::string menu
        = qelcore::utility::UTF16ToUTF8(history.CouldUndoAction()->GetUndoDescription());
    history.Undo();
    const bool ok = text.empty() && menu == QELUNDO_CONSUMER_UNDO_MENU && history.GetLevel() == 1;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", menu.c_str());
    return ok ? 0 : 1;
}
