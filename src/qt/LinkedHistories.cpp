#include <qelundo/qt/LinkedHistories.h>

#include <qelundo/qt/History.h>

namespace qelundo::qt {

LinkedHistories::LinkedHistories(QObject* inParent)
    : QObject(inParent)
{ }

LinkedHistories::~LinkedHistories() = default;

void LinkedHistories::addHistory(History* inHistory)
{
    if (inHistory == nullptr || histories().contains(inHistory))
        return;
    mHistories.append(inHistory);
    connect(inHistory, &History::changed, this, [this, inHistory] { historyChanged(inHistory); });
    connect(inHistory, &QObject::destroyed, this, [this] { mHistories.removeAll(nullptr); });
}

void LinkedHistories::removeHistory(History* inHistory)
{
    if (inHistory == nullptr || !histories().contains(inHistory))
        return;
    disconnect(inHistory, nullptr, this, nullptr);
    mHistories.removeAll(inHistory);
}

QList<History*> LinkedHistories::histories() const
{
    QList<History*> held;
    for (const QPointer<History>& history : mHistories)
        if (history)
            held.append(history.data());
    return held;
}

// The refreshes send changed() in their turn: those are not passed on. A
// slot that destroys a history or this object meanwhile is harmless: the
// list is copied and each entry checked before its refresh.
void LinkedHistories::historyChanged(const History* inSource)
{
    if (mRefreshing)
        return;
    const QPointer<LinkedHistories> self(this);
    const QList<QPointer<History>> others = mHistories;
    mRefreshing = true;
    for (const QPointer<History>& history : others) {
        if (history && history != inSource)
            history->refresh();
        if (!self)
            return;
    }
    mRefreshing = false;
}

} // namespace qelundo::qt
