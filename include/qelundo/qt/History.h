// History: a MultiUndoer that Qt code can connect to.
//
// The history owns one reference to its MultiUndoer and tells Qt about every
// change through signals in Qt's style (and Q_PROPERTYs for QML): whether
// undo and redo are possible, their menu texts, the level, the clean state,
// and one changed() after every operation. It also makes the undo and redo
// QActions of an Edit menu, which stay in step with it.
//
//     qelundo::qt::History history(100);                 // keeps 99 steps
//     QAction* undo = history.createUndoAction(&window);  // "&Undo", disabled
//     editMenu->addAction(undo);
//     connect(&history, &qelundo::qt::History::cleanChanged, &window,
//         [&](bool inClean) { window.setWindowModified(!inClean); });
//     history.post(new InsertText(doc, "abc"));           // undo: "&Undo Typing"
//     history.setClean();                                 // after a save
//
// Lifetimes: the History is an ordinary QObject (on the stack, or owned by a
// parent in the object tree). The MultiUndoer it wraps is reference-counted:
// whoever takes undoerPtr() shares it, and it may outlive the History; once
// the History is gone the undoer works on and notifies nobody. The History
// holds the undoer through every operation that it starts, so dropping the
// last other reference from a callback is harmless; code that calls the
// undoer directly, while something it calls may destroy the History, holds
// undoerPtr() for the length of the call. Do not delete the History
// from code that it calls (a slot connected to its signals, an action, a
// hook): use deleteLater(). A model, view or group that shows the History
// forgets it when it is destroyed.
//
// Threads: a History belongs to the thread that created it, like every
// QObject; use it, its undoer and its actions from that thread only.
//
// Failures: post() throws what the action throws. The slots (undo, redo,
// setLevel, undoPermanently, clear, refresh) never throw: a failure is
// reported by failed() (and with qWarning when nothing is connected to it).
// In both cases every signal has been sent first, so menus, models and views
// match the history. Code that calls the undoer directly gets the same signals when the
// operation ends normally; after catching an exception from it, call
// refresh().
#pragma once

#include <qelundo/BudgetedUndoer.h>
#include <qelundo/MultiUndoer.h>
#include <qelundo/qt/Export.h>

#include <QObject>
#include <QString>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <exception>
#include <optional>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

namespace qelundo::qt {

/// An undo history for Qt code: a MultiUndoer with signals, slots, clean
/// state and QAction factories.
class QELUNDO_QT_API History : public QObject {
    Q_OBJECT
    /// Whether undo() would undo an action.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    /// Whether redo() would redo an action.
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    /// The undo menu text.
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoTextChanged)
    /// The redo menu text.
    Q_PROPERTY(QString redoText READ redoText NOTIFY redoTextChanged)
    /// The number of actions that are not done.
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    /// The number of actions held.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Whether the document is in its clean (saved) state.
    Q_PROPERTY(bool clean READ isClean NOTIFY cleanChanged)
    /// Qt's index: the number of done actions (count() - level()).
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    /// Qt's clean index: the index of the clean state, or -1 (read again
    /// after changed()).
    Q_PROPERTY(int cleanIndex READ cleanIndex NOTIFY changed)
    /// Qt's undo limit: the number of steps kept, 0 for no limit.
    Q_PROPERTY(int undoLimit READ undoLimit WRITE setUndoLimit NOTIFY undoLimitChanged)
    /// The memory budget: the most that the steps may cost together, 0 for
    /// none (see BudgetedUndoer).
    Q_PROPERTY(
        qulonglong memoryBudget READ memoryBudget WRITE setMemoryBudget NOTIFY memoryBudgetChanged)
    /// The number of newest steps kept whatever they cost.
    Q_PROPERTY(
        int minimumLevels READ minimumLevels WRITE setMinimumLevels NOTIFY minimumLevelsChanged)
    /// What the listed steps cost together.
    Q_PROPERTY(qulonglong totalCost READ totalCost NOTIFY totalCostChanged)

public:
    /// Makes an empty history around a new MultiUndoer with the level limit
    /// `inMaxLevels` (see MultiUndoer's constructor), clean from the start.
    /// Throws: std::bad_alloc.
    explicit History(
        std::int32_t inMaxLevels = MultiUndoer::kUnlimitedLevels, QObject* inParent = nullptr);

    /// Detaches from the undoer and drops this object's reference to it.
    /// Sends no signal.
    ~History() override;

    /// Returns the wrapped undoer, for code that works on a MultiUndoer.
    MultiUndoer& undoer() const noexcept;
    /// Returns the wrapped undoer as the BudgetedUndoer that it is, for the
    /// budget's own calls (SetCostFunction, SetCost).
    BudgetedUndoer& budgetedUndoer() const noexcept;
    /// Returns a new reference to the wrapped undoer; it may outlive this
    /// object.
    boost::intrusive_ptr<MultiUndoer> undoerPtr() const noexcept;

