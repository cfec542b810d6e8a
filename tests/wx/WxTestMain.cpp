// The main of the wx test programs: the display from the CTest fixture (the
// file named by QELUNDO_WX_DISPLAY_FILE, when DISPLAY is not set), a wxApp,
// then GoogleTest. Listing the tests needs no display.
#include <gmock/gmock.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A test that lets an exception reach the event loop fails.
    bool OnExceptionInMainLoop() override { throw; }
};

bool UseFixtureDisplay()
{
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return true;
    const char* file = std::getenv("QELUNDO_WX_DISPLAY_FILE");
    std::string display;
    if (file) {
        std::ifstream stream(file);
        std::getline(stream, display);
    }
    if (display.empty()) {
        std::fprintf(
            stderr, "no display: run the wx tests through ctest (which starts Xvfb) or xvfb-run\n");
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

// LeakSanitizer (asan build): fontconfig, which GTK asks for the fonts, keeps
// its pattern cache for the life of the process; nothing else is suppressed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!UseFixtureDisplay())
        return 1;
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "wxWidgets did not start\n");
        return 1;
    }
    int result = 0;
    {
        // The tests pump events themselves: the loop is active, not running.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
