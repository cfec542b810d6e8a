// The shapes editor driven as a user drives it: mouse drags and clicks on
// the canvas, the Edit menu and its shortcuts, rows of the history view,
// tabs; each step checked against the document, the actions, the model and
// the window title.
#include "EditorWindow.h"

#include "Canvas.h"
#include "QtTestSupport.h"
#include "ShapesDocument.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace qelundo::qt::test {
namespace {

using shapes::Canvas;
using shapes::EditorWindow;
using shapes::Shape;
using shapes::ShapesDocument;

// Plays user input into a shown editor window and checks that the drawing, the actions, the
// history rows and the title agree afterwards. The fixture owns the window, so a test starts with
// a fresh one that is active before its first line runs. The tests change the document by mouse,
// key, menu or direct call and compare the result with fixed numbers. Many then call
// expectWindowMatchesHistory(), which takes the current document's history as the truth and
// compares what the window shows with it.
class Editor : public testing::Test {
protected:
    // The window has to be active because keyboard shortcuts are only delivered to an active
    // window. A fatal failure inside showActive() ends the setup here, and the test body is then
    // skipped.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(showActive(window, QSize(900, 560))); }

    // Looked up afresh on every call, so after a tab switch or newDocument() this and the helpers
    // built on it act on the new current tab. A test that needs the earlier document must take a
    // reference first.
    ShapesDocument& document() { return *window.currentDocument(); }
    Canvas& canvas() { return *window.currentCanvas(); }
    HistoryModel& model() { return *window.historyView()->historyModel(); }

    // Relies on a new shape being appended last: its id is read from the back of the list.
    int addShape(const QRectF& inRect)
    {
        document().addShape(Shape::Rectangle, inRect, Qt::red);
        return document().shapes().back().id;
    }

    // The id must belong to an existing shape, since the result of find() is null for a deleted
    // one and is dereferenced here.
    QPointF topLeftOf(int inId) { return document().find(inId)->rect.topLeft(); }

    // Everything a user sees of the history matches it.
    void expectWindowMatchesHistory()
    {
        History& history = document().history();
        EXPECT_EQ(window.undoAction()->text(), history.undoText());
        EXPECT_EQ(window.redoAction()->text(), history.redoText());
        EXPECT_EQ(window.undoAction()->isEnabled(), history.canUndo());
        EXPECT_EQ(window.redoAction()->isEnabled(), history.canRedo());
        // Row 0 stands for the state before the oldest step, so there is one row more than steps.
        // level() counts the undone steps: with four steps and three of them undone, the current
        // row is 4 - 3 = 1.
        EXPECT_EQ(model().rowCount(), history.count() + 1);
        EXPECT_EQ(model().currentRow(), history.count() - history.level());
        EXPECT_EQ(window.historyView()->currentIndex().row(), model().currentRow());
        EXPECT_EQ(window.isWindowModified(), !history.isClean());
        EXPECT_EQ(window.group().activeHistory(), &history);
    }

    EditorWindow window;
};

TEST_F(Editor, DraggingTwoShapesIsOneStep)
{
    const int first = addShape(QRectF(20, 20, 80, 60));
    const int second = addShape(QRectF(200, 40, 80, 60));
    const int steps = document().history().count();

    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::ShiftModifier, QPoint(230, 70));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(document().selection(), (QList<int> { first, second }));

    // A plain press on a shape that is already selected must keep both selected, or only the first
    // would move. The five moves add up to 5 * (6, 4) = (30, 20), so (20, 20) becomes (50, 40) and
    // (200, 40) becomes (230, 60), recorded as one step rather than five.
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(&canvas(), QPoint(50 + 6 * i, 50 + 4 * i));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, QPoint(80, 70));
    EXPECT_EQ(topLeftOf(first), QPointF(50, 40));
    EXPECT_EQ(topLeftOf(second), QPointF(230, 60));
    EXPECT_EQ(document().history().count(), steps + 1);
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Move"));
    EXPECT_EQ(model().index(model().currentRow()).data().toString(), Q("Move"));
    expectWindowMatchesHistory();

    clickMenuItem(window, window.undoAction());
    EXPECT_EQ(topLeftOf(first), QPointF(20, 20));
    EXPECT_EQ(topLeftOf(second), QPointF(200, 40));
    expectWindowMatchesHistory();

    // The menu undid the move; now the keyboard redoes and undoes it again, so both routes to the
    // same actions are covered.
    QTest::keySequence(&window, window.redoAction()->shortcuts().first());
    EXPECT_EQ(topLeftOf(second), QPointF(230, 60));
    QTest::keySequence(&window, window.undoAction()->shortcuts().first());
    EXPECT_EQ(topLeftOf(second), QPointF(200, 40));
    expectWindowMatchesHistory();
}

