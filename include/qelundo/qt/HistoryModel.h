// HistoryModel: a list model of a History, for QListView and QML.
//
// Row 0 stands for the state before the oldest listed action (the "opened"
// row, labelled "<empty>"); then one row per action, oldest first, with its
// name and whether it is done. The current row is the state the history's
// level names, count() - level() (the newest done action's row, 0 when none
// is, unless a jump passed over a stale action and left done and undone
// actions interleaved), so that jumping to it moves nothing; the clean row is
// the one whose serial number is the clean state's. The model follows the history with fine-grained signals (rows
// inserted, removed, data changed), never a reset while it shows the same
// history, so a view keeps its selection and scroll position. Its selection
// model follows the current row; making another row current jumps there.
//
//     qelundo::qt::HistoryModel model(&history);
//     QListView view;
//     view.setModel(&model);
//     view.setSelectionModel(model.selectionModel());  // clicking a row jumps
//     model.setCleanIcon(QIcon(":/saved.png"));        // marks the saved row
//
// The model updates on the history's changed() signal, which comes last
// after every operation: a post costs it one removed and one inserted row
// and one pass over the done flags (a jump that passes over a stale action
// leaves it done among undone ones); a row's serial number is read when
// first needed, so a long history is shown in one pass. It holds a
// reference to every listed action, so what it shows stays valid between a
// change of the history and the model's update. It forgets its history when
// that is destroyed (then it has no rows). A slot connected to its signals
// may post, undo, show another history or destroy the history or the model:
// the update then starts again from what the history holds, or stops.
#pragma once

#include <qelundo/qt/Export.h>

#include <QAbstractListModel>
#include <QIcon>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QItemSelectionModel;
QT_END_NAMESPACE

Q_MOC_INCLUDE(<qelundo / qt / History.h>)

namespace qelundo {
class MultiUndoer;
}

namespace qelundo::qt {

class History;

/// The rows of a History: the opened state, then one per action.
class QELUNDO_QT_API HistoryModel : public QAbstractListModel {
    Q_OBJECT
    /// The history shown, or null.
    Q_PROPERTY(qelundo::qt::History* history READ history WRITE setHistory NOTIFY historyChanged)
    /// The row of the current state.
    Q_PROPERTY(int currentRow READ currentRow WRITE jumpToRow NOTIFY currentRowChanged)
    /// The row of the clean state, or -1 when it is not listed.
    Q_PROPERTY(int cleanRow READ cleanRow NOTIFY cleanRowChanged)

public:
    /// The data roles beyond Qt's; their names for QML are "done",
    /// "current", "clean" and "serialNumber" ("display" is the name).
    enum Role {
        DoneRole = Qt::UserRole + 1, ///< bool: the row's action is done (row 0: true).
        CurrentRole, ///< bool: the row is the current state.
        CleanRole, ///< bool: the row is the clean state.
        SerialNumberRole, ///< int: the row's serial number (row 0: the base serial number).
    };

    /// Makes a model that shows `inHistory` (may be null).
    explicit HistoryModel(History* inHistory = nullptr, QObject* inParent = nullptr);
    /// Drops the references to the listed actions.
    ~HistoryModel() override;

    /// Returns the history shown, or null.
    History* history() const noexcept;
    /// Shows `inHistory` (may be null), with a model reset.
    void setHistory(History* inHistory);

    /// Returns the selection model that follows the current row; making one
    /// of its rows current jumps there. Owned by the model.
    QItemSelectionModel* selectionModel() const noexcept;

    /// Returns the row of the current state (-1 without a history).
    int currentRow() const noexcept;
    /// Returns the index of the current row.
    QModelIndex currentIndex() const;
    /// Returns the row whose serial number is the clean one, or -1.
    int cleanRow() const noexcept;

    /// Returns the label of row 0: the one set, or the localised "<empty>".
    QString emptyLabel() const;
    /// Sets the label of row 0; an empty text goes back to the localised one.
    void setEmptyLabel(const QString& inLabel);
    /// Returns the icon that marks the clean row.
    QIcon cleanIcon() const;
    /// Sets the icon that marks the clean row (a null icon: no mark).
    void setCleanIcon(const QIcon& inIcon);

    /// Returns the number of rows: the actions and the opened row, or 0
    /// without a history.
    int rowCount(const QModelIndex& inParent = QModelIndex()) const override;
    /// Returns the data of one row for Qt's display, decoration and
    /// foreground roles and for the roles above.
    QVariant data(const QModelIndex& inIndex, int inRole = Qt::DisplayRole) const override;
    /// Returns the role names for QML.
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    /// Jumps the history to the state of row `inRow` (History::setLevel
    /// with the level count() - `inRow`); does nothing for the current row
    /// and for a row that does not exist.
    void jumpToRow(int inRow);

Q_SIGNALS:
    /// Sent when the model shows another history.
    void historyChanged(qelundo::qt::History* inHistory);
    /// Sent when the current row changes.
    void currentRowChanged(int inRow);
    /// Sent when the clean row changes.
    void cleanRowChanged(int inRow);

private:
    struct Rows;
    class FlagScope;

    void sync();
    void update(std::uint64_t inEpoch);
    template <class Interrupted>
    bool removeListedRows(
        std::size_t inFirst, std::size_t inLast, const Interrupted& inInterrupted);
    template <class Interrupted>
    bool updateData(const MultiUndoer& inUndoer, int inKept, const Interrupted& inInterrupted);
    void reportRows();
    void forgetRows();
    std::int32_t serialAt(std::size_t inIndex) const;
    int findSerialRow(std::optional<std::int32_t> inSerial) const;
    void syncSelection();
    void selectedRowChanged(const QModelIndex& inCurrent);
    void historyDestroyed();
    void languageChanged();

    std::unique_ptr<Rows> mRows;
    QPointer<History> mHistory;
    QItemSelectionModel* mSelection;
    QString mEmptyLabel;
    QIcon mCleanIcon;
};

} // namespace qelundo::qt
