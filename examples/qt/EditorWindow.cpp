/*
 * Builds the main window round a set of drawings, one canvas to a tab, and routes its actions to
 * the drawing in front. Each new drawing's history joins mGroup, whose active history follows the
 * current tab and drives the undo and redo actions and the history view. Signals from the
 * histories, the group and the view's model lead back to the functions that refresh the titles,
 * the memory label and the reason why Undo is off. Actions must be made before the menus and the
 * history panel that place them, and all of these before retranslate, which gives them their
 * texts.
 */
#include "EditorWindow.h"

#include "Canvas.h"
#include "ShapesDocument.h"

#include <qelundo/LinkedStep.h>
#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace shapes {

namespace {

// Indexed modulo its size by both addShape and recolour, so colours can be added or removed here
// without touching either.
const std::array<QColor, 5> kPalette = { QColor(0xe0, 0x7a, 0x5f), QColor(0x3d, 0x85, 0xc6),
    QColor(0xf2, 0xcc, 0x8f), QColor(0x81, 0xb2, 0x9a), QColor(0x9b, 0x72, 0xcf) };

// Prefers a translations folder next to the program's own directory and falls back to the path
// fixed at build time. Only the library's file is looked for; setGerman finds out whether the
// editor's own file loads.
QString TranslationsDir()
{
    const QString beside
        = QCoreApplication::applicationDirPath() + QStringLiteral("/../translations");
    if (QDir(beside).exists(QStringLiteral("qelundo_de.qm")))
        return beside;
    return QStringLiteral(QELUNDO_EDITOR_TRANSLATIONS);
}

// A small green disk with a tick: the saved row's mark in the history.
QIcon SavedIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2e, 0x9e, 0x5b));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPolyline(QPolygonF({ QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5) }));
    return QIcon(pixmap);
}

} // namespace

EditorWindow::EditorWindow(QWidget* inParent)
    : QMainWindow(inParent)
    , mTabs(new QTabWidget(this))
    , mHistoryDock(new QDockWidget(this))
    , mHistoryView(new qelundo::qt::HistoryView(&mGroup, mHistoryDock))
{
    // Installed before newDocument makes the first history. The destructor uninstalls it in its
    // body, while the member mLocalizer still exists.
    qelcore::config::Localizer::Install(&mLocalizer);
    mTabs->setDocumentMode(true);
    setCentralWidget(mTabs);
    mHistoryView->setCleanIcon(SavedIcon());
    mHistoryDock->setObjectName(QStringLiteral("history"));
    // DockWidgetClosable is left out, so the panel can be moved and floated but has no close
    // button.
    mHistoryDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, mHistoryDock);
    makeActions();
    makeMenus();
    makeHistoryPanel();
    // No drawing exists yet at this point, so updateTitle and updateUndoMemory, which this calls,
    // must cope with a null current document.
    retranslate();

    connect(mTabs, &QTabWidget::currentChanged, this, &EditorWindow::currentTabChanged);
    connect(&mGroup, &qelundo::qt::HistoryGroup::cleanChanged, this, &EditorWindow::updateTitle);
    connect(&mGroup, &qelundo::qt::HistoryGroup::activeHistoryChanged, this,
        &EditorWindow::updateTitle);
    // Revert needs the saved row, which the view's model finds.
    const qelundo::qt::HistoryModel* model = mHistoryView->historyModel();
    connect(model, &qelundo::qt::HistoryModel::cleanRowChanged, this, &EditorWindow::updateTitle);
    connect(model, &qelundo::qt::HistoryModel::currentRowChanged, this, &EditorWindow::updateTitle);
    // Comes after the connections, so the first drawing is announced through the same signals as
    // later ones.
    newDocument();
    statusBar()->showMessage(
        tr("Double-click to add a rectangle; drag to move; Shift+click to select more"));
}

