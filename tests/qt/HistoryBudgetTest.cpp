/*
 * Checks how a history drops its oldest steps once the summed cost of its steps exceeds a memory
 * budget, and what callers see of it. The tests post steps with small known costs onto a string,
 * then change the budget, the minimum number of levels or a step's cost. BudgetLog records the
 * history's signals in the order they arrive, and Take() cuts that record into stages, so each
 * expectation covers one operation. The remaining tests follow a trim into the clean index, the
 * model's rows and costs that grow after posting.
 */
#include <qelundo/qt/History.h>

#include "QtTestSupport.h"

#include <qelundo/qt/HistoryModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace qelundo::qt::test {
namespace {

using testing::ElementsAre;

// The signals that a trim by cost sends, as one list of events.
struct BudgetLog {
    std::vector<std::string> events;

    // The slots keep this log's address and the connections have no receiver object that would end
    // them, so the log must stay in one place while the history can still send signals.
    explicit BudgetLog(History& ioHistory)
    {
        const auto add = [this](std::string inEvent) { events.push_back(std::move(inEvent)); };
        QObject::connect(&ioHistory, &History::memoryBudgetChanged,
            [add](qulonglong inValue) { add("memoryBudget " + std::to_string(inValue)); });
        QObject::connect(&ioHistory, &History::minimumLevelsChanged,
            [add](int inValue) { add("minimumLevels " + std::to_string(inValue)); });
        QObject::connect(&ioHistory, &History::totalCostChanged,
            [add](qulonglong inValue) { add("totalCost " + std::to_string(inValue)); });
        QObject::connect(&ioHistory, &History::countChanged,
            [add](int inCount) { add("count " + std::to_string(inCount)); });
        QObject::connect(&ioHistory, &History::cleanChanged,
            [add](bool inValue) { add(std::string("clean ") + (inValue ? "1" : "0")); });
        QObject::connect(&ioHistory, &History::changed, [add] { add("changed"); });
    }

