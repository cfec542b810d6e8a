/*
 * Passes broken contracts to a replaceable handler, and detects or enters a debugger. The
 * handler's answer goes back to the caller of BreakAfterContractDialog; the default handler prints
 * the condition and answers false.
 */
#include <qelcore/Debug.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qelcore::debug {

namespace {

bool WriteToStandardError(const char* inCondition, const char* inFile, long inLine)
{
    std::fprintf(stderr, "qelcore: contract violated: %s (%s:%ld)\n",
        inCondition != nullptr ? inCondition : "?", inFile != nullptr ? inFile : "?", inLine);
    return false;
}

std::atomic<ContractDialogHandler> gHandler { &WriteToStandardError };

} // namespace

ContractDialogHandler SetContractDialogHandler(ContractDialogHandler inHandler) noexcept
{
    // Null puts the default back, so the stored pointer can be called without a test. The former
    // handler is returned for restoring later.
    return gHandler.exchange(inHandler != nullptr ? inHandler : &WriteToStandardError);
}

bool BreakAfterContractDialog(const char* inCondition, const char* inFile, long inLine)
{
    return gHandler.load()(inCondition, inFile, inLine);
}

bool IsDebuggerAttached() noexcept
{
#if defined(__linux__)
    std::FILE* status = std::fopen("/proc/self/status", "r");
    // GCOVR_EXCL_START: only where /proc is not mounted (a bare chroot), which no test sets up
    if (status == nullptr)
        return false;
    // GCOVR_EXCL_STOP
    char line[256];
    long tracer = 0;
    // The kernel always lists TracerPid: the file never runs out first.
    while (std::fgets(line, sizeof line, status) != nullptr) { // GCOVR_EXCL_BR_LINE
        // The label is 10 characters long, so the number starts at `line + 10`; 0 means that no
        // process is tracing this one.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
#else
    return false;
#endif
}

void BreakIntoDebugger() noexcept
{
#if defined(_MSC_VER)
    __debugbreak();
#elif defined(SIGTRAP)
    // With no debugger attached, this signal ends the process unless the host handles it.
    std::raise(SIGTRAP);
#else
    std::abort();
#endif
}

} // namespace qelcore::debug
