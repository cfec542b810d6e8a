// qelundo's demonstration: a small text editor whose every edit is undoable.
//
// It plays a scripted session and prints the text, the Edit menu, the level
// and the serial number after every step; with --interactive it reads the
// same commands from the terminal ("help" lists them); with --random N it
// drives N fresh editors with random command sessions, quietly, and reports
// any command that failed or left the caret outside the text.
//
// What it shows: insert and delete actions on a UTF-8 text buffer, with the
// caret and deletion counted in characters (code points); typing that joins
// one undo step across commands through a Coalescer, closed by a save or a
// caret jump; a drag built up with ActionGroup, which posts nothing when the
// pointer did not move; restorers that put the caret and selection back and
// merge across a step; a derived history whose OnItemsChanged refreshes the
// Edit menu; a "modified" mark from serial numbers and a saved-state marker
// in the history list; an observer that logs notifications; a level limit;
// an action that stops being viable when the notes buffer it edits is
// closed; a checked jump from the history list, restoring the caret of every
// step it moves; ClearUndoStackAction on revert; every menu text in a
// second language through a localiser.
#include <qelundo/qelundo.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using qelcore::utility::UTF16String;
using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

// Where the editor prints; nothing is printed while it is null (the random
// sessions).
std::FILE* gOut = stdout;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Say(const char* inFormat, ...)
{
    if (gOut == nullptr)
        return;
    std::va_list arguments;
    va_start(arguments, inFormat);
    std::vfprintf(gOut, inFormat, arguments);
    va_end(arguments);
}

// --- Text as code points ----------------------------------------------------

bool IsContinuationByte(char inByte)
{
    return (static_cast<unsigned char>(inByte) & 0xC0) == 0x80;
}

