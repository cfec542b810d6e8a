/*
 * Shows a history as a virtual list with one column: row 0 is the state before the oldest listed
 * action, row n the state after the nth, with undone rows in grey and a mark on the clean one. A
 * change in the history runs Sync, which updates the Link's rows, redraws those that differ and
 * selects the current one. In the other direction, a selection passes through TryBefore and
 * JumpToRow to the history's SetLevel. The mSyncing flag keeps the list's own selecting from
 * starting a jump.
 */
#include <qelundo/wx/HistoryListCtrl.h>

#include "../SaveAndRestore.h"
#include "HistoryRows.h"
#include "Listener.h"
#include "Strings.h"

#include <qelcore/Localizer.h>
#include <qelundo/wx/History.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

#include <algorithm>

namespace qelundo::wx {

// The list's place among its history's followers, and the rows it shows.
class HistoryListCtrl::Link final : public detail::Listener {
public:
    explicit Link(HistoryListCtrl& ioList)
        : mList(ioList)
    { }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() { Leave(); }

    void Show(History* inHistory)
    {
        // Leaving and clearing first keeps the old history's changes from reaching the list and
        // its rows from mixing with the new ones.
        Leave();
        mRows.Clear();
        mHistory = inHistory;
        if (mHistory)
            detail::HistoryLinks::Attach(*mHistory, *this);
    }
    void Leave() noexcept
    {
        // May run more than once, as it does when the list is destroyed: after the first call
        // mHistory is null.
        if (mHistory)
            detail::HistoryLinks::Detach(*mHistory, *this);
        mHistory = nullptr;
    }

    void HistoryChanged(History&) override { mList.Sync(); }
    void HistoryDestroyed(History& ioHistory) noexcept override
    {
        detail::HistoryLinks::Detach(ioHistory, *this);
        // Null before the list is touched, so a selection made meanwhile cannot jump in the dying
        // history.
        mHistory = nullptr;
        mList.Forget();
    }

    History* mHistory = nullptr;
    detail::HistoryRows mRows;

private:
    HistoryListCtrl& mList;
};

namespace {

// The default clean mark: a filled disc in the selection colour.
wxBitmap DrawCleanMark(int inSize)
{
    wxBitmap bitmap(inSize, inSize, 32);
    bitmap.UseAlpha();
    {
        // The inner scope ends the DC's hold on the bitmap before it is returned.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        const wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        dc.SetPen(wxPen(colour));
        dc.SetBrush(wxBrush(colour));
        // For size 16 this is a disc of radius 5 around the point 8, 8.
        dc.DrawCircle(inSize / 2, inSize / 2, inSize / 3);
    }
    return bitmap;
}

} // namespace

HistoryListCtrl::HistoryListCtrl(wxWindow* inParent, wxWindowID inId, History* inHistory,
    const wxPoint& inPosition, const wxSize& inSize, long inStyle)
    : wxListCtrl(inParent, inId, inPosition, inSize, inStyle | wxLC_VIRTUAL)
    , mLink(std::make_unique<Link>(*this))
{
    mUndoneAttr.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    AppendColumn(wxString());
    SetCleanBitmap(wxBitmapBundle(DrawCleanMark(16)));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& ioEvent) {
        FitColumn();
        ioEvent.Skip();
    });
    // Comes last, when the column, the images and the grey attribute are ready for the rows.
    SetHistory(inHistory);
}

