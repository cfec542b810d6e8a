/*
 * Turns a failed contract check into a thrown error, after a dialog that runs while the caller's
 * stack is still intact.
 */
#include "InputContract.h"

#include <qelcore/Debug.h>
#include <qelcore/Error.h>

namespace qelundo::detail {

void ReportInputContractViolation(const char* inCondition, const char* inFile, long inLine)
{
    // The dialog comes first in the condition, so it runs with or without a debugger.
    if (qelcore::debug::BreakAfterContractDialog(inCondition, inFile, inLine)
        && qelcore::debug::IsDebuggerAttached())
        qelcore::debug::BreakIntoDebugger();
    const qelcore::config::ReplacementValue value0;
    const qelcore::config::ReplacementValue value1;
    const qelcore::config::ReplacementValue value2;
    const qelcore::config::ReplacementValue value3;
    // Must not return, since the function is declared [[noreturn]]; condition, file and line reach
    // only the dialog, not this error.
    qelcore::config::ThrowError(0,
        "$$$/qelcore/utility/Error/Contract/InputContractViolation="
        "An input contract violation has occurred!",
        105, 25, true, value0, value1, value2, value3);
}

} // namespace qelundo::detail
