// The report of a broken input contract, shared by every check in qelundo.
#pragma once

namespace qelundo::detail {

/// Offers the violated condition to the contract dialog, stops in the
/// debugger when the dialog asks for it and one is attached, then throws the
/// input-contract error through qelcore::config::ThrowError. Never returns.
[[noreturn]] void ReportInputContractViolation(
    const char* inCondition, const char* inFile, long inLine);

} // namespace qelundo::detail
