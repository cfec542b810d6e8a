// Built against qelundo on top of the host's core: the menu text comes from
// the host's localiser.
#include <qelundo/qelundo.h>

#include <cstdio>
#include <string>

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
    const bool ok = text.empty() && menu.rfind("[host] &Undo", 0) == 0;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", menu.c_str());
    return ok ? 0 : 1;
}
