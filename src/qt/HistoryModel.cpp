#include <qelundo/qt/HistoryModel.h>

#include "../CommonRun.h"
#include "LanguageWatcher.h"
#include "Strings.h"

#include <qelcore/Localizer.h>
#include <qelundo/MultiUndoer.h>
#include <qelundo/qt/History.h>

#include <QBrush>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace qelundo::qt {

namespace {

// A row's serial number is read when first needed (the history finds one by
// searching its list): a long history shown anew costs one pass, not one
// search per row.
struct Row {
    ActionPtr action;
    std::int32_t serial;
    bool serialKnown;
    bool done;
};

} // namespace

// What the model shows: the listed actions (each held), the base serial
// number, and the current and clean rows, as of the last update.
struct HistoryModel::Rows {
    std::deque<Row> actions;
    std::int32_t baseSerial = 0;
    bool listed = false; // row 0 and the actions are rows of the model
    int current = -1; // -1: not among the rows
    int clean = -1;
    // What currentRowChanged and cleanRowChanged said last.
    int reportedCurrent = -1;
    int reportedClean = -1;
    // Counts the changes that make a running update start again: an update
    // asked for from inside it, a reset, another history.
    std::uint64_t epoch = 0;
    bool updating = false;
    bool syncing = false; // the model moves the selection itself
    bool selecting = false; // inside the selection model's currentChanged
    // An update was interrupted while it sent its dataChanged: the next one
    // sends one for every row.
    bool allDirty = false;
};

// Sets one of the rows' flags for a scope and puts the old value back at its
// end, unless a slot destroyed the model meanwhile.
class HistoryModel::FlagScope {
public:
    FlagScope(HistoryModel& ioModel, bool Rows::*inFlag)
        : mModel(&ioModel)
        , mFlag(inFlag)
        , mOld(ioModel.mRows.get()->*inFlag)
    {
        ioModel.mRows.get()->*inFlag = true;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope()
    {
        if (mModel)
            mModel->mRows.get()->*mFlag = mOld;
    }

private:
    QPointer<HistoryModel> mModel;
    bool Rows::*mFlag;
    bool mOld;
};

namespace {

// Rows whose data changed, as runs of neighbouring rows in ascending order.
class ChangedRows {
public:
    void add(int inRow)
    {
        if (inRow < 0)
            return;
        if (!mRuns.empty() && inRow >= mRuns.back().first - 1 && inRow <= mRuns.back().second + 1) {
            mRuns.back().first = std::min(mRuns.back().first, inRow);
            mRuns.back().second = std::max(mRuns.back().second, inRow);
            return;
        }
        mRuns.emplace_back(inRow, inRow);
    }

