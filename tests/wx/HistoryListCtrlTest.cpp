// The history list control through real clicks and keys: its rows follow
// every operation (checked against the undoer read afresh, also over random
// sessions), a click or a key jumps, a failed jump leaves the selection on
// the real state, a post redraws only the rows it changed, and either side
// may be destroyed first.
#include <qelundo/wx/History.h>
#include <qelundo/wx/HistoryListCtrl.h>

#include "WxTestSupport.h"

#include <gmock/gmock.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qelundo::wx::test {
namespace {

using testing::ElementsAreArray;

// A list that counts the row texts it is asked for while drawing, and keeps
// the mark (done or greyed) each row was last drawn with.
class CountingList : public HistoryListCtrl {
public:
    using HistoryListCtrl::HistoryListCtrl;
    mutable int textRequests = 0;
    mutable std::map<long, bool> drawnDone;

protected:
    wxString OnGetItemText(long inItem, long inColumn) const override
    {
        ++textRequests;
        return HistoryListCtrl::OnGetItemText(inItem, inColumn);
    }
    wxItemAttr* OnGetItemAttr(long inItem) const override
    {
        wxItemAttr* attr = HistoryListCtrl::OnGetItemAttr(inItem);
        drawnDone[inItem] = attr == nullptr;
        return attr;
    }
};

struct ListFrame {
    explicit ListFrame(History* inHistory)
        : frame(new wxFrame(nullptr, wxID_ANY, "list", wxPoint(0, 0), wxSize(300, 400)))
        , list(new CountingList(frame, wxID_ANY, inHistory))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        PumpUntil([this] { return list->IsShownOnScreen(); });
    }
    ListFrame(const ListFrame&) = delete;
    ListFrame& operator=(const ListFrame&) = delete;
    ~ListFrame()
    {
        frame->Destroy();
        Pump();
    }

    // Every row as the control shows it: "text", then "(undone)",
    // "(current)", "(clean)" as they hold.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            std::string entry = list->GetItemText(row).utf8_string();
            if (!list->IsRowDone(row))
                entry += " (undone)";
            if (list->GetItemState(row, wxLIST_STATE_SELECTED))
                entry += " (current)";
            if (row == list->GetCleanRow())
                entry += " (clean)";
            rows.push_back(entry);
        }
        return rows;
    }

    // Whether every row was last drawn with its action's done flag, and the
    // list says the same.
    bool DrawsEveryDoneFlag(const MultiUndoer& inUndoer) const
    {
        if (list->GetItemCount() != static_cast<long>(inUndoer.size()) + 1)
            return false;
        long row = 1;
        for (const ActionPtr& action : inUndoer) {
            const auto drawn = list->drawnDone.find(row);
            if (list->IsRowDone(row) != action->IsDone() || drawn == list->drawnDone.end()
                || drawn->second != action->IsDone())
                return false;
            ++row;
        }
        return true;
    }

    // Each row's done flag as drawn last: "+" done, "-" greyed, "?" not drawn.
    std::string DrawnMarks() const
    {
        std::string marks;
        for (long row = 1; row < list->GetItemCount(); ++row) {
            const auto drawn = list->drawnDone.find(row);
            marks += drawn == list->drawnDone.end() ? '?' : drawn->second ? '+' : '-';
        }
        return marks;
    }

    void Click(long inRow, wxUIActionSimulator& ioSimulator) const
    {
        wxRect rect;
        list->GetItemRect(inRow, rect);
        const wxPoint point
            = list->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2));
        ioSimulator.MouseMove(point);
        Pump();
        ioSimulator.MouseClick();
    }

    wxFrame* frame;
    CountingList* list;
};

