/*
 * Checks that a group presents one active history at a time: its undo and redo calls, its state,
 * its signals and the actions and views made for it all follow that history. The histories belong
 * to the tests, and the group lists them by pointer, so one can leave by removal or by being
 * destroyed. GroupLog records the group's signals in order, and Take() splits them by operation.
 * Other tests count the connections a history carries, or look at a view's rows and scrolling
 * after a switch.
 */
#include <qelundo/qt/HistoryGroup.h>

#include "QtTestSupport.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/HistoryView.h>

#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::qt::test {
namespace {

TEST(QtHistoryGroup, ActionsFollowTheActiveHistory)
{
    std::string first;
    std::string second;
    HistoryGroup group;
    QObject owner;
    // The actions are created before the group has a history, so they start disabled with the
    // plain text and must pick up later changes by themselves.
    QAction* undo = group.createUndoAction(&owner);
    QAction* redo = group.createRedoAction(&owner);
    EXPECT_EQ(undo->text(), Q("&Undo"));
    EXPECT_FALSE(undo->isEnabled());

    History one;
    History two;
    group.addHistory(&one);
    group.addHistory(&two);
    // Adding a history a second time is ignored: the list keeps one entry for it, in its first
    // position. Adding does not make a history active either.
    group.addHistory(&one);
    EXPECT_EQ(group.histories(), (QList<History*> { &one, &two }));
    EXPECT_EQ(group.activeHistory(), nullptr);

    one.post(new Append(first, 'a'));
    EXPECT_FALSE(undo->isEnabled()); // not active yet
    QSignalSpy active(&group, &HistoryGroup::activeHistoryChanged);
    // Step a was posted before the activation, so the action's text and enabled state have to come
    // from the history's present state, not from a signal it sends.
    group.setActiveHistory(&one);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(undo->text(), Q("&Undo Type a"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(group.isClean());

    group.setActiveHistory(&two);
    EXPECT_EQ(active.count(), 2);
    EXPECT_FALSE(undo->isEnabled());
    // The second history has no steps yet, so it counts as clean, while the first one still holds
    // an unsaved step.
    EXPECT_TRUE(group.isClean());
    two.post(new Append(second, 'b'));
    EXPECT_EQ(undo->text(), Q("&Undo Type b"));
    // The trigger reaches the active history alone: b is taken back and the first document keeps
    // its a.
    undo->trigger();
    EXPECT_EQ(second, "");
    EXPECT_EQ(first, "a");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo Type b"));

    // Removing the active history activates no other one, even though the first is still listed,
    // and the redo action loses the name of the step.
    group.removeHistory(&two);
    EXPECT_EQ(group.activeHistory(), nullptr);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo"));
}

// Every signal of a group, as one list of events.
struct GroupLog {
    std::vector<std::string> events;

    // The two histories are only compared by address, to name them in the events. The slots keep
    // the address of this log, so it must not move while the group can send signals.
    explicit GroupLog(HistoryGroup& ioGroup, const History* inFirst, const History* inSecond)
    {
        const auto add = [this](std::string inEvent) { events.push_back(std::move(inEvent)); };
        const auto flag = [](bool inValue) { return inValue ? "1" : "0"; };
        QObject::connect(&ioGroup, &HistoryGroup::canUndoChanged,
            [=](bool inValue) { add(std::string("canUndo ") + flag(inValue)); });
        QObject::connect(&ioGroup, &HistoryGroup::canRedoChanged,
            [=](bool inValue) { add(std::string("canRedo ") + flag(inValue)); });
        QObject::connect(&ioGroup, &HistoryGroup::undoTextChanged,
            [=](const QString& inText) { add("undoText " + inText.toStdString()); });
        QObject::connect(&ioGroup, &HistoryGroup::redoTextChanged,
            [=](const QString& inText) { add("redoText " + inText.toStdString()); });
        QObject::connect(&ioGroup, &HistoryGroup::indexChanged,
            [=](int inIndex) { add("index " + std::to_string(inIndex)); });
        QObject::connect(&ioGroup, &HistoryGroup::cleanChanged,
            [=](bool inValue) { add(std::string("clean ") + flag(inValue)); });
        QObject::connect(&ioGroup, &HistoryGroup::activeHistoryChanged, [=](History* inHistory) {
            add(std::string("active ")
                + (inHistory == inFirst         ? "one"
                        : inHistory == inSecond ? "two"
                                                : "none"));
        });
        QObject::connect(&ioGroup, &HistoryGroup::changed, [=] { add("changed"); });
        QObject::connect(&ioGroup, &HistoryGroup::failed,
            [=](const QString& inText) { add("failed " + inText.toStdString()); });
    }

    // Empties the list as it returns it, which is why a bare call serves to discard the signals of
    // a setup step.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// The group's signals by count, order and argument: only the active
// history's operations reach it, a switch reports what differs, then the
// new history, then changed().
TEST(QtHistoryGroup, SignalsInOrderAndOnlyFromTheActiveHistory)
{
    using testing::ElementsAre;
    using testing::IsEmpty;
    std::string first;
    std::string second;
    Faults faults;
    History one;
    History two;
    one.post(new Append(first, 'a', &faults));
    HistoryGroup group;
    GroupLog log(group, &one, &two);

    // Switching compares with the state of no active history, so redo, which is unavailable before
    // and after, sends neither of its two signals.
    group.setActiveHistory(&one);
    EXPECT_THAT(log.Take(),
        ElementsAre(
            "canUndo 1", "undoText &Undo Type a", "index 1", "clean 0", "active one", "changed"));
    EXPECT_EQ(group.index(), 1);
    EXPECT_EQ(group.property("index").toInt(), 1);
    group.setActiveHistory(&one); // again: nothing differs
    EXPECT_THAT(log.Take(), ElementsAre("changed"));
    group.setActiveHistory(&two);
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "undoText &Undo", "index 0", "clean 1", "active two", "changed"));

    one.post(new Append(first, 'b')); // no longer active: the group hears nothing
    // This leaves a done and b undone in the first history, a state that the failure and the
    // removal further down build on.
    one.undo();
    EXPECT_THAT(log.Take(), IsEmpty());

    two.post(new Append(second, 'x'));
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type x", "index 1", "clean 0", "changed"));
    group.undo();
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "canRedo 1", "undoText &Undo", "redoText &Redo Type x", "index 0",
            "clean 1", "changed"));
    group.redo();
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 1", "canRedo 0", "undoText &Undo Type x", "redoText &Redo", "index 1",
            "clean 0", "changed"));
    group.undo();
    log.Take();

    // A failure of the active history comes through, after its changed().
    group.setActiveHistory(&one);
    log.Take();
    // The fault belongs to a, the step that the next undo takes, since b is already undone. The
    // failed undo changes no state, so changed() is the sole signal before the failure.
    faults.failUndo = true;
    group.undo();
    EXPECT_THAT(log.Take(), ElementsAre("changed", "failed undo failed"));
    faults.failUndo = false;

    // Removed while active: nothing is active; removed otherwise: nothing
    // changes, and the history's end is no concern of the group's.
    group.removeHistory(&one);
    // Before the removal a could be undone and b redone at index 1, so every one of these values
    // differs from those of a group with nothing active.
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "canRedo 0", "undoText &Undo", "redoText &Redo", "index 0",
            "clean 1", "active none", "changed"));
    EXPECT_EQ(group.histories(), QList<History*> { &two });
    one.post(new Append(first, 'c'));
    EXPECT_THAT(log.Take(), IsEmpty());
}

