// HistoryGroup: several histories (one per open document), one of them
// active, behind one Edit menu.
//
// The group does not own its histories; a history that is destroyed leaves
// the group (and stops being active). The group's undo and redo actions and
// its signals follow the active history, like QUndoGroup's.
//
//     qelundo::qt::HistoryGroup group;
//     editMenu->addAction(group.createUndoAction(&window));
//     group.addHistory(&drawing1->history());
//     group.addHistory(&drawing2->history());
//     connect(tabs, &QTabWidget::currentChanged, &group, [&](int inTab) {
//         group.setActiveHistory(&documentAt(inTab).history()); });
#pragma once

#include <qelundo/qt/Export.h>

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

Q_MOC_INCLUDE(<qelundo / qt / History.h>)

namespace qelundo::qt {

class History;

/// Histories of which one is active, like QUndoGroup.
class QELUNDO_QT_API HistoryGroup : public QObject {
    Q_OBJECT
    /// The active history, or null.
    Q_PROPERTY(qelundo::qt::History* activeHistory READ activeHistory WRITE setActiveHistory NOTIFY
            activeHistoryChanged)
    /// Whether the active history can undo.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    /// Whether the active history can redo.
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    /// The active history's undo text, or the bare "&Undo".
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoTextChanged)
    /// The active history's redo text, or the bare "&Redo".
    Q_PROPERTY(QString redoText READ redoText NOTIFY redoTextChanged)
    /// Whether the active history is clean (true without one).
    Q_PROPERTY(bool clean READ isClean NOTIFY cleanChanged)
    /// The active history's index (its done steps; 0 without one).
    Q_PROPERTY(int index READ index NOTIFY indexChanged)

public:
    /// Makes an empty group.
    explicit HistoryGroup(QObject* inParent = nullptr);
    /// Forgets the histories (they are not owned).
    ~HistoryGroup() override;

    /// Adds `inHistory` (not owned) unless it is in the group already; it
    /// does not become active.
    void addHistory(History* inHistory);
    /// Removes `inHistory`; when it was active, no history is active.
    void removeHistory(History* inHistory);
    /// Returns the histories, in the order added.
    QList<History*> histories() const;
    /// Returns the active history, or null.
    History* activeHistory() const;

    /// Returns whether the active history can undo.
    bool canUndo() const;
    /// Returns whether the active history can redo.
    bool canRedo() const;
    /// Returns the active history's undo text, or the bare "&Undo".
    QString undoText() const;
    /// Returns the active history's redo text, or the bare "&Redo".
    QString redoText() const;
    /// Returns whether the active history is clean (true without one).
    bool isClean() const;
    /// Returns the active history's index (History::index()), 0 without one.
    int index() const;

    /// Makes an undo action that follows the active history (see
    /// History::createUndoAction), owned by `inParent`.
    QAction* createUndoAction(QObject* inParent);
    /// Makes a redo action that follows the active history.
    QAction* createRedoAction(QObject* inParent);

public Q_SLOTS:
    /// Makes `inHistory` active (added first when it is not in the group);
    /// null makes none active.
    void setActiveHistory(qelundo::qt::History* inHistory);
    /// Undoes in the active history; never throws.
    void undo();
    /// Redoes in the active history; never throws.
    void redo();

Q_SIGNALS:
    /// Sent when another history (or none) becomes active, after the
    /// signals of what changed with it and before changed().
    void activeHistoryChanged(qelundo::qt::History* inHistory);
    /// Sent when canUndo() changes, also by a change of the active history.
    void canUndoChanged(bool inCanUndo);
    /// Sent when canRedo() changes.
    void canRedoChanged(bool inCanRedo);
    /// Sent when undoText() changes.
    void undoTextChanged(const QString& inText);
    /// Sent when redoText() changes.
    void redoTextChanged(const QString& inText);
    /// Sent when index() changes.
    void indexChanged(int inIndex);
    /// Sent when isClean() changes.
    void cleanChanged(bool inClean);
    /// Sent last, after every operation of the active history (its
    /// changed()) and after another history (or none) became active.
    void changed();
    /// Sent when an operation of the active history failed (its failed()),
    /// with the exception's message.
    void failed(const QString& inMessage);

private:
    void activeChanged();
    bool refreshState();
    void historyDestroyed(QObject* inHistory);

    QList<History*> mHistories;
    History* mActive = nullptr; // cleared when it is destroyed
    std::uint64_t mUpdates = 0;
    bool mCanUndo = false;
    bool mCanRedo = false;
    bool mClean = true;
    int mIndex = 0;
    QString mUndoText;
    QString mRedoText;
};

} // namespace qelundo::qt
