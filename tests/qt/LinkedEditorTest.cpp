// The shapes editor's "Move to Other Drawing" driven as a user drives it:
// a click selects a shape, the Edit menu (or its shortcut) moves it, tabs and
// history rows undo and redo it from either drawing, and the status bar says
// why the first drawing cannot undo it once the second has moved on.
#include "EditorWindow.h"

#include "Canvas.h"
#include "QtTestSupport.h"
#include "ShapesDocument.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace qelundo::qt::test {
namespace {

using shapes::EditorWindow;
using shapes::Shape;
using shapes::ShapesDocument;

// Two drawings: the first with two rectangles, the second with one.
class LinkedEditor : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(showActive(window, QSize(900, 560)));
        first = window.currentDocument();
        first->addShape(Shape::Rectangle, QRectF(20, 20, 80, 60), Qt::red);
        first->addShape(Shape::Rectangle, QRectF(200, 20, 80, 60), Qt::blue);
        second = &window.newDocument();
        second->addShape(Shape::Ellipse, QRectF(20, 200, 80, 60), Qt::green);
        showTab(0);
    }

    void showTab(int inTab)
    {
        QTabBar* bar = window.tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(inTab).center());
        ASSERT_EQ(window.tabs()->currentIndex(), inTab);
    }

    // The rows of the history view's model (the active drawing's), the
    // current one marked.
    std::string rows() const
    {
        const HistoryModel& model = *window.historyView()->historyModel();
        std::string text;
        for (int row = 1; row < model.rowCount(); ++row)
            text += model.index(row).data().toString().toStdString()
                + (row == model.currentRow() ? "*" : "") + "|";
        return text;
    }

    // Whether the status bar's message shows to its end: QStatusBar draws it
    // from x = 6 to 2 pixels before its leftmost visible permanent widget.
    bool messageShowsWhole() const
    {
        QStatusBar& bar = *window.statusBar();
        QCoreApplication::processEvents(); // the layout follows the texts
        int right = bar.width() - 12;
        for (const QWidget* widget :
            bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (widget->isVisible() && !qobject_cast<const QSizeGrip*>(widget))
                right = std::min(right, widget->x() - 2);
        return 6 + bar.fontMetrics().horizontalAdvance(bar.currentMessage()) <= right;
    }

    // Moves the first drawing's red rectangle to the second drawing, which
    // then changes again: the first cannot undo the move.
    void blockTheMove()
    {
        QTest::mouseClick(window.currentCanvas(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
        ASSERT_EQ(shapeCount(second), 2U);
        showTab(1);
        second->addShape(Shape::Rectangle, QRectF(300, 300, 50, 50), Qt::black);
        showTab(0);
    }

    std::size_t shapeCount(const ShapesDocument* inDocument) const
    {
        return static_cast<std::size_t>(inDocument->shapes().size());
    }

    EditorWindow window;
    ShapesDocument* first = nullptr;
    ShapesDocument* second = nullptr;
};

TEST_F(LinkedEditor, AMovedShapeIsOneStepInBothDrawingsUndoneFromEither)
{
    QTest::mouseClick(window.currentCanvas(), Qt::LeftButton, {}, QPoint(210, 30));
    ASSERT_EQ(first->selection().size(), 1);
    clickMenuItem(window, window.moveToOtherAction());
    EXPECT_EQ(shapeCount(first), 1U);
    ASSERT_EQ(shapeCount(second), 2U);
    EXPECT_EQ(second->shapes().back().color, QColor(Qt::blue));
    EXPECT_EQ(rows(), "Add Rectangle|Add Rectangle|Move to Other Drawing*|");
    EXPECT_EQ(window.undoAction()->text(), Q("&Undo Move to Other Drawing"));
    showTab(1);
    EXPECT_EQ(rows(), "Add Ellipse|Move from Other Drawing*|");
    EXPECT_EQ(second->selection(), QList<int> { second->shapes().back().id });

    window.undoAction()->trigger(); // from the second drawing
    EXPECT_EQ(shapeCount(first), 2U);
    EXPECT_EQ(shapeCount(second), 1U);
    EXPECT_EQ(rows(), "Add Ellipse*|Move from Other Drawing|");
    showTab(0);
    EXPECT_EQ(rows(), "Add Rectangle|Add Rectangle*|Move to Other Drawing|");
    EXPECT_EQ(window.redoAction()->text(), Q("&Redo Move to Other Drawing"));

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo here
    EXPECT_EQ(shapeCount(first), 1U);
    EXPECT_EQ(shapeCount(second), 2U);
    EXPECT_EQ(rows(), "Add Rectangle|Add Rectangle|Move to Other Drawing*|");
}

TEST_F(LinkedEditor, TheStatusBarSaysWhyTheMoveCannotBeUndone)
{
    blockTheMove();
    EXPECT_FALSE(window.undoAction()->isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(),
        Q("Cannot undo the move: Drawing 2 has changed since; undo there first"));
    EXPECT_TRUE(messageShowsWhole());

    // A click on an older row passes over the blocked step: nothing of it moves.
    HistoryView& view = *window.historyView();
    const HistoryModel& model = *view.historyModel();
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1)).center());
    EXPECT_EQ(shapeCount(second), 3U);

    showTab(1);
    window.undoAction()->trigger(); // the black rectangle
    showTab(0);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(window.undoAction()->isEnabled());
    window.undoAction()->trigger();
    EXPECT_EQ(shapeCount(second), 1U);
    EXPECT_EQ(rows(), "Add Rectangle*|Add Rectangle|Move to Other Drawing|");
}

// The reason is read to its end in German too, whose sentence is the longer.
TEST_F(LinkedEditor, TheWholeReasonShowsInGerman)
{
    window.germanAction()->trigger();
    QCoreApplication::processEvents(); // the widgets hear of the language change
    blockTheMove();
    EXPECT_THAT(
        window.statusBar()->currentMessage().toStdString(), testing::HasSubstr("dort zuerst"));
    EXPECT_TRUE(messageShowsWhole());
}

} // namespace
} // namespace qelundo::qt::test
