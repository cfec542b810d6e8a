// The list editor: qelundo's wxWidgets integration in a real window.
//
//   qelundo-wx-editor                      the editor, on the desktop
//   qelundo-wx-editor --screenshot FILE    a scripted session, the window
//                                          written as a PNG (needs a display:
//                                          ./build.sh demo-wx starts Xvfb)
//   qelundo-wx-editor --german ...         starts in German
#include "EditorFrame.h"

#include <qelundo/wx/HistoryListCtrl.h>
#include <qelundo/wx/WxLocalizer.h>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include <cstdio>

namespace {

void Pump()
{
    for (int round = 0; round < 20; ++round) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
        wxMilliSleep(10);
    }
}

// Types `inText` into the page's line editor one character at a time, as
// wxEVT_TEXT events: one step per line.
void Type(lists::DocumentPage& ioPage, const wxString& inText)
{
    wxString typed;
    for (const wxUniChar c : inText) {
        typed += c;
        ioPage.GetEditor()->SetValue(typed);
    }
}

void AddTypedLine(lists::DocumentPage& ioPage, const wxString& inText)
{
    ioPage.AddLine();
    Type(ioPage, inText);
}

// A short session as a user would have it: lines typed, the list saved,
// more edits, a move undone; a second list in another tab; then back to the
// first.
void RunScript(lists::EditorFrame& ioFrame)
{
    lists::DocumentPage& first = *ioFrame.CurrentPage();
    AddTypedLine(first, "Buy milk");
    AddTypedLine(first, "Call the plumber");
    AddTypedLine(first, "Write the report");
    first.GetDocument().Save();
    AddTypedLine(first, "Book the flights");
    first.MoveLine(-1);
    first.GetDocument().GetHistory().Undo();
    first.Select(1);

    ioFrame.NewDocument();
    lists::DocumentPage& second = *ioFrame.CurrentPage();
    AddTypedLine(second, "Ideas");
    ioFrame.GetTabs()->SetSelection(0);
}

bool WriteScreenshot(wxWindow& inWindow, const wxString& inFile)
{
    const wxRect area = inWindow.GetScreenRect();
    wxBitmap bitmap(area.GetWidth(), area.GetHeight(), 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.GetX(), area.GetY());
    }
    return bitmap.ConvertToImage().SaveFile(inFile, wxBITMAP_TYPE_PNG);
}

} // namespace

// The application: the editor, or the scripted session with --screenshot.
class EditorApp : public wxApp {
public:
    void OnInitCmdLine(wxCmdLineParser& ioParser) override
    {
        wxApp::OnInitCmdLine(ioParser);
        ioParser.AddOption("", "screenshot",
            "runs a scripted session and writes the window as a PNG", wxCMD_LINE_VAL_STRING);
        ioParser.AddSwitch("", "german", "starts in German");
    }
    bool OnCmdLineParsed(wxCmdLineParser& ioParser) override
    {
        ioParser.Found("screenshot", &mScreenshot);
        mGerman = ioParser.Found("german");
        return wxApp::OnCmdLineParsed(ioParser);
    }

    bool OnInit() override
    {
        if (!wxApp::OnInit())
            return false;
        wxInitAllImageHandlers();
        SetUpLanguage();
        auto* frame = new lists::EditorFrame;
        frame->Show();
        if (mScreenshot.empty())
            return true;
        RunScript(*frame);
        // The window is drawn by the running loop; the picture is taken once
        // it has had time to settle.
        mTimer.Bind(wxEVT_TIMER, [this, frame](wxTimerEvent&) {
            frame->Raise();
            Pump();
            const bool written = WriteScreenshot(*frame, mScreenshot);
            const qelundo::wx::History& history = frame->CurrentDocument()->GetHistory();
            if (written)
                std::printf("wrote %s: %d steps, level %d, %s\n", mScreenshot.utf8_str().data(),
                    history.GetCount(), history.GetLevel(),
                    history.IsClean() ? "saved" : "modified");
            else
                std::fprintf(stderr, "could not write %s\n", mScreenshot.utf8_str().data());
            mResult = written ? 0 : 1;
            frame->Destroy();
        });
        mTimer.StartOnce(300);
        return true;
    }

    int OnRun() override
    {
        const int status = wxApp::OnRun();
        return status != 0 ? status : mResult;
    }

    int OnExit() override
    {
        qelcore::config::Localizer::Install(nullptr);
        return wxApp::OnExit();
    }

private:
    void SetUpLanguage()
    {
        qelcore::config::Localizer::Install(&mLocalizer);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QELUNDO_EDITOR_CATALOGS);
        auto* translations = new wxTranslations;
        wxTranslations::Set(translations);
        if (mGerman)
            translations->SetLanguage("de");
        translations->AddCatalog("qelundo");
        translations->AddCatalog("qelundo-wx-editor");
    }

    qelundo::wx::WxLocalizer mLocalizer;
    wxTimer mTimer;
    wxString mScreenshot;
    bool mGerman = false;
    int mResult = 0;
};

wxIMPLEMENT_APP(EditorApp);
