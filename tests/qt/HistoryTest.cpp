#include <qelundo/qt/History.h>

#include "QtTestSupport.h"

#include <qelundo/qt/HistoryModel.h>
#include <qelundo/qt/QtLocalizer.h>
#include <qelundo/qt/QtStrings.h>

#include <qelundo/Coalescer.h>

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelundo::qt::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

static_assert(!std::is_copy_constructible_v<History>);
static_assert(std::has_virtual_destructor_v<History>);

// Every signal of a history, as one list of events.
struct SignalLog {
    std::vector<std::string> events;

    explicit SignalLog(History& ioHistory)
    {
        const auto add = [this](std::string inEvent) { events.push_back(std::move(inEvent)); };
        QObject::connect(&ioHistory, &History::canUndoChanged,
            [add](bool inValue) { add(std::string("canUndo ") + (inValue ? "1" : "0")); });
        QObject::connect(&ioHistory, &History::canRedoChanged,
            [add](bool inValue) { add(std::string("canRedo ") + (inValue ? "1" : "0")); });
        QObject::connect(&ioHistory, &History::undoTextChanged,
            [add](const QString& inText) { add("undoText " + inText.toStdString()); });
        QObject::connect(&ioHistory, &History::redoTextChanged,
            [add](const QString& inText) { add("redoText " + inText.toStdString()); });
        QObject::connect(&ioHistory, &History::levelChanged,
            [add](int inLevel) { add("level " + std::to_string(inLevel)); });
        QObject::connect(&ioHistory, &History::countChanged,
            [add](int inCount) { add("count " + std::to_string(inCount)); });
        QObject::connect(&ioHistory, &History::cleanChanged,
            [add](bool inValue) { add(std::string("clean ") + (inValue ? "1" : "0")); });
        QObject::connect(&ioHistory, &History::changed, [add] { add("changed"); });
        QObject::connect(&ioHistory, &History::failed,
            [add](const QString& inText) { add("failed " + inText.toStdString()); });
    }

    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST(QtHistory, SignalsFollowEveryOperation)
{
    std::string document;
    History history;
    SignalLog log(history);

    history.post(new Append(document, 'a'));
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type a", "count 1", "clean 0", "changed"));
    history.post(new Append(document, 'b'));
    EXPECT_THAT(log.Take(), ElementsAre("undoText &Undo Type b", "count 2", "changed"));
    history.undo();
    EXPECT_THAT(log.Take(),
        ElementsAre(
            "canRedo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1", "changed"));
    history.setLevel(2);
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "undoText &Undo", "redoText &Redo Type a", "level 2", "clean 1",
            "changed"));
    history.redo();
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1",
            "clean 0", "changed"));
    history.undoPermanently();
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "canRedo 0", "undoText &Undo", "redoText &Redo", "level 0",
            "count 0", "clean 1", "changed"));
    EXPECT_EQ(document, "");

    // Operations that change nothing still end with changed().
    history.undo();
    history.setLevel(5); // out of range: no jump, changed() all the same
    history.setLevel(-1);
    EXPECT_THAT(log.Take(), ElementsAre("changed", "changed", "changed"));

    // Code that works on the undoer directly is seen too.
    history.undoer().PostAction(new Append(document, 'c'));
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 1", "undoText &Undo Type c", "count 1", "clean 0", "changed"));
    history.clear();
    EXPECT_THAT(log.Take(), ElementsAre("canUndo 0", "undoText &Undo", "count 0", "changed"));
    EXPECT_EQ(document, "c");
}

TEST(QtHistory, PropertiesAreReadableThroughTheMetaObject)
{
    std::string document;
    History history;
    history.post(new Append(document, 'a'));
    EXPECT_EQ(history.property("canUndo").toBool(), true);
    EXPECT_EQ(history.property("undoText").toString(), Q("&Undo Type a"));
    EXPECT_EQ(history.property("count").toInt(), 1);
    EXPECT_TRUE(history.setProperty("level", 1));
    EXPECT_EQ(document, "");
    EXPECT_EQ(history.property("clean").toBool(), true);
}

// A stale action stops undo and redo; the menus say so, and change back
// when the history is refreshed after the action is viable again.
TEST(QtHistory, StaleActionsDisableTheMenus)
{
    std::string document;
    Faults faults;
    History history;
    QObject owner;
    QAction* undo = history.createUndoAction(&owner);
    history.post(new Append(document, 'a', &faults));
    EXPECT_TRUE(undo->isEnabled());
    faults.viable = false;
    history.refresh();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), Q("&Undo"));
    faults.viable = true;
    history.refresh();
    EXPECT_EQ(undo->text(), Q("&Undo Type a"));
}

