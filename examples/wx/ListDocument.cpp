/*
 * Edits a list of text lines through undoable actions. The editing methods build an action that
 * keeps the indexes and texts it needs for both directions and post it to the document's history;
 * its RedoSelf or UndoSelf then changes the shared line vector and reports the line to select
 * through Changed. Those stored values fit only the state the action was made for, so lines
 * changed outside the history would upset a later undo. Typing reaches the same history through a
 * Coalescer, which is why other edits, Save and Revert end the typing run first.
 */
#include "ListDocument.h"

#include <qelundo/Action.h>

#include <wx/intl.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace lists {

namespace {

qelcore::utility::UTF16String Name(const wxString& inText)
{
    // The buffer needs a name because the string_view below only points into it, and it must live
    // until the conversion is done.
    const wxScopedCharBuffer utf8 = inText.utf8_str();
    return qelcore::utility::UTF8ToUTF16(std::string_view(utf8.data(), utf8.length()));
}

// Each action checks the state it expects, so that an undo out of order
// fails where it happens.
class InsertLine : public qelundo::Action {
public:
    InsertLine(ListDocument& ioDocument, std::size_t inIndex, const wxString& inText,
        const wxString& inName)
        : Action(true, false, Name(inName))
        , mDocument(ioDocument)
        , mIndex(inIndex)
        , mText(inText)
    { }

protected:
    void RedoSelf() override
    {
        std::vector<wxString>& items = mDocument.Items();
        // An index equal to the size is allowed and appends: with three lines, 3 adds a fourth and
        // 4 throws.
        if (mIndex > items.size())
            throw std::logic_error("insert beyond the end");
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(mIndex), mText);
        mDocument.Changed(static_cast<int>(mIndex));
    }
    void UndoSelf() override
    {
        std::vector<wxString>& items = mDocument.Items();
        if (mIndex >= items.size() || items[mIndex] != mText)
            throw std::logic_error("undone out of order");
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(mIndex));
        // Selects the line above the one taken out: undoing an insert at 2 selects 1, and at 0
        // selects nothing (-1).
        mDocument.Changed(mIndex > 0 ? static_cast<int>(mIndex) - 1 : -1);
    }

private:
    ListDocument& mDocument;
    std::size_t mIndex;
    wxString mText;
};

// Removing is inserting undone: the same action, posted in reverse.
class RemoveLine : public qelundo::Action {
public:
    RemoveLine(ListDocument& ioDocument, std::size_t inIndex)
        : Action(true, false, Name(_("Delete Line")))
        , mDocument(ioDocument)
        , mIndex(inIndex)
        , mText(ioDocument.GetItems().at(inIndex))
    { }

protected:
    void RedoSelf() override
    {
        std::vector<wxString>& items = mDocument.Items();
        if (mIndex >= items.size() || items[mIndex] != mText)
            throw std::logic_error("removed out of order");
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(mIndex));
        // The selection stays at the same index, or moves to the new last line: removing 2 of
        // three lines selects 1, removing 0 selects 0. The empty case comes first because size() -
        // 1 would wrap around.
        mDocument.Changed(
            items.empty() ? -1 : static_cast<int>(std::min(mIndex, items.size() - 1)));
    }
    void UndoSelf() override
    {
        std::vector<wxString>& items = mDocument.Items();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(mIndex), mText);
        mDocument.Changed(static_cast<int>(mIndex));
    }

private:
    ListDocument& mDocument;
    std::size_t mIndex;
    wxString mText;
};

class MoveLine : public qelundo::Action {
public:
    MoveLine(ListDocument& ioDocument, std::size_t inFrom, std::size_t inTo)
        : Action(true, false, Name(_("Move Line")))
        , mDocument(ioDocument)
        , mFrom(inFrom)
        , mTo(inTo)
    { }

protected:
    void RedoSelf() override { MoveFromTo(mFrom, mTo); }
    void UndoSelf() override { MoveFromTo(mTo, mFrom); }

private:
    // Here inTo is the line's final index, counted after the erase. Moving 0 to 2 in A, B, C
    // erases A, then inserts it at 2 to give B, C, A; the undo moves 2 to 0 and restores the
    // order.
    void MoveFromTo(std::size_t inFrom, std::size_t inTo)
    {
        std::vector<wxString>& items = mDocument.Items();
        if (inFrom >= items.size() || inTo >= items.size())
            throw std::logic_error("moved out of order");
        wxString text = items[inFrom];
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(inFrom));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(inTo), std::move(text));
        mDocument.Changed(static_cast<int>(inTo));
    }

    ListDocument& mDocument;
    std::size_t mFrom;
    std::size_t mTo;
};

