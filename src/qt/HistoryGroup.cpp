#include <qelundo/qt/HistoryGroup.h>

#include <qelundo/qt/History.h>

#include "MenuAction.h"

#include <QPointer>

namespace qelundo::qt {

HistoryGroup::HistoryGroup(QObject* inParent)
    : QObject(inParent)
    , mUndoText(History::bareUndoText())
    , mRedoText(History::bareRedoText())
{ }

HistoryGroup::~HistoryGroup() = default;

void HistoryGroup::addHistory(History* inHistory)
{
    if (!inHistory || mHistories.contains(inHistory))
        return;
    mHistories.append(inHistory);
    connect(inHistory, &QObject::destroyed, this, &HistoryGroup::historyDestroyed);
}

void HistoryGroup::removeHistory(History* inHistory)
{
    if (!mHistories.removeOne(inHistory))
        return;
    disconnect(inHistory, nullptr, this, nullptr);
    if (mActive == inHistory)
        setActiveHistory(nullptr);
}

void HistoryGroup::historyDestroyed(QObject* inHistory)
{
    // The object is no History any more; only its address is compared.
    mHistories.removeIf([inHistory](History* inListed) { return inListed == inHistory; });
    if (inHistory != mActive)
        return;
    mActive = nullptr;
    QPointer<HistoryGroup> self(this);
    // True only when no slot made another history active (see refreshState).
    if (refreshState())
        Q_EMIT activeHistoryChanged(nullptr);
    if (self && !mActive)
        Q_EMIT changed();
}

QList<History*> HistoryGroup::histories() const
{
    return mHistories;
}

History* HistoryGroup::activeHistory() const
{
    return mActive;
}

bool HistoryGroup::canUndo() const
{
    return mCanUndo;
}

bool HistoryGroup::canRedo() const
{
    return mCanRedo;
}

QString HistoryGroup::undoText() const
{
    return mUndoText;
}

QString HistoryGroup::redoText() const
{
    return mRedoText;
}

bool HistoryGroup::isClean() const
{
    return mClean;
}

int HistoryGroup::index() const
{
    return mIndex;
}

void HistoryGroup::setActiveHistory(History* inHistory)
{
    if (inHistory == mActive) {
        activeChanged();
        return;
    }
    if (mActive) {
        disconnect(mActive, &History::changed, this, &HistoryGroup::activeChanged);
        disconnect(mActive, &History::failed, this, &HistoryGroup::failed);
    }
    addHistory(inHistory);
    mActive = inHistory;
    if (mActive) {
        connect(mActive, &History::changed, this, &HistoryGroup::activeChanged);
        connect(mActive, &History::failed, this, &HistoryGroup::failed);
    }
    QPointer<HistoryGroup> self(this);
    // True only when no slot made another history active (see refreshState).
    if (refreshState())
        Q_EMIT activeHistoryChanged(inHistory);
    if (self && mActive == inHistory)
        Q_EMIT changed();
}

void HistoryGroup::activeChanged()
{
    if (refreshState()) // true only while the group lives
        Q_EMIT changed();
}

// Reads the active history and sends the signals for what differs. Returns
// false when a slot destroyed the group or made another history active
// meanwhile (the nested update has sent what is true now): every change of
// the active history refreshes, so true means that it is unchanged.
bool HistoryGroup::refreshState()
{
    const History* active = mActive;
    const bool canUndo = active && active->canUndo();
    const bool canRedo = active && active->canRedo();
    const bool clean = !active || active->isClean();
    const int index = active ? active->index() : 0;
    const QString undoText = active ? active->undoText() : History::bareUndoText();
    const QString redoText = active ? active->redoText() : History::bareRedoText();
    const bool undoChanged = canUndo != mCanUndo;
    const bool redoChanged = canRedo != mCanRedo;
    const bool cleanStateChanged = clean != mClean;
    const bool indexDiffers = index != mIndex;
    const bool undoTextDiffers = undoText != mUndoText;
    const bool redoTextDiffers = redoText != mRedoText;
    mCanUndo = canUndo;
    mCanRedo = canRedo;
    mClean = clean;
    mIndex = index;
    mUndoText = undoText;
    mRedoText = redoText;

    const std::uint64_t update = ++mUpdates;
    QPointer<HistoryGroup> self(this);
    const auto current = [this, &self, update] { return self && mUpdates == update; };
    if (undoChanged)
        Q_EMIT canUndoChanged(canUndo);
    if (current() && redoChanged)
        Q_EMIT canRedoChanged(canRedo);
    if (current() && undoTextDiffers)
        Q_EMIT undoTextChanged(undoText);
    if (current() && redoTextDiffers)
        Q_EMIT redoTextChanged(redoText);
    if (current() && indexDiffers)
        Q_EMIT indexChanged(index);
    if (current() && cleanStateChanged)
        Q_EMIT cleanChanged(clean);
    return current();
}

void HistoryGroup::undo()
{
    if (mActive)
        mActive->undo();
}

void HistoryGroup::redo()
{
    if (mActive)
        mActive->redo();
}

QAction* HistoryGroup::createUndoAction(QObject* inParent)
{
    return detail::MakeMenuAction(*this, inParent, true);
}

QAction* HistoryGroup::createRedoAction(QObject* inParent)
{
    return detail::MakeMenuAction(*this, inParent, false);
}

} // namespace qelundo::qt
