// Linked steps across two Qt histories: whichever history the user undoes
// in, both send their signals (counted and in order), both models show the
// step's row as it is, and both Edit menus tell the truth, also while one
// history blocks the step.
#include <qelundo/LinkedStep.h>
#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/LinkedHistories.h>

#include "QtTestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qelundo::qt::test {
namespace {

// Two documents with a history, a model and an Edit menu each, and a spy on
// every signal of each history, in the order sent.
class LinkedHistoriesTest : public ::testing::Test {
protected:
    LinkedHistoriesTest()
    {
        for (std::size_t i = 0; i < 2; ++i) {
            models[i].setHistory(&histories[i]);
            testers[i] = std::make_unique<QAbstractItemModelTester>(
                &models[i], QAbstractItemModelTester::FailureReportingMode::Fatal);
            undoActions[i] = histories[i].createUndoAction(&owner);
            Record(i);
        }
    }

    void Record(std::size_t inIndex)
    {
        History& history = histories[inIndex];
        const std::string name = "h" + std::to_string(inIndex) + ":";
        const auto record
            = [this, name](const std::string& inSignal) { sent.push_back(name + inSignal); };
        QObject::connect(&history, &History::canUndoChanged, &owner,
            [record](bool inCan) { record(std::string("canUndo ") + (inCan ? "1" : "0")); });
        QObject::connect(&history, &History::canRedoChanged, &owner,
            [record](bool inCan) { record(std::string("canRedo ") + (inCan ? "1" : "0")); });
        QObject::connect(&history, &History::levelChanged, &owner,
            [record](int inLevel) { record("level " + std::to_string(inLevel)); });
        QObject::connect(&history, &History::changed, &owner, [record] { record("changed"); });
    }

    void PostLinked()
    {
        step = LinkedStep::Post({ { histories[0].undoer(), new Append(docs[0], 'a') },
                                    { histories[1].undoer(), new Append(docs[1], 'b') } },
            qelcore::utility::UTF8ToUTF16("Move"));
    }

    // The model's done flags, row by row after the opened row.
    std::string Rows(std::size_t inIndex) const
    {
        std::string text;
        const HistoryModel& model = models[inIndex];
        for (int row = 1; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            text += model.data(index).toString().toStdString()
                + (model.data(index, HistoryModel::DoneRole).toBool() ? "" : "'") + " ";
        }
        return text + "| current " + std::to_string(model.currentRow());
    }

    QObject owner;
    std::array<std::string, 2> docs;
    std::array<History, 2> histories;
    std::array<HistoryModel, 2> models;
    std::array<std::unique_ptr<QAbstractItemModelTester>, 2> testers;
    std::array<QAction*, 2> undoActions {};
    std::vector<std::string> sent;
    boost::intrusive_ptr<LinkedStep> step;
};

TEST_F(LinkedHistoriesTest, BothHistoriesSignalWhicheverTheUserUndoesIn)
{
    PostLinked();
    EXPECT_THAT(
        sent, ::testing::ElementsAre("h0:canUndo 1", "h0:changed", "h1:canUndo 1", "h1:changed"));
    EXPECT_EQ(undoActions[1]->text(), QStringLiteral("&Undo Move"));
    sent.clear();

    undoActions[1]->trigger(); // the user undoes in the second document
    EXPECT_EQ(docs[0] + docs[1], "");
    // The first history ends its own Undo() inside the second's.
    EXPECT_THAT(sent,
        ::testing::ElementsAre("h0:canUndo 0", "h0:canRedo 1", "h0:level 1", "h0:changed",
            "h1:canUndo 0", "h1:canRedo 1", "h1:level 1", "h1:changed"));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Rows(i), "Move' | current 0");
        EXPECT_EQ(histories[i].redoText(), QStringLiteral("&Redo Move"));
    }
    sent.clear();

    histories[0].redo();
    EXPECT_EQ(docs[0] + docs[1], "ab");
    EXPECT_THAT(sent,
        ::testing::ElementsAre("h1:canUndo 1", "h1:canRedo 0", "h1:level 0", "h1:changed",
            "h0:canUndo 1", "h0:canRedo 0", "h0:level 0", "h0:changed"));
    EXPECT_EQ(Rows(1), "Move | current 1");
}

TEST_F(LinkedHistoriesTest, TheMenusTellWhenAnotherHistoryBlocksTheStep)
{
    LinkedHistories links;
    links.addHistory(&histories[0]);
    links.addHistory(&histories[1]);
    PostLinked();
    histories[1].post(new Append(docs[1], 'c'));
    EXPECT_FALSE(histories[0].canUndo());
    EXPECT_FALSE(undoActions[0]->isEnabled());
    EXPECT_EQ(undoActions[0]->text(), History::bareUndoText());
    ASSERT_TRUE(step->WhyNotUndo());
    EXPECT_EQ(step->WhyNotUndo()->participant, 1U);

    // A click on the first model's opened row passes over the blocked step.
    models[0].jumpToRow(0);
    EXPECT_EQ(docs[0], "a");
    EXPECT_EQ(Rows(0), "Move | current 1");

    histories[1].undo(); // "c": the first history learns that it may undo now
    EXPECT_TRUE(histories[0].canUndo());
    EXPECT_EQ(undoActions[0]->text(), QStringLiteral("&Undo Move"));
    models[0].jumpToRow(0);
    EXPECT_EQ(docs[0] + docs[1], "");
    EXPECT_EQ(Rows(1), "Move' Type c' | current 0");
}