// One change of one line's text; a run of them is one step.
class SetLineText : public qelundo::Action {
public:
    SetLineText(ListDocument& ioDocument, std::size_t inIndex, const wxString& inText)
        : Action(true, false, Name(_("Typing")))
        , mDocument(ioDocument)
        , mIndex(inIndex)
        , mOld(ioDocument.GetItems().at(inIndex))
        , mNew(inText)
    { }

protected:
    void RedoSelf() override { Set(mOld, mNew); }
    void UndoSelf() override { Set(mNew, mOld); }

private:
    // The line must still hold inFrom. Typing "Bu" into an empty line makes one action from "" to
    // "B" and one from "B" to "Bu", so they can only be undone last first.
    void Set(const wxString& inFrom, const wxString& inTo)
    {
        std::vector<wxString>& items = mDocument.Items();
        if (mIndex >= items.size() || items[mIndex] != inFrom)
            throw std::logic_error("typing undone out of order");
        items[mIndex] = inTo;
        mDocument.Changed(static_cast<int>(mIndex));
    }

    ListDocument& mDocument;
    std::size_t mIndex;
    wxString mOld;
    wxString mNew;
};

// Revert when the saved state is no longer in the history: one step from
// the current lines to the saved ones.
class RestoreLines : public qelundo::Action {
public:
    RestoreLines(ListDocument& ioDocument, std::vector<wxString> inLines)
        : Action(true, false, Name(_("Revert")))
        , mDocument(ioDocument)
        , mOther(std::move(inLines))
    { }

protected:
    void RedoSelf() override { Swap(); }
    void UndoSelf() override { Swap(); }

private:
    // Its own inverse: mOther holds whichever list the document does not, so redo and undo both
    // exchange the two. The current lines are copied before Replace overwrites them.
    void Swap()
    {
        std::vector<wxString> current = mDocument.GetItems();
        mDocument.Replace(std::move(mOther), 0);
        mOther = std::move(current);
    }

    ListDocument& mDocument;
    std::vector<wxString> mOther;
};

} // namespace

ListDocument::ListDocument(const wxString& inName, std::int32_t inMaxLevels)
    : mName(inName)
    , mHistory(inMaxLevels)
{ }

// Members are destroyed in reverse order of declaration, so mTyping goes before mHistory, whose
// undoer it was given.
ListDocument::~ListDocument() = default;

void ListDocument::Changed(int inSelect)
{
    // Calling an empty std::function would throw, so a document without a view skips the call.
    if (onChanged)
        onChanged(inSelect);
}

void ListDocument::Replace(std::vector<wxString> inItems, int inSelect)
{
    mItems = std::move(inItems);
    Changed(mItems.empty() ? -1 : inSelect);
}

void ListDocument::Insert(std::size_t inIndex, const wxString& inText)
{
    EndTyping();
    mHistory.Post(new InsertLine(*this, inIndex, inText, _("Add Line")));
}

void ListDocument::Remove(std::size_t inIndex)
{
    EndTyping();
    mHistory.Post(new RemoveLine(*this, inIndex));
}

void ListDocument::Move(std::size_t inFrom, std::size_t inTo)
{
    EndTyping();
    mHistory.Post(new MoveLine(*this, inFrom, inTo));
}

void ListDocument::Type(std::size_t inIndex, const wxString& inText)
{
    // Unchanged text makes no step, and an index out of range is ignored here rather than thrown.
    if (inIndex >= mItems.size() || mItems[inIndex] == inText)
        return;
    if (!mTyping || mTypingIndex != inIndex) {
        mTyping = std::make_unique<qelundo::Coalescer>(
            mHistory.GetUndoer(), Name(_("Typing")), std::chrono::seconds(2));
        mTypingIndex = inIndex;
    }
    mTyping->Post(new SetLineText(*this, inIndex, inText));
}

void ListDocument::EndTyping() noexcept
{
    if (mTyping)
        mTyping->Close();
}

void ListDocument::Save()
{
    // Ending the run first keeps later typing out of the step that ends at the saved state, so
    // that undo can stop exactly there.
    EndTyping();
    mSaved = mItems;
    mHistory.SetClean();
}

void ListDocument::Revert()
{
    EndTyping();
    const auto clean = mHistory.GetCleanSerialNumber();
    const qelundo::MultiUndoer& undoer = mHistory.GetUndoer();
    // The base serial number stands for the state before the oldest step, so reaching it means
    // undoing all of them; a level counts undone steps.
    if (clean && *clean == undoer.GetBaseSerialNumber()) {
        mHistory.SetLevel(mHistory.GetCount());
        return;
    }
    int position = 0;
    for (const qelundo::ActionPtr& action : undoer) {
        ++position;
        if (clean && undoer.GetSerialNumber(action.get()) == *clean) {
            // Position counts from the oldest step, and the steps after the match are to be
            // undone: with five steps and a match at the third, the level becomes 2.
            mHistory.SetLevel(mHistory.GetCount() - position);
            return;
        }
    }
    // The saved state is not in the history, so the restore becomes a step of its own, unless the
    // lines already match.
    if (mItems != mSaved)
        mHistory.Post(new RestoreLines(*this, mSaved));
    // Marked after the post, so that the clean state is the one with the restored lines.
    mHistory.SetClean();
}

} // namespace lists