    // Leaves the list empty, so the next expectation sees just the signals sent after this call.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST(QtHistoryBudget, PropertiesAreReadableAndWritableThroughTheMetaObject)
{
    std::string document;
    History history;
    EXPECT_EQ(history.property("memoryBudget").toULongLong(), 0u) << "no budget";
    EXPECT_EQ(history.property("minimumLevels").toInt(), 0);
    history.post(new Append(document, 'a'), 40);
    history.post(new Append(document, 'b'), 40);
    EXPECT_EQ(history.property("totalCost").toULongLong(), 80u);
    // The minimum goes in before the budget. The two steps cost 80, over 50, so a is dropped and
    // b's 40 fits, which also respects the minimum of one.
    EXPECT_TRUE(history.setProperty("minimumLevels", 1));
    EXPECT_TRUE(history.setProperty("memoryBudget", qulonglong { 50 }));
    EXPECT_EQ(history.memoryBudget(), 50u);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(history.totalCost(), 40u);
    for (const char* name : { "memoryBudget", "minimumLevels", "totalCost" }) {
        const QMetaProperty property
            = history.metaObject()->property(history.metaObject()->indexOfProperty(name));
        EXPECT_TRUE(property.hasNotifySignal()) << name;
    }
}

TEST(QtHistoryBudget, ATrimSendsEachChangeOnceInOrder)
{
    std::string document;
    History history;
    BudgetLog log(history);
    history.post(new Append(document, 'a'), 10);
    // The clean signal comes with this first post alone. Later posts find the history already
    // unclean and do not repeat it.
    EXPECT_THAT(log.Take(), ElementsAre("count 1", "totalCost 10", "clean 0", "changed"));
    history.post(new Append(document, 'b'), 20);
    history.post(new Append(document, 'c'), 30);
    log.Take();

    // The costs 10 + 20 + 30 make 60. Without a the sum is 50, still over 45, so b goes too and 30
    // remains. Both removals are reported as a single count and a single total.
    history.setMemoryBudget(45);
    EXPECT_THAT(log.Take(), ElementsAre("memoryBudget 45", "count 1", "totalCost 30", "changed"));
    history.setMemoryBudget(45);
    EXPECT_THAT(log.Take(), ElementsAre("changed")) << "nothing changed";
    // A negative minimum is stored as 0, which lets the next post empty the list.
    history.setMinimumLevels(-3);
    EXPECT_EQ(history.minimumLevels(), 0);
    log.Take();
    // Dropping c leaves 100, still over 45, so d goes as well. The count is reported as going from
    // 1 to 0, with no signal for the moment when d was listed.
    history.post(new Append(document, 'd'), 100); // over the budget alone
    EXPECT_THAT(log.Take(), ElementsAre("count 0", "totalCost 0", "changed"));
    EXPECT_EQ(document, "abcd") << "the change itself stays done";
    // A budget of 0 means no limit, not a limit that nothing can meet.
    history.setMemoryBudget(0);
    EXPECT_THAT(log.Take(), ElementsAre("memoryBudget 0", "changed"));
}

// Each setting trims three steps to one. A slot that deletes the history
// (against the rules) on the setting's own signal ends the sequence there:
// none of the trim's signals is sent by the deleted history.
TEST(QtHistoryBudget, ASlotThatDeletesTheHistoryOnASettingsSignalEndsTheSignals)
{
    using Slot = std::function<void()>;
    // The test calls prepare before the log is connected, then connect to attach the slot to the
    // setting's own signal, then change to start the trim.
    struct Case {
        const char* setting;
        std::function<void(History&)> prepare;
        std::function<void(History&, const Slot&)> connect;
        std::function<void(History&)> change;
    };
    const std::vector<Case> cases {
        { "undoLimit", [](History&) {},
            [](History& ioHistory, const Slot& inSlot) {
                QObject::connect(&ioHistory, &History::undoLimitChanged, inSlot);
            },
            [](History& ioHistory) { ioHistory.setUndoLimit(1); } },
        { "memoryBudget", [](History&) {},
            [](History& ioHistory, const Slot& inSlot) {
                QObject::connect(&ioHistory, &History::memoryBudgetChanged, inSlot);
            },
            [](History& ioHistory) { ioHistory.setMemoryBudget(45); } },
        { "minimumLevels",
            [](History& ioHistory) {
                // The minimum of three must come first: it holds all three steps although their 60
                // exceeds the budget of 45. Lowering it to one in the change then releases the
                // trim.
                ioHistory.setMinimumLevels(3);
                ioHistory.setMemoryBudget(45);
            },
            [](History& ioHistory, const Slot& inSlot) {
                QObject::connect(&ioHistory, &History::minimumLevelsChanged, inSlot);
            },
            [](History& ioHistory) { ioHistory.setMinimumLevels(1); } },
    };
    for (const Case& c : cases) {
        // The pass without deletion shows that the trim does send its count signal, which gives
        // meaning to its absence in the deleting pass.
        for (const bool deleting : { false, true }) {
            SCOPED_TRACE(std::string(c.setting) + (deleting ? ", deleted" : ""));
            std::string document;
            // QPointer turns null when the history is deleted, so the test can check for the
            // deletion without touching freed memory.
            QPointer<History> history = new History();
            history->post(new Append(document, 'a'), 10);
            history->post(new Append(document, 'b'), 20);
            history->post(new Append(document, 'c'), 30);
            c.prepare(*history);
            // Qt calls slots in the order they were connected, so the log's own entry for the
            // setting's signal precedes "setting". The deleting pass therefore checks the last
            // event rather than the whole list.
            BudgetLog log(*history);
            c.connect(*history, [&log, &history, deleting] {
                log.events.emplace_back("setting");
                if (deleting)
                    delete history.data();
            });
            c.change(*history);
            if (deleting) {
                EXPECT_TRUE(history.isNull());
                EXPECT_THAT(log.events, testing::Contains("setting"));
                EXPECT_EQ(log.events.back(), "setting") << "nothing after the deleting slot";
            } else {
                EXPECT_THAT(log.events, testing::Contains("count 1"));
                EXPECT_EQ(history->count(), 1);
                delete history.data();
            }
        }
    }
}

TEST(QtHistoryBudget, TheCleanIndexBecomesUnreachableWhenItsStateIsTrimmed)
{
    std::string document;
    History history;
    history.post(new Append(document, 'a'), 10);
    history.post(new Append(document, 'b'), 10);
    history.setClean();
    history.post(new Append(document, 'c'), 10);
    EXPECT_EQ(history.cleanIndex(), 2);
    // Three steps of 10 exceed 20, so a goes and the saved state moves from index 2 to 1. An index
    // counts from the oldest state left, so it shifts with each step dropped before it.
    history.setMemoryBudget(20);
    EXPECT_EQ(history.cleanIndex(), 1) << "a went: b's state is one step in";
    history.setMemoryBudget(10);
    EXPECT_EQ(history.cleanIndex(), 0) << "b went: its state is the oldest one left";
    // Steps c and d cost 20 against a budget of 10, so c goes. The oldest state left now already
    // contains c, and no undo can lead back to the saved "ab".
    history.post(new Append(document, 'd'), 10);
    EXPECT_EQ(history.cleanIndex(), -1) << "unreachable, as in Qt";
    EXPECT_FALSE(history.isClean());
    history.setIndex(0);
    EXPECT_FALSE(history.isClean()) << "the oldest state left is after c, not the saved one";
    EXPECT_EQ(document, "abc");
}

TEST(QtHistoryBudget, TheModelRemovesTheTrimmedRowsWithoutAReset)
{
    std::string document;
    History history;
    HistoryModel model(&history);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (char letter : { 'a', 'b', 'c', 'd' })
        history.post(new Append(document, letter), 10);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The four steps cost 40, so a and b go to reach 20. They are rows 1 and 2, since row 0 stands
    // for the opened state, and they leave in one removal.
    history.setMemoryBudget(20);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1) << "the rows after the opened state";
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 0).data().toString(), Q("Type c"));
}

