/*
 * Looks localization keys up in the wxWidgets message catalogs of one domain; a text without a
 * translation comes back as it stands.
 */
#include <qelundo/wx/WxLocalizer.h>

#include "Strings.h"

#include <wx/translation.h>

#include <cstring>

namespace qelundo::wx {

WxLocalizer::WxLocalizer(const wxString& inDomain)
    : mDomain(inDomain)
{ }

WxLocalizer::~WxLocalizer() = default;

qelcore::utility::UTF16String WxLocalizer::Localize(const char* inKey) const
{
    if (!inKey)
        return {};
    const char* equals = std::strchr(inKey, '=');
    if (!equals)
        return detail::ToUTF16(wxGetTranslation(wxString::FromUTF8(inKey), mDomain));
    // Only the first '=' splits: "$$$/qelundo/Undo=&Undo" looks up "&Undo" in the context
    // "$$$/qelundo/Undo".
    const wxString context = wxString::FromUTF8(inKey, static_cast<size_t>(equals - inKey));
    return detail::ToUTF16(wxGetTranslation(wxString::FromUTF8(equals + 1), mDomain, context));
}

} // namespace qelundo::wx
