// The recording fixture shared by the tests: actions, restorers, an observer
// and a derived history that append their calls to one event list, and can
// be told to throw at any named point.
#pragma once

#include <qelundo/qelundo.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qelundo::test {

using qelcore::utility::UTF16String;
using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

/// The exception that an injected fault throws; what() names the point.
class InjectedFailure : public std::runtime_error {
public:
    explicit InjectedFailure(const std::string& inPoint)
        : std::runtime_error(inPoint)
    { }
};

/// One list of events, and at most one point at which to throw. The point is
/// armed once: after it has thrown, the same event passes.
class Recorder {
public:
    std::vector<std::string> events;

    /// Throws InjectedFailure at the next event equal to `inPoint`.
    void ThrowAt(std::string inPoint) { mThrowAt = std::move(inPoint); }

    /// Throws InjectedFailure at the event that makes the list `inCount` long.
    void ThrowAtEventNumber(std::size_t inCount) { mThrowAtCount = inCount; }

    /// Calls `inObserver` at every event, before any fault is thrown.
    void ObserveEvents(std::function<void()> inObserver) { mObserver = std::move(inObserver); }

    /// Calls `inCallOut` once, at the next event equal to `inPoint`, after
    /// recording it (a call-out that does something at that point).
    void CallAt(std::string inPoint, std::function<void()> inCallOut)
    {
        mCallAt = std::move(inPoint);
        mCallOut = std::move(inCallOut);
    }

    /// Throws `inFailure` (by calling it) at the next event equal to `inPoint`.
    void ThrowAt(std::string inPoint, std::function<void()> inFailure)
    {
        mThrowAt = std::move(inPoint);
        mFailure = std::move(inFailure);
    }

    void Record(const std::string& inEvent)
    {
        events.push_back(inEvent);
        if (mObserver)
            mObserver();
        if (!mCallAt.empty() && inEvent == mCallAt) {
            mCallAt.clear();
            if (auto callOut = std::exchange(mCallOut, nullptr))
                callOut();
        }
        if (mThrowAtCount != 0 && events.size() == mThrowAtCount) {
            mThrowAtCount = 0;
            throw InjectedFailure(inEvent);
        }
        if (!mThrowAt.empty() && inEvent == mThrowAt) {
            mThrowAt.clear();
            auto failure = std::exchange(mFailure, nullptr);
            if (failure)
                failure();
            throw InjectedFailure(inEvent);
        }
    }

    /// Returns the events so far and starts a new list.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    /// Returns the events so far without the viability questions, and starts
    /// a new list.
    std::vector<std::string> TakeSteps()
    {
        std::vector<std::string> steps;
        for (std::string& event : Take())
            if (event.rfind("StillViable(", 0) != 0)
                steps.push_back(std::move(event));
        return steps;
    }

private:
    std::string mThrowAt;
    std::size_t mThrowAtCount = 0;
    std::function<void()> mFailure;
    std::function<void()> mObserver;
    std::string mCallAt;
    std::function<void()> mCallOut;
};

/// Names an action in an event: its action string, or "-" for an empty pointer.
inline std::string NameOf(const ActionPtr& inAction)
{
    return inAction ? UTF16ToUTF8(inAction->GetActionString()) : std::string("-");
}

/// Counts the live objects of a test class, so that a test can tell that
/// everything it made was destroyed exactly once.
template <class T>
class LiveCount {
public:
    LiveCount() { ++sLive; }
    LiveCount(const LiveCount&) { ++sLive; }
    ~LiveCount() { --sLive; }
    static inline int sLive = 0;
};

/// A restorer that records "Restore(name)" and answers MergeIn as told.
class TestRestorer : public StateRestorer, public LiveCount<TestRestorer> {
public:
    TestRestorer(Recorder& ioRecorder, std::string inName, bool inMerges = false)
        : mRecorder(ioRecorder)
        , mName(std::move(inName))
        , mMerges(inMerges)
    { }

