// NonCriticalActionFailure: what a host action throws from its redo code to
// say that its failure need not fail the group it belongs to.
//
// A MultiAction that catches it from a child's redo drops that child for
// good and goes on with the others; everywhere else it is an exception like
// any other.
//
//     void PasteImage::RedoSelf()
//     {
//         if (!mClipboard.HasImage())
//             throw qelundo::NonCriticalActionFailure("the clipboard image is gone");
//         ...
//     }
#pragma once

#include <qelundo/Export.h>

#include <stdexcept>
#include <string>

namespace qelundo {

/// A redo failure that a composite action may pass over.
class QELUNDO_API NonCriticalActionFailure : public std::runtime_error {
public:
    /// Makes the exception with a generic message.
    NonCriticalActionFailure();
    /// Makes the exception with `inMessage`, returned by what().
    explicit NonCriticalActionFailure(const std::string& inMessage);
    /// Makes the exception with `inMessage`, returned by what().
    explicit NonCriticalActionFailure(const char* inMessage);
    /// Copies the exception and its message.
    NonCriticalActionFailure(const NonCriticalActionFailure&) = default;
    /// Assigns the message of another one.
    NonCriticalActionFailure& operator=(const NonCriticalActionFailure&) = default;
    ~NonCriticalActionFailure() override;
};

} // namespace qelundo