TEST_F(Editor, EscapeCancelsADrag)
{
    const int shape = addShape(QRectF(20, 20, 80, 60));
    const int steps = document().history().count();
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&canvas(), QPoint(90, 90));
    // The shape follows the mouse during the drag, by (40, 40) here, although no step has been
    // recorded yet. Escape therefore has to put it back itself.
    EXPECT_EQ(topLeftOf(shape), QPointF(60, 60));
    QTest::keyClick(&canvas(), Qt::Key_Escape);
    // The button is still down when Escape arrives. The release that follows must neither move the
    // shape again nor add a step.
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(topLeftOf(shape), QPointF(20, 20));
    EXPECT_EQ(document().history().count(), steps);
}

TEST_F(Editor, TitleMarkFollowsSaveAndRevert)
{
    EXPECT_FALSE(window.isWindowModified());
    // Qt replaces this placeholder with the modified mark, and without it in the title
    // setWindowModified() would have nothing to show.
    EXPECT_TRUE(window.windowTitle().contains(Q("[*]")));
    addShape(QRectF(20, 20, 80, 60));
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_THAT(window.tabs()->tabText(0).toStdString(), testing::EndsWith("*"));

    window.saveAction()->trigger();
    EXPECT_FALSE(window.isWindowModified());
    // Row 1 is the state after the one added shape, which is where the save happened. Revert is
    // off because the document is already there.
    EXPECT_EQ(model().cleanRow(), 1);
    EXPECT_FALSE(window.revertAction()->isEnabled());

    QTest::keyClick(&canvas(), Qt::Key_Right, Qt::ShiftModifier); // nudges the selection
    addShape(QRectF(300, 20, 80, 60));
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(window.revertAction()->isEnabled());
    // Two steps lie beyond the save, the nudge and the second shape, and one revert must take back
    // both: one shape is left, at its old corner.
    window.revertAction()->trigger();
    EXPECT_FALSE(window.isWindowModified());
    ASSERT_EQ(document().shapes().size(), 1);
    EXPECT_EQ(document().shapes()[0].rect.topLeft(), QPointF(20, 20));
    expectWindowMatchesHistory();
}

TEST_F(Editor, ClickingAHistoryRowJumpsThere)
{
    for (int i = 0; i < 4; ++i)
        addShape(QRectF(20 + 90 * i, 20, 80, 60));
    HistoryView& view = *window.historyView();
    // Item views take mouse input on their viewport, and visualRect() gives viewport coordinates,
    // so the click goes there and not to the view itself. Row 1 means one step done: three of the
    // four shapes disappear at once.
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, view.visualRect(model().index(1)).center());
    EXPECT_EQ(document().shapes().size(), 1);
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Add Rectangle"));
    EXPECT_EQ(model().currentRow(), 1);
    // Undone steps keep their rows but are no longer marked as done.
    EXPECT_FALSE(model().index(2).data(HistoryModel::DoneRole).toBool());
    expectWindowMatchesHistory();

    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, view.visualRect(model().index(0)).center());
    EXPECT_TRUE(document().shapes().isEmpty());
    EXPECT_FALSE(window.isWindowModified()); // back to the opened state
    expectWindowMatchesHistory();
}