    void Restore() override { mRecorder.Record("Restore(" + mName + ")"); }

    bool MergeIn(StateRestorerPtr inRestorer) override
    {
        const auto* other = dynamic_cast<TestRestorer*>(inRestorer.get());
        mRecorder.Record("MergeIn(" + mName + "<-" + (other ? other->mName : "-") + ")");
        return mMerges;
    }

    const std::string& Name() const { return mName; }

private:
    Recorder& mRecorder;
    std::string mName;
    bool mMerges;
};

/// A document of tokens. Each TestAction appends its token on redo and, on
/// undo, checks that its token is the newest one, so that an undo in the
/// wrong order fails where it happens.
struct Document {
    std::vector<std::string> tokens;
};

/// An action that records "RedoSelf(name)", "UndoSelf(name)" and
/// "StillViable(name)", edits a Document, and can be made not viable.
class TestAction : public Action, public LiveCount<TestAction> {
public:
    struct Options {
        bool undoable = true;
        bool done = false;
        bool announceDestruction = false; // records "~name" when destroyed
    };

    TestAction(Recorder& ioRecorder, Document& ioDocument, const std::string& inName)
        : TestAction(ioRecorder, ioDocument, inName, Options())
    { }

    TestAction(
        Recorder& ioRecorder, Document& ioDocument, const std::string& inName, Options inOptions)
        : Action(inOptions.undoable, inOptions.done, UTF8ToUTF16(inName))
        , mRecorder(ioRecorder)
        , mDocument(ioDocument)
        , mName(inName)
        , mAnnounceDestruction(inOptions.announceDestruction)
    {
        if (inOptions.done)
            mDocument.tokens.push_back(mName);
    }

    ~TestAction() override
    {
        if (mAnnounceDestruction)
            mRecorder.events.push_back("~" + mName);
    }

    void SetViable(bool inViable) { mViable = inViable; }
    using Action::MarkActionDone;

protected:
    bool DoStillViable() const override
    {
        mRecorder.Record("StillViable(" + mName + ")");
        return mViable;
    }

    void RedoSelf() override
    {
        mRecorder.Record("RedoSelf(" + mName + ")");
        mDocument.tokens.push_back(mName);
    }

    void UndoSelf() override
    {
        mRecorder.Record("UndoSelf(" + mName + ")");
        EXPECT_FALSE(mDocument.tokens.empty()) << mName << " undone on an empty document";
        if (!mDocument.tokens.empty()) {
            EXPECT_EQ(mDocument.tokens.back(), mName) << "undo out of order";
            mDocument.tokens.pop_back();
        }
    }

private:
    Recorder& mRecorder;
    Document& mDocument;
    std::string mName;
    bool mAnnounceDestruction;
    bool mViable = true;
};

/// A TestAction that breaks the contract on request: runs `onViability`
/// once, from its next viability question, and `onDestruction` from its
/// destructor.
class HostileAction : public TestAction {
public:
    using TestAction::TestAction;
    ~HostileAction() override
    {
        if (onDestruction)
            onDestruction();
    }

    mutable std::function<void()> onViability;
    std::function<void()> onDestruction;

protected:
    bool DoStillViable() const override
    {
        if (auto callOut = std::exchange(onViability, nullptr))
            callOut();
        return TestAction::DoStillViable();
    }
};

/// An observer that records every notification as "Hook(name)".
class RecordingHooks : public MultiUndoerHooks {
public:
    explicit RecordingHooks(Recorder& ioRecorder)
        : mRecorder(ioRecorder)
    { }

    void BeforePost(ActionPtr inAction) override { Record("BeforePost", inAction); }
    void AfterPost(ActionPtr inAction) override { Record("AfterPost", inAction); }
    void BeforeUndo(ActionPtr inAction) override { Record("BeforeUndo", inAction); }
    void AfterUndo(ActionPtr inAction) override { Record("AfterUndo", inAction); }
    void BeforeRedo(ActionPtr inAction) override { Record("BeforeRedo", inAction); }
    void AfterRedo(ActionPtr inAction) override { Record("AfterRedo", inAction); }

private:
    void Record(const char* inHook, const ActionPtr& inAction)
    {
        mRecorder.Record(std::string(inHook) + "(" + NameOf(inAction) + ")");
    }

