// Drives the library and the model of HistoryModel.h with the same sequence
// of operations, read from the fuzzer's input, and stops the process at the
// first difference: the list with its done flags, the level, the current
// serial number, the next actions to undo and redo, every action's flags,
// whether and what the operation threw, and the log of everything called.
//
// An input that starts with kExtendedMarker may also use groups of
// operations beyond the modelled ones: an operation byte of 0x80 or more is
// operation (byte - 0x80) % 16 of group (byte - 0x80) / 16. Group 0 is the
// hostile group: call-outs that break the contract (a viability question or
// a destructor that posts, an undo, redo, jump or post from inside an
// observer, a composite added to its own subtree, the history dropped from
// inside its own operation). Once such a call-out has run, the model no
// longer applies: from then on every operation is checked for memory safety
// (under the sanitizers) and for the history's invariants only. Every other
// input means what it always meant. In the groups target, group 1 holds the
// call-outs that change the history during a growth or inside an open group
// (and nested groups): beyond the model as well, but they keep the document
// oracle below.
//
// Independent of the model, after every operation: the serial numbers grow
// from the base along the list, and a document oracle records the document
// (the changes in effect, as the actions' own do and undo steps leave them)
// at each current serial number seen, so that the number a host saved is
// reported again only for the document it saved. A post that throws may
// leave its action done and unrecorded (as documented), so the oracle starts
// afresh after one; a growth that throws may not.
#include <qelundo/qelundo.h>

#include "CoalescingModel.h"
#include "HistoryModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qelundo::fuzz {
namespace {

using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

struct LibraryFailure { };

// The first bytes of an input that may use the groups beyond the model. No
// input of the corpus made before the groups starts with them.
constexpr std::uint8_t kExtendedMarker[] = { 0xE7, 0x19 };

struct Log {
    std::vector<std::string> events;
    // The changes in effect: an action's id once its do step has returned,
    // until its undo step has.
    std::set<int> document;
    // Group 1 only: called with every event, and with "M" at every merge.
    std::function<void(const std::string&)> onEvent;
    bool failNextNotification = false;
    // The hostile group's call-outs act on this history (null while there is
    // none) and mark the session unmodelled once one has run.
    MultiUndoer* target = nullptr;
    bool callOutRan = false;

    void Push(const std::string& inEvent)
    {
        events.push_back(inEvent);
        if (onEvent)
            onEvent(inEvent);
    }

    void Notify(const std::string& inEvent)
    {
        Push(inEvent);
        if (failNextNotification) {
            failNextNotification = false;
            throw LibraryFailure();
        }
    }
};

std::string Id(const ActionPtr& inAction)
{
    return inAction ? UTF16ToUTF8(inAction->GetActionString()) : std::string("-");
}

class FuzzRestorer : public StateRestorer {
public:
    FuzzRestorer(Log& ioLog, std::string inEvent)
        : mLog(ioLog)
        , mEvent(std::move(inEvent))
    { }
    void Restore() override { mLog.Push(mEvent); }
    // Declines, as the base does, keeping no reference.
    bool MergeIn(StateRestorerPtr /*inRestorer*/) override
    {
        if (mLog.onEvent)
            mLog.onEvent("M");
        return false;
    }

private:
    Log& mLog;
    std::string mEvent;
};

class FuzzAction : public Action {
public:
    FuzzAction(Log& ioLog, int inId, Kind inKind, bool inUndoable, bool inDone)
        : Action(inUndoable, inDone, UTF8ToUTF16(std::to_string(inId)))
        , mLog(ioLog)
        , mId(std::to_string(inId))
        , mKind(inKind)
    {
        if (inDone)
            ioLog.document.insert(inId);
        SetBeforeRestorer(new FuzzRestorer(ioLog, "b" + mId));
        SetAfterRestorer(new FuzzRestorer(ioLog, "a" + mId));
    }
    ~FuzzAction() override
    {
        if (onDestruction)
            onDestruction();
    }
    bool viable = true;
    bool failNext = false;
    // Hostile group only: run once at the next viability question, and at
    // destruction.
    mutable std::function<void()> onViability;
    mutable int viabilityCountdown = 0; // questions to answer before it runs
    std::function<void()> onDestruction;

protected:
    bool DoStillViable() const override
    {
        if (onViability && viabilityCountdown-- == 0)
            std::exchange(onViability, nullptr)();
        return viable;
    }
    void RedoSelf() override
    {
        mLog.Push("R" + mId);
        if (mKind == Kind::kNonCritical)
            throw NonCriticalActionFailure();
        if (std::exchange(failNext, false))
            throw LibraryFailure();
        mLog.document.insert(std::stoi(mId));
    }
    void UndoSelf() override
    {
        mLog.Push("U" + mId);
        if (std::exchange(failNext, false))
            throw LibraryFailure();
        mLog.document.erase(std::stoi(mId));
    }

private:
    Log& mLog;
    std::string mId;
    Kind mKind;
};

class FuzzHooks : public MultiUndoerHooks {
public:
    explicit FuzzHooks(Log& ioLog)
        : mLog(ioLog)
    { }
    void BeforePost(ActionPtr inAction) override { Notify("BP", inAction); }
    void AfterPost(ActionPtr inAction) override { Notify("AP", inAction); }
    void BeforeUndo(ActionPtr inAction) override { Notify("BU", inAction); }
    void AfterUndo(ActionPtr inAction) override { Notify("AU", inAction); }
    void BeforeRedo(ActionPtr inAction) override { Notify("BR", inAction); }
    void AfterRedo(ActionPtr inAction) override { Notify("AR", inAction); }

    // Hostile group only: run once at the next notification.
    std::function<void()> onNextNotification;

private:
    void Notify(const char* inHook, const ActionPtr& inAction)
    {
        if (onNextNotification)
            std::exchange(onNextNotification, nullptr)();
        mLog.Notify(inHook + Id(inAction));
    }