// A jump passes over an action that declines and leaves it as it was, so done
// and undone actions interleave: the actions name what the undoer does next,
// and a trigger does what its text says. The middle action changes a
// document of its own, so the others' order checks do not stop the jumps.
TEST(QtHistory, ActionsNameWhatATriggerDoesAfterAJumpOverADecliningAction)
{
    std::string document;
    std::string other;
    Faults stale;
    History history;
    QObject owner;
    QAction* undo = history.createUndoAction(&owner);
    QAction* redo = history.createRedoAction(&owner);
    const auto menus = [&] {
        const auto show = [](const QAction* inAction) {
            return inAction->text().toStdString() + (inAction->isEnabled() ? "" : " (disabled)");
        };
        return std::vector<std::string> { show(undo), show(redo) };
    };
    history.post(new Append(document, 'a'));
    history.post(new Append(other, 'b', &stale));
    history.post(new Append(document, 'c'));

    stale.viable = false;
    history.setLevel(3); // back over b: a and c undone
    ASSERT_EQ(document + "|" + other, "|b");
    EXPECT_THAT(menus(), ElementsAre("&Undo (disabled)", "&Redo Type a"));
    EXPECT_EQ(history.level(), 2);
    redo->trigger();
    EXPECT_EQ(document, "a");
    EXPECT_THAT(menus(), ElementsAre("&Undo (disabled)", "&Redo Type c"));

    redo->trigger();
    stale.viable = true;
    history.setLevel(3);
    ASSERT_EQ(document + "|" + other, "|");
    stale.viable = false;
    history.setLevel(0); // forward over b: b undone between a and c
    ASSERT_EQ(document + "|" + other, "ac|");
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c", "&Redo (disabled)"));
    EXPECT_EQ(history.level(), 1);
    stale.viable = true;
    history.refresh();
    EXPECT_THAT(menus(), ElementsAre("&Undo Type c", "&Redo Type b"));
    redo->trigger();
    EXPECT_EQ(document + "|" + other, "ac|b");
    EXPECT_EQ(history.level(), 0);
}

// The clean state is a serial number: it survives trimming while the base
// serial number is the saved one, and a clear that keeps the numbers.
TEST(QtHistory, CleanStateFollowsSerialNumbers)
{
    std::string document;
    History history(3); // keeps 2 actions
    EXPECT_TRUE(history.isClean());

    history.post(new Append(document, 'a'));
    history.setClean();
    EXPECT_TRUE(history.isClean());
    history.post(new Append(document, 'b'));
    history.post(new Append(document, 'c')); // trims "a": its state is the base now
    EXPECT_FALSE(history.isClean());
    history.setLevel(2);
    EXPECT_EQ(document, "a");
    EXPECT_TRUE(history.isClean());
    history.setLevel(0);

    history.post(new Append(document, 'd')); // trims "b": the saved state is gone
    history.setLevel(history.count());
    EXPECT_EQ(document, "ab");
    EXPECT_FALSE(history.isClean());
    history.setLevel(0);

    history.setClean();
    history.clear(); // keeps the serial number
    EXPECT_TRUE(history.isClean());
    EXPECT_EQ(history.count(), 0);
    history.post(new Append(document, 'e', nullptr, false)); // not undoable: a new state
    EXPECT_FALSE(history.isClean());

    history.setClean();
    history.resetClean();
    EXPECT_FALSE(history.isClean());
    EXPECT_FALSE(history.cleanSerialNumber().has_value());
}

// Undoing to the saved state and posting again drops the saved state.
TEST(QtHistory, PostAfterUndoLeavesTheSavedStateBehind)
{
    std::string document;
    History history;
    history.post(new Append(document, 'a'));
    history.post(new Append(document, 'b'));
    history.setClean();
    history.undo();
    history.post(new Append(document, 'x'));
    EXPECT_FALSE(history.isClean());
    history.undo();
    EXPECT_FALSE(history.isClean());
}