EditorWindow::~EditorWindow()
{
    // The documents (and their histories) go before the localiser.
    while (mTabs->count() > 0) {
        // removeTab takes the page out of the tab widget without deleting it, hence the delete.
        // The document goes with the page, since newDocument made it a child of the canvas.
        QWidget* page = mTabs->widget(0);
        mTabs->removeTab(0);
        delete page;
    }
    qelcore::config::Localizer::Install(nullptr);
}

// Creates the actions and the setting boxes without texts; retranslate fills these in, so that a
// change of language can replace them.
void EditorWindow::makeActions()
{
    mNew = new QAction(this);
    mNew->setShortcuts(QKeySequence::New);
    connect(mNew, &QAction::triggered, this, [this] { newDocument(); });
    mSave = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this);
    mSave->setShortcuts(QKeySequence::Save);
    connect(mSave, &QAction::triggered, this, &EditorWindow::save);
    mRevert = new QAction(this);
    connect(mRevert, &QAction::triggered, this, &EditorWindow::revert);

    // Both actions come from the group, not from one history, so they need no reconnecting when
    // the tab changes.
    mUndo = mGroup.createUndoAction(this);
    mUndo->setObjectName(QStringLiteral("undo"));
    mUndo->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    mRedo = mGroup.createRedoAction(this);
    mRedo->setObjectName(QStringLiteral("redo"));
    mRedo->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));

    mAddRectangle = new QAction(this);
    connect(mAddRectangle, &QAction::triggered, this, [this] { addShape(Shape::Rectangle); });
    mAddEllipse = new QAction(this);
    connect(mAddEllipse, &QAction::triggered, this, [this] { addShape(Shape::Ellipse); });
    mRecolour = new QAction(this);
    mRecolour->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(mRecolour, &QAction::triggered, this, &EditorWindow::recolour);
    mMoveToOther = new QAction(this);
    mMoveToOther->setObjectName(QStringLiteral("moveToOther"));
    mMoveToOther->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mMoveToOther, &QAction::triggered, this, &EditorWindow::moveToOtherDrawing);
    mDelete = new QAction(this);
    // The shortcut works throughout the window, which is why the canvas handles no Delete key
    // itself.
    mDelete->setShortcuts(QKeySequence::Delete);
    connect(mDelete, &QAction::triggered, this, [this] {
        if (ShapesDocument* document = currentDocument())
            document->deleteSelection();
    });
    mGerman = new QAction(this);
    mGerman->setCheckable(true);
    // toggled also fires when the check mark is set from code, so setGerman has to block it when
    // it sets the mark.
    connect(mGerman, &QAction::toggled, this, &EditorWindow::setGerman);

    mBlur = new QAction(this);
    mBlur->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(mBlur, &QAction::triggered, this, [this] {
        if (ShapesDocument* document = currentDocument())
            document->blur();
    });

    mBudget = new QSpinBox(this);
    // The box counts megabytes; its minimum, 0, stands for no limit and is shown as the special
    // text that retranslate sets.
    mBudget->setRange(0, 4096);
    mBudget->setValue(64);
    // Connected after setValue, because applyBudget ends in updateUndoMemory, which uses the
    // mUndoMemory label created only below.
    connect(mBudget, &QSpinBox::valueChanged, this, &EditorWindow::applyBudget);
    mBudgetLabel = new QLabel(this);
    mUndoMemory = new QLabel(this);

    mLimit = new QSpinBox(this);
    mLimit->setRange(0, 1000);
    // No signal is connected: newDocument reads the value, so a change affects only drawings made
    // afterwards.
    mLimit->setValue(0);
    mLimitLabel = new QLabel(this);
}