TEST_F(Editor, RestorersPutTheSelectionBack)
{
    const int first = addShape(QRectF(20, 20, 80, 60));
    const int second = addShape(QRectF(200, 20, 80, 60));
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::keyClick(&canvas(), Qt::Key_Delete);
    EXPECT_EQ(document().find(first), nullptr);
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, QPoint(230, 50));
    EXPECT_EQ(document().selection(), QList<int> { second });
    // The selection was the first shape when Delete ran and is the second one now. Undo must bring
    // back the selection from before the deletion, not keep the present one.
    window.undoAction()->trigger();
    ASSERT_NE(document().find(first), nullptr);
    EXPECT_EQ(document().selection(), QList<int> { first });
}

TEST_F(Editor, TabsSwitchTheActiveHistory)
{
    addShape(QRectF(20, 20, 80, 60));
    // Taken before newDocument(), because document() refers to the new tab afterwards.
    History& first = document().history();
    ShapesDocument& second = window.newDocument();
    EXPECT_EQ(window.group().activeHistory(), &second.history());
    EXPECT_FALSE(window.undoAction()->isEnabled());
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_FALSE(window.isWindowModified());

    QTabBar* bar = window.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(window.group().activeHistory(), &first);
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Add Rectangle"));
    EXPECT_TRUE(window.isWindowModified());
    expectWindowMatchesHistory();
    // The window's undo action has to follow the tab: it now removes the shape from the first
    // drawing.
    window.undoAction()->trigger();
    EXPECT_TRUE(document().shapes().isEmpty());
    EXPECT_TRUE(second.shapes().isEmpty());
}

// A host step whose redo fails after the first time.
class FlakyStep : public Action {
public:
    FlakyStep()
        : Action(true, false, qelcore::utility::UTF8ToUTF16("Flaky"))
    { }

protected:
    void RedoSelf() override
    {
        // The run made by post() passes and sets the flag; the redo from the menu finds it set and
        // throws. Undo leaves the flag alone, so later redos fail as well.
        if (mDoneOnce)
            throw std::runtime_error("the disk went away");
        mDoneOnce = true;
    }
    void UndoSelf() override { }

private:
    bool mDoneOnce = false;
};

TEST_F(Editor, AFailingRedoLeavesTheWindowConsistent)
{
    addShape(QRectF(20, 20, 80, 60));
    document().history().post(new FlakyStep());
    // Saved with both steps done, so undoing the flaky step leaves the saved state and marks the
    // window as modified.
    window.saveAction()->trigger();
    QTest::keySequence(&window, window.undoAction()->shortcuts().first());
    EXPECT_TRUE(window.isWindowModified());
    clickMenuItem(window, window.redoAction());
    EXPECT_THAT(window.statusBar()->currentMessage().toStdString(),
        testing::HasSubstr("the disk went away"));
    // The step whose redo threw stays in the history as the next one to redo, and the current row
    // stays at 1, the state after the added shape.
    EXPECT_EQ(window.redoAction()->text(), Q("&Redo Flaky"));
    EXPECT_TRUE(window.redoAction()->isEnabled());
    EXPECT_EQ(model().currentRow(), 1);
    expectWindowMatchesHistory();
}

TEST_F(Editor, GermanSwitchTranslatesMenusAndHistory)
{
    addShape(QRectF(20, 20, 80, 60));
    window.germanAction()->trigger();
    QCoreApplication::processEvents(); // the widgets hear of the language change
    ASSERT_TRUE(window.germanAction()->isChecked());
    // The step was posted while the window was in English, yet its name appears in German, so
    // names have to be translated when they are shown and not fixed when the step is made.
    EXPECT_EQ(
        window.undoAction()->text(), QString::fromUtf8("Rechteck hinzufügen &rückgängig machen"));
    EXPECT_EQ(window.redoAction()->text(), QString::fromUtf8("&Wiederholen"));
    EXPECT_EQ(model().index(0).data().toString(), QString::fromUtf8("<leer>"));
    EXPECT_EQ(model().index(1).data().toString(), QString::fromUtf8("Rechteck hinzufügen"));
    EXPECT_EQ(window.menuBar()->actions().at(1)->text(), Q("&Bearbeiten"));
    // The action is a toggle, so a second trigger returns to the English texts.
    window.germanAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Add Rectangle"));
    EXPECT_EQ(window.menuBar()->actions().at(1)->text(), Q("&Edit"));
}

