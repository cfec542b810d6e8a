#include <qelundo/qt/HistoryModel.h>

#include "QtTestSupport.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryView.h>

#include <qelundo/Coalescer.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qelundo::qt::test {
namespace {

// Compares every row of the model with what the history holds.
void ExpectRowsMatch(const HistoryModel& inModel, const History& inHistory)
{
    const MultiUndoer& undoer = inHistory.undoer();
    ASSERT_EQ(inModel.rowCount(), static_cast<int>(undoer.size()) + 1);
    // The state the level names, also where a jump that passed over a stale
    // action left done and undone actions interleaved.
    const int current = static_cast<int>(undoer.size() - undoer.GetLevel());
    EXPECT_EQ(inModel.currentRow(), current);
    EXPECT_EQ(inModel.selectionModel()->currentIndex().row(), current);
    const QModelIndex opened = inModel.index(0);
    EXPECT_EQ(opened.data(HistoryModel::SerialNumberRole).toInt(), undoer.GetBaseSerialNumber());
    EXPECT_EQ(opened.data(HistoryModel::CurrentRole).toBool(), current == 0);
    int row = 1;
    int cleanRows = opened.data(HistoryModel::CleanRole).toBool() ? 1 : 0;
    for (const ActionPtr& action : undoer) {
        SCOPED_TRACE(row);
        const QModelIndex index = inModel.index(row);
        EXPECT_EQ(index.data().toString().toStdString(),
            qelcore::utility::UTF16ToUTF8(action->GetActionString()));
        EXPECT_EQ(index.data(HistoryModel::DoneRole).toBool(), action->IsDone());
        EXPECT_EQ(index.data(HistoryModel::SerialNumberRole).toInt(),
            *undoer.GetSerialNumber(action.get()));
        EXPECT_EQ(index.data(HistoryModel::CurrentRole).toBool(), row == current);
        const bool clean = inHistory.cleanSerialNumber() == undoer.GetSerialNumber(action.get());
        EXPECT_EQ(index.data(HistoryModel::CleanRole).toBool(), clean);
        cleanRows += clean ? 1 : 0;
        ++row;
    }
    EXPECT_LE(cleanRows, 1);
    EXPECT_EQ(inModel.cleanRow() >= 0, cleanRows == 1);
}

// An action that changes nothing.
class Blank : public Action {
public:
    Blank(const std::string& inName, bool inUndoable)
        : Action(inUndoable, false, qelcore::utility::UTF8ToUTF16(inName))
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }
};

// An action that changes nothing and declines to move once `inViable` is
// false.
class Stale : public Blank {
public:
    Stale(const std::string& inName, const bool& inViable)
        : Blank(inName, true)
        , mViable(inViable)
    { }

protected:
    bool DoStillViable() const override { return mViable; }

private:
    const bool& mViable;
};

// One random operation on the history, through its slots, the undoer, the
// model or the selection model, as a host and a user would do them.
class RandomSession {
public:
    RandomSession(unsigned inSeed, History& ioHistory, HistoryModel& ioModel)
        : mRandom(inSeed)
        , mHistory(ioHistory)
        , mModel(ioModel)
    { }