// The menus and the toolbar share the same action objects, so a change of text or enabled state
// shows in both.
void EditorWindow::makeMenus()
{
    mFileMenu = menuBar()->addMenu(QString());
    mFileMenu->addActions({ mNew, mSave, mRevert });
    mEditMenu = menuBar()->addMenu(QString());
    mEditMenu->addActions({ mUndo, mRedo });
    mEditMenu->addSeparator();
    mEditMenu->addActions({ mRecolour, mBlur, mDelete, mMoveToOther });
    mShapeMenu = menuBar()->addMenu(QString());
    mShapeMenu->addActions({ mAddRectangle, mAddEllipse });
    mLanguageMenu = menuBar()->addMenu(QString());
    mLanguageMenu->addAction(mGerman);

    mToolBar = addToolBar(QString());
    mToolBar->setObjectName(QStringLiteral("edit"));
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mToolBar->addActions({ mSave, mUndo, mRedo });
    mToolBar->addSeparator();
    mToolBar->addActions({ mAddRectangle, mAddEllipse, mRecolour, mBlur, mDelete });
}

// The history dock: the list, and under it the settings of the histories
// with the memory in use, each label above its box so that a long
// translation still fits the dock. The status bar keeps its whole width for
// messages: a refusal says at length why Undo is off.
void EditorWindow::makeHistoryPanel()
{
    auto* panel = new QWidget(mHistoryDock);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch factor of 1 gives the list all the spare height, while the settings keep their
    // own.
    layout->addWidget(mHistoryView, 1);
    // A column, not a form: a form gives a label its preferred width, at
    // which a wrapping label breaks early.
    auto* settings = new QVBoxLayout;
    settings->setContentsMargins(6, 4, 6, 6);
    settings->setSpacing(2);
    settings->addWidget(mBudgetLabel);
    settings->addWidget(mBudget);
    settings->addWidget(mUndoMemory);
    settings->addSpacing(6);
    settings->addWidget(mLimitLabel);
    settings->addWidget(mLimit);
    for (QLabel* label : { mBudgetLabel, mUndoMemory, mLimitLabel })
        label->setWordWrap(true);
    layout->addLayout(settings);
    mHistoryDock->setWidget(panel);
}

// Sets every fixed text again, once from the constructor and then on each LanguageChange event. A
// new translated widget needs its text set here, or it stays empty or in the old language.
void EditorWindow::retranslate()
{
    mFileMenu->setTitle(tr("&File"));
    mEditMenu->setTitle(tr("&Edit"));
    mShapeMenu->setTitle(tr("&Shapes"));
    mLanguageMenu->setTitle(tr("&Language"));
    mToolBar->setWindowTitle(tr("Edit"));
    mHistoryDock->setWindowTitle(tr("History"));
    mNew->setText(tr("&New Drawing"));
    mSave->setText(tr("&Save"));
    mRevert->setText(tr("Re&vert to Saved"));
    mAddRectangle->setText(tr("Add &Rectangle"));
    mAddEllipse->setText(tr("Add &Ellipse"));
    mRecolour->setText(tr("Re&colour"));
    mDelete->setText(tr("&Delete"));
    mMoveToOther->setText(tr("&Move to Other Drawing"));
    mGerman->setText(tr("&German"));
    // The toolbar's buttons keep a short label of their own, so that they do
    // not move as the undo text changes its length (the tooltip and the menu
    // show the whole text).
    mUndo->setIconText(tr("Undo"));
    mRedo->setIconText(tr("Redo"));
    mBlur->setText(tr("&Blur"));
    mBudgetLabel->setText(tr("Undo memory of each drawing:"));
    mBudget->setSpecialValueText(tr("unlimited"));
    mBudget->setSuffix(tr(" MB"));
    mLimitLabel->setText(tr("Undo limit for new drawings:"));
    mLimit->setSpecialValueText(tr("unlimited"));
    // Measured after the special text has been translated, plus 40 pixels, so that a longer word
    // in another language still fits.
    mLimit->setMinimumWidth(
        mLimit->fontMetrics().horizontalAdvance(mLimit->specialValueText()) + 40);
    mBudget->setMinimumWidth(
        mBudget->fontMetrics().horizontalAdvance(mBudget->specialValueText()) + 40);
    // The window title and the memory label are put together from translated parts, so they are
    // built anew as well.
    updateTitle();
    updateUndoMemory();
}

