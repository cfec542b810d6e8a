// Debugging services of qelcore: the contract dialog and debugger detection.
//
// A broken contract is offered to the contract dialog, whose handler decides
// whether the caller should stop in the debugger. Tests and hosts without a
// user interface install their own handler:
//
//     bool Quiet(const char*, const char*, long) { return false; }
//     auto previous = qelcore::debug::SetContractDialogHandler(&Quiet);
//     ...
//     qelcore::debug::SetContractDialogHandler(previous);
#pragma once

#include <qelcore/Export.h>

namespace qelcore::debug {

/// Shows a violated condition to the user; returns true when the program
/// should stop in the debugger.
using ContractDialogHandler = bool (*)(const char* inCondition, const char* inFile, long inLine);

/// Installs `inHandler` and returns the one it replaces; a null pointer puts
/// the built-in handler back. The built-in handler writes one line naming the
/// condition, the file and the line to standard error and returns false.
QELCORE_API ContractDialogHandler SetContractDialogHandler(
    ContractDialogHandler inHandler) noexcept;

/// Hands a violated condition to the installed handler and returns its
/// answer: true when the caller should stop in the debugger.
/// Throws: what the handler throws.
QELCORE_API bool BreakAfterContractDialog(const char* inCondition, const char* inFile, long inLine);

/// Returns true only when a debugger is attached to the process (on Linux, a
/// non-zero tracer in the process status); false where it cannot tell.
QELCORE_API bool IsDebuggerAttached() noexcept;

/// Stops in the attached debugger (a breakpoint trap). Call it only when
/// IsDebuggerAttached() is true: without a debugger the trap ends the process.
QELCORE_API void BreakIntoDebugger() noexcept;

} // namespace qelcore::debug
