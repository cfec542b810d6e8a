// qelundo's demonstration: a small text editor whose every edit is undoable.
//
// It plays a scripted session and prints the text, the Edit menu, the level
// and the serial number after every step; with --interactive it reads the
// same commands from the terminal ("help" lists them).
//
// What it shows: insert and delete actions on a text buffer; a typing run
// grouped into one step with MultiAction; restorers that put the caret and
// selection back and merge across a group; a derived history whose
// OnItemsChanged refreshes the Edit menu; a "modified" mark from serial
// numbers; an observer that logs notifications; a level limit; an action
// that stops being viable when the notes buffer it edits is closed;
// GotoLevel from a history list; ClearUndoStackAction on revert; a second
// language through an installed localiser.
#include <qelundo/qelundo.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qelcore::utility::UTF16String;
using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

// --- The document -------------------------------------------------------

struct Buffer {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0; // selection from anchor to caret
    bool open = true;
};

// Puts the caret and the selection back as they were when it was made.
class CaretRestorer : public qelundo::StateRestorer {
public:
    CaretRestorer(Buffer& ioBuffer, std::size_t inCaret, std::size_t inAnchor)
        : mBuffer(ioBuffer)
        , mCaret(inCaret)
        , mAnchor(inAnchor)
    { }

    static qelundo::StateRestorerPtr Now(Buffer& ioBuffer)
    {
        return new CaretRestorer(ioBuffer, ioBuffer.caret, ioBuffer.anchor);
    }

    void Restore() override
    {
        mBuffer.caret = std::min(mCaret, mBuffer.text.size());
        mBuffer.anchor = std::min(mAnchor, mBuffer.text.size());
    }

    // Across a group the latest caret wins: take the other's place.
    bool MergeIn(qelundo::StateRestorerPtr inRestorer) override
    {
        const auto* other = dynamic_cast<const CaretRestorer*>(inRestorer.get());
        if (other == nullptr || &other->mBuffer != &mBuffer)
            return false;
        mCaret = other->mCaret;
        mAnchor = other->mAnchor;
        return true;
    }

private:
    Buffer& mBuffer;
    std::size_t mCaret;
    std::size_t mAnchor;
};

// Inserts text at a position. Viable while its buffer is open.
class InsertText : public qelundo::Action {
public:
    InsertText(
        Buffer& ioBuffer, std::size_t inAt, std::string inText, const char* inName = "Typing")
        : Action(true, false, UTF8ToUTF16(inName))
        , mBuffer(ioBuffer)
        , mAt(inAt)
        , mText(std::move(inText))
    { }

protected:
    bool DoStillViable() const override { return mBuffer.open; }
    void RedoSelf() override
    {
        mBuffer.text.insert(mAt, mText);
        mBuffer.caret = mBuffer.anchor = mAt + mText.size();
    }
    void UndoSelf() override { mBuffer.text.erase(mAt, mText.size()); }

private:
    Buffer& mBuffer;
    std::size_t mAt;
    std::string mText;
};

// Deletes a range, keeping what it deleted for the undo.
class DeleteText : public qelundo::Action {
public:
    DeleteText(Buffer& ioBuffer, std::size_t inAt, std::size_t inLength)
        : Action(true, false, UTF8ToUTF16("Delete"))
        , mBuffer(ioBuffer)
        , mAt(inAt)
        , mLength(inLength)
    { }

protected:
    bool DoStillViable() const override { return mBuffer.open; }
    void RedoSelf() override
    {
        mDeleted = mBuffer.text.substr(mAt, mLength);
        mBuffer.text.erase(mAt, mLength);
        mBuffer.caret = mBuffer.anchor = mAt;
    }
    void UndoSelf() override { mBuffer.text.insert(mAt, mDeleted); }

private:
    Buffer& mBuffer;
    std::size_t mAt;
    std::size_t mLength;
    std::string mDeleted;
};

// --- The history and its observers ----------------------------------------

// Refreshes the Edit menu whenever the history has changed.
class EditorHistory : public qelundo::MultiUndoer {
public:
    explicit EditorHistory(std::int32_t inMaxLevels)
        : MultiUndoer(inMaxLevels)
    {
        RefreshMenu();
    }
    std::string menu;

    void RefreshMenu()
    {
        const qelundo::ActionPtr undo = CouldUndoAction();
        const qelundo::ActionPtr redo = CouldRedoAction();
        menu = "Edit: [" + (undo ? UTF16ToUTF8(undo->GetUndoDescription()) : "(Undo)")
            + (undo && undo->CanUndo() ? "" : " - disabled") + "] ["
            + (redo ? UTF16ToUTF8(redo->GetRedoDescription()) : "(Redo)")
            + (redo && redo->CanRedo() ? "" : " - disabled") + "]";
    }

protected:
    void OnItemsChanged() override { RefreshMenu(); }
};

