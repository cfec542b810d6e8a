// A list document of the wx editor: lines of text, one history, typing
// coalesced into one step per line, save and revert.
#pragma once

#include <qelundo/Coalescer.h>
#include <qelundo/wx/History.h>

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace lists {

/// The lines of one document and their history.
class ListDocument {
public:
    /// Makes an empty document named `inName` whose history keeps
    /// `inMaxLevels` - 1 steps.
    explicit ListDocument(
        const wxString& inName, std::int32_t inMaxLevels = qelundo::MultiUndoer::kUnlimitedLevels);
    ListDocument(const ListDocument&) = delete;
    ListDocument& operator=(const ListDocument&) = delete;
    ~ListDocument();

    const wxString& GetName() const { return mName; }
    const std::vector<wxString>& GetItems() const { return mItems; }
    qelundo::wx::History& GetHistory() { return mHistory; }

    /// Inserts a line at `inIndex` (at most the number of lines).
    void Insert(std::size_t inIndex, const wxString& inText);
    /// Removes the line at `inIndex`.
    void Remove(std::size_t inIndex);
    /// Moves the line at `inFrom` to `inTo`.
    void Move(std::size_t inFrom, std::size_t inTo);
    /// Sets the text of the line at `inIndex` as typing: the changes to one
    /// line, without a pause of more than two seconds, undo as one step.
    void Type(std::size_t inIndex, const wxString& inText);
    /// Ends the current run of typing.
    void EndTyping() noexcept;

    /// Records the current lines as saved: the clean state.
    void Save();
    /// Goes back to the saved lines: a jump when the saved state is still in
    /// the history, else one step that restores them.
    void Revert();

    /// Called after every change of the lines, with the line to select (or
    /// -1); the view redraws from it.
    std::function<void(int inSelect)> onChanged;

    // For the actions.
    void Replace(std::vector<wxString> inItems, int inSelect);
    std::vector<wxString>& Items() { return mItems; }
    void Changed(int inSelect);

private:
    wxString mName;
    std::vector<wxString> mItems;
    std::vector<wxString> mSaved;
    qelundo::wx::History mHistory;
    std::unique_ptr<qelundo::Coalescer> mTyping;
    std::size_t mTypingIndex = 0;
};

} // namespace lists