TEST(QtHistory, ActionsStayInStepFromConstruction)
{
    std::string document;
    History history;
    QObject owner;
    QAction* undo = history.createUndoAction(&owner);
    QAction* redo = history.createRedoAction(&owner);
    EXPECT_EQ(undo->text(), Q("&Undo"));
    EXPECT_EQ(redo->text(), Q("&Redo"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    EXPECT_EQ(redo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));

    history.post(new Append(document, 'a'));
    EXPECT_EQ(undo->text(), Q("&Undo Type a"));
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(document, "");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo Type a"));
    redo->trigger();
    EXPECT_EQ(document, "a");

    // An action made later starts in step too.
    QAction* late = history.createUndoAction(&owner);
    EXPECT_EQ(late->text(), Q("&Undo Type a"));
    EXPECT_TRUE(late->isEnabled());
}

// A translator that speaks German for the library's own keys.
class German : public QTranslator {
public:
    QString translate(const char* inContext, const char* inSource, const char* inDisambiguation,
        int) const override
    {
        if (qstrcmp(inContext, "qelundo") != 0 || !inDisambiguation)
            return QString();
        if (qstrcmp(inDisambiguation, "$$$/qelundo/Undo") == 0)
            return QString::fromUtf8("&Rückgängig");
        if (qstrcmp(inDisambiguation, "$$$/qelundo/Redo") == 0)
            return QString::fromUtf8("&Wiederholen");
        return qstrcmp(inSource, "<empty>") == 0 ? QString::fromUtf8("<leer>") : QString();
    }
    bool isEmpty() const override { return false; }
};

// Installs the Qt localiser for one test and takes it away again.
class QtLocalizerScope {
public:
    QtLocalizerScope() { qelcore::config::Localizer::Install(&mLocalizer); }
    QtLocalizerScope(const QtLocalizerScope&) = delete;
    QtLocalizerScope& operator=(const QtLocalizerScope&) = delete;
    ~QtLocalizerScope() { qelcore::config::Localizer::Install(nullptr); }

private:
    QtLocalizer mLocalizer;
};

// The menus in German: `inUndoText` and `inRedoText` are the texts for the
// steps "Type a" (done) and "Type b" (undone).
void ExpectMenusFollowTranslator(
    QTranslator& ioTranslator, const char* inUndoText, const char* inRedoText)
{
    QtLocalizerScope localizer;
    std::string document;
    History history;
    HistoryModel model(&history);
    QObject owner;
    QAction* undo = history.createUndoAction(&owner);
    QAction* redo = history.createRedoAction(&owner);
    history.post(new Append(document, 'a'));
    history.post(new Append(document, 'b'));
    history.undo();

    ASSERT_TRUE(QCoreApplication::installTranslator(&ioTranslator));
    EXPECT_EQ(undo->text(), QString::fromUtf8(inUndoText));
    EXPECT_EQ(redo->text(), QString::fromUtf8(inRedoText));
    EXPECT_EQ(model.index(0).data().toString(), QString::fromUtf8("<leer>"));
    EXPECT_EQ(History::bareUndoText(), QString::fromUtf8("&Rückgängig"));
    EXPECT_EQ(History::bareRedoText(), QString::fromUtf8("&Wiederholen"));

    QCoreApplication::removeTranslator(&ioTranslator);
    EXPECT_EQ(undo->text(), Q("&Undo Type a"));
    EXPECT_EQ(redo->text(), Q("&Redo Type b"));
    EXPECT_EQ(model.index(0).data().toString(), Q("<empty>"));
}

// A translation of the prefixes alone keeps the prefix form.
TEST(QtHistory, MenusFollowAnInstalledTranslator)
{
    German german;
    ExpectMenusFollowTranslator(german, "&Rückgängig Type a", "&Wiederholen Type b");
}

// The shipped German translation gives the whole pattern: the verb comes
// last.
#ifdef QELUNDO_TRANSLATIONS_DIR
TEST(QtHistory, MenusFollowTheShippedGermanTranslation)
{
    QTranslator german;
    ASSERT_TRUE(german.load(Q("qelundo_de"), Q(QELUNDO_TRANSLATIONS_DIR)));
    ExpectMenusFollowTranslator(german, "Type a &rückgängig machen", "Type b &wiederholen");
}
#endif

// A translated menu pattern without the name's place is not used: the
// menus keep the action's own description.
TEST(QtHistory, PatternWithoutTheNamesPlaceIsIgnored)
{
    class NoPlace : public QTranslator {
    public:
        QString translate(
            const char*, const char*, const char* inDisambiguation, int) const override
        {
            return inDisambiguation && qstrcmp(inDisambiguation, "$$$/qelundo/qt/UndoPattern") == 0
                ? Q("Undo it")
                : QString();
        }
        bool isEmpty() const override { return false; }
    };
    QtLocalizerScope localizer;
    std::string document;
    History history;
    history.post(new Append(document, 'a'));
    NoPlace noPlace;
    ASSERT_TRUE(QCoreApplication::installTranslator(&noPlace));
    EXPECT_EQ(history.undoText(), Q("&Undo Type a"));
    QCoreApplication::removeTranslator(&noPlace);
}

// A translator that answers every lookup with what it was asked.
class EchoTranslator : public QTranslator {
public:
    QString translate(const char* inContext, const char* inSource, const char* inDisambiguation,
        int) const override
    {
        return QString::fromUtf8(inContext) + Q("|") + QString::fromUtf8(inSource) + Q("|")
            + QString::fromUtf8(inDisambiguation ? inDisambiguation : "");
    }
    bool isEmpty() const override { return false; }
};

// The localiser's own work: how a key becomes Qt's context, source text and
// disambiguation (an installed translator sees exactly those), and what it
// gives without a translation.
TEST(QtHistory, LocalizerAsksQtWithTheKeysParts)
{
    QtLocalizer localizer;
    using qelcore::utility::UTF16ToUTF8;
    struct Case {
        const char* key;
        const char* asked; // what the translator is asked, or null: no call
        const char* untranslated;
    };
    const Case cases[] = {
        { "$$$/qelundo/Undo=&Undo", "qelundo|&Undo|$$$/qelundo/Undo", "&Undo" },
        { "$$$/app/Error/Full=The disk is full!", "app|The disk is full!|$$$/app/Error/Full",
            "The disk is full!" },
        { "$$$/app=Grüße", "app|Grüße|$$$/app", "Grüße" },
        { "plain", "qelundo|plain|", "plain" },
        { "app/Undo=&Undo", "qelundo|&Undo|app/Undo", "&Undo" },
        { "$$$/qelundo/qt/EmptyRow=", "qelundo||$$$/qelundo/qt/EmptyRow", "" },
        { nullptr, nullptr, "" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.key ? entry.key : "null");
        EXPECT_EQ(UTF16ToUTF8(localizer.Localize(entry.key)), entry.untranslated);
    }
    EchoTranslator echo;
    ASSERT_TRUE(QCoreApplication::installTranslator(&echo));
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.key ? entry.key : "null");
        EXPECT_EQ(UTF16ToUTF8(localizer.Localize(entry.key)),
            entry.asked ? entry.asked : entry.untranslated);
    }
    QCoreApplication::removeTranslator(&echo);
}