    void Step()
    {
        const int count = mHistory.count();
        switch (Pick(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
            mHistory.post(MakeAction(true));
            break;
        case 4:
            mHistory.undoer().PostAction(MakeAction(true));
            break;
        case 5:
            mHistory.undo();
            break;
        case 6:
            mHistory.redo();
            break;
        case 7:
            mHistory.setLevel(Pick(count + 1));
            break;
        case 8:
            mModel.selectionModel()->setCurrentIndex(
                mModel.index(Pick(count + 1)), QItemSelectionModel::ClearAndSelect);
            break;
        case 9:
            mHistory.undoPermanently();
            break;
        case 10:
            if (Pick(4) == 0)
                mHistory.clear();
            else
                mHistory.setClean();
            break;
        case 11:
            if (Pick(6) == 0)
                mHistory.post(MakeAction(false)); // not undoable: empties the list
            else
                mHistory.resetClean();
            break;
        case 12:
            // Makes a listed action stale; the next post trims it and every
            // older one.
            if (!mFaults.empty())
                mFaults[static_cast<std::size_t>(Pick(static_cast<int>(mFaults.size())))].viable
                    = false;
            break;
        case 13: {
            Faults& faults = mFaults.emplace_back();
            faults.failRedo = Pick(3) == 0;
            if (faults.failRedo)
                EXPECT_ANY_THROW(mHistory.post(new Append(mDocument, 'f', &faults)));
            else
                mHistory.post(new Append(mDocument, 'v', &faults));
            faults.failRedo = false;
            break;
        }
        case 14:
            mHistory.undoer().GotoLevel(Pick(count + 1));
            break;
        default:
            mModel.jumpToRow(Pick(count + 2) - 1);
            break;
        }
    }

private:
    int Pick(int inBound)
    {
        return std::uniform_int_distribution<int>(0, std::max(inBound, 1) - 1)(mRandom);
    }

    ActionPtr MakeAction(bool inUndoable)
    {
        const char letter = static_cast<char>('a' + Pick(26));
        return new Blank(std::string("Step ") + letter, inUndoable);
    }

    std::mt19937 mRandom;
    History& mHistory;
    HistoryModel& mModel;
    std::string mDocument;
    std::deque<Faults> mFaults;
};

struct SessionCase {
    int maxLevels;
    unsigned seed;
};

constexpr SessionCase kSessions[] = {
    { MultiUndoer::kUnlimitedLevels, 1 },
    { MultiUndoer::kUnlimitedLevels, 2 },
    { 8, 3 },
    { 8, 4 },
    { 3, 5 },
    { 2, 6 },
    { 1, 7 },
    { 20, 8 },
    { 20, 9 },
    { 5, 10 },
};

TEST(QtHistoryModel, PassesTheModelTesterOverRandomSessions)
{
    for (const SessionCase& session : kSessions) {
        SCOPED_TRACE("limit " + std::to_string(session.maxLevels) + ", seed "
            + std::to_string(session.seed));
        History history(session.maxLevels);
        HistoryModel model(&history);
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        HistoryView view(&history);
        view.show();
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        RandomSession random(session.seed, history, model);
        for (int step = 0; step < 2000; ++step) {
            random.Step();
            ExpectRowsMatch(model, history);
            ExpectRowsMatch(*view.historyModel(), history);
            if (testing::Test::HasFailure())
                FAIL() << "at step " << step;
        }
        EXPECT_EQ(resets.count(), 0);
    }
}

// The group's view through random sessions on two histories that start with
// undone steps, the group switching between them, to none, and losing and
// regaining them: the view's model always shows the active history as it is,
// and the group's state is the active history's.
TEST(QtHistoryModel, FollowsTheGroupAcrossHistories)
{
    for (const SessionCase& session : kSessions) {
        SCOPED_TRACE("limit " + std::to_string(session.maxLevels) + ", seed "
            + std::to_string(session.seed));
        History one(session.maxLevels);
        History two(session.maxLevels);
        std::string document;
        for (History* history : { &one, &two }) {
            for (int step = 0; step < 6; ++step)
                history->post(new Blank("Before", true));
            history->setLevel(std::min(3, history->count()));
        }
        HistoryGroup group;
        group.setActiveHistory(&one);
        group.addHistory(&two);
        HistoryView view(&group);
        view.resize(160, 120);
        view.show();
        HistoryModel& model = *view.historyModel();
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ExpectRowsMatch(model, one);
        RandomSession first(session.seed, one, model);
        RandomSession second(session.seed + 1000, two, model);
        std::mt19937 random(session.seed);
        History* const histories[] = { &one, &two, nullptr };
        for (int step = 0; step < 1500; ++step) {
            const unsigned choice = random() % 20;
            if (choice == 0) {
                group.setActiveHistory(histories[random() % 3]);
            } else if (choice == 1) {
                group.removeHistory(histories[random() % 2]);
            } else {
                (choice % 2 == 0 ? first : second).Step();
            }
            const History* active = group.activeHistory();
            ASSERT_EQ(model.history(), active);
            if (active) {
                ExpectRowsMatch(model, *active);
                EXPECT_EQ(group.canUndo(), active->canUndo());
                EXPECT_EQ(group.undoText(), active->undoText());
                EXPECT_EQ(group.isClean(), active->isClean());
            } else {
                EXPECT_EQ(model.rowCount(), 0);
                EXPECT_FALSE(group.canUndo());
            }
            EXPECT_EQ(group.histories().contains(&one) + group.histories().contains(&two),
                static_cast<int>(group.histories().size()));
            if (testing::Test::HasFailure())
                FAIL() << "at step " << step;
        }
    }
}

// A post into a full history removes the oldest row and inserts the newest:
// no reset, and an index kept by a view follows its action.
TEST(QtHistoryModel, UpdatesAreFineGrained)
{
    std::string document;
    History history(5); // keeps 4
    HistoryModel model(&history);
    for (char letter : std::string("abcd"))
        history.post(new Append(document, letter));
    const QPersistentModelIndex typedC = model.index(3);
    ASSERT_EQ(typedC.data().toString(), Q("Type c"));

    std::vector<std::string> events;
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int inFirst, int inLast) {
            events.push_back("removed " + std::to_string(inFirst) + "-" + std::to_string(inLast));
        });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int inFirst, int inLast) {
            events.push_back("inserted " + std::to_string(inFirst) + "-" + std::to_string(inLast));
        });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { events.push_back("reset"); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& inFirst, const QModelIndex& inLast) {
            events.push_back(
                "changed " + std::to_string(inFirst.row()) + "-" + std::to_string(inLast.row()));
        });

    history.post(new Append(document, 'e'));
    EXPECT_THAT(
        events, testing::ElementsAre("removed 1-1", "inserted 4-4", "changed 0-0", "changed 3-3"));
    EXPECT_EQ(typedC.row(), 2);
    events.clear();

    history.setLevel(2);
    EXPECT_THAT(events, testing::ElementsAre("changed 2-4"));
    events.clear();
    history.post(new Append(document, 'x')); // drops "d" and "e"
    EXPECT_THAT(events, testing::ElementsAre("removed 3-4", "inserted 3-3", "changed 2-2"));
}

