/*
 * Turns a stored exception into text without throwing: the inner try picks the message, the outer
 * one gives an empty string when the message cannot be allocated.
 */
#include <qelundo/imgui/Outcome.h>

#include <new>
#include <stdexcept>

namespace qelundo::imgui {

std::string DescribeFailure(const std::exception_ptr& inError) noexcept
{
    if (!inError)
        return std::string();
    try {
        try {
            std::rethrow_exception(inError);
        } catch (const std::exception& inException) {
            return inException.what();
        } catch (...) {
            return "unknown exception";
        }
    } catch (...) {
        return std::string(); // no memory for the message
    }
}

} // namespace qelundo::imgui
