// Conversions between the library's UTF-16 strings and wxString, through
// UTF-8 (an unpaired surrogate becomes U+FFFD rather than an empty text).
#pragma once

#include <qelcore/UTF16String.h>

#include <wx/string.h>

#include <string>

namespace qelundo::wx::detail {

inline wxString ToWx(const qelcore::utility::UTF16String& inText)
{
    const std::string utf8 = qelcore::utility::UTF16ToUTF8(inText);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

inline qelcore::utility::UTF16String ToUTF16(const wxString& inText)
{
    const wxScopedCharBuffer utf8 = inText.utf8_str();
    return qelcore::utility::UTF8ToUTF16(std::string_view(utf8.data(), utf8.length()));
}

} // namespace qelundo::wx::detail