// The rows the list should show, read from the undoer afresh: one per
// action with its name and done flag, the current row from the level and the
// clean row from the serial numbers.
std::vector<std::string> ExpectedRows(const History& inHistory)
{
    const MultiUndoer& undoer = inHistory.GetUndoer();
    const long current = static_cast<long>(undoer.size()) - inHistory.GetLevel();
    const auto clean = inHistory.GetCleanSerialNumber();
    std::vector<std::string> rows;
    std::string opened = "<empty>";
    if (current == 0)
        opened += " (current)";
    if (clean && *clean == undoer.GetBaseSerialNumber())
        opened += " (clean)";
    rows.push_back(opened);
    long row = 1;
    for (const ActionPtr& action : undoer) {
        std::string entry = qelcore::utility::UTF16ToUTF8(action->GetActionString());
        if (!action->IsDone())
            entry += " (undone)";
        if (row == current)
            entry += " (current)";
        if (clean && undoer.GetSerialNumber(action.get()) == *clean)
            entry += " (clean)";
        rows.push_back(entry);
        ++row;
    }
    return rows;
}

class WxHistoryListCtrlTest : public testing::Test {
protected:
    std::string document;
    Faults faults;
    LogCapture log;
};

TEST_F(WxHistoryListCtrlTest, RowsFollowEveryOperation)
{
    History history(4); // keeps 3 actions
    ListFrame window(&history);
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> rows;
    };
    const std::vector<Step> steps = {
        { "opened", [] {}, { "<empty> (current) (clean)" } },
        { "post a, b",
            [&] {
                history.Post(new Append(document, 'a'));
                history.Post(new Append(document, 'b'));
            },
            { "<empty> (clean)", "Type a", "Type b (current)" } },
        { "undo, save",
            [&] {
                history.Undo();
                history.SetClean();
            },
            { "<empty>", "Type a (current) (clean)", "Type b (undone)" } },
        { "post c drops the undone b", [&] { history.Post(new Append(document, 'c')); },
            { "<empty>", "Type a (clean)", "Type c (current)" } },
        { "post d, e: the oldest leaves",
            [&] {
                history.Post(new Append(document, 'd'));
                history.Post(new Append(document, 'e'));
            },
            // The saved state, after a, is now the opened one.
            { "<empty> (clean)", "Type c", "Type d", "Type e (current)" } },
        { "jump to the opened row", [&] { history.SetLevel(3); },
            { "<empty> (current) (clean)", "Type c (undone)", "Type d (undone)",
                "Type e (undone)" } },
        { "redo", [&] { history.Redo(); },
            { "<empty> (clean)", "Type c (current)", "Type d (undone)", "Type e (undone)" } },
        { "undo for good", [&] { history.UndoPermanently(); }, { "<empty> (current) (clean)" } },
        { "post f, clear keeps no row but the opened one",
            [&] {
                history.Post(new Append(document, 'f'));
                history.SetClean();
                history.Clear();
            },
            { "<empty> (current) (clean)" } },
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_THAT(window.Rows(), ElementsAreArray(step.rows)) << step.what;
        EXPECT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history))) << step.what;
    }
}

// Random sessions on a short history (trims at the oldest end, undone
// actions dropped at the newest, jumps over actions that decline): the list
// always matches the undoer, and every row is drawn with its done flag. Each
// action that may decline changes a document of its own.
TEST_F(WxHistoryListCtrlTest, RandomSessionsMatchTheUndoer)
{
    std::mt19937 random(2024);
    for (int session = 0; session < 10; ++session) {
        History history(session < 6 ? 2 + session : 4 * session);
        ListFrame window(&history);
        std::string text;
        // The declining actions' documents and faults.
        std::deque<std::pair<std::string, Faults>> stale;
        // Mostly every action moves again before a post, which would trim a
        // declining one with everything older.
        const auto beforePost = [&] {
            if (random() % 4 != 0)
                for (auto& entry : stale)
                    entry.second.viable = true;
        };
        for (int step = 0; step < 150; ++step) {
            switch (random() % 14) {
            case 0:
            case 1:
                beforePost();
                history.Post(new Append(text, static_cast<char>('a' + random() % 26)));
                break;
            case 2:
                history.Undo();
                break;
            case 3:
                history.Redo();
                break;
            case 4:
                history.SetLevel(static_cast<int>(random() % (history.GetCount() + 1)));
                break;
            case 5: // to either end: over every declining action
            case 6:
                history.SetLevel(random() % 2 == 0 ? 0 : history.GetCount());
                break;
            case 7:
                history.SetClean();
                break;
            case 8:
            case 9:
                beforePost();
                stale.emplace_back();
                history.Post(new Append(stale.back().first, 's', &stale.back().second));
                break;
            case 10: // one of the newest declines, or moves again
            case 11:
            case 12:
                if (!stale.empty()) {
                    const std::size_t pick = random() % std::min<std::size_t>(stale.size(), 4);
                    Faults& flipped = stale[stale.size() - 1 - pick].second;
                    flipped.viable = !flipped.viable;
                }
                break;
            default:
                if (random() % 4 == 0)
                    history.Clear();
                else
                    history.UndoPermanently();
                break;
            }
            ASSERT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history)))
                << "session " << session << ", step " << step;
            window.list->Update();
            ASSERT_TRUE(PumpUntil([&] { return window.DrawsEveryDoneFlag(history.GetUndoer()); }))
                << "session " << session << ", step " << step << ": drawn " << window.DrawnMarks();
        }
    }
}

