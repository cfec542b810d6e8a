#include "LanguageWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace qelundo::qt::detail {

LanguageWatcher::LanguageWatcher(QObject* inApplication)
    : QObject(inApplication)
{
    setObjectName(QStringLiteral("qelundo-language-watcher"));
    inApplication->installEventFilter(this);
}

LanguageWatcher* LanguageWatcher::instance()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return nullptr;
    if (auto* watcher
        = application->findChild<LanguageWatcher*>(QString(), Qt::FindDirectChildrenOnly))
        return watcher;
    // Not counted for branches: the clean-up after a constructor that throws (Qt
    // does not recover from failed allocations).
    return new LanguageWatcher(application); // GCOVR_EXCL_BR_LINE
}

bool LanguageWatcher::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    if (inEvent->type() == QEvent::LanguageChange && inWatched == QCoreApplication::instance())
        Q_EMIT languageChanged();
    return QObject::eventFilter(inWatched, inEvent);
}

} // namespace qelundo::qt::detail