class LoggingHooks : public qelundo::MultiUndoerHooks {
public:
    void BeforePost(qelundo::ActionPtr inAction) override { Log("before post", inAction); }
    void AfterPost(qelundo::ActionPtr inAction) override { Log("after post", inAction); }
    void BeforeUndo(qelundo::ActionPtr inAction) override { Log("before undo", inAction); }
    void AfterUndo(qelundo::ActionPtr inAction) override { Log("after undo", inAction); }
    void BeforeRedo(qelundo::ActionPtr inAction) override { Log("before redo", inAction); }
    void AfterRedo(qelundo::ActionPtr inAction) override { Log("after redo", inAction); }

private:
    static void Log(const char* inWhat, const qelundo::ActionPtr& inAction)
    {
        std::printf(
            "      log: %s \"%s\"\n", inWhat, UTF16ToUTF8(inAction->GetActionString()).c_str());
    }
};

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

// --- The editor -------------------------------------------------------------

class Editor {
public:
    Editor() = default;
    ~Editor() { qelcore::config::Localizer::Install(nullptr); }

    // Runs one command line; returns false for "quit".
    bool Run(const std::string& inLine)
    {
        std::istringstream words(inLine);
        std::string command;
        if (!(words >> command) || command[0] == '#')
            return true;
        std::string rest;
        std::getline(words >> std::ws, rest);
        try {
            if (command == "quit")
                return false;
            if (!Dispatch(command, rest)) {
                std::printf(
                    "  ? %s: unknown command or bad argument (try \"help\"); nothing changed\n",
                    inLine.c_str());
                return true;
            }
        } catch (const std::exception& e) {
            std::printf("  ! %s failed: %s\n", command.c_str(), e.what());
        }
        Show();
        return true;
    }

private:
    bool Dispatch(const std::string& inCommand, const std::string& inArgument)
    {
        std::size_t a = 0;
        std::size_t b = 0;
        if (inCommand == "type" && !inArgument.empty())
            Type(inArgument);
        else if (inCommand == "delete" && Number(inArgument, a) && a > 0)
            Delete(a);
        else if (inCommand == "move" && Number(inArgument, a) && a <= mText.text.size())
            mText.caret = mText.anchor = a;
        else if (inCommand == "select" && Numbers(inArgument, a, b) && a <= mText.text.size()
            && b <= mText.text.size())
            mText.anchor = a, mText.caret = b;
        else if (inCommand == "undo" && inArgument.empty())
            mHistory.Undo();
        else if (inCommand == "redo" && inArgument.empty())
            mHistory.Redo();
        else if (inCommand == "forget" && inArgument.empty())
            mHistory.UndoPermanently();
        else if (inCommand == "goto" && Number(inArgument, a))
            mHistory.GotoLevel(static_cast<std::int32_t>(a));
        else if (inCommand == "history" && inArgument.empty())
            PrintHistory();
        else if (inCommand == "save" && inArgument.empty())
            Save();
        else if (inCommand == "revert" && inArgument.empty())
            Revert();
        else if (inCommand == "note" && !inArgument.empty() && mNotes.open)
            mHistory.PostAction(new InsertText(mNotes, mNotes.text.size(), inArgument, "Note"));
        else if (inCommand == "close-notes" && inArgument.empty())
            mNotes.open = false;
        else if (inCommand == "lang" && (inArgument == "en" || inArgument == "de")) {
            qelcore::config::Localizer::Install(inArgument == "de" ? &mGerman : nullptr);
            mHistory.RefreshMenu();
        } else if (inCommand == "log" && (inArgument == "on" || inArgument == "off"))
            mHistory.SetHooks(inArgument == "on" ? &mLog : nullptr);
        else if (inCommand == "help" && inArgument.empty())
            Help();
        else
            return false;
        return true;
    }

    // A typing run: one insert per character (after deleting the selection,
    // if any), grouped into one undo step, with the caret and selection
    // from before the run and the caret after it.
    void Type(const std::string& inText)
    {
        boost::intrusive_ptr<qelundo::MultiAction> run(
            new qelundo::MultiAction(UTF8ToUTF16("Typing")));
        run->SetBeforeRestorer(CaretRestorer::Now(mText));
        std::size_t at = std::min(mText.caret, mText.anchor);
        if (mText.caret != mText.anchor)
            run->AddAction(new DeleteText(mText, at, std::max(mText.caret, mText.anchor) - at));
        for (char c : inText) {
            qelundo::ActionPtr letter(new InsertText(mText, at++, std::string(1, c)));
            letter->SetAfterRestorer(new CaretRestorer(mText, at, at));
            run->AddAction(letter); // the caret restorers merge into one
        }
        mHistory.PostAction(run);
    }

    // Deletes the selection, or `inCount` characters before the caret.
    void Delete(std::size_t inCount)
    {
        std::size_t from = std::min(mText.caret, mText.anchor);
        std::size_t to = std::max(mText.caret, mText.anchor);
        if (from == to) {
            to = mText.caret;
            from = to >= inCount ? to - inCount : 0;
        }
        if (from == to)
            return;
        qelundo::ActionPtr erase(new DeleteText(mText, from, to - from));
        erase->SetBeforeRestorer(CaretRestorer::Now(mText));
        mHistory.PostAction(erase);
    }