// A jump passes over the actions that decline and leaves them as they were,
// so done and undone rows interleave, in either direction and with the
// changed rows on both sides of the current one: every row is drawn again
// with its action's own done flag, and an undo or a redo from there too.
// The declining actions change a document of their own, so that the others'
// order checks do not stop the jumps.
TEST_F(WxHistoryListCtrlTest, EveryRowShowsItsDoneFlagAcrossJumpsOverDecliningActions)
{
    History history;
    ListFrame window(&history);
    std::string other;
    Faults stale;
    history.Post(new Append(document, 'a'));
    history.Post(new Append(other, 'b', &stale));
    history.Post(new Append(other, 'c', &stale));
    history.Post(new Append(document, 'd'));
    struct Step {
        const char* what;
        bool viable;
        std::function<void()> run;
        const char* marks; // the actions' done flags afterwards
    };
    const std::vector<Step> steps = {
        { "back over b and c", false, [&] { history.SetLevel(4); }, "-++-" },
        { "forward again: a redone, b passed over", false, [&] { history.SetLevel(0); }, "+++-" },
        { "back to the opened state", true, [&] { history.SetLevel(4); }, "----" },
        { "forward over b and c", false, [&] { history.SetLevel(0); }, "+--+" },
        { "a redo that declines", false, [&] { history.Redo(); }, "+--+" },
        { "redo b", true, [&] { history.Redo(); }, "++-+" },
        { "undo d", true, [&] { history.Undo(); }, "++--" },
        { "back over c and b", false, [&] { history.SetLevel(4); }, "-+--" },
        { "undo b", true, [&] { history.Undo(); }, "----" },
    };
    for (const Step& step : steps) {
        stale.viable = step.viable;
        step.run();
        std::string flags;
        for (const ActionPtr& action : history.GetUndoer())
            flags += action->IsDone() ? '+' : '-';
        ASSERT_EQ(flags, step.marks) << step.what;
        window.list->Update();
        EXPECT_TRUE(PumpUntil([&] { return window.DrawsEveryDoneFlag(history.GetUndoer()); }))
            << step.what << ": drawn " << window.DrawnMarks();
        EXPECT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history))) << step.what;
    }
    EXPECT_THAT(log.errors, testing::IsEmpty());
}

// A click on a row jumps there; a click on a row whose jump fails leaves the
// selection on the state the history is really in, and reports the failure.
TEST_F(WxHistoryListCtrlTest, ClickingARowJumpsAndAFailedJumpSnapsBack)
{
    History history;
    ListFrame window(&history);
    history.Post(new Append(document, 'a'));
    history.Post(new Append(document, 'b', &faults));
    history.Post(new Append(document, 'c'));
    wxUIActionSimulator simulator;

    window.Click(1, simulator);
    ASSERT_TRUE(PumpUntil([&] { return document == "a"; })) << document;
    EXPECT_EQ(window.list->GetCurrentRow(), 1);
    EXPECT_TRUE(window.list->GetItemState(1, wxLIST_STATE_SELECTED));

    faults.failRedo = true;
    window.Click(3, simulator);
    ASSERT_TRUE(PumpUntil([&] { return !log.errors.empty(); }))
        << document << " " << testing::PrintToString(window.Rows());
    Pump();
    EXPECT_EQ(document, "a");
    EXPECT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history)));
    EXPECT_FALSE(window.list->GetItemState(3, wxLIST_STATE_SELECTED));
    faults.failRedo = false;

    window.Click(0, simulator);
    ASSERT_TRUE(PumpUntil([&] { return document.empty(); })) << document;
    EXPECT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history)));
}

