#include <qelundo/qt/HistoryView.h>

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryModel.h>

#include <QEvent>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace qelundo::qt {

namespace {

// Rows without the clean icon get a blank one of the same size while the
// model has a clean icon, so that every name starts at the same place and
// every row (one size for all) has room for the icon.
class HistoryItemDelegate final : public QStyledItemDelegate {
public:
    HistoryItemDelegate(const HistoryModel& inModel, QObject* inParent)
        : QStyledItemDelegate(inParent)
        , mModel(inModel)
    { }

protected:
    void initStyleOption(QStyleOptionViewItem* ioOption, const QModelIndex& inIndex) const override
    {
        QStyledItemDelegate::initStyleOption(ioOption, inIndex);
        if (ioOption->features & QStyleOptionViewItem::HasDecoration || mModel.cleanIcon().isNull())
            return;
        if (mBlank.isNull()) {
            QPixmap blank(ioOption->decorationSize);
            blank.fill(Qt::transparent);
            mBlank = QIcon(blank);
        }
        ioOption->features |= QStyleOptionViewItem::HasDecoration;
        ioOption->icon = mBlank;
    }

private:
    const HistoryModel& mModel;
    mutable QIcon mBlank;
};

} // namespace

HistoryView::HistoryView(QWidget* inParent)
    : QListView(inParent)
    // Not counted for branches: the clean-up after a constructor that throws (Qt
    // does not recover from failed allocations).
    , mModel(new HistoryModel(nullptr, this)) // GCOVR_EXCL_BR_LINE
{
    setModel(mModel);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(mModel->selectionModel());
    // Not counted for branches: a list view always has a selection model.
    delete own; // GCOVR_EXCL_BR_LINE
    setSelectionMode(QAbstractItemView::SingleSelection);
    // One size for every row keeps a long history quick to lay out; the
    // icon is as tall as the text, so the rows are no taller than the text.
    setUniformItemSizes(true);
    setItemDelegate(new HistoryItemDelegate(*mModel, this));
    fitIconToText();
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

void HistoryView::fitIconToText()
{
    const int height = fontMetrics().height();
    setIconSize(QSize(height, height));
}

void HistoryView::changeEvent(QEvent* inEvent)
{
    if (inEvent->type() == QEvent::FontChange)
        fitIconToText();
    QListView::changeEvent(inEvent);
}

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