// A save closes the typing run: the next letter starts a step of its own, so
// undo comes back to the saved state, whoever grows the step.
TEST(QtHistory, SaveClosesTheOpenStep)
{
    for (const bool throughCoalescer : { true, false }) {
        SCOPED_TRACE(throughCoalescer ? "Coalescer" : "PostCoalesced");
        std::string document;
        History history;
        Coalescer typing(history.undoer(), qelcore::utility::UTF8ToUTF16("Typing"));
        boost::intrusive_ptr<CoalescingAction> step;
        const auto type = [&](char inLetter) {
            if (throughCoalescer)
                typing.Post(new Append(document, inLetter));
            else
                step = history.undoer().PostCoalesced(
                    new Append(document, inLetter), step, qelcore::utility::UTF8ToUTF16("Typing"));
        };
        type('a');
        type('b');
        history.setClean();
        SignalLog log(history);
        type('c');
        type('d');
        EXPECT_EQ(history.count(), 2);
        EXPECT_THAT(log.Take(),
            ElementsAre("count 2", "clean 0", "changed", "changed")); // the text stays "Typing"
        history.undo();
        EXPECT_EQ(document, "ab");
        EXPECT_TRUE(history.isClean());
        history.undo();
        EXPECT_EQ(document, "");
    }
}