// The arrow keys walk the history one step at a time.
TEST_F(WxHistoryListCtrlTest, ArrowKeysStepThroughTheHistory)
{
    History history;
    ListFrame window(&history);
    history.Post(new Append(document, 'a'));
    history.Post(new Append(document, 'b'));
    wxUIActionSimulator simulator;
    FocusWindow(*window.list, simulator);
    simulator.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return document == "a"; })) << document;
    simulator.Char(WXK_UP);
    ASSERT_TRUE(PumpUntil([&] { return document.empty(); })) << document;
    simulator.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return document == "a"; })) << document;
    EXPECT_THAT(window.Rows(), ElementsAreArray(ExpectedRows(history)));
}

// A post on a long list asks for the texts of the visible rows only.
TEST_F(WxHistoryListCtrlTest, APostRedrawsOnlyWhatItChanged)
{
    History history;
    ListFrame window(&history);
    for (int action = 0; action < 3000; ++action)
        history.GetUndoer().PostAction(new Append(document, 'a'));
    history.Refresh();
    window.list->Update();
    Pump();
    window.list->textRequests = 0;
    history.Post(new Append(document, 'b'));
    window.list->Update();
    EXPECT_TRUE(PumpUntil([&] { return window.list->textRequests > 0; }));
    EXPECT_LT(window.list->textRequests, 200);
    EXPECT_EQ(window.list->GetItemCount(), 3002);
    EXPECT_EQ(window.list->GetCurrentRow(), 3001);
}

// Either side may go first; a list whose history is gone is empty and
// takes another one.
TEST_F(WxHistoryListCtrlTest, EitherSideMayBeDestroyedFirst)
{
    auto history = std::make_unique<History>();
    history->Post(new Append(document, 'a'));
    {
        ListFrame window(history.get());
        EXPECT_EQ(window.list->GetItemCount(), 2);
        history.reset();
        EXPECT_EQ(window.list->GetHistory(), nullptr);
        EXPECT_EQ(window.list->GetItemCount(), 0);
        EXPECT_EQ(window.list->GetCurrentRow(), -1);
        window.list->JumpToRow(0);

        History other;
        window.list->SetHistory(&other);
        EXPECT_THAT(window.Rows(), ElementsAreArray({ "<empty> (current) (clean)" }));
        other.Post(new Append(document, 'b'));
        EXPECT_EQ(window.list->GetItemCount(), 2);
        window.list->SetHistory(nullptr);
        EXPECT_EQ(window.list->GetItemCount(), 0);
    }
    History survivor;
    {
        ListFrame window(&survivor);
    }
    survivor.Post(new Append(document, 'c'));
    EXPECT_EQ(document, "abc");
}

// Without an image the clean row is marked by text; an action whose name
// throws shows an empty row.
TEST_F(WxHistoryListCtrlTest, CleanMarkAndLabels)
{
    History history;
    ListFrame window(&history);
    history.Post(new Append(document, 'a'));
    history.SetClean();
    EXPECT_EQ(window.list->GetCleanRow(), 1);
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(window.list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 1);
    item.SetId(0);
    ASSERT_TRUE(window.list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 0) << "the blank image";
    window.list->SetCleanBitmap(wxBitmapBundle());
    EXPECT_EQ(window.list->GetRowText(1), "Type a *");
    window.list->SetEmptyLabel("Opened");
    EXPECT_EQ(window.list->GetRowText(0), "Opened");
    window.list->SetEmptyLabel(wxString());
    EXPECT_EQ(window.list->GetRowText(0), "<empty>");
    EXPECT_EQ(window.list->GetRowText(7), "");
}

} // namespace
} // namespace qelundo::wx::test
