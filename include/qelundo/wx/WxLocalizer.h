// WxLocalizer: the library's localisation keys answered by wxWidgets'
// translations (gettext catalogues through wxTranslations), so that the
// catalogue "qelundo" loaded by the application also translates the menu
// texts ("&Undo", "&Redo") and the history list's "<empty>".
//
// A key "$$$/qelundo/Undo=&Undo" is looked up as
// wxGetTranslation("&Undo", "qelundo", "$$$/qelundo/Undo"): the message is
// the default text, the context (msgctxt) the key's path, the domain the
// localiser's ("qelundo" unless another is given). The German catalogue
// ships as share/locale/de/LC_MESSAGES/qelundo.mo.
//
//     qelundo::wx::WxLocalizer localizer;
//     qelcore::config::Localizer::Install(&localizer);   // not owned
//     auto* translations = new wxTranslations;           // owned by wx
//     wxTranslations::Set(translations);
//     translations->SetLanguage(wxLANGUAGE_GERMAN);
//     translations->AddCatalog("qelundo");
//     history.Refresh();                                 // menus follow
//     ...
//     qelcore::config::Localizer::Install(nullptr);      // before it goes
#pragma once

#include <qelcore/Localizer.h>
#include <qelundo/wx/Export.h>

#include <wx/string.h>

namespace qelundo::wx {

/// A Localizer that asks wxGetTranslation.
class QELUNDO_WX_API WxLocalizer : public qelcore::config::Localizer {
public:
    /// Makes a localiser for the catalogue `inDomain`; install it with
    /// Localizer::Install.
    explicit WxLocalizer(const wxString& inDomain = wxS("qelundo"));
    /// Destroys the localiser; uninstall it first.
    ~WxLocalizer() override;

    /// Returns the catalogue's translation of the key's default text in the
    /// key's context, or the default text (see the header's description).
    /// wxTranslations is not thread-safe: translate from the GUI thread, or
    /// load no catalogue while another thread translates.
    /// Throws: std::bad_alloc.
    qelcore::utility::UTF16String Localize(const char* inKey) const override;

private:
    wxString mDomain;
};

} // namespace qelundo::wx