// Qt's names with Qt's meanings: the undo limit in steps (0: none), changed
// at any time and trimming at once; the index counting done steps, clamped;
// the clean index; the actions and their names by index; QString names.
TEST(QtHistory, QtMeaningsBesideTheLibrarys)
{
    std::string document;
    History history;
    std::vector<std::string> events;
    QObject::connect(&history, &History::undoLimitChanged,
        [&](int inSteps) { events.push_back("undoLimit " + std::to_string(inSteps)); });
    QObject::connect(&history, &History::countChanged,
        [&](int inCount) { events.push_back("count " + std::to_string(inCount)); });
    QObject::connect(&history, &History::indexChanged,
        [&](int inIndex) { events.push_back("index " + std::to_string(inIndex)); });
    QObject::connect(&history, &History::cleanChanged,
        [&](bool inClean) { events.push_back(std::string("clean ") + (inClean ? "1" : "0")); });
    QObject::connect(&history, &History::changed, [&] { events.push_back("changed"); });

    EXPECT_EQ(history.undoLimit(), 0);
    EXPECT_EQ(history.cleanIndex(), 0);
    for (char letter : std::string("abcde"))
        history.post(new Append(document, letter));
    events.clear();
    history.setIndex(3); // two undone
    EXPECT_EQ(document, "abc");
    EXPECT_THAT(events, ElementsAre("index 3", "changed"));
    history.setClean();
    EXPECT_EQ(history.cleanIndex(), 3);
    EXPECT_EQ(history.property("cleanIndex").toInt(), 3);
    events.clear();

    struct IndexCase {
        int asked;
        int reached;
    };
    for (const IndexCase& entry :
        { IndexCase { -4, 0 }, IndexCase { 99, 5 }, IndexCase { 3, 3 } }) {
        SCOPED_TRACE(entry.asked);
        history.setIndex(entry.asked);
        EXPECT_EQ(history.index(), entry.reached);
        EXPECT_EQ(history.index(), history.count() - history.level());
    }
    EXPECT_EQ(document, "abc");
    events.clear();

    // Lowered to two steps while two are undone: the oldest go at once, with
    // the trims of a post (MultiUndoer::SetMaxLevels); the document stays.
    history.setUndoLimit(2);
    EXPECT_EQ(history.undoLimit(), 2);
    EXPECT_EQ(history.count(), 2);
    EXPECT_EQ(history.property("undoLimit").toInt(), 2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "undoLimit 2");
    EXPECT_EQ(events.back(), "changed");
    EXPECT_THAT(events, ElementsAre("undoLimit 2", "count 2", "index 0", "changed"));
    EXPECT_EQ(history.text(0), Q("Type d"));
    EXPECT_EQ(document, "abc");
    EXPECT_EQ(history.cleanIndex(), history.index());
    EXPECT_TRUE(history.isClean());
    EXPECT_EQ(history.text(-1), QString());
    EXPECT_EQ(history.text(history.count()), QString());
    EXPECT_FALSE(history.action(history.count()));
    EXPECT_EQ(history.action(0), *history.undoer().begin());
    events.clear();
    history.setUndoLimit(-1); // ignored
    history.setUndoLimit(2); // the same: no undoLimitChanged
    EXPECT_THAT(events, ElementsAre("changed"));
    history.setUndoLimit(std::numeric_limits<int>::max()); // as many as the history can keep
    EXPECT_EQ(history.undoLimit(), 0);
    history.setUndoLimit(0);
    EXPECT_EQ(history.undoLimit(), 0);
    EXPECT_EQ(history.undoer().GetMaxLevels(), MultiUndoer::kUnlimitedLevels);

    // A name given as a QString, through MakeAction and Action's constructor.
    int value = 0;
    history.post(MakeAction(
        QString::fromUtf8("Zählen"), [&] { ++value; }, [&] { --value; }));
    EXPECT_EQ(history.undoText(), QString::fromUtf8("&Undo Zählen"));
    EXPECT_EQ(history.text(history.count() - 1), QString::fromUtf8("Zählen"));
    EXPECT_EQ(ToQString(ToUTF16(QString::fromUtf8("Grüße 😀"))), QString::fromUtf8("Grüße 😀"));
    history.setUndoLimit(1);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(value, 1);
    History keepsNothing(1);
    EXPECT_EQ(keepsNothing.undoLimit(), -1);
}

// The clean index once the saved state is no longer listed, or forgotten.
TEST(QtHistory, CleanIndexOnceTheSavedStateIsGone)
{
    std::string document;
    History history;
    history.post(new Append(document, 'a'));
    history.post(new Append(document, 'b'));
    history.setClean();
    EXPECT_EQ(history.cleanIndex(), 2);
    history.undo();
    history.post(new Append(document, 'c')); // drops "b", the saved state
    EXPECT_EQ(history.cleanIndex(), -1);
    history.undo();
    history.setClean();
    EXPECT_EQ(history.cleanIndex(), 1);
    history.resetClean();
    EXPECT_EQ(history.cleanIndex(), -1);
    history.redo();
    history.setClean(); // after "c", the newest
    history.undoPermanently(); // "c" goes with the saved state
    EXPECT_EQ(history.cleanIndex(), -1);
    history.setClean();
    history.post(new Append(document, 'n', nullptr, false)); // empties the list
    EXPECT_EQ(history.count(), 0);
    EXPECT_EQ(history.cleanIndex(), -1);
    EXPECT_FALSE(history.isClean());
}