TEST(QtHistoryModel, MarksTheCleanRowWithTheIcon)
{
    std::string document;
    History history;
    HistoryModel model(&history);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    model.setCleanIcon(QIcon(pixmap));
    EXPECT_EQ(model.cleanRow(), 0);
    EXPECT_FALSE(model.index(0).data(Qt::DecorationRole).isNull());
    history.post(new Append(document, 'a'));
    history.post(new Append(document, 'b'));
    history.undo();
    history.setClean();
    EXPECT_EQ(model.cleanRow(), 1);
    EXPECT_TRUE(model.index(0).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(model.index(1).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(model.index(2).data(HistoryModel::DoneRole).toBool());
    EXPECT_EQ(model.roleNames().value(HistoryModel::CleanRole), QByteArray("clean"));
    EXPECT_EQ(model.property("history").value<History*>(), &history);
    EXPECT_EQ(model.property("cleanRow").toInt(), 1);
}

// A typing run grows one step in place with a new serial number each time:
// the saved mark follows it through type, save, type, undo, whether a
// Coalescer or PostCoalesced directly grows the step.
TEST(QtHistoryModel, SavedMarkFollowsAGrowingStep)
{
    for (const bool throughCoalescer : { true, false }) {
        SCOPED_TRACE(throughCoalescer ? "Coalescer" : "PostCoalesced");
        std::string document;
        History history;
        HistoryView view(&history);
        HistoryModel& model = *view.historyModel();
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::green);
        view.setCleanIcon(QIcon(pixmap));
        view.show();
        Coalescer typing(history.undoer(), qelcore::utility::UTF8ToUTF16("Typing"));
        boost::intrusive_ptr<CoalescingAction> step;
        const auto type = [&](char inLetter) {
            if (throughCoalescer)
                typing.Post(new Append(document, inLetter));
            else
                step = history.undoer().PostCoalesced(
                    new Append(document, inLetter), step, qelcore::utility::UTF8ToUTF16("Typing"));
        };
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy cleanRows(&model, &HistoryModel::cleanRowChanged);

        type('a');
        type('b'); // the step grows: row 1 takes a new number
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(model.index(1).data(HistoryModel::SerialNumberRole).toInt(),
            history.undoer().GetCurSerialNumber());
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
        EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 1);

        history.setClean();
        EXPECT_EQ(model.cleanRow(), 1);
        EXPECT_EQ(cleanRows.count(), 1);
        EXPECT_EQ(cleanRows.last().at(0).toInt(), 1);
        EXPECT_FALSE(model.index(1).data(Qt::DecorationRole).isNull());

        type('c'); // a step of its own: the saved one is closed
        ASSERT_EQ(model.rowCount(), 3);
        EXPECT_EQ(model.cleanRow(), 1);
        EXPECT_FALSE(history.isClean());
        history.undo();
        EXPECT_EQ(document, "ab");
        EXPECT_TRUE(history.isClean());
        EXPECT_EQ(model.cleanRow(), 1);
        EXPECT_EQ(model.currentRow(), 1);
        EXPECT_TRUE(model.index(1).data(HistoryModel::CleanRole).toBool());
        ExpectRowsMatch(model, history);
    }
}

