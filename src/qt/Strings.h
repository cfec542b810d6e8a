// Conversions between the library's UTF-16 strings and QString.
#pragma once

#include <qelcore/UTF16String.h>

#include <QString>

namespace qelundo::qt::detail {

inline QString ToQString(const qelcore::utility::UTF16String& inText)
{
    return QString(
        reinterpret_cast<const QChar*>(inText.data()), static_cast<qsizetype>(inText.size()));
}

inline qelcore::utility::UTF16String ToUTF16(const QString& inText)
{
    const auto* units = reinterpret_cast<const unsigned short*>(inText.utf16());
    return qelcore::utility::UTF16String(units, units + inText.size());
}

} // namespace qelundo::qt::detail