// A failing redo leaves every signal sent and the state as the history has
// it; the slot reports the failure instead of throwing into the event loop.
TEST(QtHistory, FailuresInSlotsAreReportedAndLeaveTheStateConsistent)
{
    std::string document;
    Faults faults;
    History history;
    QObject owner;
    QAction* redo = history.createRedoAction(&owner);
    history.post(new Append(document, 'a', &faults));
    history.post(new Append(document, 'b'));
    history.setLevel(2);
    SignalLog log(history);

    faults.failRedo = true;
    redo->trigger();
    EXPECT_THAT(log.Take(), ElementsAre("changed", "failed redo failed"));
    EXPECT_EQ(history.level(), 2);
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), Q("&Redo Type a"));

    // A jump that fails half-way stays where it got to.
    faults.failRedo = false;
    history.redo();
    history.redo();
    faults.failUndo = true;
    log.Take();
    history.setLevel(2);
    EXPECT_THAT(log.Take(),
        ElementsAre("canRedo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1",
            "changed", "failed undo failed"));
    EXPECT_EQ(document, "a");

    // post() throws, after the signals.
    faults.failUndo = false;
    faults.failRedo = true;
    EXPECT_THROW(history.post(new Append(document, 'c', &faults)), std::runtime_error);
    EXPECT_EQ(history.count(), static_cast<int>(history.undoer().size()));
    EXPECT_EQ(log.events.back(), "changed");
}

// A host's viability test that throws while the history reads itself again
// after a slot's operation is reported like a failed operation.
TEST(QtHistory, FailureWhileReadingTheHistoryAgainIsReported)
{
    std::string document;
    Faults faults;
    History history;
    SignalLog log(history);
    history.post(new Append(document, 'a', &faults));
    history.post(new Append(document, 'b'));
    log.Take();
    faults.failViable = true;
    EXPECT_NO_THROW(history.undo());
    EXPECT_EQ(document, "a");
    EXPECT_THAT(log.Take(),
        ElementsAre("canUndo 0", "canRedo 1", "undoText &Undo", "redoText &Redo Type b", "level 1",
            "changed", "failed viability test failed"));
    faults.failViable = false;
    history.refresh();
    EXPECT_EQ(history.undoText(), Q("&Undo Type a"));
    EXPECT_TRUE(history.canUndo());
}

// The undoer called directly sends no signal when it throws; refresh()
// catches up.
TEST(QtHistory, RefreshAfterADirectCallThatThrew)
{
    std::string document;
    Faults faults;
    History history;
    history.post(new Append(document, 'a', &faults));
    history.post(new Append(document, 'b'));
    faults.failUndo = true;
    ASSERT_EQ(document, "ab");
    SignalLog log(history);
    EXPECT_THROW(history.undoer().GotoLevel(2), std::runtime_error);
    EXPECT_THAT(log.events, IsEmpty());
    EXPECT_EQ(history.level(), 0);
    history.refresh();
    EXPECT_THAT(log.Take(),
        ElementsAre(
            "canRedo 1", "undoText &Undo Type a", "redoText &Redo Type b", "level 1", "changed"));
}

// With nothing connected to failed(), the failure goes to the message
// handler instead of being lost.
TEST(QtHistory, UnheardFailuresAreLogged)
{
    static std::vector<std::string> messages;
    messages.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& inText) {
              messages.push_back(inText.toStdString());
          });
    std::string document;
    Faults faults;
    History history;
    history.post(new Append(document, 'a', &faults));
    faults.failUndo = true;
    history.undo();
    faults.failUndo = false;
    history.undo();
    faults.failRedo = true;
    history.redo(); // the warning names the operation that failed
    history.setLevel(0);
    qInstallMessageHandler(previous);
    EXPECT_THAT(messages,
        ElementsAre("qelundo: undo failed: undo failed", "qelundo: redo failed: redo failed",
            "qelundo: a jump to a level failed: redo failed"));
}