// The group's connections to a history: made once, and all gone when the
// history leaves the group.
TEST(QtHistoryGroup, RemovedHistoryKeepsNoConnection)
{
    // QObject::receivers() is protected, so a derived type is needed to count the connections.
    struct Probed : History {
        int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject*))); }
        int changedReceivers() const { return receivers(SIGNAL(changed())); }
        int failedReceivers() const { return receivers(SIGNAL(failed(QString))); }
    };
    Probed one;
    Probed two;
    // A fresh history may have receivers of its own for this signal, so the checks compare with
    // this number instead of zero.
    const int destroyedBefore = one.destroyedReceivers();
    HistoryGroup group;
    group.addHistory(&one);
    group.addHistory(&one);
    EXPECT_EQ(one.destroyedReceivers(), destroyedBefore + 1);
    group.setActiveHistory(&one);
    EXPECT_EQ(one.changedReceivers(), 1);
    EXPECT_EQ(one.failedReceivers(), 1);
    // Making a history active also puts it into the group, so there is no separate add for this
    // one. The first history loses its changed and failed connections here but keeps the one on
    // destroyed, because it is still a member.
    group.setActiveHistory(&two);
    EXPECT_EQ(one.changedReceivers(), 0);
    EXPECT_EQ(one.failedReceivers(), 0);
    EXPECT_EQ(one.destroyedReceivers(), destroyedBefore + 1);
    group.removeHistory(&one);
    EXPECT_EQ(one.destroyedReceivers(), destroyedBefore);
    group.removeHistory(&two);
    EXPECT_EQ(two.destroyedReceivers(), destroyedBefore);
    EXPECT_EQ(two.changedReceivers(), 0);
}

