// A small host of qelundo: a text document edited through undoable actions.
//
// It does, undoes and redoes an action directly, posts edits to a history,
// groups a typing run into one undo step, and shows the menu texts in
// English and through an installed German localiser.
#include <qelundo/qelundo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

using qelcore::utility::UTF16String;
using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

// Inserts text at a position of the document.
class InsertText : public qelundo::Action {
public:
    InsertText(std::string& ioDocument, std::size_t inAt, std::string inText)
        : Action(true, false, UTF8ToUTF16("Typing"))
        , mDocument(ioDocument)
        , mAt(inAt)
        , mText(std::move(inText))
    {
    }

protected:
    void RedoSelf() override { mDocument.insert(mAt, mText); }
    void UndoSelf() override { mDocument.erase(mAt, mText.size()); }

private:
    std::string& mDocument;
    std::size_t mAt;
    std::string mText;
};

// Translates the two menu prefixes; every other key keeps its default text.
class GermanLocalizer : public qelcore::config::Localizer {
public:
    UTF16String Localize(const char* inKey) const override
    {
        if (std::strcmp(inKey, "$$$/qelundo/Undo=&Undo") == 0)
            return UTF8ToUTF16("&Rückgängig");
        if (std::strcmp(inKey, "$$$/qelundo/Redo=&Redo") == 0)
            return UTF8ToUTF16("&Wiederholen");
        return Localizer::Localize(inKey);
    }
};

void ShowMenu(qelundo::MultiUndoer& inHistory)
{
    const qelundo::ActionPtr undo = inHistory.CouldUndoAction();
    const qelundo::ActionPtr redo = inHistory.CouldRedoAction();
    std::printf("    menu: [%s] [%s]\n",
        undo ? UTF16ToUTF8(undo->GetUndoDescription()).c_str() : "(nothing to undo)",
        redo ? UTF16ToUTF8(redo->GetRedoDescription()).c_str() : "(nothing to redo)");
}

void Show(const char* inStep, const std::string& inDocument, qelundo::MultiUndoer& inHistory,
    std::int32_t inSaved)
{
    std::printf("%-26s \"%s\"  level %llu, serial %d%s\n", inStep, inDocument.c_str(),
        static_cast<unsigned long long>(inHistory.GetLevel()), inHistory.GetCurSerialNumber(),
        inHistory.GetCurSerialNumber() == inSaved ? "" : "  (modified)");
    ShowMenu(inHistory);
}

void DirectUse()
{
    std::puts("== One action, driven directly");
    std::string document = "world";
    const qelundo::ActionPtr hello(new InsertText(document, 0, "hello "));
    hello->Redo();
    std::printf("done:   \"%s\"  %s\n", document.c_str(),
        UTF16ToUTF8(hello->GetUndoDescription()).c_str());
    hello->Undo();
    std::printf("undone: \"%s\"  %s\n", document.c_str(),
        UTF16ToUTF8(hello->GetRedoDescription()).c_str());
    hello->Redo();
    std::printf("redone: \"%s\"\n\n", document.c_str());
}

void HistoryUse()
{
    std::puts("== A history that keeps 9 steps");
    std::string document;
    qelundo::MultiUndoer history(10);
    const std::int32_t saved = history.GetCurSerialNumber();
    Show("new document", document, history, saved);

    history.PostAction(new InsertText(document, 0, "undo"));
    Show("type \"undo\"", document, history, saved);

    // A typing run grouped into one step.
    boost::intrusive_ptr<qelundo::MultiAction> run(
        new qelundo::MultiAction(UTF8ToUTF16("Typing Run")));
    run->AddAction(new InsertText(document, 4, " and"));
    run->AddAction(new InsertText(document, 8, " redo"));
    history.PostAction(run);
    Show("type \" and redo\" (grouped)", document, history, saved);

    history.Undo();
    Show("undo", document, history, saved);
    history.Undo();
    Show("undo", document, history, saved);
    history.Redo();
    Show("redo", document, history, saved);
    history.GotoLevel(0);
    Show("go to level 0", document, history, saved);

    GermanLocalizer german;
    qelcore::config::Localizer::Install(&german);
    std::puts("\n== The same menu in German");
    history.Undo();
    Show("undo", document, history, saved);
    qelcore::config::Localizer::Install(nullptr);
}

} // namespace

int main()
{
    DirectUse();
    HistoryUse();
    return 0;
}