void EditorWindow::changeEvent(QEvent* inEvent)
{
    // Qt sends this event to the windows when a translator is installed or removed, so setGerman
    // need not call retranslate itself.
    if (inEvent->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(inEvent);
}

void EditorWindow::setGerman(bool inGerman)
{
    if (inGerman) {
        const QString dir = TranslationsDir();
        // Both files must load before either is installed; otherwise the library's texts and the
        // editor's could end up in different languages.
        if (!mLibraryGerman.load(QStringLiteral("qelundo_de"), dir)
            || !mEditorGerman.load(QStringLiteral("editor_de"), dir)) {
            statusBar()->showMessage(tr("No German translation in %1").arg(dir));
            return;
        }
        QCoreApplication::installTranslator(&mLibraryGerman);
        // Qt asks the translator installed last first, so the editor's texts take precedence over
        // the library's.
        QCoreApplication::installTranslator(&mEditorGerman);
    } else {
        QCoreApplication::removeTranslator(&mEditorGerman);
        QCoreApplication::removeTranslator(&mLibraryGerman);
    }
    // Brings the check mark into line when this is called directly and not through the action.
    // Without the blocker, toggled would call this function again and install the translators a
    // second time.
    const QSignalBlocker blocker(mGerman);
    mGerman->setChecked(inGerman);
}

// Makes a drawing with its canvas and tab, wires up its history and brings it to the front. The
// returned reference is valid until the tab's page is deleted.
ShapesDocument& EditorWindow::newDocument()
{
    // 0 in the box means no limit. Any other value is raised by one to get the number of levels,
    // so 5 gives 6.
    const int limit
        = mLimit->value() == 0 ? qelundo::MultiUndoer::kUnlimitedLevels : mLimit->value() + 1;
    ++mDocumentsMade;
    // The canvas needs a document when it is constructed, so the document first belongs to the
    // window and is handed to the canvas below.
    auto* canvas
        = new Canvas(*new ShapesDocument(tr("Drawing %1").arg(mDocumentsMade), limit, this));
    ShapesDocument& document = canvas->document();
    document.setParent(canvas);
    connect(
        &document.history(), &qelundo::qt::History::failed, this, [this](const QString& inMessage) {
            statusBar()->showMessage(tr("The step failed: %1").arg(inMessage));
        });
    // updateTitle marks every tab, so each history is connected on its own, whether or not it is
    // the active one.
    connect(
        &document.history(), &qelundo::qt::History::cleanChanged, this, &EditorWindow::updateTitle);
    qelundo::qt::History& history = document.history();
    history.setMinimumLevels(kMinimumSteps);
    // Shifting by 20 turns megabytes into bytes: 64 becomes 67,108,864, and 0 stays 0. The cast
    // comes first because the box's maximum of 4096 gives 4,294,967,296, too much for a 32-bit
    // int.
    history.setMemoryBudget(static_cast<qulonglong>(mBudget->value()) << 20);
    connect(
        &history, &qelundo::qt::History::totalCostChanged, this, &EditorWindow::updateUndoMemory);
    connect(&history, &qelundo::qt::History::memoryBudgetChanged, this,
        &EditorWindow::updateUndoMemory);
    mGroup.addHistory(&document.history());
    mLinks.addHistory(&document.history());
    // Connected for every drawing, because a change in one can block or free a linked step that is
    // next to be undone in another.
    connect(&document.history(), &qelundo::qt::History::changed, this,
        &EditorWindow::explainBlockedUndo);
    mTabs->setCurrentIndex(mTabs->addTab(canvas, document.name()));
    // Called directly too, so that the group, the titles and the labels are up to date on return,
    // whatever signals the tab widget has sent. A repeated call does no harm, as it only sets them
    // from the current state.
    currentTabChanged();
    return document;
}

Canvas* EditorWindow::currentCanvas() const
{
    // With no tab open currentWidget is null and so is the result of the cast; currentDocument
    // passes that null on, and its callers check for it.
    return qobject_cast<Canvas*>(mTabs->currentWidget());
}

ShapesDocument* EditorWindow::currentDocument() const
{
    Canvas* canvas = currentCanvas();
    return canvas ? &canvas->document() : nullptr;
}

ShapesDocument* EditorWindow::documentAt(int inTab) const
{
    auto* canvas = qobject_cast<Canvas*>(mTabs->widget(inTab));
    return canvas ? &canvas->document() : nullptr;
}

void EditorWindow::currentTabChanged()
{
    ShapesDocument* document = currentDocument();
    // Comes first because updateTitle reads the saved row from the view's model, which follows the
    // active history. With no drawing left, null detaches the group.
    mGroup.setActiveHistory(document ? &document->history() : nullptr);
    updateTitle();
    explainBlockedUndo();
    updateUndoMemory();
}

// The budget is the same for every drawing; a lower one trims at once.
void EditorWindow::applyBudget()
{
    // documentAt is used without a null check here: every page is a canvas added by newDocument.
    for (int tab = 0; tab < mTabs->count(); ++tab)
        documentAt(tab)->history().setMemoryBudget(static_cast<qulonglong>(mBudget->value()) << 20);
    updateUndoMemory();
}

void EditorWindow::updateUndoMemory()
{
    // Shows one decimal below 10 MB and none from there on: 1,572,864 bytes read 1.5 and
    // 67,108,864 read 64.
    const auto megabytes = [](qulonglong inBytes) {
        const double value = static_cast<double>(inBytes) / (1024.0 * 1024.0);
        return QString::number(value, 'f', value < 10 ? 1 : 0);
    };
    ShapesDocument* document = currentDocument();
    if (!document) {
        mUndoMemory->clear();
        return;
    }
    const qelundo::qt::History& history = document->history();
    mUndoMemory->setText(history.memoryBudget() == 0
            ? tr("Undo: %1 MB").arg(megabytes(history.totalCost()))
            : tr("Undo: %1 MB of %2 MB")
                  .arg(megabytes(history.totalCost()), megabytes(history.memoryBudget())));
}

void EditorWindow::updateTitle()
{
    // Refreshes every tab, not just the current one, since an edit can change the saved state of a
    // drawing in the background.
    for (int tab = 0; tab < mTabs->count(); ++tab) {
        ShapesDocument* document = documentAt(tab);
        mTabs->setTabText(tab,
            document->name() + (document->history().isClean() ? QString() : QStringLiteral(" *")));
    }
    ShapesDocument* document = currentDocument();
    const bool modified = document && !document->history().isClean();
    // Qt replaces the [*] with its mark for modified documents when setWindowModified is true, so
    // a translation has to keep it.
    setWindowTitle(
        tr("%1[*] - qelundo shapes").arg(document ? document->name() : tr("no drawing")));
    setWindowModified(modified);
    const qelundo::qt::HistoryModel* model = mHistoryView->historyModel();
    // A negative row means the model has no saved state to go back to, so Revert stays off even
    // though the drawing is modified.
    mRevert->setEnabled(modified && model->cleanRow() >= 0);
}

// Marks the history's present state as the clean one and writes no file; the cleanChanged signal
// then refreshes the titles.
void EditorWindow::save()
{
    if (ShapesDocument* document = currentDocument()) {
        document->history().setClean();
        statusBar()->showMessage(tr("Saved %1").arg(document->name()));
    }
}

void EditorWindow::revert()
{
    ShapesDocument* document = currentDocument();
    const qelundo::qt::HistoryModel* model = mHistoryView->historyModel();
    // Rows run the opposite way to levels, so the row is subtracted from the count: with a count
    // of 5 and the saved row at 2, the drawing goes to level 3.
    if (document && model->cleanRow() >= 0)
        document->history().setLevel(document->history().count() - model->cleanRow());
}

void EditorWindow::addShape(int inKind)
{
    ShapesDocument* document = currentDocument();
    if (!document)
        return;
    const int n = static_cast<int>(document->shapes().size());
    // Lays shapes out in a grid of 6 columns and 4 rows, 90 apart. With 7 shapes present the next
    // goes to column 1, row 1, at (130, 130), with palette entry 2. From the 25th shape on the
    // places repeat.
    const QRectF rect(QPointF(40 + (n % 6) * 90, 40 + (n / 6 % 4) * 90), QSizeF(80, 60));
    document->addShape(static_cast<Shape::Kind>(inKind), rect,
        kPalette[static_cast<std::size_t>(n) % kPalette.size()]);
}

void EditorWindow::recolour()
{
    if (ShapesDocument* document = currentDocument()) {
        // Steps before use and wraps from the last colour to the first. The index belongs to the
        // window, so drawings recoloured in turn get successive colours.
        mColourIndex = (mColourIndex + 1) % static_cast<int>(kPalette.size());
        document->recolourSelection(kPalette[static_cast<std::size_t>(mColourIndex)]);
    }
}

// The selection goes to the next tab's drawing.
void EditorWindow::moveToOtherDrawing()
{
    ShapesDocument* document = currentDocument();
    if (!document || mTabs->count() < 2)
        return;
    // Wraps round: from the last of three tabs, index 2, the target is tab 0. The check for two
    // tabs ensures that the target is not the source itself.
    ShapesDocument* target = documentAt((mTabs->currentIndex() + 1) % mTabs->count());
    document->moveSelectionTo(*target);
}

// Finds a drawing by the address of its undoer. Returns null when no open tab has that history,
// and explainBlockedUndo then uses a general name.
ShapesDocument* EditorWindow::documentOf(const qelundo::MultiUndoer* inUndoer) const
{
    for (int tab = 0; tab < mTabs->count(); ++tab)
        if (ShapesDocument* document = documentAt(tab);
            document && &document->history().undoer() == inUndoer)
            return document;
    return nullptr;
}

// The current drawing's Undo is disabled when its next step is linked to
// another drawing that has moved on: say why.
void EditorWindow::explainBlockedUndo()
{
    ShapesDocument* document = currentDocument();
    if (!document)
        return;
    // Held in a smart pointer so that the action stays alive while its linked step is examined.
    const qelundo::ActionPtr next = document->history().undoer().CouldUndoAction();
    const boost::intrusive_ptr<qelundo::LinkedStep> step = qelundo::LinkedStep::Of(next.get());
    const std::optional<qelundo::LinkedStep::Refusal> refusal
        = step ? step->WhyNotUndo() : std::nullopt;
    // Leaves the message and mBlockedMessage as they are, since the answer is not settled yet.
    if (refusal && refusal->obstacle == qelundo::LinkedStep::Obstacle::kBusy)
        return; // asked while the step moves: the end of the move asks again
    if (!refusal) {
        // Only the reason goes; any other message stays.
        if (!mBlockedMessage.isEmpty() && statusBar()->currentMessage() == mBlockedMessage)
            statusBar()->clearMessage();
        mBlockedMessage.clear();
        return;
    }
    const ShapesDocument* other = documentOf(step->GetHistory(refusal->participant));
    const QString name = other ? other->name() : tr("The other drawing");
    // Only a drawing that has moved on is named, as undoing there can help; every other obstacle
    // is reported as final. The text is kept so that a later call can recognise its own message
    // and clear only that.
    mBlockedMessage = refusal->obstacle == qelundo::LinkedStep::Obstacle::kMovedOn
        ? tr("Cannot undo the move: %1 has changed since; undo there first").arg(name)
        : tr("The move can no longer be undone");
    statusBar()->showMessage(mBlockedMessage);
}

} // namespace shapes
