// HistoryView: a list of a history's states that jumps to the one clicked.
//
// The view shows a History, or the active history of a HistoryGroup, through
// its own HistoryModel: the opened state first, then one row per action,
// undone ones greyed, the current row selected, an optional icon on the
// clean row. Selecting a row (mouse or keyboard) jumps the history there.
//
//     qelundo::qt::HistoryView view(&group);              // follows the active history
//     view.setCleanIcon(QIcon::fromTheme("document-save"));
//     dock->setWidget(&view);
#pragma once

#include <qelundo/qt/Export.h>

#include <QIcon>
#include <QListView>
#include <QPointer>

namespace qelundo::qt {

class History;
class HistoryGroup;
class HistoryModel;

/// A QListView of a History's states, like QUndoView.
class QELUNDO_QT_API HistoryView : public QListView {
    Q_OBJECT
    /// The label of the opened row.
    Q_PROPERTY(QString emptyLabel READ emptyLabel WRITE setEmptyLabel)
    /// The icon of the clean row.
    Q_PROPERTY(QIcon cleanIcon READ cleanIcon WRITE setCleanIcon)

public:
    /// Makes a view that shows nothing until setHistory() or setGroup().
    explicit HistoryView(QWidget* inParent = nullptr);
    /// Makes a view of `inHistory`.
    explicit HistoryView(History* inHistory, QWidget* inParent = nullptr);
    /// Makes a view of the active history of `inGroup`.
    explicit HistoryView(HistoryGroup* inGroup, QWidget* inParent = nullptr);
    /// Destroys the view and its model.
    ~HistoryView() override;

    /// Returns the history shown, or null.
    History* history() const;
    /// Returns the group followed, or null.
    HistoryGroup* group() const;
    /// Returns the view's model.
    HistoryModel* historyModel() const noexcept { return mModel; }

    /// Returns the label of the opened row.
    QString emptyLabel() const;
    /// Sets the label of the opened row (empty: the localised "<empty>").
    void setEmptyLabel(const QString& inLabel);
    /// Returns the icon of the clean row.
    QIcon cleanIcon() const;
    /// Sets the icon of the clean row (a null icon: no mark).
    void setCleanIcon(const QIcon& inIcon);

public Q_SLOTS:
    /// Shows `inHistory` (may be null) and stops following a group.
    void setHistory(qelundo::qt::History* inHistory);
    /// Follows the active history of `inGroup` (may be null).
    void setGroup(qelundo::qt::HistoryGroup* inGroup);

protected:
    /// Fits the icon size to the new font's height.
    void changeEvent(QEvent* inEvent) override;

private:
    void showHistory(History* inHistory);
    void fitIconToText();

    HistoryModel* mModel;
    QPointer<HistoryGroup> mGroup;
};

} // namespace qelundo::qt
