// The cost of a post and of an undo+redo with an Edit menu kept up to date:
// qelundo-wx's History against wxWidgets' wxCommandProcessor with its edit
// menu attached (SetEditMenu), at L = 10, 1,000 and 100,000 kept entries,
// and the History with its HistoryListCtrl shown (the history list at as
// many rows). Each operation is timed once alone and once with the pending
// events dispatched after it (GTK draws the changed rows there). The bare
// MultiUndoer and the History without a menu show what each part adds; the
// rows "no limit" post without trimming the oldest entry (the list grows).
// Needs an X display (./build.sh bench-wx runs it under Xvfb).
//
//   qelundo-wx-benchmark [repetitions]
#include "Increment.h"
#include "WxIncrement.h"

#include <qelundo/qelundo.h>
#include <qelundo/wx/History.h>
#include <qelundo/wx/HistoryListCtrl.h>

#include <wx/app.h>
#include <wx/cmdproc.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Increment : qelundo::bench::Increment {
    explicit Increment(int& ioValue)
        : qelundo::bench::Increment(ioValue, qelcore::utility::UTF8ToUTF16("Increment"))
    { }
};

using qelundo::bench::WxIncrement;

void DispatchPending()
{
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
}

// A shown frame with an Edit menu (undo, redo) and room for a list.
struct Window {
    Window()
        : frame(new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(400, 600)))
        , edit(new wxMenu)
    {
        edit->Append(wxID_UNDO, "&Undo");
        edit->Append(wxID_REDO, "&Redo");
        auto* bar = new wxMenuBar;
        bar->Append(edit, "&Edit");
        frame->SetMenuBar(bar);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->Show();
        for (int i = 0; i < 20; ++i)
            DispatchPending();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window()
    {
        frame->Destroy();
        DispatchPending();
    }

    wxFrame* frame;
    wxMenu* edit;
};

// One implementation, filled with L entries; the two operations.
struct Subject {
    virtual ~Subject() = default;
    virtual void Post() = 0;
    virtual void UndoRedo() = 0;
    int value = 0;
};

// A limit of L + 1 keeps L entries: every post then trims the oldest. With
// `inUnlimited` nothing is trimmed and the list grows by the posts.
std::int32_t LimitFor(int inLevels, bool inUnlimited)
{
    return inUnlimited ? qelundo::MultiUndoer::kUnlimitedLevels : inLevels + 1;
}

struct Bare : Subject {
    Bare(int inLevels, bool inUnlimited)
        : history(LimitFor(inLevels, inUnlimited))
    {
        for (int i = 0; i < inLevels; ++i)
            history.PostAction(new Increment(value));
    }
    void Post() override { history.PostAction(new Increment(value)); }
    void UndoRedo() override
    {
        history.Undo();
        history.Redo();
    }
    qelundo::MultiUndoer history;
};

struct CommandProcessor : Subject {
    CommandProcessor(int inLevels, Window& ioWindow)
        : processor(inLevels)
    {
        processor.SetEditMenu(ioWindow.edit);
        for (int i = 0; i < inLevels; ++i)
            processor.Submit(new WxIncrement(value, "Increment"));
    }
    void Post() override { processor.Submit(new WxIncrement(value, "Increment")); }
    void UndoRedo() override
    {
        processor.Undo();
        processor.Redo();
    }
    wxCommandProcessor processor;
};

struct WxHistory : Subject {
    WxHistory(int inLevels, Window* ioMenuWindow, Window* ioListWindow, bool inUnlimited = false)
        : history(LimitFor(inLevels, inUnlimited))
    {
        for (int i = 0; i < inLevels; ++i)
            history.GetUndoer().PostAction(new Increment(value));
        history.Refresh();
        if (ioMenuWindow)
            history.SetEditMenu(ioMenuWindow->edit);
        if (ioListWindow) {
            list = new qelundo::wx::HistoryListCtrl(ioListWindow->frame, wxID_ANY, &history);
            ioListWindow->frame->GetSizer()->Add(list, 1, wxEXPAND);
            ioListWindow->frame->Layout();
            for (int i = 0; i < 20; ++i)
                DispatchPending();
        }
    }
    ~WxHistory() override
    {
        if (list)
            list->Destroy();
    }
    void Post() override { history.Post(new Increment(value)); }
    void UndoRedo() override
    {
        history.Undo();
        history.Redo();
    }
    qelundo::wx::History history;
    qelundo::wx::HistoryListCtrl* list = nullptr;
};

// Nanoseconds per operation, the median of `inRepetitions` rounds of
// `inCount` operations.
double Time(
    const std::function<void()>& inOperation, bool inDispatch, int inCount, int inRepetitions)
{
    std::vector<double> rounds;
    for (int round = 0; round < inRepetitions; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < inCount; ++i) {
            inOperation();
            if (inDispatch)
                DispatchPending();
        }
        const std::chrono::duration<double, std::nano> elapsed
            = std::chrono::steady_clock::now() - start;
        rounds.push_back(elapsed.count() / inCount);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

} // namespace

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "wxWidgets did not start (no display?)\n");
        return 1;
    }
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        std::printf("ns per operation, median of %d rounds; \"+events\": the pending events "
                    "dispatched after each\n\n",
            repetitions);
        std::printf("%-38s %8s %12s %12s %14s %14s\n", "subject", "L", "post", "undo+redo",
            "post+events", "undo+redo+ev.");
        for (const int levels : { 10, 1000, 100000 }) {
            struct Row {
                const char* name;
                std::function<std::unique_ptr<Subject>(Window&)> make;
            };
            const std::vector<Row> rows = {
                { "MultiUndoer (no menu)",
                    [levels](Window&) { return std::make_unique<Bare>(levels, false); } },
                { "wxCommandProcessor + edit menu",
                    [levels](Window& ioWindow) {
                        return std::make_unique<CommandProcessor>(levels, ioWindow);
                    } },
                { "History (no menu)",
                    [levels](Window&) {
                        return std::make_unique<WxHistory>(levels, nullptr, nullptr);
                    } },
                { "History + edit menu",
                    [levels](Window& ioWindow) {
                        return std::make_unique<WxHistory>(levels, &ioWindow, nullptr);
                    } },
                { "History + edit menu + list",
                    [levels](Window& ioWindow) {
                        return std::make_unique<WxHistory>(levels, &ioWindow, &ioWindow);
                    } },
                { "MultiUndoer, no limit",
                    [levels](Window&) { return std::make_unique<Bare>(levels, true); } },
                { "History + edit menu + list, no limit",
                    [levels](Window& ioWindow) {
                        return std::make_unique<WxHistory>(levels, &ioWindow, &ioWindow, true);
                    } },
            };
            for (const Row& row : rows) {
                Window window;
                std::unique_ptr<Subject> subject = row.make(window);
                Subject* s = subject.get();
                const double post = Time([s] { s->Post(); }, false, 2000, repetitions);
                const double undoRedo = Time([s] { s->UndoRedo(); }, false, 2000, repetitions);
                const double postEvents = Time([s] { s->Post(); }, true, 200, repetitions);
                const double undoRedoEvents = Time([s] { s->UndoRedo(); }, true, 200, repetitions);
                std::printf("%-38s %8d %12.0f %12.0f %14.0f %14.0f\n", row.name, levels, post,
                    undoRedo, postEvents, undoRedoEvents);
                std::fflush(stdout);
            }
        }
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
