// What the wx tests share: the appending document of the layers' tests, a
// log that keeps wxLogError's messages, and the event pumping that lets GTK
// deliver what a simulated mouse or keyboard did.
#pragma once

#include "support/AppendAction.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <ostream>
#include <vector>

/// Shows a wxString as text in GoogleTest's messages.
inline void PrintTo(const wxString& inText, std::ostream* ioStream)
{
    *ioStream << '"' << inText.utf8_string() << '"';
}

namespace qelundo::wx::test {

using qelundo::test::Append;
using qelundo::test::Faults;

/// Keeps the messages of wxLogError (and warnings) while it is the active
/// log target; puts the previous one back when destroyed.
class LogCapture : public wxLog {
public:
    LogCapture()
        : mPrevious(wxLog::SetActiveTarget(this))
    { }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() override { wxLog::SetActiveTarget(mPrevious); }

    std::vector<wxString> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel inLevel, const wxString& inMessage) override
    {
        if (inLevel <= wxLOG_Warning)
            errors.push_back(inMessage);
    }

private:
    wxLog* mPrevious;
};

/// Lets wx and GTK deliver every pending event.
inline void Pump()
{
    for (int round = 0; round < 3; ++round) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
    }
}

/// Pumps events until `inDone()` holds or ten seconds have passed; returns
/// whether it holds. The bound only ends a test that would hang: a loaded X
/// server may take a while to deliver expose and input events.
template <class Condition>
bool PumpUntil(const Condition& inDone)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inDone()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump();
        wxMilliSleep(5);
    }
    return true;
}

/// Gives `ioWindow` the keyboard: without a window manager the X server
/// sends the keys to the window under the pointer.
inline void FocusWindow(wxWindow& ioWindow, wxUIActionSimulator& ioSimulator)
{
    PumpUntil([&] { return ioWindow.IsShownOnScreen(); });
    wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&ioWindow));
    if (top)
        top->Raise();
    const wxRect area = ioWindow.GetScreenRect();
    ioSimulator.MouseMove(
        area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
    Pump();
    ioWindow.SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() != nullptr; });
}

} // namespace qelundo::wx::test