// The undoer is reference-counted and may outlive the History; the History
// may go while something else still uses the undoer, and while its own
// operation runs.
TEST(QtHistory, LifetimesInsideTheObjectTree)
{
    std::string document;
    boost::intrusive_ptr<MultiUndoer> kept;
    QObject owner;
    QAction* undo = nullptr;
    auto parent = std::make_unique<QObject>();
    auto* history = new History(MultiUndoer::kUnlimitedLevels, parent.get());
    HistoryModel model(history);
    undo = history->createUndoAction(&owner);
    history->post(new Append(document, 'a'));
    kept = history->undoerPtr();
    parent.reset(); // deletes the history with its parent
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), Q("&Undo"));
    undo->trigger();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.history(), nullptr);
    kept->Undo(); // the undoer works on, telling nobody
    EXPECT_EQ(document, "");
    kept.reset();
}

// An action that deletes the History from inside the History's own undo (a
// host closing the document, say): the operation finishes safely.
class CloseDocument : public Action {
public:
    explicit CloseDocument(QPointer<History>* ioHistory)
        : Action(true, false, qelcore::utility::UTF8ToUTF16("Close"))
        , mHistory(ioHistory)
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { delete mHistory->data(); }

private:
    QPointer<History>* mHistory;
};

// Closes the document as soon as it is done.
class CloseAtOnce : public CloseDocument {
public:
    using CloseDocument::CloseDocument;

protected:
    void RedoSelf() override { UndoSelf(); }
};

TEST(QtHistory, HistoryDeletedDuringItsOwnOperation)
{
    QPointer<History> history = new History();
    history->post(new CloseDocument(&history));
    history->undo();
    EXPECT_TRUE(history.isNull());

    // A direct call on the undoer, holding a reference for its length.
    history = new History();
    history->post(new CloseDocument(&history));
    const boost::intrusive_ptr<MultiUndoer> undoer = history->undoerPtr();
    undoer->Undo();
    EXPECT_TRUE(history.isNull());
    EXPECT_EQ(undoer->GetLevel(), 1u);

    // The post itself.
    history = new History();
    history->post(new CloseAtOnce(&history));
    EXPECT_TRUE(history.isNull());
}

// Levels outside the history, and an empty selection, move nothing and
// change nothing (the history only reads itself again).
TEST(QtHistory, RequestsOutsideTheHistoryAreIgnored)
{
    std::string document;
    History history;
    HistoryModel model(&history);
    history.post(new Append(document, 'a'));
    SignalLog log(history);
    history.setLevel(-1);
    history.setLevel(2);
    model.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    EXPECT_THAT(log.events, testing::Each(std::string("changed")));
    EXPECT_EQ(document, "a");
    EXPECT_EQ(history.level(), 0);
    EXPECT_TRUE(model.data(QModelIndex(), Qt::DisplayRole).isNull());
}

