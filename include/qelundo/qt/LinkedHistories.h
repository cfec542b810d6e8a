// LinkedHistories: the Qt histories of documents that share linked steps
// (qelundo::LinkedStep), kept telling the truth about them.
//
// A History reads its undoer again only when that undoer changes. Whether a
// linked step can move, though, also depends on the other documents'
// histories: once the user edits one drawing, the other drawing's Undo can
// no longer take the shared step back. A LinkedHistories refreshes every
// other history it holds whenever one of them changes, so that each Edit
// menu, each view and each canUndo() is right.
//
//     qelundo::qt::LinkedHistories links;
//     links.addHistory(&drawing1->history());
//     links.addHistory(&drawing2->history());
//     qelundo::LinkedStep::Post({ { drawing1->history().undoer(), new RemoveShape(...) },
//         { drawing2->history().undoer(), new AddShape(...) } });
//
// It does not own the histories; a destroyed history leaves it.
#pragma once

#include <qelundo/qt/Export.h>

#include <QList>
#include <QObject>
#include <QPointer>

Q_MOC_INCLUDE(<qelundo / qt / History.h>)

namespace qelundo::qt {

class History;

/// Histories that are refreshed when one of them changes.
class QELUNDO_QT_API LinkedHistories : public QObject {
    Q_OBJECT

public:
    /// Makes an empty set of histories.
    explicit LinkedHistories(QObject* inParent = nullptr);
    /// Forgets the histories; sends nothing.
    ~LinkedHistories() override;

    /// Adds `inHistory` (not owned; null or one already held is ignored).
    void addHistory(History* inHistory);
    /// Removes `inHistory`; nothing happens when it is not held.
    void removeHistory(History* inHistory);
    /// Returns the histories held, in the order added.
    QList<History*> histories() const;

private:
    void historyChanged(const History* inSource);

    QList<QPointer<History>> mHistories;
    bool mRefreshing = false;
};

} // namespace qelundo::qt
