// A Qt application that calls only the Qt layer, none of the core's
// functions: it lists only libqelundo-qt as needed, and the Qt layer must
// find the undo library and the core services on its own.
#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryView.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qelundo::qt::History history;
    qelundo::qt::HistoryView view(&history);
    QAction* undo = history.createUndoAction(&application);
    history.setClean();
    const bool ok = undo->text() == QStringLiteral("&Undo") && !undo->isEnabled()
        && view.model()->rowCount() == 1 && history.isClean() && history.count() == 0;
    std::puts(ok ? "qt-only consumer: ok" : "qt-only consumer: FAILED");
    return ok ? 0 : 1;
}
