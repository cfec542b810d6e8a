#include <qelundo/qt/HistoryGroup.h>

#include "QtTestSupport.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QAction>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qelundo::qt::test {
namespace {

TEST(QtHistoryGroup, ActionsFollowTheActiveHistory)
{
    std::string first;
    std::string second;
    HistoryGroup group;
    QObject owner;
    QAction* undo = group.createUndoAction(&owner);
    QAction* redo = group.createRedoAction(&owner);
    EXPECT_EQ(undo->text(), Q("&Undo"));
    EXPECT_FALSE(undo->isEnabled());

    History one;
    History two;
    group.addHistory(&one);
    group.addHistory(&two);
    group.addHistory(&one);
    EXPECT_EQ(group.histories(), (QList<History*> { &one, &two }));
    EXPECT_EQ(group.activeHistory(), nullptr);

    one.post(new Append(first, 'a'));
    EXPECT_FALSE(undo->isEnabled()); // not active yet
    QSignalSpy active(&group, &HistoryGroup::activeHistoryChanged);
    group.setActiveHistory(&one);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(undo->text(), Q("&Undo Type a"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(group.isClean());

    group.setActiveHistory(&two);
    EXPECT_EQ(active.count(), 2);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(group.isClean());
    two.post(new Append(second, 'b'));
    EXPECT_EQ(undo->text(), Q("&Undo Type b"));
    undo->trigger();
    EXPECT_EQ(second, "");
    EXPECT_EQ(first, "a");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo Type b"));

    group.removeHistory(&two);
    EXPECT_EQ(group.activeHistory(), nullptr);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo"));
}

TEST(QtHistoryGroup, DestroyedHistoryLeavesTheGroup)
{
    std::string document;
    HistoryGroup group;
    HistoryView view(&group);
    QObject owner;
    QAction* undo = group.createUndoAction(&owner);
    auto history = std::make_unique<History>();
    history->post(new Append(document, 'a'));
    group.setActiveHistory(history.get());
    EXPECT_EQ(group.histories().size(), 1);
    EXPECT_EQ(view.history(), history.get());
    EXPECT_EQ(view.model()->rowCount(), 2);
    QSignalSpy active(&group, &HistoryGroup::activeHistoryChanged);
    history.reset();
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(group.activeHistory(), nullptr);
    EXPECT_TRUE(group.histories().isEmpty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(view.model()->rowCount(), 0);
    group.undo(); // nothing active: nothing happens
}

TEST(QtHistoryGroup, ViewFollowsTheGroup)
{
    std::string first;
    std::string second;
    HistoryGroup group;
    History one;
    History two;
    HistoryView view(&group);
    one.post(new Append(first, 'a'));
    two.post(new Append(second, 'b'));
    two.post(new Append(second, 'c'));
    group.setActiveHistory(&one);
    EXPECT_EQ(view.model()->rowCount(), 2);
    group.setActiveHistory(&two);
    EXPECT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(view.currentIndex().row(), 2);
    view.setHistory(&one);
    EXPECT_EQ(view.group(), nullptr);
    EXPECT_EQ(view.model()->rowCount(), 2);
}

} // namespace
} // namespace qelundo::qt::test
