/*
 * Turns a key of the form path=text into a Qt translation lookup and returns the result as UTF-16.
 */
#include <qelundo/qt/QtLocalizer.h>

#include "Strings.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstring>

namespace qelundo::qt {

QtLocalizer::~QtLocalizer() = default;

qelcore::utility::UTF16String QtLocalizer::Localize(const char* inKey) const
{
    if (!inKey)
        return {};
    const char* equals = std::strchr(inKey, '=');
    if (!equals)
        return detail::ToUTF16(QCoreApplication::translate("qelundo", inKey));
    const QByteArray path(inKey, equals - inKey);
    QByteArray context("qelundo");
    // For "$$$/qelundo/Undo=&Undo" the next slash is at 11, so mid(4, 7) gives "qelundo"; without
    // one, -1 takes the rest.
    if (path.startsWith("$$$/")) {
        const qsizetype end = path.indexOf('/', 4);
        context = path.mid(4, end < 0 ? -1 : end - 4);
    }
    return detail::ToUTF16(
        QCoreApplication::translate(context.constData(), equals + 1, path.constData()));
}

} // namespace qelundo::qt