    /// Posts `inAction` (MultiUndoer::PostAction), then sends the signals.
    /// Calls: what PostAction calls; then the signals.
    /// Throws: what PostAction throws, after the signals were sent.
    void post(ActionPtr inAction);
    /// Posts `inAction` with the cost `inCost` (BudgetedUndoer::PostAction),
    /// then sends the signals. Calls and throws what post() does.
    void post(ActionPtr inAction, std::uint64_t inCost);

    /// Returns whether undo() would undo an action: the newest done one
    /// exists and its CanUndo() is true (a stale action stops Undo).
    bool canUndo() const noexcept { return mCanUndo; }
    /// Returns whether redo() would redo an action: the oldest undone one
    /// exists and its CanRedo() is true.
    bool canRedo() const noexcept { return mCanRedo; }
    /// Returns the undo menu text: the newest done action's undo description
    /// when canUndo(), or the bare localised "&Undo". A translation of the
    /// pattern "&Undo %1" (key "$$$/qelundo/qt/UndoPattern") replaces the
    /// description with the pattern around the action's name, for languages
    /// that put the verb last ("%1 &rückgängig machen").
    QString undoText() const { return mUndoText; }
    /// Returns the redo menu text: the oldest undone action's redo
    /// description when canRedo(), or the bare localised "&Redo"; a
    /// translated pattern "&Redo %1" ("$$$/qelundo/qt/RedoPattern") as for
    /// undoText().
    QString redoText() const { return mRedoText; }
    /// Returns the number of actions that are not done.
    int level() const noexcept { return mLevel; }
    /// Returns the number of actions held.
    int count() const noexcept { return mCount; }
    /// Returns whether the current serial number is the clean one.
    bool isClean() const noexcept { return mClean; }
    /// Returns the serial number recorded by setClean(), or no value after
    /// resetClean().
    std::optional<std::int32_t> cleanSerialNumber() const noexcept { return mCleanSerial; }

    // Qt's meanings (QUndoStack's names), beside the library's own.

    /// Returns the number of done actions, QUndoStack::index(): count() -
    /// level().
    int index() const noexcept { return mCount - mLevel; }
    /// Returns the index whose state is the clean one, QUndoStack::cleanIndex():
    /// 0 for the state before the oldest action, i for the state after the
    /// i-th action, or -1 when that state is no longer listed (or after
    /// resetClean()). Calls no host code.
    int cleanIndex() const;
    /// Returns the number of steps kept, QUndoStack::undoLimit(): 0 when
    /// the history keeps every step, -1 when it keeps none (a level limit of
    /// 1 or less, which Qt cannot express).
    int undoLimit() const noexcept;
    /// Returns the memory budget, 0 for none.
    qulonglong memoryBudget() const noexcept;
    /// Returns the number of newest steps kept whatever they cost.
    int minimumLevels() const noexcept;
    /// Returns what the listed steps cost together (as of the last
    /// operation's end).
    qulonglong totalCost() const noexcept;
    /// Returns the name of the action at `inIndex` (0 the oldest),
    /// QUndoStack::text(), or an empty text out of range.
    /// Throws: what the action's GetActionString throws; std::bad_alloc.
    QString text(int inIndex) const;
    /// Returns the action at `inIndex` (0 the oldest), as
    /// QUndoStack::command(), or an empty pointer out of range.
    ActionPtr action(int inIndex) const;

    /// Makes an undo action: its text and enabled state follow this history,
    /// it calls undo() and has the standard undo shortcut. Owned by
    /// `inParent`; it keeps working if this history is destroyed first
    /// (disabled, and triggering it does nothing).
    QAction* createUndoAction(QObject* inParent);
    /// Makes a redo action, as createUndoAction().
    QAction* createRedoAction(QObject* inParent);