TEST(QtHistory, DeleteLaterFromAChangedSlot)
{
    std::string document;
    QPointer<History> history = new History();
    HistoryModel model(history);
    QObject::connect(history, &History::changed, history, [&] {
        if (history->count() == 2)
            history->deleteLater();
    });
    history->post(new Append(document, 'a'));
    history->post(new Append(document, 'b'));
    EXPECT_FALSE(history.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(history.isNull());
    EXPECT_EQ(model.rowCount(), 0);
}

// A slot that deletes the history (against the rules) from any of its
// signals ends the sequence there: nothing further is sent by, or read
// from, the deleted history, whether the operation was a post (which hands
// back its errors) or a slot (which reports them).
TEST(QtHistory, ASlotThatDeletesTheHistoryEndsTheSignals)
{
    // A post then an undo sends every signal once, in this order.
    const std::vector<std::string> order { "canUndo 1", "undoText &Undo Type a", "count 1",
        "clean 0", "changed", "canUndo 0", "canRedo 1", "undoText &Undo", "redoText &Redo Type a",
        "level 1", "clean 1", "changed" };
    for (std::size_t at = 0; at < order.size(); ++at) {
        SCOPED_TRACE(order[at]);
        std::string document;
        QPointer<History> history = new History();
        SignalLog log(*history);
        const auto deleteAt = [&log, &history, at] {
            if (log.events.size() == at + 1)
                delete history.data();
        };
        for (auto signal :
            { &History::canUndoChanged, &History::canRedoChanged, &History::cleanChanged })
            QObject::connect(history, signal, deleteAt);
        for (auto signal : { &History::levelChanged, &History::countChanged })
            QObject::connect(history, signal, deleteAt);
        QObject::connect(history, &History::undoTextChanged, [deleteAt] { deleteAt(); });
        QObject::connect(history, &History::redoTextChanged, [deleteAt] { deleteAt(); });
        QObject::connect(history, &History::changed, deleteAt);
        history->post(new Append(document, 'a'));
        if (history)
            history->undo();
        EXPECT_TRUE(history.isNull());
        EXPECT_EQ(log.events,
            std::vector<std::string>(
                order.begin(), order.begin() + static_cast<std::ptrdiff_t>(at) + 1));
    }
}

// An action whose name cannot be given: the history reads it for the menus.
class Nameless : public Append {
public:
    Nameless(std::string& ioDocument, bool inStandard)
        : Append(ioDocument, 'n')
        , mStandard(inStandard)
    { }
    qelcore::utility::UTF16String GetActionString() const override
    {
        if (mStandard)
            throw std::runtime_error("no name");
        throw 42;
    }

private:
    bool mStandard;
};

// A name that throws: a post is recorded and hands the exception back, a
// slot reports it (a foreign exception as such), the menus fall back to
// their bare texts, and the history list shows the row without a name.
TEST(QtHistory, ANameThatThrowsIsReportedAndTheMenusShowTheBareTexts)
{
    struct NameCase {
        bool standard;
        std::string report;
    };
    for (const NameCase& c :
        { NameCase { true, "failed no name" }, NameCase { false, "failed unknown exception" } }) {
        SCOPED_TRACE(c.report);
        std::string document;
        History history;
        HistoryModel model(&history);
        history.post(new Append(document, 'a'));
        SignalLog log(history);
        if (c.standard)
            EXPECT_THROW(history.post(new Nameless(document, c.standard)), std::runtime_error);
        else
            EXPECT_THROW(history.post(new Nameless(document, c.standard)), int);
        EXPECT_EQ(document, "an");
        EXPECT_EQ(history.count(), 2);
        EXPECT_EQ(history.undoText(), Q("&Undo"));
        EXPECT_TRUE(history.canUndo());
        EXPECT_TRUE(model.index(2).data(Qt::DisplayRole).isNull());
        EXPECT_EQ(model.index(1).data(Qt::DisplayRole).toString(), Q("Type a"));
        log.Take();
        history.undo();
        EXPECT_EQ(document, "a");
        EXPECT_EQ(log.events.back(), c.report);
        EXPECT_EQ(history.redoText(), Q("&Redo"));
        // Both menus' names fail in one reading: one report, for the first.
        history.redo();
        if (c.standard)
            EXPECT_THROW(history.post(new Nameless(document, c.standard)), std::runtime_error);
        else
            EXPECT_THROW(history.post(new Nameless(document, c.standard)), int);
        log.Take();
        history.undo();
        EXPECT_THAT(log.events, testing::Contains(c.report).Times(1));
        EXPECT_EQ(history.undoText(), Q("&Undo"));
        EXPECT_EQ(history.redoText(), Q("&Redo"));
        log.Take();
        history.refresh();
        EXPECT_THAT(log.Take(), ElementsAre("changed", c.report));
    }
}

// A history made on a thread of its own, away from the application's, works
// there without the application's language watcher.
TEST(QtHistory, AHistoryOnAnotherThreadWorksThere)
{
    std::string document;
    QString undoText;
    int level = -1;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        History history;
        history.post(new Append(document, 'a'));
        history.post(new Append(document, 'b'));
        history.undo();
        undoText = history.undoText();
        level = history.level();
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    EXPECT_EQ(document, "a");
    EXPECT_EQ(undoText, Q("&Undo Type a"));
    EXPECT_EQ(level, 1);
}

// The clean index is -1 whenever the saved state is not in the list: no
// mark, the saved action undone for good or dropped by a later post.
TEST(QtHistory, CleanIndexIsMinusOneOnceTheSavedStateHasGone)
{
    std::string document;
    History history;
    history.resetClean();
    EXPECT_EQ(history.cleanIndex(), -1) << "no mark";
    history.post(new Append(document, 'a'));
    history.setClean();
    EXPECT_EQ(history.cleanIndex(), 1);
    history.undoPermanently();
    EXPECT_TRUE(history.undoer().empty());
    EXPECT_EQ(history.cleanIndex(), -1) << "the saved action undone for good";
    history.post(new Append(document, 'b'));
    history.post(new Append(document, 'c'));
    history.setClean();
    EXPECT_EQ(history.cleanIndex(), 2);
    history.undo();
    history.post(new Append(document, 'd')); // drops "c", the saved state
    EXPECT_EQ(document, "bd");
    EXPECT_EQ(history.cleanIndex(), -1) << "the saved action dropped";
}

} // namespace
} // namespace qelundo::qt::test