// A jump back over a stale action undoes the actions on both sides of it and
// leaves it done, a jump forward leaves it undone: the current row is the
// state the level names, every row shows its own done flag, and the rows that
// changed are told, also when they lie on both sides of the current one.
TEST(QtHistoryModel, FollowsTheDoneFlagsAcrossAStaleAction)
{
    bool viable = true;
    History history;
    HistoryModel model(&history);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    history.post(new Blank("a", true));
    history.post(new Stale("b", viable));
    history.post(new Blank("c", true));
    history.post(new Blank("d", true));
    viable = false;
    QSignalSpy current(&model, &HistoryModel::currentRowChanged);

    history.setLevel(4); // undoes d, c, passes over b, undoes a
    ASSERT_EQ(history.undoer().begin()[1]->IsDone(), true);
    ASSERT_EQ(history.undoer().begin()[0]->IsDone(), false);
    ExpectRowsMatch(model, history);
    EXPECT_EQ(model.currentRow(), 1); // three undone: b done among them
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    EXPECT_FALSE(model.index(1).data(Qt::ForegroundRole).isNull()); // greyed
    EXPECT_TRUE(model.index(2).data(Qt::ForegroundRole).isNull());

    viable = true;
    history.setLevel(0); // redoes a first
    ExpectRowsMatch(model, history);
    EXPECT_TRUE(model.index(1).data(Qt::ForegroundRole).isNull());

    // Forward over b: the rows after it are done again and the current row
    // is c's (one undone); a redo then changes b's row and moves the current
    // one to d's. Each changed row is told once, in one signal per run.
    std::vector<std::string> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& inFirst, const QModelIndex& inLast) {
            changed.push_back(std::to_string(inFirst.row()) + "-" + std::to_string(inLast.row()));
        });
    history.setLevel(4);
    viable = false;
    changed.clear();
    history.setLevel(0); // redoes a, passes over b, redoes c and d
    ASSERT_EQ(history.undoer().begin()[1]->IsDone(), false);
    ExpectRowsMatch(model, history);
    EXPECT_THAT(changed, testing::ElementsAre("0-1", "3-4"));
    viable = true;
    changed.clear();
    history.redo();
    ExpectRowsMatch(model, history);
    EXPECT_THAT(changed, testing::ElementsAre("2-4"));
    changed.clear();
    history.undo();
    history.undo();
    ExpectRowsMatch(model, history);
    EXPECT_THAT(changed, testing::ElementsAre("3-4", "2-3"));
}

// The done flags and current mark of every row, as "+" (done) and "-", with
// the current row in brackets.
std::string ShownRows(const HistoryModel& inModel)
{
    std::string shown;
    for (int row = 1; row < inModel.rowCount(); ++row) {
        const QModelIndex index = inModel.index(row);
        const char flag = index.data(HistoryModel::DoneRole).toBool() ? '+' : '-';
        if (index.data(HistoryModel::CurrentRole).toBool())
            shown += std::string("[") + flag + "]";
        else
            shown += flag;
    }
    return shown;
}