    /// Returns the bare localised undo menu text ("&Undo").
    static QString bareUndoText();
    /// Returns the bare localised redo menu text ("&Redo").
    static QString bareRedoText();

public Q_SLOTS:
    /// Undoes the newest done action (MultiUndoer::Undo); never throws.
    void undo();
    /// Redoes the oldest undone action (MultiUndoer::Redo); never throws.
    void redo();
    /// Moves to the level `inLevel` (MultiUndoer::GotoLevel): 0 redoes
    /// everything, count() undoes everything; never throws. A level out of
    /// range moves nothing; the history is read again (as refresh()) and
    /// changed() is sent all the same.
    void setLevel(int inLevel);
    /// Undoes the newest done action and forgets every undone action
    /// (MultiUndoer::UndoPermanently); never throws.
    void undoPermanently();
    /// Empties the list and keeps the current serial number (posts a
    /// ClearUndoStackAction); never throws. The document has not changed, so
    /// it stays exactly as modified as it was: a clean history stays clean,
    /// a modified one stays modified (QUndoStack::clear() makes its stack
    /// clean instead). After a revert, which reloads the saved file, call
    /// clear() and then setClean().
    void clear();
    /// Records the current state as the clean one (after a save), and closes
    /// the newest step when it is an open CoalescingAction (a Coalescer's or
    /// one grown by PostCoalesced directly): the next change starts a step
    /// of its own, so that undo comes back to the saved state.
    void setClean();
    /// Forgets the clean state: no state is clean any more.
    void resetClean();
    /// Moves to the state with `inIndex` done actions, as
    /// QUndoStack::setIndex(): clamped to 0 ... count(), then
    /// setLevel(count() - index); never throws.
    void setIndex(int inIndex);
    /// Keeps at most `inSteps` steps, as QUndoStack::setUndoLimit() but at any
    /// time: 0 keeps every step; a lower limit trims at once (the oldest
    /// steps go, and undone ones beyond the limit; MultiUndoer::SetMaxLevels).
    /// A negative value is ignored. Sends undoLimitChanged() and what the trim
    /// changed, then changed(); never throws.
    void setUndoLimit(int inSteps);
    /// Bounds the steps' total cost by `inBudget` (0: no budget), trimming
    /// the oldest steps at once, the newest minimumLevels() always kept
    /// (BudgetedUndoer::SetMemoryBudget). Sends memoryBudgetChanged() and
    /// what the trim changed, then changed(); never throws.
    void setMemoryBudget(qulonglong inBudget);
    /// Keeps the newest `inSteps` steps whatever they cost (negative: 0); a
    /// lower minimum may trim at once. Sends minimumLevelsChanged() and what
    /// the trim changed, then changed(); never throws.
    void setMinimumLevels(int inSteps);
    /// Reads the undoer again and sends the signals for what differs, then
    /// changed(). Call it after catching an exception from the undoer. An
    /// exception from the host's code that it asks (an action's CanUndo,
    /// CanRedo or description) leaves that menu disabled with its bare text
    /// and is reported through failed(); never throws.
    void refresh();

Q_SIGNALS:
    /// Sent when canUndo() changes.
    void canUndoChanged(bool inCanUndo);
    /// Sent when canRedo() changes.
    void canRedoChanged(bool inCanRedo);
    /// Sent when undoText() changes (also after the language changes).
    void undoTextChanged(const QString& inText);
    /// Sent when redoText() changes (also after the language changes).
    void redoTextChanged(const QString& inText);
    /// Sent when level() changes.
    void levelChanged(int inLevel);
    /// Sent when count() changes.
    void countChanged(int inCount);
    /// Sent when index() changes, after countChanged().
    void indexChanged(int inIndex);
    /// Sent when isClean() changes.
    void cleanChanged(bool inClean);
    /// Sent when undoLimit() changes, before the signals of what the new
    /// limit removed.
    void undoLimitChanged(int inSteps);
    /// Sent when memoryBudget() changes, before the signals of what the new
    /// budget removed.
    void memoryBudgetChanged(qulonglong inBudget);
    /// Sent when minimumLevels() changes, before the signals of what the
    /// new minimum removed.
    void minimumLevelsChanged(int inSteps);
    /// Sent when totalCost() changes, after countChanged().
    void totalCostChanged(qulonglong inTotal);
    /// Sent last, once after every operation (post, undo, redo, jump, undo
    /// for good, clear, also one that failed), after setClean(),
    /// resetClean(), refresh() and a change of language.
    void changed();
    /// Sent when a slot's operation failed, with the exception's message,
    /// after the other signals.
    void failed(const QString& inMessage);

private:
    class Undoer;
    friend class Undoer;
    class OperationScope;

    template <class Operation>
    void runSlot(const char* inWhat, Operation inOperation);
    struct Position {
        const Action* undoable = nullptr;
        const Action* redoable = nullptr;
        std::uint64_t level = 0;
    };

    void postWithCost(ActionPtr inAction, std::optional<std::uint64_t> inCost);
    void undoerChanged();
    void closeNewestStep() noexcept;
    std::exception_ptr refreshState();
    void reportFailure(const std::exception_ptr& inError, const char* inWhat);
    Position readPosition() const;
    std::exception_ptr refreshTexts(const Position& inPosition);

    boost::intrusive_ptr<MultiUndoer> mUndoer;
    Undoer* mBound;
    std::optional<std::int32_t> mCleanSerial;
    QString mUndoText;
    QString mRedoText;
    int mLevel = 0;
    int mCount = 0;
    int mUndoLimit = 0;
    qulonglong mMemoryBudget = 0;
    int mMinimumLevels = 0;
    qulonglong mTotalCost = 0;
    int mOperationDepth = 0;
    bool mCanUndo = false;
    bool mCanRedo = false;
    bool mClean = true;
};

} // namespace qelundo::qt