    Recorder& mRecorder;
};

/// A derived history that records "OnJustBeforePost(name)" and "OnItemsChanged".
class RecordingUndoer : public MultiUndoer {
public:
    RecordingUndoer(Recorder& ioRecorder, std::int32_t inMaxLevels)
        : MultiUndoer(inMaxLevels)
        , mRecorder(ioRecorder)
    { }

protected:
    void OnItemsChanged() override { mRecorder.Record("OnItemsChanged"); }
    void OnJustBeforePost(ActionPtr inAction) override
    {
        mRecorder.Record("OnJustBeforePost(" + NameOf(inAction) + ")");
    }

private:
    Recorder& mRecorder;
};

/// Installs a contract dialog handler for the length of a scope and counts
/// the reports it receives.
class ScopedContractDialog {
public:
    struct Report {
        std::string condition;
        std::string file;
        long line;
    };

    explicit ScopedContractDialog(bool inAnswer = false)
    {
        sReports.clear();
        sAnswer = inAnswer;
        mPrevious = qelcore::debug::SetContractDialogHandler(&Handle);
    }
    ScopedContractDialog(const ScopedContractDialog&) = delete;
    ScopedContractDialog& operator=(const ScopedContractDialog&) = delete;
    ~ScopedContractDialog() { qelcore::debug::SetContractDialogHandler(mPrevious); }

    const std::vector<Report>& Reports() const { return sReports; }

private:
    static bool Handle(const char* inCondition, const char* inFile, long inLine)
    {
        sReports.push_back({ inCondition, inFile, inLine });
        return sAnswer;
    }

    static inline std::vector<Report> sReports;
    static inline bool sAnswer = false;
    qelcore::debug::ContractDialogHandler mPrevious;
};

/// Installs a localiser for the length of a scope.
class ScopedLocalizer {
public:
    explicit ScopedLocalizer(qelcore::config::Localizer& inLocalizer)
    {
        qelcore::config::Localizer::Install(&inLocalizer);
    }
    ScopedLocalizer(const ScopedLocalizer&) = delete;
    ScopedLocalizer& operator=(const ScopedLocalizer&) = delete;
    ~ScopedLocalizer() { qelcore::config::Localizer::Install(nullptr); }
};

/// One recorder and one document, the factories for test actions and
/// restorers, and a check that every test action and restorer made while it
/// lived was destroyed. The check runs in the destructor, after the members
/// of a derived class are gone.
class TestBench {
public:
    TestBench() = default;
    TestBench(const TestBench&) = delete;
    TestBench& operator=(const TestBench&) = delete;

    ~TestBench()
    {
        EXPECT_EQ(TestAction::sLive, mActionsAtStart) << "test actions leaked";
        EXPECT_EQ(TestRestorer::sLive, mRestorersAtStart) << "test restorers leaked";
    }

    ActionPtr MakeAction(const std::string& inName, TestAction::Options inOptions = {})
    {
        return ActionPtr(new TestAction(recorder, document, inName, inOptions));
    }

    StateRestorerPtr MakeRestorer(const std::string& inName, bool inMerges = false)
    {
        return StateRestorerPtr(new TestRestorer(recorder, inName, inMerges));
    }

    static TestAction& As(const ActionPtr& inAction) { return static_cast<TestAction&>(*inAction); }

    Recorder recorder;
    Document document;

private:
    int mActionsAtStart = TestAction::sLive;
    int mRestorersAtStart = TestRestorer::sLive;
};

/// The base of the recording tests.
class RecordingTest : public ::testing::Test, public TestBench { };

} // namespace qelundo::test
