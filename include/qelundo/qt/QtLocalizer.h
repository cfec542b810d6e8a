// QtLocalizer: the library's localisation keys answered by Qt's translation
// system, so that a QTranslator loaded by the application also translates
// the menu texts ("&Undo", "&Redo") and the history list's "<empty>".
//
// A key "$$$/qelundo/Undo=&Undo" is looked up as
// QCoreApplication::translate("qelundo", "&Undo", "$$$/qelundo/Undo"): the
// context is the key's first part after "$$$/", the source text is the
// default text and the disambiguation is the key's path. The translations of
// the library's own keys ship as qelundo_<language>.ts/.qm.
//
//     qelundo::qt::QtLocalizer localizer;
//     qelcore::config::Localizer::Install(&localizer);   // not owned
//     QTranslator german;
//     german.load("qelundo_de", translationsDir);
//     QCoreApplication::installTranslator(&german);      // menus follow
//     ...
//     qelcore::config::Localizer::Install(nullptr);      // before it goes
#pragma once

#include <qelcore/Localizer.h>
#include <qelundo/qt/Export.h>

namespace qelundo::qt {

/// A Localizer that asks QCoreApplication::translate.
class QELUNDO_QT_API QtLocalizer : public qelcore::config::Localizer {
public:
    /// Makes a localiser; install it with Localizer::Install.
    QtLocalizer() = default;
    /// Destroys the localiser; uninstall it first.
    ~QtLocalizer() override;

    /// Returns the translation of the key's default text in the current
    /// language, or the default text (see the header's description). Safe to
    /// call from any thread.
    /// Throws: std::bad_alloc.
    qelcore::utility::UTF16String Localize(const char* inKey) const override;
};

} // namespace qelundo::qt
