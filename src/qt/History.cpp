/*
 * Wraps an undoer in a QObject: an operation runs on the undoer, then the state is read again,
 * compared with the cached values, and a signal is sent for what differs. Slots such as undo() go
 * through runSlot(), which reports exceptions, while post() rethrows them to its caller. Changes
 * made directly on the undoer come in through undoerChanged(), which stays quiet while one of the
 * History's own operations runs. The clean state is a remembered serial number. Host code and
 * slots may destroy the History on the way, so a QPointer is tested before members are used again.
 */
#include <qelundo/qt/History.h>

#include "../CountedOperation.h"
#include "../NextSteps.h"
#include "LanguageWatcher.h"
#include "MenuAction.h"
#include "Strings.h"

#include <qelcore/Localizer.h>
#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/CoalescingAction.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace qelundo::qt {

// The undoer that tells its History when an operation ends normally, also
// when the host calls it directly.
class History::Undoer final : public BudgetedUndoer {
public:
    Undoer(std::int32_t inMaxLevels, History* inOwner)
        : BudgetedUndoer(inMaxLevels)
        , mOwner(inOwner)
    { }

    void detach() noexcept { mOwner = nullptr; }

protected:
    void OnItemsChanged() override
    {
        // The budget is kept first: the History reads the final list.
        BudgetedUndoer::OnItemsChanged();
        if (mOwner)
            mOwner->undoerChanged();
    }

private:
    // Not owned; null once the History has detached itself.
    History* mOwner;
};

// Counts the History's own operations, so that the undoer's end-of-operation
// call does not send the signals twice.
class History::OperationScope final : public qelundo::detail::CountedOperation<QPointer<History>> {
public:
    explicit OperationScope(History& ioHistory)
        : CountedOperation(&ioHistory, ioHistory.mOperationDepth, ioHistory.mUndoer)
    { }
};

namespace {

int ClampToInt(std::uint64_t inValue)
{
    // The comparison is made in 64 bits, before narrowing: 3,000,000,000 becomes the largest int
    // instead of a negative number.
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(inValue, kMost));
}

QString Localized(const char* inKey)
{
    return detail::ToQString(qelcore::config::Localizer::Translate(inKey));
}

// The menu text of an action. A translation may give the whole pattern (the
// name's place is %1, as in "%1 &rückgängig machen"), for languages whose
// word order differs; untranslated, the action's own description is shown:
// the localised prefix, a space and the name.
constexpr const char* kUndoPatternKey = "$$$/qelundo/qt/UndoPattern=&Undo %1";
constexpr const char* kRedoPatternKey = "$$$/qelundo/qt/RedoPattern=&Redo %1";

QString MenuText(const Action& inAction, bool inUndo)
{
    const char* key = inUndo ? kUndoPatternKey : kRedoPatternKey;
    const QString pattern = Localized(key);
    // The key carries its default text after the '=', here "&Undo %1" or "&Redo %1". Both keys
    // must keep their '=', or strchr would return null. Getting the default back means that no
    // translation was found; a translation without %1 is passed over too, since the name would
    // have no place in it.
    const QString untranslated = QString::fromUtf8(std::strchr(key, '=') + 1);
    if (pattern == untranslated || !pattern.contains(QStringLiteral("%1")))
        return detail::ToQString(
            inUndo ? inAction.GetUndoDescription() : inAction.GetRedoDescription());
    return pattern.arg(detail::ToQString(inAction.GetActionString()));
}

