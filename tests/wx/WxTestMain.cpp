// The main of the wx test programs: an X display of their own, a wxApp, then
// GoogleTest. Each program starts its own Xvfb server (when Xvfb is
// installed), so that tests that run side by side never click into each
// other's windows; QELUNDO_WX_TEST_DISPLAY names a display to use instead,
// and without Xvfb the tests use DISPLAY. Listing the tests needs no
// display.
#include <gmock/gmock.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb server on a free display number (it picks one and writes it to a
// pipe once it accepts connections); it ends with this process.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }

    // Returns the display, or an empty string when Xvfb did not start.
    std::string Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        mPid = fork();
        if (mPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

private:
    pid_t mPid = -1;
};

bool HaveXvfb()
{
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

} // namespace

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A test that lets an exception reach the event loop fails.
    bool OnExceptionInMainLoop() override { throw; }
};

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
    XvfbServer server;
    if (const char* given = std::getenv("QELUNDO_WX_TEST_DISPLAY"); given && *given) {
        setenv("DISPLAY", given, 1);
    } else if (HaveXvfb()) {
        const std::string display = server.Start();
        if (display.empty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", display.c_str(), 1);
    } else if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no display: install Xvfb (apt-get install xvfb)\n");
        return 1;
    }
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
