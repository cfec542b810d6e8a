// Conversions between the library's UTF-16 strings and QString, for the
// layer's own sources.
#pragma once

#include <qelundo/qt/QtStrings.h>

namespace qelundo::qt::detail {

inline QString ToQString(const qelcore::utility::UTF16String& inText)
{
    return toQString(inText);
}

inline qelcore::utility::UTF16String ToUTF16(const QString& inText)
{
    return toUTF16(inText);
}

} // namespace qelundo::qt::detail