TEST_F(Editor, LimitAppliesToNewDrawings)
{
    // Set before the new drawing is created, which is the one that picks it up. Four shapes are
    // added, but only the two newest steps remain, giving three rows with the starting state.
    window.limitBox()->setValue(2);
    ShapesDocument& limited = window.newDocument();
    for (int i = 0; i < 4; ++i)
        addShape(QRectF(20 + 90 * i, 20, 80, 60));
    EXPECT_EQ(limited.history().count(), 2);
    EXPECT_EQ(model().rowCount(), 3);
    expectWindowMatchesHistory();
}

// Arrow keys nudge the selection; a run of nudges is one "Move" step, ended
// by a pause, another command or a new selection, and undone as one.
TEST_F(Editor, ArrowKeyNudgesAreOneStepPerRun)
{
    auto now = std::chrono::steady_clock::time_point();
    // The document reads this variable instead of the real clock, so the length of a pause depends
    // on the test alone and not on how fast the machine runs.
    document().setClock([&now] { return now; });
    const int shape = addShape(QRectF(20, 20, 80, 60));
    const int steps = document().history().count();
    canvas().setFocus();
    const auto nudge = [&](Qt::Key inKey, int inTimes) {
        for (int i = 0; i < inTimes; ++i) {
            QTest::keyClick(&canvas(), inKey);
            now += std::chrono::milliseconds(100);
        }
    };

    // Each key press moves the shape by one unit: 20 + 5 = 25 across and 20 + 3 = 23 down.
    // Changing direction does not end the run, so eight presses are one step.
    nudge(Qt::Key_Right, 5);
    nudge(Qt::Key_Down, 3);
    EXPECT_EQ(topLeftOf(shape), QPointF(25, 23));
    EXPECT_EQ(document().history().count(), steps + 1);
    EXPECT_EQ(model().index(steps + 1).data().toString(), Q("Move"));
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Move"));

    now += ShapesDocument::kNudgePause + std::chrono::milliseconds(1);
    nudge(Qt::Key_Left, 2); // after a pause: a step of its own
    EXPECT_EQ(document().history().count(), steps + 2);
    document().recolourSelection(Qt::blue); // another command
    nudge(Qt::Key_Up, 1);
    // The run after the pause was the second step; the colour is the third and the nudge after it
    // the fourth. That nudge cannot join the earlier run, because another command lies between
    // them.
    EXPECT_EQ(document().history().count(), steps + 4);
    expectWindowMatchesHistory();

    window.undoAction()->trigger(); // the last nudge
    window.undoAction()->trigger(); // the colour
    window.undoAction()->trigger(); // both nudges after the pause
    EXPECT_EQ(topLeftOf(shape), QPointF(25, 23));
    window.undoAction()->trigger(); // the first run, all eight nudges
    EXPECT_EQ(topLeftOf(shape), QPointF(20, 20));
    expectWindowMatchesHistory();
}

// The toolbar's undo and redo buttons keep their labels (and so their
// places) whatever the step is called, the whole text in the tooltip; in
// German the toolbar still fits the window.
TEST_F(Editor, ToolbarButtonsKeepTheirPlace)
{
    QToolBar* toolBar = window.findChild<QToolBar*>(QStringLiteral("edit"));
    ASSERT_NE(toolBar, nullptr);
    const auto buttonOf = [toolBar](QAction* inAction) {
        // The cast gives null when the toolbar shows the action with some other widget, which the
        // two assertions below catch.
        return qobject_cast<QToolButton*>(toolBar->widgetForAction(inAction));
    };
    QToolButton* undo = buttonOf(window.undoAction());
    QToolButton* redo = buttonOf(window.redoAction());
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // Lets pending layout work finish, so that the positions taken as reference are final.
    QCoreApplication::processEvents();
    const QRect undoPlace = undo->geometry();
    const QRect redoPlace = redo->geometry();
    addShape(QRectF(20, 20, 80, 60));
    document().recolourSelection(Qt::blue);
    // Leaves one step on each side, Add Rectangle to undo and Recolour to redo, so both tooltips
    // have a name to show.
    window.undoAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->text(), Q("Undo"));
    EXPECT_EQ(undo->geometry(), undoPlace);
    EXPECT_EQ(redo->geometry(), redoPlace);
    EXPECT_THAT(undo->toolTip().toStdString(), testing::HasSubstr("Add Rectangle"));
    EXPECT_THAT(redo->toolTip().toStdString(), testing::HasSubstr("Recolour"));

    window.germanAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->text(), QString::fromUtf8("Rückgängig"));
    EXPECT_LE(toolBar->sizeHint().width(), window.width());
    // Qt shows this button when a toolbar has more items than fit. It may not exist at all, so
    // both a missing and a hidden button count as fitting.
    const QWidget* extension
        = toolBar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(extension == nullptr || !extension->isVisible());
    window.germanAction()->trigger();
    QCoreApplication::processEvents();
}

