/*
 * Builds a std::runtime_error whose what() text is the caller's message or a fixed default.
 */
#include <qelundo/NonCriticalActionFailure.h>

namespace qelundo {

NonCriticalActionFailure::NonCriticalActionFailure()
    : std::runtime_error("non-critical action failure")
{ }

NonCriticalActionFailure::NonCriticalActionFailure(const std::string& inMessage)
    : std::runtime_error(inMessage)
{ }

// `inMessage` must be a null-terminated string, not null; std::runtime_error copies its text.
NonCriticalActionFailure::NonCriticalActionFailure(const char* inMessage)
    : std::runtime_error(inMessage)
{ }

NonCriticalActionFailure::~NonCriticalActionFailure() = default;

} // namespace qelundo