    void Save()
    {
        mSavedText = mText.text;
        mSavedSerial = mHistory.GetCurSerialNumber();
    }

    // Goes back to the saved text; the old steps cannot be undone any more.
    void Revert()
    {
        mText.text = mSavedText;
        mText.caret = mText.anchor = mText.text.size();
        mHistory.PostAction(new qelundo::ClearUndoStackAction);
        mSavedSerial = mHistory.GetCurSerialNumber();
    }

    void PrintHistory()
    {
        std::size_t level = mHistory.size();
        std::printf("  history (goto N to go to a level):\n");
        std::printf("    level %zu: (as opened)\n", level);
        for (const qelundo::ActionPtr& action : mHistory)
            std::printf("    level %zu: %s%s\n", --level,
                UTF16ToUTF8(action->GetActionString()).c_str(),
                action->IsDone() ? "" : "  (undone)");
    }

    void Help()
    {
        std::puts("  type TEXT      insert TEXT at the caret (one undo step)\n"
                  "  delete N       delete the selection, or N characters before the caret\n"
                  "  move N         put the caret at N;  select A B: select from A to B\n"
                  "  undo, redo     undo or redo one step;  forget: undo it for good\n"
                  "  history        list the steps;  goto N: go to level N\n"
                  "  save, revert   save the text;  go back to the saved text\n"
                  "  note TEXT      add to the notes;  close-notes: close them\n"
                  "  lang en|de     menu language;  log on|off: log notifications\n"
                  "  quit");
    }

    void Show()
    {
        std::string shown = mText.text;
        shown.insert(mText.caret, "|");
        if (mText.anchor != mText.caret) // the selection in brackets
            shown.insert(mText.anchor < mText.caret ? mText.anchor : mText.caret + 1,
                mText.anchor < mText.caret ? "[" : "]");
        std::printf("  text: \"%s\"%s   notes: \"%s\"%s\n", shown.c_str(),
            mHistory.GetCurSerialNumber() != mSavedSerial ? "  (modified)" : "",
            mNotes.text.c_str(), mNotes.open ? "" : " (closed)");
        std::printf("  %s   level %llu of %llu, serial %d\n", mHistory.menu.c_str(),
            static_cast<unsigned long long>(mHistory.GetLevel()),
            static_cast<unsigned long long>(mHistory.size()), mHistory.GetCurSerialNumber());
    }

    static bool Number(const std::string& inText, std::size_t& outNumber)
    {
        std::istringstream in(inText);
        long long value = -1;
        std::string extra;
        if (!(in >> value) || value < 0 || (in >> extra))
            return false;
        outNumber = static_cast<std::size_t>(value);
        return true;
    }

    static bool Numbers(const std::string& inText, std::size_t& outFirst, std::size_t& outSecond)
    {
        std::istringstream in(inText);
        std::string first;
        std::string second;
        std::string extra;
        return (in >> first >> second) && !(in >> extra) && Number(first, outFirst)
            && Number(second, outSecond);
    }

    Buffer mText;
    Buffer mNotes;
    EditorHistory mHistory { 21 }; // keeps 20 steps
    LoggingHooks mLog;
    GermanLocalizer mGerman;
    std::string mSavedText;
    std::int32_t mSavedSerial = 0;
};

const char* const kScript[] = {
    "# A typing run is one step; the caret comes back with undo.",
    "type Hello world",
    "move 5",
    "type ,",
    "undo",
    "redo",
    "# Saving marks the state; undo and redo find their way back to it.",
    "save",
    "select 0 5",
    "type Goodbye",
    "undo",
    "undo",
    "redo",
    "# A step undone for good cannot be redone.",
    "forget",
    "history",
    "goto 2",
    "goto 0",
    "# An edit to the notes stops being viable once they are closed.",
    "note remember the milk",
    "close-notes",
    "undo",
    "# The next edit drops the stale note, and every older step with it.",
    "# Notifications, when asked for.",
    "log on",
    "delete 3",
    "undo",
    "log off",
    "# Revert empties the history; the text is as saved.",
    "type !!!",
    "revert",
    "# The menu in German.",
    "lang de",
    "type Hallo",
    "lang en",
    "# An invalid command changes nothing.",
    "delete lots",
};

} // namespace

int main(int argc, char** argv)
{
    const bool interactive = argc > 1 && std::strcmp(argv[1], "--interactive") == 0;
    if (argc > 1 && !interactive) {
        std::fprintf(stderr, "usage: %s [--interactive]\n", argv[0]);
        return 2;
    }
    Editor editor;
    if (!interactive) {
        for (const char* line : kScript) {
            std::printf(line[0] == '#' ? "\n%s\n" : "> %s\n", line);
            editor.Run(line);
        }
        return 0;
    }
    std::puts("qelundo editor: type \"help\" for the commands, \"quit\" to leave.");
    std::string line;
    while (std::printf("> "), std::fflush(stdout), std::getline(std::cin, line))
        if (!editor.Run(line))
            break;
    return 0;
}