    Log& mLog;
};

class FuzzHistory : public MultiUndoer {
public:
    FuzzHistory(Log& ioLog, std::int32_t inMaxLevels)
        : MultiUndoer(inMaxLevels)
        , mLog(&ioLog)
    { }

    // A call-out never reaches a history that is being destroyed.
    ~FuzzHistory() override
    {
        if (mLog->target == this)
            mLog->target = nullptr;
    }

protected:
    void OnItemsChanged() override { mLog->Notify("C"); }
    void OnJustBeforePost(ActionPtr inAction) override { mLog->Notify("J" + Id(inAction)); }

private:
    Log* mLog;
};

// Reads the input a byte at a time; past its end every byte is 0.
class Input {
public:
    Input(const std::uint8_t* inData, std::size_t inSize)
        : mData(inData)
        , mSize(inSize)
    { }
    bool AtEnd() const { return mAt >= mSize; }
    std::uint8_t Next() { return mAt < mSize ? mData[mAt++] : 0; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

[[noreturn]] void Mismatch(
    const std::string& inWhat, const std::string& inLibrary, const std::string& inModel)
{
    std::fprintf(stderr, "model mismatch in %s\n  library: %s\n  model:   %s\n", inWhat.c_str(),
        inLibrary.c_str(), inModel.c_str());
    std::abort();
}

std::string Join(const std::vector<std::string>& inParts)
{
    std::string text;
    for (const std::string& part : inParts)
        text += part + " ";
    return text;
}

enum class Outcome { kNone, kFailure, kNonCritical };

const char* Name(Outcome inOutcome)
{
    switch (inOutcome) {
    case Outcome::kNone:
        return "none";
    case Outcome::kFailure:
        return "failure";
    case Outcome::kNonCritical:
        return "non-critical failure";
    }
    return "?";
}

class Session {
public:
    Session(std::int32_t inMaxLevels, bool inExtended)
        : mExtended(inExtended)
        , mMaxLevels(inMaxLevels)
        , mHistory(new FuzzHistory(mLog, inMaxLevels))
        , mModelHistory(mModel, inMaxLevels)
    {
        mLog.target = mHistory.get();
    }

    ~Session()
    {
        // A destructor's call-out while the members go would post into the
        // session's own lists as they are destroyed.
        mLog.target = nullptr;
        mHooks.onNextNotification = nullptr;
        for (const ActionPtr& action : mActions)
            if (FuzzAction* plain = dynamic_cast<FuzzAction*>(action.get()))
                plain->onViability = nullptr;
    }

    void Run(Input& ioInput)
    {
        for (int operations = 0; !ioInput.AtEnd() && operations < 200; ++operations) {
            const std::uint8_t operation = ioInput.Next();
            const std::uint8_t argument = ioInput.Next();
            if (std::getenv("TRACE")) {
                std::string l;
                for (auto& a : *mHistory)
                    l += Id(a) + (a->IsDone() ? "" : "'") + "["
                        + std::to_string(mHistory->GetSerialNumber(a.get()).value_or(-9)) + "] ";
                std::fprintf(stderr, "list %s base %d cur %d doc %s\nop %d (%d) arg %d\n",
                    l.c_str(), mHistory->GetBaseSerialNumber(), mHistory->GetCurSerialNumber(),
                    Ids(mLog.document).c_str(), operation, operation % kOperations, argument);
            }
            if (mExtended && operation >= 0x80) {
                RunGroupOperation(operations, operation - 0x80, argument);
                continue;
            }
            if (mLog.callOutRan) {
                RunUnmodelled(operations, operation, argument);
                continue;
            }
            Outcome library = Outcome::kNone;
            Outcome model = Outcome::kNone;
            mRestartOracle = false;
            try {
                ApplyToLibrary(operation, argument);
            } catch (const LibraryFailure&) {
                library = Outcome::kFailure;
            } catch (const NonCriticalActionFailure&) {
                library = Outcome::kNonCritical;
            } catch (...) {
                if (!mLog.callOutRan)
                    throw;
            }
            if (mLog.callOutRan) {
                // A hostile call-out armed earlier ran inside this operation.
                mOracle = false;
                AfterOperation(
                    "operation " + std::to_string(operations) + " with a call-out", true);
                continue;
            }
            mGrew = false;
            try {
                ApplyToModel(operation, argument);
            } catch (const ModelFailure&) {
                model = Outcome::kFailure;
            } catch (const ModelNonCritical&) {
                model = Outcome::kNonCritical;
            }
            const std::string what = "operation " + std::to_string(operations) + " ("
                + std::to_string(operation % kOperations) + ", " + std::to_string(argument) + ")";
            if (library != model)
                Mismatch(what + ": exception", Name(library), Name(model));
            Compare(what);
            CheckIndependently(what, mRestartOracle || (library != Outcome::kNone && !mGrew));
        }
    }

private:
    // The groups target adds the step-building operations after the base
    // ones, so that the base target's corpus keeps its meaning.
#ifdef QELUNDO_FUZZ_GROUPS
    static constexpr int kOperations = 20;
#else
    static constexpr int kOperations = 16;
#endif

    // Makes the same new action on both sides; returns its id.
    int MakeAction(Kind inKind, bool inUndoable, bool inDone)
    {
        ModelAction model;
        model.kind = inKind;
        model.undoable = inUndoable;
        model.done = inDone;
        model.neverDone = !inDone;
        const int id = static_cast<int>(mModel.actions.size());
        if (inKind == Kind::kClear) {
            model.undoable = false;
            model.done = true;
            model.neverDone = false;
            mActions.emplace_back(new ClearUndoStackAction);
            mActions.back()->SetActionString(UTF8ToUTF16(std::to_string(id)));
        } else if (inKind == Kind::kGroup) {
            model.undoable = false;
            model.done = true;
            model.neverDone = false;
            mActions.emplace_back(new MultiAction(UTF8ToUTF16(std::to_string(id))));
        } else {
            model.beforeRestorer = id;
            model.afterRestorer = id;
            mActions.emplace_back(new FuzzAction(mLog, id, inKind, inUndoable, inDone));
        }
        mModel.Add(model);
        return id;
    }

    // Whether any action would decline to be undone or redone.
    bool AnyDeclines()
    {
        for (std::size_t id = 0; id < mActions.size(); ++id)
            if (const FuzzAction* plain = Plain(static_cast<int>(id)); plain && !plain->viable)
                return true;
        return false;
    }

    FuzzAction* Plain(int inId)
    {
        return dynamic_cast<FuzzAction*>(mActions[static_cast<std::size_t>(inId)].get());
    }

    // The id of the action that `inArgument` picks among all plain actions
    // made so far, or -1 when there is none.
    int PickPlain(std::uint8_t inArgument)
    {
        std::vector<int> plain;
        for (std::size_t id = 0; id < mActions.size(); ++id)
            if (Plain(static_cast<int>(id)) != nullptr)
                plain.push_back(static_cast<int>(id));
        return plain.empty() ? -1 : plain[inArgument % plain.size()];
    }

    int MakeGroup(std::uint8_t inArgument)
    {
        const int group = MakeAction(Kind::kGroup, false, true);
        const int children = 1 + inArgument % 4;
        for (int k = 0; k < children; ++k) {
            const int shape = (inArgument >> (2 + k)) & 3;
            const Kind kind = shape == 1 ? Kind::kNonCritical : Kind::kPlain;
            const int child = MakeAction(kind, shape != 2, shape == 3);
            static_cast<MultiAction&>(*mActions[static_cast<std::size_t>(group)])
                .AddAction(mActions[static_cast<std::size_t>(child)]);
            mModel.AddChild(group, child);
        }
        return group;
    }

    // Both sides make the new actions an operation posts before either runs it.
    void Prepare(std::uint8_t inOperation, std::uint8_t inArgument)
    {
        switch (inOperation % kOperations) {
        case 0:
            mPending = MakeAction(Kind::kPlain, true, (inArgument & 1) != 0);
            Plain(mPending)->viable = mModel.actions[static_cast<std::size_t>(mPending)].viable
                = (inArgument & 2) == 0;
            Plain(mPending)->failNext = mModel.actions[static_cast<std::size_t>(mPending)].failNext
                = (inArgument & 4) != 0;
            break;
        case 1:
            mPending = MakeAction(Kind::kPlain, false, false);
            break;
        case 2:
            mPending = MakeAction(Kind::kClear, false, true);
            break;
        case 3:
            mPending = MakeGroup(inArgument);
            break;
        case 15:
            mPending = MakeAction(Kind::kPlain, true, false);
            break;
        default:
            PrepareStepBuilding(inOperation % kOperations, inArgument);
            break;
        }
    }

    void ApplyToLibrary(std::uint8_t inOperation, std::uint8_t inArgument)
    {
        mPending = -1;
        Prepare(inOperation, inArgument);
        MultiUndoer& history = *mHistory;
        switch (inOperation % kOperations) {
        case 0:
        case 1:
        case 2:
        case 3:
            history.PostAction(mActions[static_cast<std::size_t>(mPending)]);
            break;
        case 4:
            history.Undo();
            break;
        case 5:
            history.Redo();
            break;
        case 6:
            history.UndoPermanently();
            break;
        case 7:
            // A jump passes over an action that declines: it reaches a state
            // that no number stands for.
            mRestartOracle = AnyDeclines();
            history.GotoLevel(static_cast<std::int32_t>(inArgument % (history.size() + 4)) - 2);
            break;
        case 8:
            if (const int id = PickPlain(inArgument); id >= 0)
                Plain(id)->viable = (inArgument & 0x80) != 0;
            break;
        case 9:
            if (const int id = PickPlain(inArgument); id >= 0)
                Plain(id)->failNext = true;
            break;
        case 10:
            mLibraryHooks = !mLibraryHooks;
            history.SetHooks(mLibraryHooks ? &mHooks : nullptr);
            break;
        case 11:
            mHistory = new FuzzHistory(*mHistory);
            mLog.target = mHistory.get();
            break;
        case 12:
            mLog.failNextNotification = true;
            break;
        case 13:
            // The same action listed twice has one number: the numbers along
            // the list no longer say which state an entry stands for.
            mRestartOracle = true;
            if (!history.empty()) {
                const ActionPtr again = *std::next(
                    history.begin(), static_cast<std::ptrdiff_t>(inArgument % history.size()));
                mPostedWhileListed.push_back(again);
                mNumbersTainted = true;
                history.PostAction(again);
            }
            break;
        case 14:
            history.SetDeepRestoreState((inArgument & 1) != 0);
            break;
        case 15: {
            // The side history changes the document without this one's numbers.
            mRestartOracle = true;
            FuzzHistory side(*mHistory);
            side.PostAction(mActions[static_cast<std::size_t>(mPending)]);
            break;
        }
        default:
            BuildStepInLibrary(inOperation % kOperations, inArgument);
            break;
        }
    }

    void ApplyToModel(std::uint8_t inOperation, std::uint8_t inArgument)
    {
        ModelHistory& history = mModelHistory;
        switch (inOperation % kOperations) {
        case 0:
        case 1:
        case 2:
        case 3:
            history.Post(mPending);
            break;
        case 4:
            history.Undo();
            break;
        case 5:
            history.Redo();
            break;
        case 6:
            history.UndoPermanently();
            break;
        case 7:
            history.GotoLevel(
                static_cast<std::int32_t>(inArgument % (history.list.size() + 4)) - 2);
            break;
        case 8:
            if (const int id = PickPlain(inArgument); id >= 0)
                mModel.actions[static_cast<std::size_t>(id)].viable = (inArgument & 0x80) != 0;
            break;
        case 9:
            if (const int id = PickPlain(inArgument); id >= 0)
                mModel.actions[static_cast<std::size_t>(id)].failNext = true;
            break;
        case 10:
            history.hooks = !history.hooks;
            break;
        case 11:
            break; // a copy behaves as the history it was made from
        case 12:
            mModel.failNextNotification = true;
            break;
        case 13:
            if (!history.list.empty())
                history.Post(history.list[inArgument % history.list.size()]);
            break;
        case 14:
            history.deep = (inArgument & 1) != 0;
            break;
        case 15: {
            ModelHistory side = history;
            side.Post(mPending);
            break;
        }
        default:
            BuildStepInModel(inOperation % kOperations, inArgument);
            break;
        }
    }

    // --- Building steps: coalescing and group scopes (groups target only) ---
    //
    //   16  a change posted into the current run (PostCoalesced); argument
    //       bit 0: the change is done already, bit 1: its redo fails, bit 2:
    //       it is not undoable
    //   17  the host closes the current run
    //   18  a group scope of argument % 4 children (bit 2 + k: child k is
    //       done already, bit 6: the last child's redo fails), ended by
    //       argument bits 4-5 (commit, cancel, left normally, left by an
    //       exception)
    //   19  a change posted into the newest step, whichever step that is
    //
    // The library makes a new step or group itself; its id is reserved on
    // both sides before the operation, and the library's object takes the
    // place once it is found in the history. Until then its flags are not
    // compared (the model's entry has no library object to compare with).

    void PrepareStepBuilding(int inOperation, std::uint8_t inArgument)
    {
        mPendingChildren.clear();
        if (inOperation == 16 || inOperation == 19) {
            const bool undoable = (inArgument & 4) == 0;
            mPending = MakeAction(Kind::kPlain, undoable, (inArgument & 1) != 0);
            Plain(mPending)->failNext = mModel.actions[static_cast<std::size_t>(mPending)].failNext
                = (inArgument & 2) != 0;
            mPendingStep = ReserveStep(true);
        } else if (inOperation == 18) {
            mPendingStep = ReserveStep(false);
            const int children = inArgument % 4;
            for (int k = 0; k < children; ++k) {
                const int child
                    = MakeAction(Kind::kPlain, true, ((inArgument >> (2 + k)) & 1) != 0);
                mPendingChildren.push_back(child);
            }
            if (!mPendingChildren.empty() && (inArgument & 0x40) != 0)
                Plain(mPendingChildren.back())->failNext
                    = mModel.actions[static_cast<std::size_t>(mPendingChildren.back())].failNext
                    = true;
        }
    }

    // An empty group on both sides, standing for the step the library may make.
    int ReserveStep(bool inCoalescing)
    {
        const int id = MakeAction(Kind::kGroup, false, true);
        if (inCoalescing)
            mActions[static_cast<std::size_t>(id)]
                = new CoalescingAction(UTF8ToUTF16(std::to_string(id)));
        mCoalescing.resize(mActions.size(), false);
        mCoalescing[static_cast<std::size_t>(id)] = inCoalescing;
        mHidden.resize(mActions.size(), false);
        mHidden[static_cast<std::size_t>(id)] = true;
        return id;
    }

    // Puts the library's object for a reserved id in its place, when it can
    // be found: handed back, or listed in the history.
    void Adopt(int inId, const ActionPtr& inHandedBack)
    {
        ActionPtr found = inHandedBack;
        if (!found || Id(found) != std::to_string(inId))
            for (const ActionPtr& action : *mHistory)
                if (Id(action) == std::to_string(inId))
                    found = action;
        if (found && Id(found) == std::to_string(inId)) {
            mActions[static_cast<std::size_t>(inId)] = found;
            mHidden[static_cast<std::size_t>(inId)] = false;
        }
    }

    static GroupEnd EndOf(std::uint8_t inArgument)
    {
        return static_cast<GroupEnd>((inArgument >> 4) & 3);
    }

    void BuildStepInLibrary(int inOperation, std::uint8_t inArgument)
    {
        MultiUndoer& history = *mHistory;
        switch (inOperation) {
        case 16:
        case 19: {
            boost::intrusive_ptr<CoalescingAction> step = mRun;
            if (inOperation == 19)
                step = dynamic_cast<CoalescingAction*>(history.CouldUndoAction().get());
            const int reserved = mPendingStep;
            boost::intrusive_ptr<CoalescingAction> holder;
            try {
                holder = history.PostCoalesced(mActions[static_cast<std::size_t>(mPending)], step,
                    UTF8ToUTF16(std::to_string(reserved)));
            } catch (...) {
                Adopt(reserved, nullptr);
                throw;
            }
            Adopt(reserved, holder);
            mRun = holder;
            break;
        }
        case 17:
            if (mRun)
                mRun->Close();
            break;
        case 18: {
            const int reserved = mPendingStep;
            try {
                ActionGroup group(history, UTF8ToUTF16(std::to_string(reserved)));
                for (int child : mPendingChildren)
                    group.Add(mActions[static_cast<std::size_t>(child)]);
                switch (EndOf(inArgument)) {
                case GroupEnd::kCommit:
                    group.Commit();
                    break;
                case GroupEnd::kCancel:
                    group.Cancel();
                    break;
                case GroupEnd::kLeave:
                    break;
                case GroupEnd::kThrow:
                    throw LibraryFailure();
                }
            } catch (...) {
                Adopt(reserved, nullptr);
                throw;
            }
            Adopt(reserved, nullptr);
            break;
        }
        default:
            break;
        }
    }

    void BuildStepInModel(int inOperation, std::uint8_t inArgument)
    {
        ModelHistory& history = mModelHistory;
        switch (inOperation) {
        case 16:
        case 19: {
            int step = mModelRun;
            if (inOperation == 19) {
                const int last = history.LastDone();
                step = last < 0 ? -1 : history.list[static_cast<std::size_t>(last)];
                if (step >= 0
                    && (static_cast<std::size_t>(step) >= mCoalescing.size()
                        || !mCoalescing[static_cast<std::size_t>(step)]))
                    step = -1;
            }
            mModelRun = PostCoalesced(mModel, history, mPending, step, mPendingStep, &mGrew);
            break;
        }
        case 17:
            if (mModelRun >= 0)
                mModel.actions[static_cast<std::size_t>(mModelRun)].closed = true;
            break;
        case 18:
            GroupScope(mModel, history, mPendingStep, mPendingChildren, EndOf(inArgument),
                &mRestartOracle);
            break;
        default:
            break;
        }
    }

    // --- Groups beyond the model (extended inputs only) -------------------

    void RunGroupOperation(int inNumber, int inIndex, std::uint8_t inArgument)
    {
        const std::string what = "group operation " + std::to_string(inNumber) + " ("
            + std::to_string(inIndex) + ", " + std::to_string(inArgument) + ")";
        bool threw = false;
        switch (inIndex / 16) {
        case 0:
            mOracle = false; // what these call-outs leave is unspecified
            RunHostile(inIndex % 16, inArgument);
            break;
#ifdef QELUNDO_FUZZ_GROUPS
        case 1:
            threw = RunStepCallOut(inIndex % 16, inArgument);
            break;
#endif
        default:
            return; // a group this build does not know: nothing happens
        }
        AfterOperation(what, threw || std::exchange(mRestartOracle, false));
    }

    // Every operation of the group swallows what its own steps throw: what
    // matters is that nothing breaks the memory or the invariants.
    // Returns whether the work threw.
    template <class Work>
    static bool Tolerating(Work inWork)
    {
        try {
            inWork();
        } catch (...) {
            return true;
        }
        return false;
    }

    void RunUnmodelled(int inNumber, std::uint8_t inOperation, std::uint8_t inArgument)
    {
        // A group scope drops what its end throws: without the model, a
        // failed taking back cannot be seen, so the oracle starts afresh.
        mRestartOracle = inOperation % kOperations == 18;
        const bool threw = Tolerating([&] { ApplyToLibrary(inOperation, inArgument); });
        AfterOperation("operation " + std::to_string(inNumber) + " ("
                + std::to_string(inOperation % kOperations) + ", " + std::to_string(inArgument)
                + ") after a hostile call-out",
            threw || mRestartOracle);
    }

    // After an operation of a group: a history dropped from inside its own
    // operation is replaced, and the model is compared while it still applies.
    // `inRestartOracle`: the operation threw, or changed the document apart
    // from this history.
    void AfterOperation(const std::string& inWhat, bool inRestartOracle)
    {
        if (!mHistory) {
            mHistory = new FuzzHistory(mLog, mMaxLevels);
            mLog.target = mHistory.get();
            mLibraryHooks = false;
            mOracle = false;
        }
        if (mLog.callOutRan) {
            CheckInvariants(inWhat);
            mLog.events.clear();
        } else {
            Compare(inWhat);
        }
        CheckIndependently(inWhat, inRestartOracle);
    }

    // --- Checks independent of the model ------------------------------------

    // The serial numbers grow from the base along the list (compared as
    // differences, so that a wrap of the counter is no fault), and the
    // document oracle: the same current number always with the same document.
    // `inRestart`: the oracle forgets what it saw first.
    void CheckIndependently(const std::string& inWhat, bool inRestart)
    {
        const MultiUndoer& history = *mHistory;
        // An action posted again while listed has one number for two places:
        // the numbers say nothing about its entries, nor, once one went, about
        // the base. The checks wait until no such action is listed, and the
        // oracle starts afresh then.
        const bool postedTwiceListed
            = std::any_of(history.begin(), history.end(), [this](const ActionPtr& inListed) {
                  return std::find(mPostedWhileListed.begin(), mPostedWhileListed.end(), inListed)
                      != mPostedWhileListed.end();
              });
        if (postedTwiceListed) {
            mRestartOnResume = true;
            return;
        }
        // Copies share their actions: an undo or redo through one can leave
        // a done action above an undone one in the other, whose number then
        // stays while the document changes below it. The oracle waits until
        // the list is done up to a point and undone after it again.
        const auto firstUndone = std::find_if(history.begin(), history.end(),
            [](const ActionPtr& inListed) { return !inListed->IsDone(); });
        const bool doneAboveUndone = std::any_of(firstUndone, history.end(),
            [](const ActionPtr& inListed) { return inListed->IsDone(); });
        inRestart = inRestart || std::exchange(mRestartOnResume, false);
        // A trim that took such an action's older place left the base at its
        // newer number: the numbers are compared again once the list has been
        // empty.
        mNumbersTainted = mNumbersTainted && !history.empty();
        if (!mNumbersTainted) {
            std::int32_t previous = history.GetBaseSerialNumber();
            std::string numbers = "base " + std::to_string(previous);
            for (const ActionPtr& action : history) {
                const std::optional<std::int32_t> number = history.GetSerialNumber(action.get());
                numbers += " " + Id(action) + "[" + (number ? std::to_string(*number) : "-") + "]";
                const bool grows = number
                    && static_cast<std::int32_t>(static_cast<std::uint32_t>(*number)
                           - static_cast<std::uint32_t>(previous))
                        > 0;
                if (!grows)
                    Mismatch(inWhat + ": serial numbers along the list", numbers,
                        "growing from the base through the oldest to the newest");
                previous = *number;
            }
        }
        if (!mOracle)
            return;
        if (doneAboveUndone
            || std::any_of(history.begin(), history.end(),
                [this](const ActionPtr& inListed) { return HalfDone(*inListed); })) {
            mSaved.clear();
            return;
        }
        // After a failure the current number need not stand for the document
        // (a composite posted with a child that failed, say): it is not
        // recorded either.
        if (inRestart) {
            mSaved.clear();
            return;
        }
        const std::int32_t current = history.GetCurSerialNumber();
        const auto [saved, first] = mSaved.emplace(current, mLog.document);
        if (!first && saved->second != mLog.document)
            Mismatch(inWhat + ": the document at serial number " + std::to_string(current),
                Ids(mLog.document), Ids(saved->second) + "(when that number was first seen)");
    }

    // Whether a listed composite of the model is done with a child not in
    // effect, or undone with one in effect. A composite takes its done flag
    // from its first child: one posted with a done first child and others
    // not done is done, and its post changes nothing, though a later redo
    // does the others. Its numbers stand for two documents until it has been
    // undone and redone.
    bool HalfDone(const Action& inListed) const
    {
        const std::string id = UTF16ToUTF8(inListed.GetActionString());
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const auto index = static_cast<std::size_t>(std::stoul(id));
        if (index >= mModel.actions.size() || mModel.actions[index].kind != Kind::kGroup)
            return false;
        bool any = false;
        bool all = true;
        for (int child : mModel.actions[index].children) {
            if (mModel.actions[static_cast<std::size_t>(child)].kind == Kind::kNonCritical)
                continue;
            const bool inEffect = mLog.document.count(child) != 0;
            any = any || inEffect;
            all = all && inEffect;
        }
        return inListed.IsDone() ? !all : any;
    }

    static std::string Ids(const std::set<int>& inIds)
    {
        std::string text;
        for (int id : inIds)
            text += std::to_string(id) + " ";
        return text;
    }

#ifdef QELUNDO_FUZZ_GROUPS
    // --- Group 1: call-outs that change the history while a step is built --
    //
    //   0-5   a change posted into the newest step (as operation 19), with a
    //         call-out at point argument % 8 of the growth (BeforePost,
    //         BeforeRedo, the change's do step, AfterRedo, MergeIn, the after
    //         restorer, AfterPost, OnItemsChanged) that posts, undoes, undoes
    //         for good, clears, jumps (argument >> 3 picks the level) or posts
    //         an action that is not undoable (operation 0 to 5)
    //   6     the same growth, with a call-out at that point that resets
    //         (argument bit 3 clear) or reseats the host's variable that was
    //         passed as the step
    //   7-12  a group scope: a child, the history change of operation - 7 as
    //         in 0-5, a second child; ended by argument bits 0-1 (commit,
    //         cancel, left normally, left by an exception)
    //   13    a group with a nested group of two children inside, ended by
    //         argument bits 0-1 (the inner one) and 2-3 (the outer one); bit
    //         4: the outer group gets a child after the inner one ended; bit
    //         5: the outer group ends while the inner one is still open
    // Returns whether the operation threw.

    static constexpr int kHistoryChanges[] = { 0, 2, 10, 12, 8, 1 };

    static bool EndGroup(ActionGroup& ioGroup, int inEnd)
    {
        switch (inEnd) {
        case 0:
            ioGroup.Commit();
            break;
        case 1:
            ioGroup.Cancel();
            break;
        case 3:
            throw LibraryFailure();
        default:
            break;
        }
        return true;
    }

    bool RunStepCallOut(int inOperation, std::uint8_t inArgument)
    {
        mLog.callOutRan = true;
        MultiUndoer& history = *mHistory;
        const std::uint8_t rest = inArgument >> 3;
        // Undo, never redo, for the undo change; the level for a jump.
        const std::uint8_t changeArgument = static_cast<std::uint8_t>(rest & ~1u);
        if (inOperation <= 6) {
            static const char* const kPoints[] = { "BP", "BR", "R", "AR", "M", "a", "AP", "C" };
            const std::string point = kPoints[inArgument % 8];
            history.SetHooks(&mHooks);
            mRun = dynamic_cast<CoalescingAction*>(history.CouldUndoAction().get());
            const boost::intrusive_ptr<CoalescingAction> elsewhere(
                new CoalescingAction(UTF8ToUTF16("elsewhere")));
            bool armed = true;
            mLog.onEvent = [&](const std::string& inEvent) {
                if (!armed || inEvent.rfind(point, 0) != 0)
                    return;
                armed = false;
                if (inOperation == 6)
                    mRun = (inArgument & 8) != 0 ? elsewhere : nullptr;
                else
                    CallOut(kHistoryChanges[inOperation], changeArgument);
            };
            mRestartOracle = inOperation < 6 && kHistoryChanges[inOperation] == 8 && AnyDeclines();
            const bool threw = Tolerating(
                [&] { mRun = history.PostCoalesced(MakeUnlisted(true), mRun, UTF8ToUTF16("s")); });
            mLog.onEvent = nullptr;
            history.SetHooks(mLibraryHooks ? &mHooks : nullptr);
            return threw;
        }
        if (inOperation <= 12) {
            mRestartOracle = kHistoryChanges[inOperation - 7] == 8 && AnyDeclines();
            return Tolerating([&] {
                ActionGroup group(history, UTF8ToUTF16("g"));
                group.Add(MakeUnlisted(true));
                CallOut(kHistoryChanges[inOperation - 7], changeArgument);
                group.Add(MakeUnlisted(true));
                EndGroup(group, inArgument & 3);
            });
        }
        if (inOperation == 13) {
            return Tolerating([&] {
                ActionGroup outer(history, UTF8ToUTF16("o"));
                outer.Add(MakeUnlisted(true));
                std::optional<ActionGroup> inner;
                inner.emplace(history, UTF8ToUTF16("i"));
                inner->Add(MakeUnlisted(true));
                inner->Add(MakeUnlisted(true));
                if ((inArgument & 32) == 0) {
                    try {
                        EndGroup(*inner, inArgument & 3);
                        inner.reset();
                    } catch (const LibraryFailure&) {
                        inner.reset(); // left by the exception: cancelled
                    }
                    if ((inArgument & 16) != 0)
                        outer.Add(MakeUnlisted(true));
                }
                EndGroup(outer, (inArgument >> 2) & 3);
            });
        }
        return false;
    }
#endif

    // --- The hostile group ------------------------------------------------
    //
    //   0  a viability question posts a new undoable action
    //   1  a viability question posts an action that is not undoable
    //   2  a viability question undoes (or, odd argument, redoes)
    //   3  a viability question posts a listed action again
    //   4  a viability question drops the session's reference to the history
    //      (not in the groups target)
    //   5  post an action whose destruction posts a new action (or clears)
    //   6  the next notification undoes, redoes, jumps, posts, undoes for
    //      good or drops the history (argument % 6; not in the groups target)
    //   7  add a composite to itself or to a composite that holds it
    //   8  post a composite that the history alone holds, whose child's
    //      viability question, the 2nd to 5th asked, posts, clears, undoes
    //      or posts a listed action again (argument % 4), and whose second
    //      child, if any, posts when it is destroyed
    // The action asked is picked among the plain actions by the argument.

    // The step-building operations of the groups target go on using the
    // history they started with, as a host that keeps its document would.
#ifdef QELUNDO_FUZZ_GROUPS
    static constexpr bool kMayDropHistory = false;
#else
    static constexpr bool kMayDropHistory = true;
#endif

    void RunHostile(int inOperation, std::uint8_t inArgument)
    {
        switch (inOperation) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            ArmViability(inOperation, inArgument);
            break;
        case 5:
            PostDoomed(inArgument);
            break;
        case 6:
            mHooks.onNextNotification
                = [this, inArgument] { CallOut(6 + inArgument % 6, inArgument); };
            break;
        case 7:
            AddToOwnSubtree(inArgument);
            break;
        case 8:
            PostHostileGroup(inArgument);
            break;
        default:
            break;
        }
    }

    void ArmViability(int inKind, std::uint8_t inArgument)
    {
        if (const int id = PickPlain(inArgument); id >= 0)
            Plain(id)->onViability = [this, inKind, inArgument] { CallOut(inKind, inArgument); };
    }

    // Runs one hostile call-out on the target history, if there is one.
    void CallOut(int inKind, std::uint8_t inArgument)
    {
        mLog.callOutRan = true;
        MultiUndoer* const history = mLog.target;
        if (history == nullptr)
            return;
        Tolerating([&] {
            switch (inKind) {
            case 0:
            case 9:
                history->PostAction(MakeUnlisted(true));
                break;
            case 1:
                history->PostAction(MakeUnlisted(false));
                break;
            case 2:
            case 6:
            case 7:
                if ((inArgument & 1) != 0 || inKind == 7)
                    history->Redo();
                else
                    history->Undo();
                break;
            case 3:
                if (!history->empty()) {
                    const ActionPtr again = *std::next(history->begin(),
                        static_cast<std::ptrdiff_t>((inArgument >> 1) % history->size()));
                    mPostedWhileListed.push_back(again);
                    mNumbersTainted = true;
                    history->PostAction(again);
                }
                break;
            case 4:
            case 11:
                if (kMayDropHistory && history == mHistory.get())
                    mHistory.reset();
                break;
            case 8:
                history->GotoLevel(static_cast<std::int32_t>(inArgument % (history->size() + 2)));
                break;
            case 10:
                history->UndoPermanently();
                break;
            case 12:
                history->PostAction(new ClearUndoStackAction);
                break;
            default:
                break;
            }
        });
    }

    ActionPtr MakeUnlisted(bool inUndoable)
    {
        return ActionPtr(new FuzzAction(mLog, -1 - mUnlisted++, Kind::kPlain, inUndoable, false));
    }

    // The action is held by the history alone, so that a trim, a removal of
    // undone actions or a clearing destroys it inside the history's work.
    void PostDoomed(std::uint8_t inArgument)
    {
        mLog.callOutRan = true;
        ActionPtr doomed = MakeUnlisted(true);
        static_cast<FuzzAction&>(*doomed).onDestruction
            = [this, inArgument] { CallOut((inArgument & 1) != 0 ? 12 : 0, inArgument); };
        Tolerating([&] { mHistory->PostAction(std::move(doomed)); });
    }

    void PostHostileGroup(std::uint8_t inArgument)
    {
        mLog.callOutRan = true;
        const int kind = inArgument % 4;
        boost::intrusive_ptr<MultiAction> group(new MultiAction(UTF8ToUTF16("g")));
        ActionPtr asking = MakeUnlisted(true);
        static_cast<FuzzAction&>(*asking).onViability
            = [this, kind, inArgument] { CallOut(kind, inArgument); };
        // Not at the group's own post: at a later trim, which may remove it.
        static_cast<FuzzAction&>(*asking).viabilityCountdown = 1 + (inArgument >> 3) % 4;
        group->AddAction(asking);
        if ((inArgument & 4) != 0) {
            ActionPtr doomed = MakeUnlisted(true);
            static_cast<FuzzAction&>(*doomed).onDestruction
                = [this, inArgument] { CallOut(0, inArgument); };
            group->AddAction(doomed);
        }
        asking.reset();
        Tolerating([&] { mHistory->PostAction(std::move(group)); });
    }

    // Breaks the input contract of AddAction; nothing may change. Needs no
    // departure from the model.
    void AddToOwnSubtree(std::uint8_t inArgument)
    {
        std::vector<MultiAction*> groups;
        for (const ActionPtr& action : mActions)
            if (auto* group = dynamic_cast<MultiAction*>(action.get()))
                groups.push_back(group);
        if (groups.empty())
            return;
        MultiAction* const group = groups[inArgument % groups.size()];
        // The holder takes the group's restorers with it; they go back below.
        boost::intrusive_ptr<MultiAction> holder(new MultiAction(UTF8ToUTF16("holder")));
        holder->AddAction(group);
        const qelcore::debug::ContractDialogHandler previous
            = qelcore::debug::SetContractDialogHandler(&QuietContractDialog);
        for (const ActionPtr& cycle : { ActionPtr(group), ActionPtr(holder) }) {
            const std::uint64_t size = group->size();
            bool rejected = false;
            try {
                group->AddAction(cycle);
            } catch (const qelcore::config::Error&) {
                rejected = true;
            }
            if (!rejected || group->size() != size)
                Mismatch("a cycle through a composite", rejected ? "changed" : "accepted",
                    "rejected, nothing changed");
        }
        qelcore::debug::SetContractDialogHandler(previous);
        group->SetBeforeRestorer(holder->ReleaseBeforeRestorer());
        group->SetAfterRestorer(holder->ReleaseAfterRestorer());
    }

    static bool QuietContractDialog(const char*, const char*, long)
    {
        return false;
    }

    // What must hold whatever a call-out did: an action for every entry, and
    // the next actions to undo and redo, the level and the current serial
    // number as the list and its numbers say.
    void CheckInvariants(const std::string& inWhat)
    {
        const MultiUndoer& history = *mHistory;
        const Action* newestDone = nullptr;
        const Action* oldestUndone = nullptr;
        std::uint64_t undone = 0;
        for (const ActionPtr& action : history) {
            if (!action)
                Mismatch(inWhat + ": list", "an empty entry", "actions only");
            if (action->IsDone()) {
                newestDone = action.get();
            } else {
                ++undone;
                if (oldestUndone == nullptr)
                    oldestUndone = action.get();
            }
        }
        if (history.CouldUndoAction().get() != newestDone)
            Mismatch(inWhat + ": next undo", Id(history.CouldUndoAction()), "the newest done");
        if (history.CouldRedoAction().get() != oldestUndone)
            Mismatch(inWhat + ": next redo", Id(history.CouldRedoAction()), "the oldest undone");
        if (history.GetLevel() != undone)
            Mismatch(
                inWhat + ": level", std::to_string(history.GetLevel()), std::to_string(undone));
        // An action posted twice loses its number when its older entry goes.
        const std::optional<std::int32_t> newestNumber = history.GetSerialNumber(newestDone);
        const std::int32_t current = newestNumber ? *newestNumber : history.GetBaseSerialNumber();
        if (history.GetCurSerialNumber() != current)
            Mismatch(inWhat + ": serial number", std::to_string(history.GetCurSerialNumber()),
                std::to_string(current));
    }

    void Compare(const std::string& inWhat)
    {
        MultiUndoer& history = *mHistory;
        std::vector<std::string> libraryList;
        for (const ActionPtr& action : history)
            libraryList.push_back(Id(action) + (action->IsDone() ? "" : "'"));
        std::vector<std::string> modelList;
        for (int id : mModelHistory.list)
            modelList.push_back(std::to_string(id)
                + (mModel.actions[static_cast<std::size_t>(id)].done ? "" : "'"));
        if (libraryList != modelList)
            Mismatch(inWhat + ": list", Join(libraryList), Join(modelList));
        if (Join(mLog.events) != Join(mModel.log))
            Mismatch(inWhat + ": calls", Join(mLog.events), Join(mModel.log));
        mLog.events.clear();
        mModel.log.clear();
        if (history.GetLevel() != mModelHistory.Level())
            Mismatch(inWhat + ": level", std::to_string(history.GetLevel()),
                std::to_string(mModelHistory.Level()));
        if (history.GetCurSerialNumber() != mModelHistory.CurrentSerial())
            Mismatch(inWhat + ": serial number", std::to_string(history.GetCurSerialNumber()),
                std::to_string(mModelHistory.CurrentSerial()));
        const int lastDone = mModelHistory.LastDone();
        const int firstUndone = mModelHistory.FirstUndone();
        const std::string modelUndo = lastDone < 0
            ? "-"
            : std::to_string(mModelHistory.list[static_cast<std::size_t>(lastDone)]);
        const std::string modelRedo = firstUndone < 0
            ? "-"
            : std::to_string(mModelHistory.list[static_cast<std::size_t>(firstUndone)]);
        if (Id(history.CouldUndoAction()) != modelUndo)
            Mismatch(inWhat + ": next undo", Id(history.CouldUndoAction()), modelUndo);
        if (Id(history.CouldRedoAction()) != modelRedo)
            Mismatch(inWhat + ": next redo", Id(history.CouldRedoAction()), modelRedo);
        for (std::size_t id = 0; id < mActions.size(); ++id) {
            if (id < mHidden.size() && mHidden[id])
                continue;
            const Action& action = *mActions[id];
            const ModelAction& model = mModel.actions[id];
            if (action.IsDone() != model.done || action.NeverDone() != model.neverDone
                || action.IsUndoable() != model.undoable)
                Mismatch(inWhat + ": flags of " + std::to_string(id),
                    std::to_string(action.IsDone()) + std::to_string(action.NeverDone())
                        + std::to_string(action.IsUndoable()),
                    std::to_string(model.done) + std::to_string(model.neverDone)
                        + std::to_string(model.undoable));
        }
    }

    Log mLog;
    FuzzHooks mHooks { mLog };
    bool mLibraryHooks = false;
    bool mExtended;
    std::int32_t mMaxLevels;
    int mUnlisted = 0; // actions made by the hostile group, outside the model
    std::vector<ActionPtr> mActions; // by id, the same order as the model's
    boost::intrusive_ptr<FuzzHistory> mHistory;
    Model mModel;
    ModelHistory mModelHistory;
    int mPending = -1;

    // Building steps.
    int mPendingStep = -1;
    std::vector<int> mPendingChildren;
    std::vector<bool> mCoalescing; // by id: a coalescing step (reserved for one)
    std::vector<bool> mHidden; // by id: no library object to compare yet
    boost::intrusive_ptr<CoalescingAction> mRun;
    int mModelRun = -1;
    bool mGrew = false; // the model's last operation grew a step

    // The checks independent of the model.
    std::map<std::int32_t, std::set<int>> mSaved; // the document at each number seen
    bool mOracle = true; // false once a call-out of unspecified outcome has run
    bool mRestartOracle = false; // the operation changed the document apart from the history
    std::vector<ActionPtr> mPostedWhileListed; // actions posted again while listed
    bool mRestartOnResume = false; // the checks waited for such an action to go
    bool mNumbersTainted = false; // the base may still be such an action's number
};

} // namespace
} // namespace qelundo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using namespace qelundo::fuzz;
    const bool extended = inSize >= sizeof(kExtendedMarker)
        && std::memcmp(inData, kExtendedMarker, sizeof(kExtendedMarker)) == 0;
    const std::size_t skipped = extended ? sizeof(kExtendedMarker) : 0;
    Input input(inData + skipped, inSize - skipped);
    constexpr std::int32_t kLimits[] = { 4, 1, 0, -1, 2, 3, 8, 100 };
    Session session(kLimits[input.Next() % 8], extended);
    session.Run(input);
    return 0;
}
