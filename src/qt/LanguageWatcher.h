// One application-wide watcher of language changes for every History and
// HistoryModel, so that an application with many documents installs one
// event filter, not one per object.
#pragma once

#include <QObject>

namespace qelundo::qt::detail {

class LanguageWatcher : public QObject {
    Q_OBJECT

public:
    /// Returns the watcher of the running application (made on first use,
    /// owned by the application), or null without an application or off its
    /// thread.
    static LanguageWatcher* instance();

Q_SIGNALS:
    /// Sent after the application's language changed.
    void languageChanged();

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    explicit LanguageWatcher(QObject* inApplication);
};

} // namespace qelundo::qt::detail
