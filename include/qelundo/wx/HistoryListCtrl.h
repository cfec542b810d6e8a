// HistoryListCtrl: a history list, a wxListCtrl in virtual mode.
//
// Row 0 stands for the state before the oldest listed action (labelled
// "<empty>"); then one row per action, oldest first, with its name; the
// undone ones are drawn greyed. The selected row is the current state, the
// one the history's level names (count - level: the newest done action's
// row, 0 when none is, unless a jump passed over a stale action and left
// done and undone actions interleaved): selecting another row, by a click or
// the keyboard, jumps the history there. The clean row carries a mark (an
// image; a text after the name when no image is set).
//
//     auto* list = new qelundo::wx::HistoryListCtrl(panel, wxID_ANY, &history);
//     sizer->Add(list, 1, wxEXPAND);
//     list->SetHistory(&otherDocument.history);    // another history
//
// The list holds no window item per row: it follows the history after every
// operation by comparing the history's two ends with what it shows, sets the
// row count and redraws the rows that changed (the visible part of them), so
// that a post costs the same at 10 and at 100,000 rows. It holds a reference
// to every listed action, so what it shows stays valid between a change of
// the history and its update. It forgets a history that is destroyed (then it
// has no rows), and leaves its history when it is destroyed first.
#pragma once

#include <qelundo/wx/Export.h>

#include <wx/listctrl.h>

#include <memory>

class wxImageList;

namespace qelundo::wx {

class History;

/// The rows of a History in a virtual wxListCtrl: the opened state, then one
/// per action.
class QELUNDO_WX_API HistoryListCtrl : public wxListCtrl {
public:
    /// Makes a list, a child of `inParent`, that shows `inHistory` (may be
    /// null). The style is a report list of one column without header and
    /// single selection; wxLC_VIRTUAL is always added.
    /// Throws: std::bad_alloc.
    HistoryListCtrl(wxWindow* inParent, wxWindowID inId = wxID_ANY, History* inHistory = nullptr,
        const wxPoint& inPosition = wxDefaultPosition, const wxSize& inSize = wxDefaultSize,
        long inStyle = wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    HistoryListCtrl(const HistoryListCtrl&) = delete;
    HistoryListCtrl& operator=(const HistoryListCtrl&) = delete;
    /// Leaves the history and drops the references to the listed actions.
    ~HistoryListCtrl() override;

    /// Returns the history shown, or null.
    History* GetHistory() const noexcept;
    /// Shows `inHistory` (may be null).
    /// Throws: std::bad_alloc.
    void SetHistory(History* inHistory);

    /// Returns the row of the current state (-1 without a history).
    long GetCurrentRow() const noexcept;
    /// Returns the row of the clean state, or -1 when it is not listed.
    long GetCleanRow() const noexcept;
    /// Returns whether row `inRow`'s action is done (row 0: true; false for a
    /// row that does not exist).
    bool IsRowDone(long inRow) const noexcept;
    /// Returns the text of row `inRow`: the action's name (with the clean
    /// mark's text on the clean row when no image marks it), or the empty
    /// row's label; an empty text for a row that does not exist, or when the
    /// action's name throws.
    wxString GetRowText(long inRow) const;
    /// Jumps the history to the state of row `inRow` (History::SetLevel);
    /// does nothing for a row that does not exist. Never throws.
    void JumpToRow(long inRow);

    /// Returns the label of row 0: the one set, or the localised "<empty>".
    wxString GetEmptyLabel() const;
    /// Sets the label of row 0; an empty text goes back to the localised one.
    void SetEmptyLabel(const wxString& inLabel);
    /// Sets the image that marks the clean row (an invalid bundle: the text
    /// " *" after the name marks it). A mark drawn by the list is the default.
    void SetCleanBitmap(const wxBitmapBundle& inBitmap);
    /// Draws every row again, for a change of language.
    void RefreshLabels();

protected:
    /// The row's text (GetRowText).
    wxString OnGetItemText(long inItem, long inColumn) const override;
    /// The clean mark's image (1) on the clean row, a blank one (0)
    /// elsewhere; -1 without an image.
    int OnGetItemColumnImage(long inItem, long inColumn) const override;
    /// Greyed text for undone rows.
    wxItemAttr* OnGetItemAttr(long inItem) const override;
    /// Jumps when the user selects another row, before the handlers bound to
    /// the list see the selection.
    bool TryBefore(wxEvent& ioEvent) override;

private:
    class Link;

    void Sync();
    void SyncSelection();
    void Forget();
    void FitColumn();

    std::unique_ptr<Link> mLink;
    wxString mEmptyLabel;
    std::unique_ptr<wxImageList> mImages;
    wxItemAttr mUndoneAttr;
    bool mSyncing = false;
};

} // namespace qelundo::wx
