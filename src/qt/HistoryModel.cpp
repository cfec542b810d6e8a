#include <qelundo/qt/HistoryModel.h>

#include "LanguageWatcher.h"
#include "Strings.h"

#include <qelcore/Localizer.h>
#include <qelundo/qt/History.h>

#include <QBrush>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPalette>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>

namespace qelundo::qt {

namespace {

struct Row {
    ActionPtr action;
    std::int32_t serial;
    bool done;
};

} // namespace

// What the model shows: the listed actions (each held), the base serial
// number, and the current and clean rows, as of the last update.
struct HistoryModel::Rows {
    std::deque<Row> actions;
    std::int32_t baseSerial = 0;
    int current = -1;
    int clean = -1;
    bool syncing = false;
};

namespace {

// The listed actions' serial numbers grow from the oldest to the newest,
// modulo 2^32: counted from the oldest they are sorted.
int FindSerialRow(
    const std::deque<Row>& inRows, std::int32_t inBase, std::optional<std::int32_t> inSerial)
{
    if (!inSerial)
        return -1;
    if (*inSerial == inBase)
        return 0;
    if (inRows.empty())
        return -1;
    const auto distance = [first = inRows.front().serial](std::int32_t inValue) {
        return static_cast<std::uint32_t>(inValue) - static_cast<std::uint32_t>(first);
    };
    const std::uint32_t wanted = distance(*inSerial);
    const auto found = std::lower_bound(inRows.begin(), inRows.end(), wanted,
        [&distance](const Row& inRow, std::uint32_t inWanted) {
            return distance(inRow.serial) < inWanted;
        });
    if (found == inRows.end() || found->serial != *inSerial)
        return -1;
    return static_cast<int>(found - inRows.begin()) + 1;
}

// The length of the run of old rows, starting at `inFirst`, that the
// undoer still lists from its oldest action on. The history changes only at
// its two ends, so the rows that match form one prefix of the run.
std::size_t CommonRun(
    const std::deque<Row>& inRows, std::size_t inFirst, const MultiUndoer& inUndoer)
{
    std::size_t low = 1;
    std::size_t high = std::min<std::size_t>(inRows.size() - inFirst, inUndoer.size());
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (inRows[inFirst + middle - 1].action
            == inUndoer.begin()[static_cast<std::ptrdiff_t>(middle) - 1])
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The serial number of a listed action. The newest action, when done (as
// after every post), is the current state's, found without searching the
// list.
std::int32_t SerialNumberOf(const MultiUndoer& inUndoer, MultiUndoer::const_iterator inAction)
{
    if (inAction + 1 == inUndoer.end() && (*inAction)->IsDone())
        return inUndoer.GetCurSerialNumber();
    return inUndoer.GetSerialNumber(inAction->get()).value_or(0);
}

} // namespace

HistoryModel::HistoryModel(History* inHistory, QObject* inParent)
    : QAbstractListModel(inParent)
    , mRows(std::make_unique<Rows>())
    , mSelection(new QItemSelectionModel(this, this))
{
    connect(mSelection, &QItemSelectionModel::currentChanged, this,
        [this](
            const QModelIndex& inCurrent, const QModelIndex&) { selectedRowChanged(inCurrent); });
    if (detail::LanguageWatcher* watcher = detail::LanguageWatcher::instance())
        connect(watcher, &detail::LanguageWatcher::languageChanged, this,
            &HistoryModel::languageChanged);
    setHistory(inHistory);
}

HistoryModel::~HistoryModel() = default;

History* HistoryModel::history() const noexcept
{
    return mHistory.data();
}

QItemSelectionModel* HistoryModel::selectionModel() const noexcept
{
    return mSelection;
}

int HistoryModel::currentRow() const noexcept
{
    return mRows->current;
}

QModelIndex HistoryModel::currentIndex() const
{
    return index(mRows->current, 0);
}

int HistoryModel::cleanRow() const noexcept
{
    return mRows->clean;
}

QString HistoryModel::emptyLabel() const
{
    if (!mEmptyLabel.isEmpty())
        return mEmptyLabel;
    return detail::ToQString(
        qelcore::config::Localizer::Get()->Localize("$$$/qelundo/qt/EmptyRow=<empty>"));
}

void HistoryModel::setEmptyLabel(const QString& inLabel)
{
    mEmptyLabel = inLabel;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(0, 0), { Qt::DisplayRole });
}

QIcon HistoryModel::cleanIcon() const
{
    return mCleanIcon;
}

void HistoryModel::setCleanIcon(const QIcon& inIcon)
{
    mCleanIcon = inIcon;
    if (mRows->clean >= 0)
        Q_EMIT dataChanged(index(mRows->clean, 0), index(mRows->clean, 0), { Qt::DecorationRole });
}

void HistoryModel::setHistory(History* inHistory)
{
    if (inHistory == mHistory)
        return;
    {
        QScopedValueRollback<bool> syncing(mRows->syncing, true);
        beginResetModel();
        if (mHistory)
            disconnect(mHistory, nullptr, this, nullptr);
        mHistory = inHistory;
        mRows->actions.clear();
        mRows->current = -1;
        mRows->clean = -1;
        if (mHistory) {
            connect(mHistory, &History::changed, this, &HistoryModel::sync);
            connect(mHistory, &QObject::destroyed, this, &HistoryModel::historyDestroyed);
        }
        endResetModel();
    }
    sync();
    Q_EMIT historyChanged(inHistory);
}

void HistoryModel::historyDestroyed()
{
    QScopedValueRollback<bool> syncing(mRows->syncing, true);
    beginResetModel();
    mRows->actions.clear();
    mRows->current = -1;
    mRows->clean = -1;
    endResetModel();
    Q_EMIT historyChanged(nullptr);
}

void HistoryModel::sync()
{
    if (!mHistory)
        return;
    QScopedValueRollback<bool> syncing(mRows->syncing, true);
    Rows& rows = *mRows;
    const MultiUndoer& undoer = mHistory->undoer();
    const std::size_t oldCount = rows.actions.size();
    const std::size_t newCount = undoer.size();

    const Action* oldest = newCount > 0 ? undoer.begin()->get() : nullptr;
    std::size_t dropped = 0;
    while (dropped < oldCount && rows.actions[dropped].action.get() != oldest)
        ++dropped;
    const std::size_t kept = dropped < oldCount ? CommonRun(rows.actions, dropped, undoer) : 0;

    const bool hadRow0 = rows.current >= 0;
    if (!hadRow0) {
        beginInsertRows(QModelIndex(), 0, 0);
        rows.current = 0;
        endInsertRows();
    }
    if (dropped + kept < oldCount) {
        beginRemoveRows(
            QModelIndex(), static_cast<int>(dropped + kept) + 1, static_cast<int>(oldCount));
        rows.actions.erase(
            rows.actions.begin() + static_cast<std::ptrdiff_t>(dropped + kept), rows.actions.end());
        endRemoveRows();
    }
    if (dropped > 0) {
        beginRemoveRows(QModelIndex(), 1, static_cast<int>(dropped));
        rows.actions.erase(
            rows.actions.begin(), rows.actions.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    if (kept < newCount) {
        beginInsertRows(QModelIndex(), static_cast<int>(kept) + 1, static_cast<int>(newCount));
        for (auto action = undoer.begin() + static_cast<std::ptrdiff_t>(kept);
             action != undoer.end(); ++action)
            rows.actions.push_back(
                Row { *action, SerialNumberOf(undoer, action), (*action)->IsDone() });
        endInsertRows();
    }

    // The done flags change only between the old and the new current row.
    const auto keptRow = [&](int inOldRow) {
        if (inOldRow <= 0)
            return inOldRow;
        const int row = inOldRow - static_cast<int>(dropped);
        return row >= 1 && row <= static_cast<int>(kept) ? row : -1;
    };
    const int oldCurrent = keptRow(hadRow0 ? rows.current : 0);
    const int oldClean = keptRow(rows.clean);
    // The history's own level: read once per operation, and what its signals
    // said.
    const auto level = static_cast<std::size_t>(std::max(mHistory->level(), 0));
    const int newCurrent = static_cast<int>(newCount - std::min(level, newCount));
    const std::int32_t oldBase = rows.baseSerial;
    rows.baseSerial = undoer.GetBaseSerialNumber();
    const int newClean
        = FindSerialRow(rows.actions, rows.baseSerial, mHistory->cleanSerialNumber());
    const int previousCurrent = rows.current;
    const int previousClean = rows.clean;
    rows.current = newCurrent;
    rows.clean = newClean;

    const int lastKept = static_cast<int>(kept);
    const auto changedRows = [&](int inFirst, int inLast) {
        inFirst = std::max(inFirst, 0);
        inLast = std::min(inLast, lastKept);
        if (inFirst <= inLast)
            Q_EMIT dataChanged(index(inFirst, 0), index(inLast, 0));
    };
    const int movedFirst = oldCurrent >= 0 ? std::min(oldCurrent, newCurrent) : newCurrent;
    const int movedLast = oldCurrent >= 0 ? std::max(oldCurrent, newCurrent) : newCurrent;
    for (int row = std::max(1, movedFirst); row <= std::min(movedLast, lastKept); ++row) {
        Row& entry = rows.actions[static_cast<std::size_t>(row) - 1];
        entry.done = entry.action->IsDone();
    }
    if (oldCurrent != newCurrent || previousCurrent != newCurrent)
        changedRows(movedFirst, movedLast);
    if (oldClean != newClean || previousClean != newClean) {
        changedRows(oldClean, oldClean);
        changedRows(newClean, newClean);
    }
    if (oldBase != rows.baseSerial && oldClean != 0 && newClean != 0)
        changedRows(0, 0);

    syncSelection();
    if (previousCurrent != newCurrent)
        Q_EMIT currentRowChanged(newCurrent);
    if (previousClean != newClean)
        Q_EMIT cleanRowChanged(newClean);
}

void HistoryModel::syncSelection()
{
    const QModelIndex current = currentIndex();
    if (mSelection->currentIndex() == current && mSelection->isSelected(current))
        return;
    QScopedValueRollback<bool> syncing(mRows->syncing, true);
    mSelection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void HistoryModel::selectedRowChanged(const QModelIndex& inCurrent)
{
    if (mRows->syncing || !inCurrent.isValid())
        return;
    jumpToRow(inCurrent.row());
    // A jump that failed leaves the selection on the row the history really
    // stands on, also after the view has finished selecting the clicked row.
    syncSelection();
    QMetaObject::invokeMethod(this, &HistoryModel::syncSelection, Qt::QueuedConnection);
}

void HistoryModel::jumpToRow(int inRow)
{
    if (!mHistory || inRow < 0 || inRow > static_cast<int>(mRows->actions.size()))
        return;
    if (inRow != mRows->current)
        mHistory->setLevel(static_cast<int>(mRows->actions.size()) - inRow);
}

int HistoryModel::rowCount(const QModelIndex& inParent) const
{
    if (inParent.isValid() || mRows->current < 0)
        return 0;
    return static_cast<int>(mRows->actions.size()) + 1;
}

QVariant HistoryModel::data(const QModelIndex& inIndex, int inRole) const
{
    if (!checkIndex(inIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = inIndex.row();
    const Row* entry = row > 0 ? &mRows->actions[static_cast<std::size_t>(row) - 1] : nullptr;
    const bool done = entry ? entry->done : true;
    switch (inRole) {
    case Qt::DisplayRole:
        try {
            return entry ? detail::ToQString(entry->action->GetActionString()) : emptyLabel();
        } catch (...) {
            return QVariant();
        }
    case Qt::DecorationRole:
        if (row == mRows->clean && !mCleanIcon.isNull())
            return mCleanIcon;
        return QVariant();
    case Qt::ForegroundRole:
        if (!done)
            return QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
        return QVariant();
    case DoneRole:
        return done;
    case CurrentRole:
        return row == mRows->current;
    case CleanRole:
        return row == mRows->clean;
    case SerialNumberRole:
        return entry ? entry->serial : mRows->baseSerial;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(DoneRole, "done");
    names.insert(CurrentRole, "current");
    names.insert(CleanRole, "clean");
    names.insert(SerialNumberRole, "serialNumber");
    return names;
}

void HistoryModel::languageChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), { Qt::DisplayRole });
}

} // namespace qelundo::qt
