// Slots that do what the layer's objects cannot stop them from doing: delete
// the object that calls them, show another history, post again, and
// localisers retired while another thread asks for a text. Each case must
// leave memory intact (the ASan+UBSan build checks) and the model showing
// the history as it is.
#include "QtTestSupport.h"

#include <qelundo/qt/History.h>
#include <qelundo/qt/HistoryGroup.h>
#include <qelundo/qt/HistoryModel.h>

#include <qelcore/Localizer.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qelundo::qt::test {
namespace {

// The model's rows against the history it shows.
void ExpectModelShows(const HistoryModel& inModel, const History* inHistory)
{
    EXPECT_EQ(inModel.history(), inHistory);
    if (!inHistory) {
        EXPECT_EQ(inModel.rowCount(), 0);
        EXPECT_EQ(inModel.currentRow(), -1);
        return;
    }
    const MultiUndoer& undoer = inHistory->undoer();
    ASSERT_EQ(inModel.rowCount(), static_cast<int>(undoer.size()) + 1);
    const int current = static_cast<int>(undoer.size() - undoer.GetLevel());
    for (int row = 1; row <= static_cast<int>(undoer.size()); ++row) {
        const ActionPtr& action = undoer.begin()[row - 1];
        EXPECT_EQ(inModel.index(row).data().toString().toStdString(),
            qelcore::utility::UTF16ToUTF8(action->GetActionString()));
        EXPECT_EQ(inModel.index(row).data(HistoryModel::DoneRole).toBool(), action->IsDone());
    }
    EXPECT_EQ(inModel.currentRow(), current);
    EXPECT_EQ(inModel.selectionModel()->currentIndex().row(), current);
}

// Connects `inSlot` to the model's signal for its first emission only.
using Hook = std::function<void(HistoryModel&, std::function<void()>)>;

struct ModelSignal {
    const char* name;
    Hook connect;
};

template <class Signal>
Hook Once(Signal inSignal)
{
    return [inSignal](HistoryModel& ioModel, std::function<void()> inSlot) {
        auto fired = std::make_shared<bool>(false);
        QObject::connect(&ioModel, inSignal, &ioModel, [fired, inSlot] {
            if (!*fired) {
                *fired = true;
                inSlot();
            }
        });
    };
}

// Connects `inSlot` to the first removal of the oldest action's row (a trim).
void OnFirstTrim(HistoryModel& ioModel, std::function<void()> inSlot)
{
    auto fired = std::make_shared<bool>(false);
    QObject::connect(&ioModel, &QAbstractItemModel::rowsRemoved, &ioModel,
        [fired, inSlot](const QModelIndex&, int inFirst, int) {
            if (!*fired && inFirst == 1) {
                *fired = true;
                inSlot();
            }
        });
}

const ModelSignal kModelSignals[] = {
    { "rowsInserted", Once(&QAbstractItemModel::rowsInserted) },
    { "rowsRemoved", Once(&QAbstractItemModel::rowsRemoved) },
    { "rowsRemoved by a trim", OnFirstTrim },
    { "dataChanged", Once(&QAbstractItemModel::dataChanged) },
    { "currentRowChanged", Once(&HistoryModel::currentRowChanged) },
    { "cleanRowChanged", Once(&HistoryModel::cleanRowChanged) },
};

// A full history (four steps kept) with one step undone and the state
// before it saved.
void Prepare(History& ioHistory, std::string& ioDocument)
{
    for (char letter : std::string("abcd"))
        ioHistory.post(new Append(ioDocument, letter));
    ioHistory.undo();
    ioHistory.setClean();
}

// Operations that make the model send each of its signals: the first post
// removes the undone row and inserts one (the current row moves), the
// second trims the oldest row (the clean row moves).
template <class Check>
void Operate(const QPointer<History>& ioHistory, std::string& ioDocument, const Check& inCheck)
{
    const char* letters = "ef";
    for (int step = 0; step < 3 && ioHistory; ++step) {
        if (step < 2)
            ioHistory->post(new Append(ioDocument, letters[step]));
        else
            ioHistory->undo();
        inCheck();
    }
}

TEST(QtHostileSlots, ModelDeletedFromItsOwnSignals)
{
    for (const ModelSignal& signal : kModelSignals) {
        SCOPED_TRACE(signal.name);
        std::string document;
        History history(5);
        Prepare(history, document);
        QPointer<HistoryModel> model = new HistoryModel(&history);
        signal.connect(*model, [&model] { delete model.data(); });
        Operate(&history, document, [] {});
        EXPECT_TRUE(model.isNull());
        history.redo(); // nobody listens any more
        EXPECT_EQ(history.count(), 4);
    }
}

// What a slot does to the model's history while the model updates.
struct Meddling {
    const char* name;
    // Returns the history the model must show afterwards.
    std::function<History*(HistoryModel&, std::unique_ptr<History>&, History&, std::string&)> act;
};

const Meddling kMeddlings[] = {
    { "deletes the history",
        [](HistoryModel&, std::unique_ptr<History>& ioShown, History&, std::string&) -> History* {
            ioShown.reset();
            return nullptr;
        } },
    { "shows another history",
        [](HistoryModel& ioModel, std::unique_ptr<History>&, History& ioOther,
            std::string&) -> History* {
            ioModel.setHistory(&ioOther);
            return &ioOther;
        } },
    { "shows none",
        [](HistoryModel& ioModel, std::unique_ptr<History>&, History&, std::string&) -> History* {
            ioModel.setHistory(nullptr);
            return nullptr;
        } },
    { "posts again",
        [](HistoryModel&, std::unique_ptr<History>& ioShown, History&,
            std::string& ioDocument) -> History* {
            ioShown->post(new Append(ioDocument, 'z'));
            return ioShown.get();
        } },
    { "undoes",
        [](HistoryModel&, std::unique_ptr<History>& ioShown, History&, std::string&) -> History* {
            ioShown->undo();
            return ioShown.get();
        } },
};

TEST(QtHostileSlots, ModelEndsShowingTheHistoryAsItIs)
{
    for (const ModelSignal& signal : kModelSignals) {
        for (const Meddling& meddling : kMeddlings) {
            SCOPED_TRACE(std::string(signal.name) + " slot " + meddling.name);
            std::string document;
            std::string otherDocument;
            auto shown = std::make_unique<History>(5);
            History other;
            other.post(new Append(otherDocument, 'o'));
            other.post(new Append(otherDocument, 'p'));
            other.undo();
            Prepare(*shown, document);
            HistoryModel model(shown.get());
            QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            History* expected = shown.get();
            signal.connect(model, [&] { expected = meddling.act(model, shown, other, document); });
            Operate(shown.get(), document, [&] { ExpectModelShows(model, expected); });
            if (expected) {
                // Later operations are followed as usual.
                expected->undo();
                ExpectModelShows(model, expected);
            }
        }
    }
}

// Slots on the signals of a history's first showing (the reset, the opened
// row) that destroy the model or show another history.
TEST(QtHostileSlots, ModelChangedWhileItShowsAHistory)
{
    for (const bool destroy : { true, false }) {
        for (const ModelSignal& signal :
            { ModelSignal { "modelReset", Once(&QAbstractItemModel::modelReset) },
                ModelSignal { "rowsInserted", Once(&QAbstractItemModel::rowsInserted) } }) {
            SCOPED_TRACE(std::string(signal.name) + (destroy ? " destroys" : " shows another"));
            std::string document;
            History shown;
            History other;
            Prepare(shown, document);
            QPointer<HistoryModel> model = new HistoryModel();
            signal.connect(*model, [&] {
                if (destroy)
                    delete model.data();
                else
                    model->setHistory(&other);
            });
            model->setHistory(&shown);
            if (destroy) {
                EXPECT_TRUE(model.isNull());
            } else {
                ExpectModelShows(*model, &other);
                delete model.data();
            }
            shown.undo();
        }
    }
}

// A click that jumps, with a slot that destroys the model on the jump's
// new current row.
TEST(QtHostileSlots, ModelDeletedWhileAClickJumps)
{
    std::string document;
    History history;
    Prepare(history, document);
    QPointer<HistoryModel> model = new HistoryModel(&history);
    QObject::connect(
        model, &HistoryModel::currentRowChanged, model, [&model] { delete model.data(); });
    model->selectionModel()->setCurrentIndex(model->index(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(model.isNull());
    EXPECT_EQ(document, "a");
    QCoreApplication::processEvents(); // the queued selection update finds no model
}

// Deleted from a slot on any of its signals, the group sends nothing more,
// and the histories work on.
TEST(QtHostileSlots, GroupDeletedFromItsOwnSignals)
{
    using Connect = std::function<void(HistoryGroup*, std::function<void()>)>;
    const auto on = [](auto inSignal) -> Connect {
        return [inSignal](HistoryGroup* ioGroup, std::function<void()> inSlot) {
            QObject::connect(ioGroup, inSignal, ioGroup, [inSlot] { inSlot(); });
        };
    };
    const std::pair<const char*, Connect> groupSignals[] = {
        { "canUndoChanged", on(&HistoryGroup::canUndoChanged) },
        { "canRedoChanged", on(&HistoryGroup::canRedoChanged) },
        { "undoTextChanged", on(&HistoryGroup::undoTextChanged) },
        { "redoTextChanged", on(&HistoryGroup::redoTextChanged) },
        { "cleanChanged", on(&HistoryGroup::cleanChanged) },
        { "activeHistoryChanged", on(&HistoryGroup::activeHistoryChanged) },
    };
    for (const auto& [name, connect] : groupSignals) {
        for (const bool bySwitch : { false, true }) {
            SCOPED_TRACE(std::string(name) + (bySwitch ? " on a switch" : " on a post"));
            std::string document;
            History one;
            History two;
            two.post(new Append(document, 'x'));
            two.undo(); // can redo, clean
            if (bySwitch)
                one.post(new Append(document, 'q')); // can undo, modified
            QPointer<HistoryGroup> group = new HistoryGroup();
            group->setActiveHistory(&one);
            connect(group, [&group] { delete group.data(); });
            if (bySwitch) {
                group->setActiveHistory(&two);
            } else {
                one.post(new Append(document, 'a'));
                if (group)
                    one.undo();
            }
            EXPECT_TRUE(
                group.isNull() || (!bySwitch && std::string(name) == "activeHistoryChanged"));
            delete group.data();
            one.post(new Append(document, 'b'));
            two.redo();
        }
    }
}

// The active history destroyed, with a slot on the group's signals that
// destroys the group or makes another history active.
TEST(QtHostileSlots, GroupChangedWhenItsActiveHistoryGoes)
{
    for (const bool destroyGroup : { true, false }) {
        for (const bool onActive : { true, false }) {
            SCOPED_TRACE(std::string(destroyGroup ? "destroys the group" : "switches")
                + (onActive ? " on activeHistoryChanged" : " on canUndoChanged"));
            std::string document;
            auto active = std::make_unique<History>();
            active->post(new Append(document, 'a'));
            History other;
            QPointer<HistoryGroup> group = new HistoryGroup();
            group->addHistory(&other);
            group->setActiveHistory(active.get());
            const auto meddle = [&] {
                if (destroyGroup)
                    delete group.data();
                else if (group->activeHistory() != &other)
                    group->setActiveHistory(&other);
            };
            if (onActive)
                QObject::connect(group, &HistoryGroup::activeHistoryChanged, group, meddle);
            else
                QObject::connect(group, &HistoryGroup::canUndoChanged, group, meddle);
            active.reset();
            EXPECT_EQ(group.isNull(), destroyGroup);
            if (group) {
                EXPECT_EQ(group->activeHistory(), &other);
                EXPECT_EQ(group->histories(), QList<History*> { &other });
            }
            delete group.data();
        }
    }
}

// A slot that makes another history active while the group tells about the
// first: the group ends showing the second, and its last signals are the
// second's.
TEST(QtHostileSlots, GroupSwitchedFromItsOwnSignal)
{
    std::string document;
    History one;
    History two;
    two.post(new Append(document, 'x'));
    two.undo(); // two: can redo, cannot undo
    HistoryGroup group;
    group.setActiveHistory(&one);
    bool switched = false;
    QObject::connect(&group, &HistoryGroup::canUndoChanged, &group, [&] {
        if (!switched) {
            switched = true;
            group.setActiveHistory(&two);
        }
    });
    QObject owner;
    QAction* undo = group.createUndoAction(&owner);
    QSignalSpy undoTexts(&group, &HistoryGroup::undoTextChanged);
    QSignalSpy active(&group, &HistoryGroup::activeHistoryChanged);
    one.post(new Append(document, 'a'));
    EXPECT_EQ(group.activeHistory(), &two);
    EXPECT_FALSE(group.canUndo());
    EXPECT_TRUE(group.canRedo());
    EXPECT_EQ(group.undoText(), Q("&Undo"));
    // The first history's "&Undo Type a", read before the switch, is not
    // sent after the second history's text.
    ASSERT_EQ(undoTexts.count(), 1);
    EXPECT_EQ(undoTexts.at(0).at(0).toString(), Q("&Undo"));
    EXPECT_EQ(undo->text(), Q("&Undo"));
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).value<History*>(), &two);
}

// A localiser whose calls are slow, and that notices a call after its end.
class SlowLocalizer : public qelcore::config::Localizer {
public:
    explicit SlowLocalizer(std::atomic<int>& ioLateCalls)
        : mLateCalls(ioLateCalls)
    { }
    ~SlowLocalizer() override { mAlive = 0; }

    qelcore::utility::UTF16String Localize(const char* inKey) const override
    {
        for (int spin = 0; spin < 2000; ++spin)
            if (mAlive.load() != kAlive)
                ++mLateCalls;
        return qelcore::utility::UTF8ToUTF16(inKey);
    }

private:
    static constexpr int kAlive = 0x5eed;
    mutable std::atomic<int> mAlive { kAlive };
    std::atomic<int>& mLateCalls;
};

// Install waits for the layer's text lookups on other threads, so that a
// retired localiser may be destroyed at once.
TEST(QtHostileSlots, RetiredLocalizerIsNeverReadAfterItsEnd)
{
    std::atomic<int> lateCalls { 0 };
    std::atomic<bool> done { false };
    const HistoryModel model; // read only, for its label
    std::thread reader([&] {
        while (!done.load()) {
            (void)History::bareUndoText();
            (void)History::bareRedoText();
            (void)model.emptyLabel();
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto localizer = std::make_unique<SlowLocalizer>(lateCalls);
        qelcore::config::Localizer::Install(localizer.get());
        std::this_thread::yield();
        qelcore::config::Localizer::Install(nullptr);
        localizer.reset();
    }
    done = true;
    reader.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

} // namespace
} // namespace qelundo::qt::test