TEST_F(Editor, BlurIsAHeavyStepAndTheStatusBarShowsTheUndoMemory)
{
    addShape(QRectF(40, 40, 120, 80));
    // QImage shares its data until one side is written to, so this copy keeps the old pixels when
    // the layer is blurred.
    const QImage before = document().pixels();
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_B, Qt::ControlModifier);
    History& history = document().history();
    EXPECT_EQ(model().index(2).data().toString(), Q("Blur"));
    EXPECT_NE(document().pixels(), before) << "the drawing was blurred into the layer";
    EXPECT_EQ(history.totalCost(), static_cast<qulonglong>(before.sizeInBytes()) + 256);
    EXPECT_EQ(window.undoMemoryLabel()->text(), Q("Undo: 1.1 MB of 64 MB"));
    clickMenuItem(window, window.undoAction());
    EXPECT_EQ(document().pixels(), before);
    // The undone blur stays available for redo and still holds its memory, so the figure does not
    // drop.
    EXPECT_EQ(window.undoMemoryLabel()->text(), Q("Undo: 1.1 MB of 64 MB")) << "undone steps count";
    expectWindowMatchesHistory();
}

TEST_F(Editor, ALowerBudgetTrimsAtOnceKeepsTheMinimumAndLeavesTheSavedStateBehind)
{
    addShape(QRectF(40, 40, 120, 80));
    window.saveAction()->trigger();
    // One added shape and five blurs make six steps, with the saved state after the first.
    for (int i = 0; i < 5; ++i)
        window.blurAction()->trigger();
    History& history = document().history();
    ASSERT_EQ(history.count(), 6);
    EXPECT_EQ(history.cleanIndex(), 1);

    window.budgetBox()->setValue(2); // 2 MB: fewer than the three newest blurs weigh
    // Trimming drops the oldest steps but stops at the minimum, even though the rest still weighs
    // more than the budget, 3.2 MB against 2.0 MB.
    EXPECT_EQ(history.count(), EditorWindow::kMinimumSteps);
    EXPECT_EQ(model().rowCount(), EditorWindow::kMinimumSteps + 1);
    EXPECT_EQ(window.undoMemoryLabel()->text(), Q("Undo: 3.2 MB of 2.0 MB"));
    // The add step and the two oldest blurs were dropped, and the saved position went with them.
    // Revert has nowhere to go and is disabled.
    EXPECT_EQ(history.cleanIndex(), -1) << "the saved state is gone from the history";
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_FALSE(window.revertAction()->isEnabled());
    // Index 0 is now the state that used to be index 3. Undoing everything that is left does not
    // reach the saved drawing, so it must not count as clean.
    history.setIndex(0);
    EXPECT_FALSE(history.isClean()) << "two blurs are still in the layer";
    expectWindowMatchesHistory();

    // With a budget of 0 the label names no upper limit. Steps that were trimmed earlier are gone
    // for good.
    window.budgetBox()->setValue(0);
    EXPECT_EQ(window.undoMemoryLabel()->text(), Q("Undo: 3.2 MB"));
    EXPECT_EQ(history.count(), EditorWindow::kMinimumSteps) << "nothing comes back";
}

} // namespace
} // namespace qelundo::qt::test