// A step whose cost grows at its first undo (a cache of what it replaced).
class CachingAppend : public Append {
public:
    CachingAppend(std::string& ioDocument, char inLetter)
        : Append(ioDocument, inLetter)
    { }
    std::uint64_t cost = 10;

protected:
    // The cost rises after the base class has undone the step, so the history has to ask for costs
    // again after an undo to see the new value.
    void UndoSelf() override
    {
        Append::UndoSelf();
        cost = 60;
    }
};

TEST(QtHistoryBudget, ACacheFilledByAnUndoIsCountedAndTrimmedAtItsEnd)
{
    std::string document;
    History history;
    // Steps posted without a cost get it from this function: 10 for a plain Append, the current
    // value of the member for a CachingAppend.
    history.budgetedUndoer().SetCostFunction([](const Action& inAction) {
        const auto* caching = dynamic_cast<const CachingAppend*>(&inAction);
        return caching != nullptr ? caching->cost : std::uint64_t { 10 };
    });
    history.setMemoryBudget(70);
    history.setMinimumLevels(1);
    history.post(new Append(document, 'a'));
    history.post(new CachingAppend(document, 'b'));
    BudgetLog log(history);
    // The undo raises b from 10 to 60, and with a's 10 the total is 70. That equals the budget,
    // and only a total above it trims.
    history.undo();
    EXPECT_THAT(log.Take(), ElementsAre("totalCost 70", "changed")) << "within the budget";
    history.post(new Append(document, 'c')); // b, undone, goes: 20
    // Raising c to 65 makes 75 with a's 10, over 70, so a is dropped and 65 remains. The minimum
    // of one level is still met.
    history.budgetedUndoer().SetCost(history.action(1).get(), 65);
    EXPECT_THAT(
        log.Take(), ElementsAre("totalCost 20", "changed", "count 1", "totalCost 65", "changed"))
        << "a direct call on the undoer is reported too";
}

} // namespace
} // namespace qelundo::qt::test
