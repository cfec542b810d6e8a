#include <qelundo/qt/HistoryView.h>

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryModel.h>

#include <QItemSelectionModel>

namespace qelundo::qt {

HistoryView::HistoryView(QWidget* inParent)
    : QListView(inParent)
    , mModel(new HistoryModel(nullptr, this))
{
    setModel(mModel);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(mModel->selectionModel());
    delete own;
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(mModel, &HistoryModel::currentRowChanged, this,
        [this] { scrollTo(mModel->currentIndex()); });
}

HistoryView::HistoryView(History* inHistory, QWidget* inParent)
    : HistoryView(inParent)
{
    setHistory(inHistory);
}

HistoryView::HistoryView(HistoryGroup* inGroup, QWidget* inParent)
    : HistoryView(inParent)
{
    setGroup(inGroup);
}

HistoryView::~HistoryView() = default;

History* HistoryView::history() const
{
    return mModel->history();
}

HistoryGroup* HistoryView::group() const
{
    return mGroup.data();
}

QString HistoryView::emptyLabel() const
{
    return mModel->emptyLabel();
}

void HistoryView::setEmptyLabel(const QString& inLabel)
{
    mModel->setEmptyLabel(inLabel);
}

QIcon HistoryView::cleanIcon() const
{
    return mModel->cleanIcon();
}

void HistoryView::setCleanIcon(const QIcon& inIcon)
{
    mModel->setCleanIcon(inIcon);
}

void HistoryView::setHistory(History* inHistory)
{
    setGroup(nullptr);
    showHistory(inHistory);
}

void HistoryView::setGroup(HistoryGroup* inGroup)
{
    if (inGroup == mGroup)
        return;
    if (mGroup)
        disconnect(mGroup, nullptr, this, nullptr);
    mGroup = inGroup;
    if (mGroup) {
        connect(mGroup, &HistoryGroup::activeHistoryChanged, this, &HistoryView::showHistory);
        showHistory(mGroup->activeHistory());
    } else {
        showHistory(nullptr);
    }
}

void HistoryView::showHistory(History* inHistory)
{
    mModel->setHistory(inHistory);
    scrollTo(mModel->currentIndex());
}

} // namespace qelundo::qt