QString MessageOf(const std::exception_ptr& inError)
{
    // Rethrowing is how the exception's type is found again. The pointer must not be null, and
    // both callers of reportFailure() test that first.
    try {
        std::rethrow_exception(inError);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

History::History(std::int32_t inMaxLevels, QObject* inParent)
    : QObject(inParent)
    // Not counted for branches: the clean-up after a constructor that throws (Qt
    // does not recover from failed allocations).
    , mBound(new Undoer(inMaxLevels, this)) // GCOVR_EXCL_BR_LINE
{
    // Both members point to the same object: mUndoer holds the reference, and mBound keeps the
    // derived type for the budget calls and for detach().
    mUndoer.reset(mBound);
    // A new history starts clean. The values cached here are what the first refresh compares with,
    // so that it does not announce the starting state as a change.
    mCleanSerial = mUndoer->GetCurSerialNumber();
    mUndoLimit = undoLimit();
    mUndoText = bareUndoText();
    mRedoText = bareRedoText();
    // The menu texts are localised, so a change of language has to read them again.
    if (detail::LanguageWatcher* watcher = detail::LanguageWatcher::instance())
        connect(watcher, &detail::LanguageWatcher::languageChanged, this, &History::refresh);
}

History::~History()
{
    // Callers of undoerPtr() may keep the undoer alive after this object. Without the detaching,
    // its next change would call into a destroyed History.
    mBound->detach();
}

MultiUndoer& History::undoer() const noexcept
{
    return *mUndoer;
}

boost::intrusive_ptr<MultiUndoer> History::undoerPtr() const noexcept
{
    return mUndoer;
}

BudgetedUndoer& History::budgetedUndoer() const noexcept
{
    return *mBound;
}

QString History::bareUndoText()
{
    return Localized("$$$/qelundo/Undo=&Undo");
}

QString History::bareRedoText()
{
    return Localized("$$$/qelundo/Redo=&Redo");
}

void History::post(ActionPtr inAction)
{
    postWithCost(std::move(inAction), std::nullopt);
}

void History::post(ActionPtr inAction, std::uint64_t inCost)
{
    postWithCost(std::move(inAction), inCost);
}

void History::postWithCost(ActionPtr inAction, std::optional<std::uint64_t> inCost)
{
    // The operation's exception is kept until the scope has ended and the state has been read, so
    // that the signals tell what the undoer holds even after a failed post. Only then is it thrown
    // on.
    QPointer<History> self(this);
    std::exception_ptr error;
    {
        OperationScope scope(*this);
        try {
            // The cast holds because the undoer is the one made in the constructor, which derives
            // from BudgetedUndoer.
            if (inCost)
                static_cast<BudgetedUndoer&>(scope.Undoer())
                    .PostAction(std::move(inAction), *inCost);
            else
                scope.Undoer().PostAction(std::move(inAction));
        } catch (...) {
            error = std::current_exception();
        }
    }
    std::exception_ptr readError;
    // The action's code may have destroyed the history; then no member may be touched. The
    // exceptions are locals and can still be thrown.
    if (self)
        readError = refreshState();
    // A failed post goes before a failure to read the state: only one of them can be thrown, and
    // the post is what the caller asked for.
    if (error)
        std::rethrow_exception(error);
    if (readError)
        std::rethrow_exception(readError);
}

template <class Operation>
void History::runSlot(const char* inWhat, Operation inOperation)
{
    // The same sequence as in postWithCost(), but nothing is thrown, because Qt does not support
    // exceptions that leave a slot. If the operation destroyed the history, its error is dropped,
    // as no object is left to report it.
    QPointer<History> self(this);
    std::exception_ptr error;
    {
        OperationScope scope(*this);
        try {
            inOperation(scope.Undoer());
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!self)
        return;
    const std::exception_ptr readError = refreshState();
    // Tested again, since refreshState() sends signals and a slot may have destroyed the history.
    if (self && (error || readError))
        reportFailure(error ? error : readError, error ? inWhat : "reading the history");
}

void History::reportFailure(const std::exception_ptr& inError, const char* inWhat)
{
    const QString message = MessageOf(inError);
    // The warning is used only when nobody listens to failed(), so that an error does not vanish
    // silently.
    if (isSignalConnected(QMetaMethod::fromSignal(&History::failed)))
        Q_EMIT failed(message);
    else
        qWarning("qelundo: %s failed: %s", inWhat, qUtf8Printable(message));
}

void History::undo()
{
    runSlot("undo", [](MultiUndoer& ioUndoer) { ioUndoer.Undo(); });
}

void History::redo()
{
    runSlot("redo", [](MultiUndoer& ioUndoer) { ioUndoer.Redo(); });
}

void History::setLevel(int inLevel)
{
    // Levels run from 0 to the number of listed actions. A refused level still refreshes:
    // changed() is sent even when no value differs, so a control that shows the refused number can
    // read the real one.
    if (inLevel < 0 || static_cast<std::uint64_t>(inLevel) > mUndoer->size()) {
        refresh();
        return;
    }
    runSlot("a jump to a level", [inLevel](MultiUndoer& ioUndoer) { ioUndoer.GotoLevel(inLevel); });
}

void History::setIndex(int inIndex)
{
    // The index counts from the oldest state and the level from the newest. With 5 actions, index
    // 2 is level 3, index 9 is clamped to 5 and gives level 0, and index -1 gives level 5.
    setLevel(count() - std::clamp(inIndex, 0, count()));
}

int History::undoLimit() const noexcept
{
    // The undoer's maximum is one more than the number of steps: 11 levels are a limit of 10. As 0
    // already stands for unlimited, a maximum that leaves no step reads as -1.
    const std::int32_t maxLevels = mUndoer->GetMaxLevels();
    if (maxLevels == MultiUndoer::kUnlimitedLevels)
        return 0;
    return maxLevels <= 1 ? -1 : maxLevels - 1;
}

void History::setUndoLimit(int inSteps)
{
    // This also ignores the -1 that undoLimit() can return.
    if (inSteps < 0)
        return;
    // The upper test comes before the addition, so that inSteps + 1 can neither overflow nor reach
    // the value for unlimited by accident.
    const std::int32_t maxLevels = inSteps == 0 || inSteps >= MultiUndoer::kUnlimitedLevels - 1
        ? MultiUndoer::kUnlimitedLevels
        : inSteps + 1;
    runSlot("a change of the undo limit",
        [maxLevels](MultiUndoer& ioUndoer) { ioUndoer.SetMaxLevels(maxLevels); });
}

qulonglong History::memoryBudget() const noexcept
{
    const std::uint64_t budget = mBound->GetMemoryBudget();
    // The property uses 0 for "no budget" where the undoer has a constant of its own;
    // setMemoryBudget() maps it back.
    return budget == BudgetedUndoer::kNoBudget ? 0 : budget;
}

void History::setMemoryBudget(qulonglong inBudget)
{
    const std::uint64_t budget = inBudget == 0 ? BudgetedUndoer::kNoBudget : inBudget;
    runSlot("a change of the memory budget", [budget](MultiUndoer& ioUndoer) {
        static_cast<BudgetedUndoer&>(ioUndoer).SetMemoryBudget(budget);
    });
}

int History::minimumLevels() const noexcept
{
    return ClampToInt(mBound->GetMinimumLevels());
}

void History::setMinimumLevels(int inSteps)
{
    // Negative values become 0 before the cast, which would turn -1 into a huge minimum.
    const auto minimum = static_cast<std::uint64_t>(std::max(inSteps, 0));
    runSlot("a change of the minimum levels", [minimum](MultiUndoer& ioUndoer) {
        static_cast<BudgetedUndoer&>(ioUndoer).SetMinimumLevels(minimum);
    });
}

qulonglong History::totalCost() const noexcept
{
    return mBound->GetTotalCost();
}

int History::cleanIndex() const
{
    const MultiUndoer& undoer = *mUndoer;
    if (!mCleanSerial)
        return -1;
    // The base state belongs to no listed action, so it is compared first; this also answers for
    // an empty list.
    if (*mCleanSerial == undoer.GetBaseSerialNumber())
        return 0;
    if (undoer.empty())
        return -1;
    // The listed actions' serial numbers grow from the oldest to the newest,
    // modulo 2^32: counted from the oldest they are sorted.
    const auto serialOf = [&undoer](const ActionPtr& inAction) {
        return static_cast<std::uint32_t>(undoer.GetSerialNumber(inAction.get()).value_or(0));
    };
    const std::uint32_t first = serialOf(*undoer.begin());
    // Unsigned subtraction keeps the order across the wrap: with a first serial of 0xFFFFFFFE and
    // a clean one of 1, the distance is 3.
    const std::uint32_t wanted = static_cast<std::uint32_t>(*mCleanSerial) - first;
    const auto found = std::partition_point(undoer.begin(), undoer.end(),
        [&](const ActionPtr& inAction) { return serialOf(inAction) - first < wanted; });
    // The search only finds the first distance that is not smaller. A clean serial whose action
    // has left the list ends here, past the end or on another action.
    if (found == undoer.end() || serialOf(*found) - first != wanted)
        return -1;
    // Index 0 is the state before the oldest action, so the action at position 0 leads to index 1.
    return ClampToInt(static_cast<std::uint64_t>(found - undoer.begin()) + 1);
}

QString History::text(int inIndex) const
{
    const ActionPtr found = action(inIndex);
    return found ? detail::ToQString(found->GetActionString()) : QString();
}

ActionPtr History::action(int inIndex) const
{
    const MultiUndoer& undoer = *mUndoer;
    // Positions count from the oldest action, at 0. An index outside the list gives a null
    // pointer, which text() turns into an empty string.
    if (inIndex < 0 || static_cast<std::uint64_t>(inIndex) >= undoer.size())
        return ActionPtr();
    return undoer.begin()[inIndex];
}

void History::undoPermanently()
{
    runSlot("undo for good", [](MultiUndoer& ioUndoer) { ioUndoer.UndoPermanently(); });
}

void History::clear()
{
    runSlot(
        "clear", [](MultiUndoer& ioUndoer) { ioUndoer.PostAction(new ClearUndoStackAction()); });
}

void History::setClean()
{
    closeNewestStep();
    mCleanSerial = mUndoer->GetCurSerialNumber();
    refresh();
}

// A step that grows after a save would take the saved state with it: the
// next change starts a step of its own, whoever coalesces.
void History::closeNewestStep() noexcept
{
    const MultiUndoer& undoer = *mUndoer;
    if (undoer.empty())
        return;
    if (auto* step = dynamic_cast<CoalescingAction*>(undoer.rbegin()->get()))
        step->Close();
}

void History::resetClean()
{
    // Without a serial number the history is not clean in any state, and cleanIndex() gives -1,
    // until setClean() records one.
    mCleanSerial.reset();
    refresh();
}

void History::undoerChanged()
{
    // Inside one of the History's own operations nothing is read yet: the code that opened the
    // scope refreshes after it has ended.
    if (mOperationDepth == 0)
        refresh();
}

void History::refresh()
{
    QPointer<History> self(this);
    const std::exception_ptr readError = refreshState();
    if (self && readError)
        reportFailure(readError, "reading the history");
}

// What Undo and Redo would do and the level, as the undoer tells them. The
// actions stay held by the undoer while the texts are read.
History::Position History::readPosition() const
{
    // The result carries plain pointers, and the references in `next` end with this function. It
    // must be used up before a signal is sent, as a slot could change the undoer's list.
    const qelundo::detail::NextSteps next = qelundo::detail::ReadNextSteps(*mUndoer);
    return Position { next.undoable.get(), next.redoable.get(), next.level };
}

// A stale action stops Undo and Redo: the menus say so. The host's code that
// this asks (viability, names) may throw: the menus then show the bare text,
// and the first exception is handed back.
std::exception_ptr History::refreshTexts(const Position& inPosition)
{
    std::exception_ptr error;
    // The question and its fallback must have the same type, since the lambda's return type is
    // deduced from both. Later exceptions only lead to their fallbacks.
    const auto ask = [&error](const auto& inQuestion, auto inFallback) {
        try {
            return inQuestion();
        } catch (...) {
            if (!error)
                error = std::current_exception();
            return inFallback;
        }
    };
    const Action* undoable = inPosition.undoable;
    const Action* redoable = inPosition.redoable;
    // With no action to undo or redo nothing is asked. A CanUndo() that throws counts as false,
    // which also selects the bare text below.
    mCanUndo = undoable && ask([undoable] { return undoable->CanUndo(); }, false);
    mCanRedo = redoable && ask([redoable] { return redoable->CanRedo(); }, false);
    mUndoText = mCanUndo ? ask([undoable] { return MenuText(*undoable, true); }, bareUndoText())
                         : bareUndoText();
    mRedoText = mCanRedo ? ask([redoable] { return MenuText(*redoable, false); }, bareRedoText())
                         : bareRedoText();
    return error;
}

std::exception_ptr History::refreshState()
{
    // From here on the locals hold the old values and the members receive the new ones.
    const bool canUndo = mCanUndo;
    const bool canRedo = mCanRedo;
    const QString undoText = mUndoText;
    const QString redoText = mRedoText;
    const int level = mLevel;
    const int count = mCount;
    // The index is asked for again when the signals are sent, so its old value has to be taken
    // before the level and the count change.
    const int done = index();
    const bool clean = mClean;
    const int undoLimit = mUndoLimit;
    const qulonglong memoryBudget = mMemoryBudget;
    const int minimumLevels = mMinimumLevels;
    const qulonglong totalCost = mTotalCost;

    const Position position = readPosition();
    std::exception_ptr error = refreshTexts(position);
    const MultiUndoer& undoer = *mUndoer;
    mLevel = ClampToInt(position.level);
    mCount = ClampToInt(undoer.size());
    mClean = mCleanSerial && *mCleanSerial == undoer.GetCurSerialNumber();
    // The locals of the same names hide the getters, hence this->. The members are all updated
    // before the first signal, so a slot that reads another property does not find an old value
    // beside a new one.
    mUndoLimit = this->undoLimit();
    mMemoryBudget = this->memoryBudget();
    mMinimumLevels = this->minimumLevels();
    mTotalCost = this->totalCost();

    // A slot may delete this history (against the rules) or change it; each
    // signal reports the value read above, and the sequence stops once the
    // history is gone.
    QPointer<History> self(this);
    const auto alive = [&self] { return !self.isNull(); };
    if (undoLimit != mUndoLimit)
        Q_EMIT undoLimitChanged(mUndoLimit);
    if (alive() && memoryBudget != mMemoryBudget)
        Q_EMIT memoryBudgetChanged(mMemoryBudget);
    if (alive() && minimumLevels != mMinimumLevels)
        Q_EMIT minimumLevelsChanged(mMinimumLevels);
    if (alive() && canUndo != mCanUndo)
        Q_EMIT canUndoChanged(mCanUndo);
    if (alive() && canRedo != mCanRedo)
        Q_EMIT canRedoChanged(mCanRedo);
    if (alive() && undoText != mUndoText)
        Q_EMIT undoTextChanged(mUndoText);
    if (alive() && redoText != mRedoText)
        Q_EMIT redoTextChanged(mRedoText);
    if (alive() && level != mLevel)
        Q_EMIT levelChanged(mLevel);
    if (alive() && count != mCount)
        Q_EMIT countChanged(mCount);
    if (alive() && done != index())
        Q_EMIT indexChanged(index());
    if (alive() && totalCost != mTotalCost)
        Q_EMIT totalCostChanged(mTotalCost);
    if (alive() && clean != mClean)
        Q_EMIT cleanChanged(mClean);
    // Sent last and even when nothing above differed. HistoryGroup and HistoryModel listen to this
    // signal to read the history again, so the other values must be settled by now.
    if (alive())
        Q_EMIT changed();
    return error;
}

namespace {

// A history's menu action goes back to its bare text when the history is
// destroyed.
QAction* MakeAction(History& inHistory, QObject* inParent, bool inUndo)
{
    QAction* action = detail::MakeMenuAction(inHistory, inParent, inUndo);
    // The action is the connection's context, so the connection ends if the action goes first. The
    // lambda uses only static texts, because the History part of the sender is already destroyed
    // when destroyed() is sent.
    QObject::connect(&inHistory, &QObject::destroyed, action, [action, inUndo] {
        action->setText(inUndo ? History::bareUndoText() : History::bareRedoText());
    });
    return action;
}

} // namespace

QAction* History::createUndoAction(QObject* inParent)
{
    return MakeAction(*this, inParent, true);
}

QAction* History::createRedoAction(QObject* inParent)
{
    return MakeAction(*this, inParent, false);
}

} // namespace qelundo::qt