HistoryListCtrl::~HistoryListCtrl()
{
    // Stops notifications before the list's members and base class go.
    mLink->Leave();
    // mImages is destroyed before the wxListCtrl base, which would otherwise be left with a
    // pointer to it.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

History* HistoryListCtrl::GetHistory() const noexcept
{
    return mLink->mHistory;
}

void HistoryListCtrl::SetHistory(History* inHistory)
{
    if (inHistory == mLink->mHistory)
        return;
    mLink->Show(inHistory);
    // Clearing the rows makes the next Sync report a changed count, so the count is set again even
    // if both histories are equally long. With a null history Sync returns at once and the list
    // stays empty.
    SetItemCount(0);
    Refresh();
    Sync();
}

void HistoryListCtrl::Forget()
{
    mLink->mRows.Clear();
    SetItemCount(0);
    Refresh();
}

long HistoryListCtrl::GetCurrentRow() const noexcept
{
    return mLink->mRows.Current();
}

long HistoryListCtrl::GetCleanRow() const noexcept
{
    return mLink->mRows.Clean();
}

bool HistoryListCtrl::IsRowDone(long inRow) const noexcept
{
    const detail::HistoryRows& rows = mLink->mRows;
    if (inRow < 0 || static_cast<std::size_t>(inRow) >= rows.RowCount())
        return false;
    // Row 0 has no action of its own and always counts as done.
    return inRow == 0 || rows.ActionRow(static_cast<std::size_t>(inRow)).done;
}

wxString HistoryListCtrl::GetRowText(long inRow) const
{
    const detail::HistoryRows& rows = mLink->mRows;
    if (inRow < 0 || static_cast<std::size_t>(inRow) >= rows.RowCount())
        return wxString();
    wxString text;
    if (inRow == 0) {
        text = GetEmptyLabel();
    } else {
        // Runs while wx paints the list, so a text that cannot be made is left empty rather than
        // letting the exception out.
        try {
            text = detail::ToWx(
                rows.ActionRow(static_cast<std::size_t>(inRow)).action->GetActionString());
        } catch (...) {
            return wxString();
        }
    }
    // Without images the clean row is marked in its text.
    if (inRow == rows.Clean() && !mImages)
        text += wxS(" *");
    return text;
}

void HistoryListCtrl::JumpToRow(long inRow)
{
    History* history = mLink->mHistory;
    const detail::HistoryRows& rows = mLink->mRows;
    if (!history || inRow < 0 || static_cast<std::size_t>(inRow) >= rows.RowCount()
        || inRow == rows.Current())
        return;
    // The level counts undone actions, so it runs against the row numbers: with 5 rows, row 4 is
    // level 0, row 1 is level 3 and row 0 is level 4.
    history->SetLevel(static_cast<int>(rows.RowCount() - 1 - static_cast<std::size_t>(inRow)));
}

wxString HistoryListCtrl::GetEmptyLabel() const
{
    // A label that was set wins over the translated one; the fixed text serves if translating
    // throws.
    if (!mEmptyLabel.empty())
        return mEmptyLabel;
    try {
        return detail::ToWx(
            qelcore::config::Localizer::Translate("$$$/qelundo/wx/EmptyRow=<empty>"));
    } catch (...) {
        return wxS("<empty>");
    }
}

void HistoryListCtrl::SetEmptyLabel(const wxString& inLabel)
{
    mEmptyLabel = inLabel;
    if (GetItemCount() > 0)
        RefreshItem(0);
}

void HistoryListCtrl::SetCleanBitmap(const wxBitmapBundle& inBitmap)
{
    // SetImageList does not take ownership, so the control must let go of the old list before
    // reset destroys it.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    mImages.reset();
    if (inBitmap.IsOk()) {
        // A blank image of the same size on the other rows keeps the texts
        // in one column.
        const wxBitmap bitmap = inBitmap.GetBitmapFor(this);
        wxImage blank(bitmap.GetWidth(), bitmap.GetHeight());
        blank.InitAlpha();
        std::fill_n(blank.GetAlpha(), blank.GetWidth() * blank.GetHeight(), 0);
        mImages = std::make_unique<wxImageList>(bitmap.GetWidth(), bitmap.GetHeight());
        // The order fixes the indexes that OnGetItemColumnImage returns: 0 for the blank, 1 for
        // the clean mark.
        mImages->Add(wxBitmap(blank));
        mImages->Add(bitmap);
        SetImageList(mImages.get(), wxIMAGE_LIST_SMALL);
    }
    Refresh();
}

void HistoryListCtrl::RefreshLabels()
{
    // A virtual list stores no texts but asks for them when painting, so a repaint is enough.
    Refresh();
}

wxString HistoryListCtrl::OnGetItemText(long inItem, long) const
{
    return GetRowText(inItem);
}

int HistoryListCtrl::OnGetItemColumnImage(long inItem, long inColumn) const
{
    if (inColumn != 0 || !mImages)
        return -1;
    return inItem == mLink->mRows.Clean() ? 1 : 0;
}

wxItemAttr* HistoryListCtrl::OnGetItemAttr(long inItem) const
{
    // wx asks for a mutable attribute; the list never changes it.
    return IsRowDone(inItem) ? nullptr : const_cast<wxItemAttr*>(&mUndoneAttr);
}

// Runs before the bound handlers, which therefore see the selection after the jump was tried. The
// event is still passed on.
bool HistoryListCtrl::TryBefore(wxEvent& ioEvent)
{
    if (ioEvent.GetEventType() == wxEVT_LIST_ITEM_SELECTED && ioEvent.GetEventObject() == this
        && !mSyncing) {
        JumpToRow(static_cast<wxListEvent&>(ioEvent).GetIndex());
        // A jump that failed leaves the selection on the row the history
        // really stands on, also after the list has finished selecting.
        SyncSelection();
        CallAfter(&HistoryListCtrl::SyncSelection);
    }
    return wxListCtrl::TryBefore(ioEvent);
}

void HistoryListCtrl::Sync()
{
    History* history = mLink->mHistory;
    if (!history)
        return;
    detail::HistoryRows& rows = mLink->mRows;
    const detail::RowsChange change
        = rows.Sync(history->GetUndoer(), history->GetLevel(), history->GetCleanSerialNumber());
    const long count = static_cast<long>(rows.RowCount());
    // Set before refreshing and selecting, which need the new rows to exist.
    if (change.countChanged)
        SetItemCount(count);
    // Ranges include both ends. Undoing the newest of 4 actions moves the current row from 4 to 3
    // and gives the range 3 to 4, while the count stays.
    for (const auto& [first, last] : change.changed) {
        const long to = std::min(last, count - 1);
        if (first <= to)
            RefreshItems(first, to);
    }
    SyncSelection();
}

void HistoryListCtrl::SyncSelection()
{
    const long current = mLink->mRows.Current();
    // The rows may be empty, with -1 as the current row, when a call put off by CallAfter arrives.
    if (current < 0 || current >= GetItemCount())
        return;
    const long state = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    if (GetItemState(current, state) != state) {
        // Selecting a row from code can raise the same event as a click; the flag tells TryBefore
        // to leave it alone.
        const qelundo::detail::SaveAndRestore<bool> syncing(mSyncing, true);
        SetItemState(current, state, state);
    }
    EnsureVisible(current);
}

void HistoryListCtrl::FitColumn()
{
    const int width = GetClientSize().GetWidth();
    if (width > 0 && GetColumnWidth(0) != width)
        SetColumnWidth(0, width);
}

} // namespace qelundo::wx
