// Conversions between the library's UTF-16 strings and QString, for the
// layer's own sources.
#pragma once

#include <qelundo/qt/QtStrings.h>

namespace qelundo::qt::detail {

using qt::ToQString;
using qt::ToUTF16;

} // namespace qelundo::qt::detail