struct InterleavedCase {
    const char* name;
    bool forward; // from all undone to level 0, else from all done to level 4
    bool staleC; // c declines as well as b
    const char* flags; // a..d done after the jump
    int current;
    // The level a click on each row reaches: a jump's run of actions starts
    // at the oldest undone (the newest done) one and passes over one that is
    // already moved, which then takes a step.
    int reached[5];
};

constexpr InterleavedCase kInterleaved[] = {
    { "back over b", false, false, "-+--", 1, { 4, 3, 2, 2, 1 } },
    { "forward over b", true, false, "+-++", 3, { 3, 3, 2, 1, 0 } },
    { "back over b and c", false, true, "-++-", 2, { 4, 3, 2, 1, 1 } },
    { "forward over b and c", true, true, "+--+", 2, { 3, 3, 2, 1, 0 } },
};

// A jump over stale actions leaves done and undone actions interleaved. The
// current row is then the state the level names (count - level), so that a
// click on a row r, once every action can move again, goes to the level
// count - r and shows r as current (unless the jump passes over an action
// already moved: then the row of the level reached), and a click on the
// current row moves nothing. Each click tells each changed row once (one
// dataChanged per run, ascending), then the new current row once.
TEST(QtHistoryView, AClickOnARowGoesToItsLevelWhenDoneAndUndoneInterleave)
{
    for (const InterleavedCase& test : kInterleaved) {
        for (int target = 0; target <= 4; ++target) {
            SCOPED_TRACE(std::string(test.name) + ", click on row " + std::to_string(target));
            bool viableB = true;
            bool viableC = true;
            History history;
            history.post(new Blank("a", true));
            history.post(new Stale("b", viableB));
            history.post(new Stale("c", viableC));
            history.post(new Blank("d", true));
            if (test.forward)
                history.setLevel(4);
            HistoryView view(&history);
            view.resize(200, 300);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            HistoryModel& model = *view.historyModel();
            QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            viableB = false;
            viableC = !test.staleC;
            history.setLevel(test.forward ? 0 : 4);
            viableB = true;
            viableC = true;
            std::string flags;
            for (const ActionPtr& action : history.undoer())
                flags += action->IsDone() ? '+' : '-';
            ASSERT_EQ(flags, test.flags);
            EXPECT_EQ(model.currentRow(), test.current);
            ExpectRowsMatch(model, history);
            EXPECT_EQ(view.currentIndex().row(), test.current);

            std::vector<bool> doneBefore;
            for (int row = 0; row <= 4; ++row)
                doneBefore.push_back(model.index(row).data(HistoryModel::DoneRole).toBool());
            const std::string shownBefore = ShownRows(model);
            std::vector<std::string> told;
            QObject::connect(&model, &QAbstractItemModel::dataChanged,
                [&](const QModelIndex& inFirst, const QModelIndex& inLast) {
                    told.push_back(
                        std::to_string(inFirst.row()) + "-" + std::to_string(inLast.row()));
                });
            QObject::connect(&model, &HistoryModel::currentRowChanged,
                [&](int inRow) { told.push_back("current " + std::to_string(inRow)); });
            const QModelIndex clicked = model.index(target);
            QTest::mouseClick(
                view.viewport(), Qt::LeftButton, {}, view.visualRect(clicked).center());
            QCoreApplication::processEvents();

            if (target == test.current) {
                EXPECT_EQ(history.level(), 4 - test.current);
                EXPECT_EQ(ShownRows(model), shownBefore);
                EXPECT_THAT(told, testing::IsEmpty());
                EXPECT_EQ(view.currentIndex().row(), test.current);
                continue;
            }
            const int reached = 4 - test.reached[target];
            EXPECT_EQ(history.undoer().GetLevel(), static_cast<std::uint64_t>(4 - reached));
            EXPECT_EQ(model.currentRow(), reached);
            EXPECT_EQ(view.currentIndex().row(), reached);
            EXPECT_TRUE(view.selectionModel()->isSelected(model.index(reached)));
            EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
            ExpectRowsMatch(model, history);
            // The rows whose done flag or current mark changed, as runs.
            std::vector<std::string> expected;
            int runStart = -1;
            for (int row = 0; row <= 5; ++row) {
                const bool changed = row <= 4
                    && (model.index(row).data(HistoryModel::DoneRole).toBool() != doneBefore[row]
                        || row == test.current || row == reached);
                if (changed && runStart < 0)
                    runStart = row;
                if (!changed && runStart >= 0) {
                    expected.push_back(std::to_string(runStart) + "-" + std::to_string(row - 1));
                    runStart = -1;
                }
            }
            expected.push_back("current " + std::to_string(reached));
            EXPECT_EQ(told, expected);
        }
    }
}

