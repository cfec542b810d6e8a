// The example of the README, kept here so that it is compiled and run by the tests.
#include <qelundo/qelundo.h>

#include <string>

class Append : public qelundo::Action {
public:
    Append(std::string& ioText, std::string inWord)
        : Action(/*inUndoable=*/true, /*inDone=*/false, qelcore::utility::UTF8ToUTF16("Typing"))
        , mText(ioText)
        , mWord(std::move(inWord))
    { }

protected:
    void RedoSelf() override { mText += mWord; }
    void UndoSelf() override { mText.resize(mText.size() - mWord.size()); }

private:
    std::string& mText;
    std::string mWord;
};

int main()
{
    std::string text;
    qelundo::MultiUndoer history(100); // keeps up to 99 steps
    history.PostAction(new Append(text, "Hello")); // does it and records it
    const std::int32_t saved = history.GetCurSerialNumber();
    history.PostAction(new Append(text, ", world"));
    history.Undo(); // text == "Hello"
    const bool unmodified = history.GetCurSerialNumber() == saved; // true
    const std::string redoMenu // "&Redo Typing"
        = qelcore::utility::UTF16ToUTF8(history.CouldRedoAction()->GetRedoDescription());
    history.Redo(); // text == "Hello, world"
    return unmodified && redoMenu == "&Redo Typing" && text == "Hello, world" ? 0 : 1;
}
