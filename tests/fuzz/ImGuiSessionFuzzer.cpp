// The ImGui tools' fuzz target: a session of real input (slider drags,
// typing left with Enter or Escape, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, clicks on
// the history panel) chosen by the input's bytes, one byte per choice,
// checked after every operation against the model of the states the user
// has seen (tests/imgui/SessionModel.h). A difference aborts with the
// session so far.
#include "SessionModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    std::size_t at = 0;
    qelundo::imgui::test::Session session([&](int inLow, int inHigh) {
        if (at >= inSize)
            return inLow;
        const int span = inHigh - inLow + 1;
        return inLow + static_cast<int>(inData[at++]) % span;
    });
    std::string trace;
    for (int operation = 0; operation < 60 && at < inSize; ++operation) {
        trace += session.Step() + "; ";
        const std::string difference = session.Check();
        if (!difference.empty()) {
            std::fprintf(
                stderr, "ImGuiSessionFuzzer: %s after %s\n", difference.c_str(), trace.c_str());
            std::abort();
        }
    }
    return 0;
}