    // Sorted and merged.
    std::vector<std::pair<int, int>> runs()
    {
        std::sort(mRuns.begin(), mRuns.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& run : mRuns) {
            if (!merged.empty() && run.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        return merged;
    }

private:
    std::vector<std::pair<int, int>> mRuns;
};

// Where a shown row moves when rows [inFirst, inLast] are removed: -1 when
// it was one of them.
int RowAfterRemoval(int inRow, int inFirst, int inLast)
{
    if (inRow < inFirst)
        return inRow;
    if (inRow <= inLast)
        return -1;
    return inRow - (inLast - inFirst + 1);
}

} // namespace

HistoryModel::HistoryModel(History* inHistory, QObject* inParent)
    : QAbstractListModel(inParent)
    , mRows(std::make_unique<Rows>())
    // Not counted for branches: the clean-up after a constructor that throws (Qt
    // does not recover from failed allocations).
    , mSelection(new QItemSelectionModel(this, this)) // GCOVR_EXCL_BR_LINE
{
    connect(mSelection, &QItemSelectionModel::currentChanged, this,
        [this](
            const QModelIndex& inCurrent, const QModelIndex&) { selectedRowChanged(inCurrent); });
    if (detail::LanguageWatcher* watcher = detail::LanguageWatcher::instance())
        connect(watcher, &detail::LanguageWatcher::languageChanged, this,
            &HistoryModel::languageChanged);
    setHistory(inHistory);
}

// A model destroyed from code that a change of its selection calls (a jump
// after a click) leaves the selection model to finish its signal first.
HistoryModel::~HistoryModel()
{
    if (mRows->selecting) {
        mSelection->setParent(nullptr);
        mSelection->deleteLater();
    }
}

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
    return mRows->listed ? mRows->current : -1;
}

QModelIndex HistoryModel::currentIndex() const
{
    return index(currentRow(), 0);
}

int HistoryModel::cleanRow() const noexcept
{
    return mRows->listed ? mRows->clean : -1;
}

QString HistoryModel::emptyLabel() const
{
    if (!mEmptyLabel.isEmpty())
        return mEmptyLabel;
    return detail::ToQString(
        qelcore::config::Localizer::Translate("$$$/qelundo/qt/EmptyRow=<empty>"));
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
    if (cleanRow() >= 0)
        Q_EMIT dataChanged(index(mRows->clean, 0), index(mRows->clean, 0), { Qt::DecorationRole });
}

void HistoryModel::setHistory(History* inHistory)
{
    if (inHistory == mHistory)
        return;
    QPointer<HistoryModel> self(this);
    {
        FlagScope syncing(*this, &Rows::syncing);
        ++mRows->epoch;
        beginResetModel();
        if (mHistory)
            disconnect(mHistory, nullptr, this, nullptr);
        mHistory = inHistory;
        forgetRows();
        if (mHistory) {
            connect(mHistory, &History::changed, this, &HistoryModel::sync);
            connect(mHistory, &QObject::destroyed, this, &HistoryModel::historyDestroyed);
        }
        endResetModel();
    }
    if (!self)
        return;
    sync();
    if (self && mHistory == inHistory)
        Q_EMIT historyChanged(inHistory);
}

void HistoryModel::forgetRows()
{
    Rows& rows = *mRows;
    rows.actions.clear();
    rows.listed = false;
    rows.current = -1;
    rows.clean = -1;
    rows.allDirty = false;
}

void HistoryModel::historyDestroyed()
{
    QPointer<HistoryModel> self(this);
    {
        FlagScope syncing(*this, &Rows::syncing);
        ++mRows->epoch;
        beginResetModel();
        forgetRows();
        endResetModel();
    }
    if (self)
        reportRows();
    if (self && !mHistory)
        Q_EMIT historyChanged(nullptr);
}

// Slots connected to the model's signals may change the history, show
// another one or destroy the model: each signal ends the update when one of
// them happened, and the update starts again from what the history holds.
void HistoryModel::sync()
{
    ++mRows->epoch;
    if (mRows->updating)
        return;
    QPointer<HistoryModel> self(this);
    FlagScope updating(*this, &Rows::updating);
    std::uint64_t epoch = 0;
    do {
        epoch = mRows->epoch;
        update(epoch);
    } while (self && mRows->epoch != epoch);
}

void HistoryModel::update(std::uint64_t inEpoch)
{
    if (!mHistory)
        return;
    QPointer<HistoryModel> self(this);
    const auto interrupted = [this, &self, inEpoch] { return !self || mRows->epoch != inEpoch; };
    // Held, so that a slot that destroys the history leaves the list readable.
    const boost::intrusive_ptr<MultiUndoer> undoerRef = mHistory->undoerPtr();
    const MultiUndoer& undoer = *undoerRef;
    Rows& rows = *mRows;
    FlagScope syncing(*this, &Rows::syncing);

    if (!rows.listed) {
        beginInsertRows(QModelIndex(), 0, 0);
        rows.listed = true;
        rows.current = 0;
        endInsertRows();
        if (interrupted())
            return;
    }

    const std::size_t oldCount = rows.actions.size();
    const std::size_t newCount = undoer.size();
    const Action* oldest = newCount > 0 ? undoer.begin()->get() : nullptr;
    std::size_t dropped = 0;
    while (dropped < oldCount && rows.actions[dropped].action.get() != oldest)
        ++dropped;
    const std::size_t kept
        = dropped < oldCount ? qelundo::detail::CommonRun(rows.actions, dropped, undoer) : 0;

    if (dropped + kept < oldCount && !removeListedRows(dropped + kept + 1, oldCount, interrupted))
        return;
    if (dropped > 0 && !removeListedRows(1, dropped, interrupted))
        return;
    if (kept < newCount) {
        beginInsertRows(QModelIndex(), static_cast<int>(kept) + 1, static_cast<int>(newCount));
        for (auto action = undoer.begin() + static_cast<std::ptrdiff_t>(kept);
             action != undoer.end(); ++action)
            rows.actions.push_back(Row { *action, 0, false, (*action)->IsDone() });
        // The newest, when done (as after every post), has the current
        // serial number.
        if (rows.actions.back().done) {
            rows.actions.back().serial = undoer.GetCurSerialNumber();
            rows.actions.back().serialKnown = true;
        }
        endInsertRows();
        if (interrupted())
            return;
    }
    if (!updateData(undoer, static_cast<int>(kept), interrupted))
        return;

    syncSelection();
    if (!interrupted())
        reportRows();
}

template <class Interrupted>
bool HistoryModel::removeListedRows(
    std::size_t inFirst, std::size_t inLast, const Interrupted& inInterrupted)
{
    Rows& rows = *mRows;
    const int first = static_cast<int>(inFirst);
    const int last = static_cast<int>(inLast);
    beginRemoveRows(QModelIndex(), first, last);
    rows.actions.erase(rows.actions.begin() + static_cast<std::ptrdiff_t>(inFirst) - 1,
        rows.actions.begin() + static_cast<std::ptrdiff_t>(inLast));
    rows.current = RowAfterRemoval(rows.current, first, last);
    rows.clean = RowAfterRemoval(rows.clean, first, last);
    endRemoveRows();
    return !inInterrupted();
}

// The kept rows' done flags (a jump that passes over a stale action leaves
// it done among undone ones), the newest kept row's serial number (a growing
// step takes a new one in place), the base serial number, and the current
// and clean rows; then one dataChanged per run of changed rows among the
// first `inKept` actions' rows (inserted rows are new to the views).
template <class Interrupted>
bool HistoryModel::updateData(
    const MultiUndoer& inUndoer, int inKept, const Interrupted& inInterrupted)
{
    Rows& rows = *mRows;
    ChangedRows changed;
    std::size_t undone = 0;
    for (int row = 1; row <= inKept; ++row) {
        Row& entry = rows.actions[static_cast<std::size_t>(row) - 1];
        const bool done = entry.action->IsDone();
        if (done != entry.done) {
            entry.done = done;
            changed.add(row);
        }
        undone += done ? 0 : 1;
    }
    for (auto entry = rows.actions.begin() + inKept; entry != rows.actions.end(); ++entry)
        undone += entry->done ? 0 : 1;
    // Only the newest listed action, done, can have grown.
    if (inKept > 0 && static_cast<std::uint64_t>(inKept) == inUndoer.size()) {
        Row& newest = rows.actions[static_cast<std::size_t>(inKept) - 1];
        if (newest.done) {
            const std::int32_t serial = inUndoer.GetCurSerialNumber();
            if (newest.serialKnown && serial != newest.serial)
                changed.add(inKept);
            newest.serial = serial;
            newest.serialKnown = true;
        }
    }
    const std::int32_t base = inUndoer.GetBaseSerialNumber();
    if (base != rows.baseSerial) {
        rows.baseSerial = base;
        changed.add(0);
    }

    // The state the level names (count - level), which a jump to its row
    // keeps: after a jump over a stale action, done and undone rows
    // interleave and the newest done action's row would name another state.
    const int current = static_cast<int>(rows.actions.size() - undone);
    const int clean = findSerialRow(mHistory->cleanSerialNumber());
    if (current != rows.current) {
        changed.add(rows.current);
        changed.add(current);
        rows.current = current;
    }
    if (clean != rows.clean) {
        changed.add(rows.clean);
        changed.add(clean);
        rows.clean = clean;
    }

    std::vector<std::pair<int, int>> runs;
    if (rows.allDirty)
        runs.emplace_back(0, inKept);
    else
        runs = changed.runs();
    rows.allDirty = true;
    for (const auto& [first, last] : runs) {
        const int end = std::min(last, inKept);
        if (first > end)
            continue;
        Q_EMIT dataChanged(index(first, 0), index(end, 0));
        if (inInterrupted())
            return false;
    }
    rows.allDirty = false;
    return true;
}

std::int32_t HistoryModel::serialAt(std::size_t inIndex) const
{
    Row& entry = mRows->actions[inIndex];
    if (!entry.serialKnown && mHistory) {
        if (const std::optional<std::int32_t> serial
            = mHistory->undoer().GetSerialNumber(entry.action.get())) {
            entry.serial = *serial;
            entry.serialKnown = true;
        }
    }
    return entry.serial;
}

// The listed actions' serial numbers grow from the oldest to the newest,
// modulo 2^32: counted from the oldest they are sorted, and a binary search
// reads a logarithm of them.
int HistoryModel::findSerialRow(std::optional<std::int32_t> inSerial) const
{
    const Rows& rows = *mRows;
    if (!inSerial)
        return -1;
    if (*inSerial == rows.baseSerial)
        return 0;
    if (rows.actions.empty())
        return -1;
    const auto first = static_cast<std::uint32_t>(serialAt(0));
    const auto distance
        = [first](std::int32_t inValue) { return static_cast<std::uint32_t>(inValue) - first; };
    const std::uint32_t wanted = distance(*inSerial);
    std::size_t low = 0;
    std::size_t high = rows.actions.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (distance(serialAt(middle)) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == rows.actions.size() || serialAt(low) != *inSerial)
        return -1;
    return static_cast<int>(low) + 1;
}

// Tells about a new current or clean row; a slot may destroy the model.
void HistoryModel::reportRows()
{
    QPointer<HistoryModel> self(this);
    const int current = currentRow();
    if (current != mRows->reportedCurrent) {
        mRows->reportedCurrent = current;
        Q_EMIT currentRowChanged(current);
        if (!self)
            return;
    }
    const int clean = cleanRow();
    if (clean != mRows->reportedClean) {
        mRows->reportedClean = clean;
        Q_EMIT cleanRowChanged(clean);
    }
}

void HistoryModel::syncSelection()
{
    const QModelIndex current = currentIndex();
    if (mSelection->currentIndex() == current && mSelection->isSelected(current))
        return;
    FlagScope syncing(*this, &Rows::syncing);
    mSelection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void HistoryModel::selectedRowChanged(const QModelIndex& inCurrent)
{
    if (mRows->syncing)
        return;
    // Code that clears the selection's current index gets the current row
    // back: the selection follows the history.
    QPointer<HistoryModel> self(this);
    FlagScope selecting(*this, &Rows::selecting);
    if (inCurrent.isValid())
        jumpToRow(inCurrent.row());
    if (!self)
        return;
    // A jump that failed leaves the selection on the row the history really
    // stands on, also after the view has finished selecting the clicked row.
    syncSelection();
    QMetaObject::invokeMethod(this, &HistoryModel::syncSelection, Qt::QueuedConnection);
}

void HistoryModel::jumpToRow(int inRow)
{
    if (!mHistory || !mRows->listed || inRow < 0 || inRow > static_cast<int>(mRows->actions.size()))
        return;
    if (inRow != mRows->current)
        mHistory->setLevel(static_cast<int>(mRows->actions.size()) - inRow);
}

int HistoryModel::rowCount(const QModelIndex& inParent) const
{
    if (inParent.isValid() || !mRows->listed)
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
        return entry ? serialAt(static_cast<std::size_t>(row) - 1) : mRows->baseSerial;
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