TEST_F(LinkedHistoriesTest, AFailedUndoLeavesBothHistoriesAsTheyWere)
{
    Faults faults;
    step = LinkedStep::Post({ { histories[0].undoer(), new Append(docs[0], 'a', &faults) },
        { histories[1].undoer(), new Append(docs[1], 'b') } });
    faults.failUndo = true;
    QSignalSpy failed(&histories[1], &History::failed);
    sent.clear();
    histories[1].undo();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().front().toString(), QStringLiteral("undo failed"));
    EXPECT_EQ(docs[0] + docs[1], "ab");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(histories[i].canUndo());
        EXPECT_EQ(histories[i].level(), 0);
        EXPECT_EQ(Rows(i), std::string(i == 0 ? "Type a" : "Type b") + " | current 1");
    }
}

} // namespace
} // namespace qelundo::qt::test

namespace qelundo::qt::test {
namespace {

// Each change refreshes every other history once (their own changed() is
// not passed on again), and a destroyed history leaves.
TEST(LinkedHistories, RefreshesEveryOtherHistoryOnceAndForgetsDestroyedOnes)
{
    std::string doc;
    History first;
    History third;
    auto second = std::make_unique<History>();
    LinkedHistories links;
    for (History* history : { &first, second.get(), &third, &first })
        links.addHistory(history);
    links.addHistory(nullptr);
    links.removeHistory(nullptr);
    ASSERT_EQ(links.histories().size(), 3);
    QSignalSpy firstChanged(&first, &History::changed);
    QSignalSpy secondChanged(second.get(), &History::changed);
    QSignalSpy thirdChanged(&third, &History::changed);

    second->post(new Append(doc, 'x'));
    EXPECT_EQ(firstChanged.count(), 1);
    EXPECT_EQ(secondChanged.count(), 1);
    EXPECT_EQ(thirdChanged.count(), 1);

    second.reset();
    EXPECT_EQ(links.histories(), (QList<History*> { &first, &third }));
    links.removeHistory(&third);
    links.removeHistory(&third); // no longer held: nothing happens
    first.post(new Append(doc, 'y'));
    EXPECT_EQ(thirdChanged.count(), 1);
    EXPECT_EQ(links.histories(), QList<History*> { &first });
}

// A slot on a refreshed history's signal that destroys the links ends the
// refreshes there.
TEST(LinkedHistories, ASlotThatDestroysTheLinksDuringARefreshIsHarmless)
{
    std::string doc;
    History first;
    History second;
    History third;
    auto* links = new LinkedHistories;
    for (History* history : { &first, &second, &third })
        links->addHistory(history);
    QObject::connect(&second, &History::changed, &second, [&links] {
        delete links;
        links = nullptr;
    });
    QSignalSpy thirdChanged(&third, &History::changed);
    first.post(new Append(doc, 'x'));
    EXPECT_EQ(links, nullptr);
    EXPECT_EQ(thirdChanged.count(), 0);
    second.post(new Append(doc, 'y')); // nothing is linked any more
    EXPECT_EQ(thirdChanged.count(), 0);
}

// A slot that destroys another linked history during a refresh is harmless:
// that history is passed over, and a slot on its destroyed() that asks for
// the list (connected before the history was linked) no longer gets it.
TEST(LinkedHistories, ASlotThatDestroysAnotherHistoryDuringARefreshIsHarmless)
{
    std::string doc;
    History first;
    History second;
    auto* third = new History;
    LinkedHistories links;
    QList<History*> listedWhileDestroyed;
    QObject::connect(third, &QObject::destroyed,
        [&links, &listedWhileDestroyed] { listedWhileDestroyed = links.histories(); });
    for (History* history : { &first, &second, third })
        links.addHistory(history);
    QObject::connect(&second, &History::changed, &second, [&third] {
        delete third;
        third = nullptr;
    });
    QSignalSpy firstChanged(&first, &History::changed);
    first.post(new Append(doc, 'x'));
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(listedWhileDestroyed, (QList<History*> { &first, &second }));
    EXPECT_EQ(links.histories(), (QList<History*> { &first, &second }));
    EXPECT_EQ(firstChanged.count(), 1);
    second.post(new Append(doc, 'y')); // still linked to the first
    EXPECT_EQ(firstChanged.count(), 2);
}

} // namespace
} // namespace qelundo::qt::test