// The view as a user drives it: a click on a row and the arrow keys jump.
TEST(QtHistoryView, ClickingAndArrowKeysJump)
{
    std::string document;
    History history;
    HistoryView view(&history);
    view.resize(200, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (char letter : std::string("abcd"))
        history.post(new Append(document, letter));
    EXPECT_EQ(view.currentIndex().row(), 4);

    const QModelIndex typedB = view.model()->index(2, 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(typedB).center());
    EXPECT_EQ(document, "ab");
    EXPECT_EQ(history.level(), 2);
    EXPECT_EQ(view.currentIndex().row(), 2);

    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(document, "a");
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(document, "abcd");
    EXPECT_TRUE(view.selectionModel()->isSelected(view.model()->index(4, 0)));
}

// A failing jump from a click leaves the selection on the row the history
// really stands on.
TEST(QtHistoryView, FailedJumpKeepsTheSelectionTrue)
{
    std::string document;
    Faults faults;
    History history;
    HistoryView view(&history);
    view.show();
    QObject::connect(&history, &History::failed, [] {});
    history.post(new Append(document, 'a', &faults));
    history.post(new Append(document, 'b'));
    faults.failUndo = true;
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(0, 0)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(document, "a");
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_TRUE(view.selectionModel()->isSelected(view.model()->index(1, 0)));
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
}

// A large clean icon neither makes the rows taller than the text nor is it
// cut off; rows with and without it are one height and names line up.
TEST(QtHistoryView, CleanIconFitsTheRows)
{
    std::string document;
    History history;
    HistoryView view(&history);
    view.resize(200, 300);
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::green);
    view.setCleanIcon(QIcon(pixmap));
    for (char letter : std::string("abcd"))
        history.post(new Append(document, letter));
    history.setLevel(2);
    history.setClean(); // row 2
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int textHeight = view.fontMetrics().height();
    EXPECT_LE(view.iconSize().height(), textHeight);
    const int rowHeight = view.visualRect(view.model()->index(0, 0)).height();
    EXPECT_LT(rowHeight, 2 * textHeight);
    for (int row = 1; row < view.model()->rowCount(); ++row)
        EXPECT_EQ(view.visualRect(view.model()->index(row, 0)).height(), rowHeight) << row;
    // Each row's style option has a decoration of the icon size: the names
    // start at one place.
    for (int row : { 1, 2 }) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.decorationSize = view.iconSize();
        const QSize hint = view.itemDelegate()->sizeHint(option, view.model()->index(row, 0));
        EXPECT_GE(hint.height(), view.iconSize().height()) << row;
    }
    view.setCleanIcon(QIcon());
    EXPECT_TRUE(view.model()->index(2, 0).data(Qt::DecorationRole).isNull());

    // A larger font: the icon follows the text's height.
    QFont font = view.font();
    font.setPointSizeF(font.pointSizeF() * 2);
    view.setFont(font);
    EXPECT_EQ(view.iconSize().height(), view.fontMetrics().height());
    EXPECT_GT(view.iconSize().height(), textHeight);
}

TEST(QtHistoryView, KeepsItsScrollPositionWhenTheOldestRowGoes)
{
    std::string document;
    History history(200);
    HistoryView view(&history);
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 199; ++i)
        history.post(new Append(document, 'a'));
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    history.post(new Append(document, 'a'));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view.currentIndex().row(), 199);
}

