// What the Qt tests share: the appending document of the layers' tests, and
// QString in GoogleTest's messages.
#pragma once

#include "support/AppendAction.h"

#include <QString>

#include <ostream>

/// Shows a QString as text in GoogleTest's messages.
inline void PrintTo(const QString& inText, std::ostream* ioStream)
{
    *ioStream << '"' << inText.toStdString() << '"';
}

namespace qelundo::qt::test {

using qelundo::test::Append;
using qelundo::test::Faults;

inline QString Q(const char* inText)
{
    return QString::fromUtf8(inText);
}

} // namespace qelundo::qt::test