// Switching documents scrolls the view to the new history's current row.
TEST(QtHistoryGroup, ViewScrollsToTheCurrentRowOnASwitch)
{
    std::string first;
    std::string second;
    History one;
    History two;
    for (int step = 0; step < 100; ++step) {
        one.post(new Append(first, 'a'));
        two.post(new Append(second, 'b'));
    }
    // A level counts undone steps, so level 90 of 100 steps leaves 10 done.
    two.setLevel(90); // current row 10
    HistoryGroup group;
    HistoryView view(&group);
    view.resize(160, 100);
    view.show();
    // Row rectangles mean something only once the window is shown and laid out, so the test stops
    // here if that fails.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto currentIsVisible = [&view] {
        // A row that is partly inside the viewport counts as visible.
        return view.viewport()->rect().intersects(view.visualRect(view.currentIndex()));
    };
    group.setActiveHistory(&one);
    // Runs pending events first, in case layout or scrolling is put off until the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 100);
    EXPECT_TRUE(currentIsVisible());
    group.setActiveHistory(&two);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 10);
    EXPECT_TRUE(currentIsVisible());
    group.setActiveHistory(&one);
    QCoreApplication::processEvents();
    EXPECT_TRUE(currentIsVisible());

    // The same current row in both: the model reports no new current row,
    // the view scrolls all the same.
    one.setLevel(90);
    // With both histories at row 10, scrolling away by hand ensures that a visible row afterwards
    // comes from the switch and not from the earlier position.
    view.scrollToTop();
    group.setActiveHistory(&two);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 10);
    view.scrollToBottom();
    group.setActiveHistory(&one);
    QCoreApplication::processEvents();
    EXPECT_TRUE(currentIsVisible());
}

TEST(QtHistoryGroup, DestroyedHistoryLeavesTheGroup)
{
    std::string document;
    HistoryGroup group;
    HistoryView view(&group);
    QObject owner;
    QAction* undo = group.createUndoAction(&owner);
    // Held by pointer so that the test can destroy the history while the group, the view and the
    // action still refer to it.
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
    // A model without a history has no rows at all, whereas an empty history would still show the
    // row of its opened state.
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
    // Both steps of the second history are done, so the current row is the last of its three.
    EXPECT_EQ(view.currentIndex().row(), 2);
    // Giving the view a history directly takes it off the group, and from then on it shows that
    // history whatever the group has active.
    view.setHistory(&one);
    EXPECT_EQ(view.group(), nullptr);
    EXPECT_EQ(view.model()->rowCount(), 2);
}

// Taking out a history that is not active, or not in the group, leaves the
// active one; with none active, undo and redo do nothing.
TEST(QtHistoryGroup, RemovingAnInactiveOrUnknownHistoryKeepsTheActiveOne)
{
    std::string document;
    HistoryGroup group;
    History one;
    History two;
    History stranger;
    group.addHistory(&one);
    group.addHistory(&two);
    group.setActiveHistory(&one);
    QSignalSpy active(&group, &HistoryGroup::activeHistoryChanged);
    // This history was never added, so the call must be ignored and must not disturb the active
    // one.
    group.removeHistory(&stranger);
    group.removeHistory(&two);
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(group.activeHistory(), &one);
    EXPECT_EQ(group.histories(), QList<History*> { &one });

    one.post(new Append(document, 'a'));
    group.undo();
    EXPECT_EQ(document, "");
    group.removeHistory(&one);
    EXPECT_EQ(active.count(), 1);
    group.redo();
    group.undo();
    EXPECT_EQ(document, "");
    // The step undone through the group before the removal is still undone, as the group no longer
    // reaches this history.
    EXPECT_EQ(one.level(), 1);
}

// The group's index is the active history's, and 0 with none active.
TEST(QtHistoryGroup, IndexFollowsTheActiveHistory)
{
    std::string document;
    HistoryGroup group;
    History history;
    history.post(new Append(document, 'a'));
    history.post(new Append(document, 'b'));
    // The history stands at index 2 but is not in the group yet, so the group reports 0.
    EXPECT_EQ(group.index(), 0);
    QSignalSpy changed(&group, &HistoryGroup::indexChanged);
    group.addHistory(&history);
    group.setActiveHistory(&history);
    EXPECT_EQ(group.index(), 2);
    history.undo();
    EXPECT_EQ(group.index(), 1);
    EXPECT_EQ(group.property("index").toInt(), 1);
    group.setActiveHistory(nullptr);
    EXPECT_EQ(group.index(), 0);
    // The three signals carry 2 for the activation, 1 for the undo and 0 for the deactivation.
    // Adding the history sent none.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed[1][0].toInt(), 1);
}

} // namespace
} // namespace qelundo::qt::test