// The row before the first action shows the empty label: the built-in one,
// or the one set, which repaints that row alone (and nothing in a model
// without a history).
TEST(QtHistoryView, TheFirstRowShowsTheEmptyLabelSet)
{
    History history;
    HistoryView view(&history);
    QAbstractItemModel* model = view.model();
    EXPECT_EQ(view.emptyLabel(), Q("<empty>"));
    EXPECT_EQ(model->index(0, 0).data().toString(), Q("<empty>"));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    view.setEmptyLabel(Q("Opened"));
    EXPECT_EQ(view.emptyLabel(), Q("Opened"));
    EXPECT_EQ(model->index(0, 0).data().toString(), Q("Opened"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 0);
    view.setEmptyLabel(QString());
    EXPECT_EQ(view.emptyLabel(), Q("<empty>"));

    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::green);
    const QIcon icon(pixmap);
    view.setCleanIcon(icon);
    EXPECT_EQ(view.cleanIcon().cacheKey(), icon.cacheKey());

    HistoryModel detached(nullptr);
    QSignalSpy detachedChanged(&detached, &QAbstractItemModel::dataChanged);
    detached.setEmptyLabel(Q("Opened"));
    EXPECT_EQ(detached.emptyLabel(), Q("Opened"));
    EXPECT_TRUE(detached.cleanIcon().isNull());

    // A change of language repaints every row of a model with rows.
    changed.clear();
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &languageChange);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), model->rowCount() - 1);
    EXPECT_EQ(detachedChanged.count(), 0);
}

// The clean icon keeps the height of the view's text when the font changes.
TEST(QtHistoryView, AFontChangeFitsTheIconToTheText)
{
    History history;
    HistoryView view(&history);
    QFont larger = view.font();
    larger.setPointSizeF(larger.pointSizeF() * 3);
    view.setFont(larger);
    EXPECT_EQ(view.iconSize().height(), view.fontMetrics().height());
    EXPECT_EQ(view.iconSize().width(), view.fontMetrics().height());
}

// A slot that deletes the model (against the rules) from one of the model's
// own signals ends that update there: nothing is read from or sent by the
// deleted model.
TEST(QtHistoryModel, ASlotThatDeletesTheModelEndsItsUpdate)
{
    std::string document;
    History history(3); // keeps two
    QPointer<HistoryModel> model = new HistoryModel(nullptr);
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&model] { delete model; });
    model->setHistory(&history);
    EXPECT_TRUE(model.isNull()) << "deleted by the reset that attaches it";

    model = new HistoryModel(&history);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&model] { delete model; });
    history.post(new Append(document, 'a'));
    EXPECT_TRUE(model.isNull()) << "deleted by the row a post inserts";

    history.post(new Append(document, 'b'));
    model = new HistoryModel(&history);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [&model] { delete model; });
    history.post(new Append(document, 'c')); // the trim drops "a"
    EXPECT_TRUE(model.isNull()) << "deleted by the rows a trim removes";
    EXPECT_EQ(document, "abc");

    // The history destroyed: a slot on the reset deletes the model, or shows
    // another history in it (which the model then reports, and no null).
    auto gone = std::make_unique<History>();
    model = new HistoryModel(gone.get());
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&model] { delete model; });
    gone.reset();
    EXPECT_TRUE(model.isNull()) << "deleted by the reset of a destroyed history";

    gone = std::make_unique<History>();
    HistoryModel attached(gone.get());
    QSignalSpy historyChanged(&attached, &HistoryModel::historyChanged);
    QObject::connect(&attached, &QAbstractItemModel::modelReset, &attached, [&attached, &history] {
        if (attached.history() == nullptr)
            attached.setHistory(&history);
    });
    gone.reset();
    EXPECT_EQ(attached.history(), &history);
    EXPECT_EQ(attached.rowCount(), history.count() + 1);
    ASSERT_EQ(historyChanged.count(), 1);
    EXPECT_EQ(historyChanged.at(0).at(0).value<History*>(), &history);
}

} // namespace
} // namespace qelundo::qt::test