// The number of code points of a valid UTF-8 text.
std::size_t CodePointCount(const std::string& inText)
{
    return static_cast<std::size_t>(
        std::count_if(inText.begin(), inText.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The byte offset of code point `inIndex` (the text's size past its end).
std::size_t ByteOffset(const std::string& inText, std::size_t inIndex)
{
    std::size_t at = 0;
    for (; at < inText.size() && inIndex > 0; --inIndex)
        do
            ++at;
        while (at < inText.size() && IsContinuationByte(inText[at]));
    return at;
}

std::size_t CodePointIndex(const std::string& inText, std::size_t inOffset)
{
    return CodePointCount(inText.substr(0, inOffset));
}

// Malformed input becomes U+FFFD, so that the buffer always holds valid UTF-8.
std::string ValidUTF8(const std::string& inText)
{
    return UTF16ToUTF8(UTF8ToUTF16(inText));
}

// Control bytes shown as \xNN, so that input can never drive the terminal.
std::string Escaped(const std::string& inText)
{
    std::string shown;
    for (char c : inText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string Localized(const char* inKey)
{
    return UTF16ToUTF8(qelcore::config::Localizer::Get()->Localize(inKey));
}

// --- The document -------------------------------------------------------

// Positions are byte offsets, always at the start of a code point.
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

    // Across a step the latest caret wins: take the other's place.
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

// An edit of a buffer, viable while the buffer is open, whose name is
// localised each time it is shown (so the menu follows a change of language).
class BufferEdit : public qelundo::Action {
public:
    BufferEdit(Buffer& ioBuffer, const char* inNameKey)
        : Action(true, false, UTF16String())
        , mBuffer(ioBuffer)
        , mNameKey(inNameKey)
    { }

    UTF16String GetActionString() const override
    {
        return qelcore::config::Localizer::Get()->Localize(mNameKey);
    }

protected:
    bool DoStillViable() const override { return mBuffer.open; }

    Buffer& mBuffer;

private:
    const char* mNameKey;
};

constexpr const char* kTyping = "$$$/qelundo/demo/Typing=Typing";
constexpr const char* kDelete = "$$$/qelundo/demo/Delete=Delete";
constexpr const char* kNote = "$$$/qelundo/demo/Note=Note";
constexpr const char* kDrag = "$$$/qelundo/demo/Drag=Drag";

// Inserts text at a byte offset.
class InsertText : public BufferEdit {
public:
    InsertText(Buffer& ioBuffer, std::size_t inAt, std::string inText, const char* inNameKey)
        : BufferEdit(ioBuffer, inNameKey)
        , mAt(inAt)
        , mText(std::move(inText))
    { }

protected:
    void RedoSelf() override
    {
        mBuffer.text.insert(mAt, mText);
        mBuffer.caret = mBuffer.anchor = mAt + mText.size();
    }
    void UndoSelf() override { mBuffer.text.erase(mAt, mText.size()); }

private:
    std::size_t mAt;
    std::string mText;
};

// Deletes a byte range, keeping what it deleted for the undo.
class DeleteText : public BufferEdit {
public:
    DeleteText(Buffer& ioBuffer, std::size_t inAt, std::size_t inLength, const char* inNameKey)
        : BufferEdit(ioBuffer, inNameKey)
        , mAt(inAt)
        , mLength(inLength)
    { }

protected:
    void RedoSelf() override
    {
        mDeleted = mBuffer.text.substr(mAt, mLength);
        mBuffer.text.erase(mAt, mLength);
        mBuffer.caret = mBuffer.anchor = mAt;
    }
    void UndoSelf() override { mBuffer.text.insert(mAt, mDeleted); }

private:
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

    // A disabled item shows the bare localised "&Undo" or "&Redo".
    void RefreshMenu()
    {
        const qelundo::ActionPtr undo = CouldUndoAction();
        const qelundo::ActionPtr redo = CouldRedoAction();
        const std::string disabled = " - " + Localized("$$$/qelundo/demo/Disabled=disabled");
        menu = Localized("$$$/qelundo/demo/Edit=Edit") + ": ["
            + (undo ? UTF16ToUTF8(undo->GetUndoDescription()) : Localized("$$$/qelundo/Undo=&Undo"))
            + (undo && undo->CanUndo() ? "" : disabled) + "] ["
            + (redo ? UTF16ToUTF8(redo->GetRedoDescription()) : Localized("$$$/qelundo/Redo=&Redo"))
            + (redo && redo->CanRedo() ? "" : disabled) + "]";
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
        Say("      log: %s \"%s\"\n", inWhat,
            Escaped(UTF16ToUTF8(inAction->GetActionString())).c_str());
    }
};

class GermanLocalizer : public qelcore::config::Localizer {
public:
    UTF16String Localize(const char* inKey) const override
    {
        static const std::pair<const char*, const char*> kTexts[] = {
            { "$$$/qelundo/Undo=&Undo", "&Rückgängig" },
            { "$$$/qelundo/Redo=&Redo", "&Wiederholen" },
            { "$$$/qelundo/demo/Edit=Edit", "Bearbeiten" },
            { "$$$/qelundo/demo/Disabled=disabled", "deaktiviert" },
            { kTyping, "Tippen" },
            { kDelete, "Löschen" },
            { kNote, "Notiz" },
            { kDrag, "Ziehen" },
        };
        for (const auto& [key, text] : kTexts)
            if (std::strcmp(inKey, key) == 0)
                return UTF8ToUTF16(text);
        return Localizer::Localize(inKey);
    }
};

// --- The editor -------------------------------------------------------------

// Why a command was refused; the editor prints it and changes nothing.
struct Rejected {
    std::string why;
};

class Editor {
public:
    // A jump restores the caret of every step it moves, so that a step
    // without a restorer of its own (a note) never leaves the caret where a
    // step it took back had put it.
    Editor() { mHistory.SetDeepRestoreState(true); }
    ~Editor() { qelcore::config::Localizer::Install(nullptr); }

    // Whether the caret and the anchor are inside the text, at the start of a
    // code point, and the text is valid UTF-8.
    bool IsSound() const
    {
        const auto atCodePoint = [this](std::size_t inAt) {
            return inAt <= mText.text.size()
                && (inAt == mText.text.size() || !IsContinuationByte(mText.text[inAt]));
        };
        return atCodePoint(mText.caret) && atCodePoint(mText.anchor)
            && ValidUTF8(mText.text) == mText.text;
    }

    // The number of commands that failed with an exception.
    int Failures() const { return mFailures; }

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
            Dispatch(command, rest);
        } catch (const Rejected& rejected) {
            Say("  ? %s: %s; nothing changed\n", Escaped(inLine).c_str(), rejected.why.c_str());
            return true;
        } catch (const std::exception& e) {
            ++mFailures;
            Say("  ! %s failed: %s\n", Escaped(command).c_str(), e.what());
        }
        KeepSelectionInText();
        Show();
        return true;
    }

private:
    // The caret and the anchor stay inside the text, at the start of a code
    // point, whatever a failed or hostile step left them at.
    void KeepSelectionInText()
    {
        for (std::size_t* at : { &mText.caret, &mText.anchor }) {
            *at = std::min(*at, mText.text.size());
            while (*at > 0 && *at < mText.text.size() && IsContinuationByte(mText.text[*at]))
                --*at;
        }
    }

    void Dispatch(const std::string& inCommand, const std::string& inArgument)
    {
        if (inCommand == "type")
            Type(Required(inArgument, "type needs the text to insert"));
        else if (inCommand == "delete")
            Delete(Number(inArgument, "delete needs a number of characters, 1 or more", 1));
        else if (inCommand == "move")
            Move(Number(inArgument, "move needs a position, 0 or more"));
        else if (inCommand == "select")
            Select(inArgument);
        else if (inCommand == "drag")
            Drag(inArgument);
        else if (inCommand == "undo" && inArgument.empty())
            Undo();
        else if (inCommand == "redo" && inArgument.empty())
            Redo();
        else if (inCommand == "forget" && inArgument.empty())
            Forget();
        else if (inCommand == "goto")
            Goto(Number(inArgument, "goto needs a level, 0 or more"));
        else if (inCommand == "history" && inArgument.empty())
            PrintHistory();
        else if (inCommand == "save" && inArgument.empty())
            Save();
        else if (inCommand == "revert" && inArgument.empty())
            Revert();
        else if (inCommand == "note")
            Note(Required(inArgument, "note needs the text to add"));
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
            throw Rejected { "unknown command or bad argument (try \"help\")" };
    }

    // One insert per character, each joining the typing run: the run goes
    // on across commands until the caret jumps, a save, or another edit.
    // Typing over a selection deletes it first, as part of a new run.
    void Type(const std::string& inText)
    {
        const std::string text = ValidUTF8(inText);
        if (mText.caret != mText.anchor) {
            mTyping.Close();
            const std::size_t from = std::min(mText.caret, mText.anchor);
            qelundo::ActionPtr erase(
                new DeleteText(mText, from, std::max(mText.caret, mText.anchor) - from, kTyping));
            erase->SetBeforeRestorer(CaretRestorer::Now(mText));
            mTyping.Post(erase);
        }
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = ByteOffset(text, CodePointIndex(text, at) + 1);
            const std::size_t caret = mText.caret;
            qelundo::ActionPtr letter(
                new InsertText(mText, caret, text.substr(at, end - at), kTyping));
            letter->SetBeforeRestorer(CaretRestorer::Now(mText)); // kept by a new step only
            letter->SetAfterRestorer(new CaretRestorer(mText, caret + end - at, caret + end - at));
            mTyping.Post(letter);
            at = end;
        }
    }

    // Deletes the selection, or `inCount` characters before the caret.
    void Delete(std::size_t inCount)
    {
        std::size_t from = std::min(mText.caret, mText.anchor);
        std::size_t to = std::max(mText.caret, mText.anchor);
        if (from == to) {
            const std::size_t caret = CodePointIndex(mText.text, mText.caret);
            if (caret == 0)
                throw Rejected { "there is nothing before the caret to delete" };
            from = ByteOffset(mText.text, caret >= inCount ? caret - inCount : 0);
        }
        qelundo::ActionPtr erase(new DeleteText(mText, from, to - from, kDelete));
        erase->SetBeforeRestorer(CaretRestorer::Now(mText));
        mHistory.PostAction(erase);
    }

    std::size_t Position(std::size_t inIndex) const
    {
        const std::size_t length = CodePointCount(mText.text);
        if (inIndex > length)
            throw Rejected { "position " + std::to_string(inIndex) + " is past the end (0 to "
                + std::to_string(length) + ")" };
        return ByteOffset(mText.text, inIndex);
    }

    // A caret jump ends the typing run.
    void Move(std::size_t inIndex)
    {
        mText.caret = mText.anchor = Position(inIndex);
        mTyping.Close();
    }

    void Select(const std::string& inArgument)
    {
        std::istringstream in(inArgument);
        std::string first;
        std::string second;
        std::string extra;
        if (!(in >> first >> second) || (in >> extra))
            throw Rejected { "select needs two positions" };
        const std::size_t anchor = Position(Number(first, "select needs two positions"));
        const std::size_t caret = Position(Number(second, "select needs two positions"));
        mText.anchor = anchor;
        mText.caret = caret;
        mTyping.Close();
    }

    // Drags the selected text one character right (>) or left (<) per step,
    // each step done at once, the whole drag one undo step. A drag without
    // a step (a click) posts nothing.
    void Drag(const std::string& inSteps)
    {
        if (mText.caret == mText.anchor)
            throw Rejected { "select the text to drag first" };
        if (inSteps.find_first_not_of("<>") != std::string::npos)
            throw Rejected { "drag takes steps: > right, < left" };
        std::size_t from = CodePointIndex(mText.text, std::min(mText.caret, mText.anchor));
        const std::size_t length
            = CodePointIndex(mText.text, std::max(mText.caret, mText.anchor)) - from;
        const std::size_t total = CodePointCount(mText.text);
        std::size_t reach = from;
        for (char step : inSteps) {
            if (step == '>' ? reach + length >= total : reach == 0)
                throw Rejected { "the selection would leave the text" };
            reach = step == '>' ? reach + 1 : reach - 1;
        }
        qelundo::ActionGroup drag(mHistory, UTF16String());
        for (char step : inSteps) {
            // A step moves the neighbouring character to the other side.
            const std::size_t neighbour = step == '>' ? from + length : from - 1;
            const std::size_t at = ByteOffset(mText.text, neighbour);
            const std::size_t end = ByteOffset(mText.text, neighbour + 1);
            const std::string moved = mText.text.substr(at, end - at);
            const std::size_t target = step == '>' ? from : from + length - 1;
            qelundo::ActionPtr take(new DeleteText(mText, at, end - at, kDrag));
            take->SetBeforeRestorer(CaretRestorer::Now(mText)); // the group's, from the first
            drag.Add(take);
            const std::size_t put = ByteOffset(mText.text, target);
            drag.Add(new InsertText(mText, put, moved, kDrag));
            from = step == '>' ? from + 1 : from - 1;
            mText.anchor = ByteOffset(mText.text, from);
            mText.caret = ByteOffset(mText.text, from + length);
        }
        drag.Commit(); // the selection has followed the drag
    }

    void Undo()
    {
        const qelundo::ActionPtr next = mHistory.CouldUndoAction();
        RequireStep(next, next && next->CanUndo(), "undo", "undone");
        mHistory.Undo();
    }

    void Redo()
    {
        const qelundo::ActionPtr next = mHistory.CouldRedoAction();
        RequireStep(next, next && next->CanRedo(), "redo", "redone");
        mHistory.Redo();
    }

    // Throws Rejected, naming the step (`inVerb`, `inDone`), unless there is
    // a next action and it can take the step.
    static void RequireStep(
        const qelundo::ActionPtr& inNext, bool inCanStep, const char* inVerb, const char* inDone)
    {
        if (!inNext)
            throw Rejected { std::string("there is nothing to ") + inVerb };
        if (!inCanStep)
            throw Rejected { "\"" + UTF16ToUTF8(inNext->GetActionString()) + "\" can no longer be "
                + inDone + " (what it edited is closed)" };
    }

    void Forget()
    {
        if (!mHistory.CouldUndoAction())
            throw Rejected { "there is nothing to undo" };
        mHistory.UndoPermanently();
    }

    void Goto(std::size_t inLevel)
    {
        if (inLevel > mHistory.size())
            throw Rejected { "there is no level " + std::to_string(inLevel) + " (levels 0 to "
                + std::to_string(mHistory.size()) + ", see \"history\")" };
        mHistory.GotoLevelChecked(inLevel);
    }

    void Note(const std::string& inText)
    {
        if (!mNotes.open)
            throw Rejected { "the notes are closed" };
        mHistory.PostAction(new InsertText(mNotes, mNotes.text.size(), ValidUTF8(inText), kNote));
    }

    // The saved state is where undo should come back to: the run ends.
    void Save()
    {
        mTyping.Close();
        mSavedText = mText.text;
        mSavedSerial = mHistory.GetCurSerialNumber();
    }

    // Goes back to the saved text; the old steps cannot be undone any more.
    // The clear action keeps the current (modified) number, so the reloaded
    // text is recorded as saved again.
    void Revert()
    {
        mText.text = mSavedText;
        mText.caret = mText.anchor = mText.text.size();
        mHistory.PostAction(new qelundo::ClearUndoStackAction);
        mSavedSerial = mHistory.GetCurSerialNumber();
    }

    void PrintHistory()
    {
        const std::uint64_t current = mHistory.size() - mHistory.GetLevel();
        Say("  history (goto N to go to a level):\n");
        PrintRow(mHistory.size(), Localized("$$$/qelundo/demo/Opened=(as opened)"),
            mHistory.GetBaseSerialNumber(), current == 0);
        std::uint64_t row = 0;
        for (const qelundo::ActionPtr& action : mHistory) {
            ++row;
            PrintRow(mHistory.size() - row,
                UTF16ToUTF8(action->GetActionString()) + (action->IsDone() ? "" : "  (undone)"),
                mHistory.GetSerialNumber(action.get()), current == row);
        }
    }

    void PrintRow(std::uint64_t inLevel, const std::string& inText,
        std::optional<std::int32_t> inSerial, bool inCurrent) const
    {
        Say("    %s level %llu: %s%s\n", inCurrent ? "->" : "  ",
            static_cast<unsigned long long>(inLevel), Escaped(inText).c_str(),
            inSerial == mSavedSerial ? "  (saved)" : "");
    }

    void Help()
    {
        Say("%s\n",
            "  type TEXT      insert TEXT at the caret (joins the typing run)\n"
            "  delete N       delete the selection, or N characters before the caret\n"
            "  move N         put the caret at character N;  select A B: select A to B\n"
            "  drag STEPS     drag the selection: > one character right, < left\n"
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
        Say("  text: \"%s\"%s   notes: \"%s\"%s\n", Escaped(shown).c_str(),
            mHistory.GetCurSerialNumber() != mSavedSerial ? "  (modified)" : "",
            Escaped(mNotes.text).c_str(), mNotes.open ? "" : " (closed)");
        Say("  %s   level %llu of %llu, serial %d\n", mHistory.menu.c_str(),
            static_cast<unsigned long long>(mHistory.GetLevel()),
            static_cast<unsigned long long>(mHistory.size()), mHistory.GetCurSerialNumber());
    }

    static const std::string& Required(const std::string& inText, const char* inWhy)
    {
        if (inText.empty())
            throw Rejected { inWhy };
        return inText;
    }

    static std::size_t Number(const std::string& inText, const char* inWhy, long long inLeast = 0)
    {
        std::istringstream in(inText);
        long long value = -1;
        std::string extra;
        if (!(in >> value) || value < inLeast || (in >> extra))
            throw Rejected { inWhy };
        return static_cast<std::size_t>(value);
    }

    Buffer mText;
    Buffer mNotes;
    EditorHistory mHistory { 21 }; // keeps 20 steps
    qelundo::Coalescer mTyping { mHistory, UTF16String() }; // a step shows its first edit's name
    LoggingHooks mLog;
    GermanLocalizer mGerman;
    std::string mSavedText;
    std::int32_t mSavedSerial = 0;
    int mFailures = 0;
};

const char* const kScript[] = {
    "# Typing joins one step, across commands, until the caret jumps.",
    "type Grüße",
    "type , Welt",
    "move 5",
    "type n",
    "# Undo takes the step back and puts the caret where it was.",
    "undo",
    "redo",
    "# The caret and deletion count characters, not bytes: ü and ß are one each.",
    "move 4",
    "delete 2",
    "undo",
    "# After a save, typing starts a new step: the text shows as modified, and",
    "# undo comes back to exactly the saved text.",
    "move 12",
    "type !",
    "save",
    "type !",
    "type !",
    "undo",
    "redo",
    "# A jump from the history list over several steps, and back.",
    "history",
    "goto 3",
    "goto 0",
    "# A drag is one step; a click without motion changes nothing.",
    "select 6 7",
    "drag",
    "drag >>>>>",
    "undo",
    "# An edit to the notes stops being viable once they are closed: undo stops at it.",
    "note buy milk",
    "close-notes",
    "undo",
    "# The next edit drops the stale note, and every older step with it.",
    "delete 1",
    "history",
    "# Notifications, when asked for: a post, then a growth of the typing run.",
    "log on",
    "type x",
    "type y",
    "log off",
    "# Revert: the saved text, an empty history, and not modified.",
    "revert",
    "# The whole menu in German, disabled items included.",
    "lang de",
    "type Hallo",
    "undo",
    "lang en",
    "# Commands that are refused or out of range say why and change nothing;",
    "# control characters are shown escaped.",
    "delete lots",
    "move 99",
    "goto 42",
    "goto -1",
    "undo",
    "frobnicate \x1b[31mred",
};

// One random command line: every command, with arguments in and out of
// range, and texts of one to four bytes per character.
std::string RandomCommand(std::mt19937& ioRandom)
{
    static const char* const kCommands[] = { "type", "type", "type", "delete", "move", "select",
        "drag", "undo", "undo", "redo", "forget", "goto", "goto", "history", "save", "revert",
        "note", "close-notes", "lang", "log" };
    static const char* const kTexts[]
        = { "a", "bc", "\xc3\xbc", "\xc3\x9f\xe2\x82\xac", "\xf0\x9f\x98\x80x", "  ",
              ("Gr\xc3\xbc\xc3\x9f"
               "e") };
    const auto pick = [&ioRandom](std::size_t inCount) {
        return std::uniform_int_distribution<std::size_t>(0, inCount - 1)(ioRandom);
    };
    const std::string command = kCommands[pick(std::size(kCommands))];
    const std::string number = std::to_string(pick(14));
    if (command == "type" || command == "note")
        return command + " " + kTexts[pick(std::size(kTexts))];
    if (command == "delete" || command == "move" || command == "goto")
        return command + " " + number;
    if (command == "select")
        return command + " " + number + " " + std::to_string(pick(14));
    if (command == "drag") {
        std::string steps;
        for (std::size_t k = pick(5); k > 0; --k)
            steps += pick(2) == 0 ? '<' : '>';
        return command + " " + steps;
    }
    if (command == "lang")
        return command + (pick(2) == 0 ? " en" : " de");
    if (command == "log")
        return command + (pick(2) == 0 ? " on" : " off");
    return command;
}

// Drives `inSessions` fresh editors with 40 random commands each, quietly,
// and reports every command that failed or left the editor unsound. Returns
// the number of sessions with such a command.
int RunRandomSessions(unsigned long inSessions, unsigned long inSeed)
{
    std::mt19937 random(static_cast<std::mt19937::result_type>(inSeed));
    int unsound = 0;
    for (unsigned long session = 0; session < inSessions; ++session) {
        std::vector<std::string> lines;
        Editor editor;
        bool sound = true;
        gOut = nullptr;
        for (int k = 0; k < 40 && sound; ++k) {
            lines.push_back(RandomCommand(random));
            editor.Run(lines.back());
            sound = editor.IsSound() && editor.Failures() == 0;
        }
        gOut = stdout;
        if (!sound) {
            ++unsound;
            std::fprintf(stderr, "session %lu went wrong at its last command:\n", session);
            for (const std::string& line : lines)
                std::fprintf(stderr, "  %s\n", Escaped(line).c_str());
        }
    }
    std::printf("%lu random sessions, %d went wrong\n", inSessions, unsound);
    return unsound;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--random") == 0)
        return RunRandomSessions(std::strtoul(argv[2], nullptr, 10),
                   argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1)
                == 0
            ? 0
            : 1;
    const bool interactive = argc > 1 && std::strcmp(argv[1], "--interactive") == 0;
    if (argc > 1 && !interactive) {
        std::fprintf(stderr, "usage: %s [--interactive | --random SESSIONS [SEED]]\n", argv[0]);
        return 2;
    }
    Editor editor;
    if (!interactive) {
        bool inHeading = false; // a heading of several lines is printed as one block
        for (const char* line : kScript) {
            const bool heading = line[0] == '#';
            std::printf(
                heading ? (inHeading ? "%s\n" : "\n%s\n") : "> %s\n", Escaped(line).c_str());
            inHeading = heading;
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
