// Several threads copy, assign, move and drop references to shared actions,
// restorers and histories at once. Every object must be destroyed exactly
// once, by a thread while it drops a reference, with nothing left over. Run it
// under ThreadSanitizer (./build.sh tsan) to check the counting itself.
#include <qelcore/RefCountedObject.h>

#include <qelundo/qelundo.h>

#include <qelcore/Localizer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qelundo {
namespace {

constexpr int kThreads = 8;
constexpr int kObjectsPerKind = 16;
constexpr int kIterations = 20000;
constexpr auto kTimeLimit = std::chrono::seconds(3);

std::atomic<int> gLive { 0 };
std::atomic<int> gDestructionsOutsideRelease { 0 };
std::unique_ptr<std::atomic<int>[]> gDestructions;
thread_local int tReleasing = 0;

// Counts its destruction in the slot of its index and checks that it happens
// inside a release made by the destroying thread.
class Tracker {
public:
    explicit Tracker(int inIndex)
        : mIndex(inIndex)
    {
        ++gLive;
    }
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    ~Tracker()
    {
        gDestructions[static_cast<std::size_t>(mIndex)].fetch_add(1);
        if (tReleasing == 0)
            ++gDestructionsOutsideRelease;
        --gLive;
    }

private:
    int mIndex;
};

class SharedAction : public Action {
public:
    explicit SharedAction(int inIndex)
        : Action(true, true, {})
        , mTracker(inIndex)
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }

private:
    Tracker mTracker;
};

class SharedRestorer : public StateRestorer {
public:
    explicit SharedRestorer(int inIndex)
        : mTracker(inIndex)
    { }
    void Restore() override { }

private:
    Tracker mTracker;
};

class SharedHistory : public MultiUndoer {
public:
    SharedHistory(int inIndex, std::int32_t inLimit)
        : MultiUndoer(inLimit)
        , mTracker(inIndex)
    { }
    SharedHistory(const SharedHistory& inOther, int inIndex)
        : MultiUndoer(inOther)
        , mTracker(inIndex)
    { }

private:
    Tracker mTracker;
};

using HistoryPtr = boost::intrusive_ptr<SharedHistory>;

// What one thread holds: a few references of each kind.
struct Slots {
    std::vector<ActionPtr> actions = std::vector<ActionPtr>(6);
    std::vector<StateRestorerPtr> restorers = std::vector<StateRestorerPtr>(6);
    std::vector<HistoryPtr> histories = std::vector<HistoryPtr>(3);
};

// Marks the calling thread as releasing for the length of a scope.
class Releasing {
public:
    Releasing() { ++tReleasing; }
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;
    ~Releasing() { --tReleasing; }
};

// One operation on one kind of slot: copy, copy-assign, move, swap with
// the shared mailbox, or drop.
template <class Ptr>
void Shuffle(std::vector<Ptr>& ioMine, std::vector<Ptr>& ioMailbox, std::mutex& ioMailboxLock,
    std::mt19937& ioRandom)
{
    const auto pick = [&](std::size_t inSize) { return ioRandom() % inSize; };
    Ptr& a = ioMine[pick(ioMine.size())];
    Ptr& b = ioMine[pick(ioMine.size())];
    const Releasing releasing;
    switch (ioRandom() % 6) {
    case 0:
        a = b;
        break;
    case 1:
        a = std::move(b);
        break;
    case 2: {
        const Ptr copy(b);
        a = copy;
        break;
    }
    case 3: {
        const std::lock_guard<std::mutex> lock(ioMailboxLock);
        a.swap(ioMailbox[pick(ioMailbox.size())]);
        break;
    }
    case 4: {
        Ptr taken;
        {
            const std::lock_guard<std::mutex> lock(ioMailboxLock);
            taken = ioMailbox[pick(ioMailbox.size())];
        }
        a = std::move(taken);
        break;
    }
    default:
        a.reset();
        break;
    }
}

TEST(ThreadStress, EveryObjectIsDestroyedOnceByTheThreadDroppingTheLastReference)
{
    const int histories = kObjectsPerKind;
    // Index space: actions, restorers, the original histories, then one
    // index per history copy a thread may make.
    const int copiesPerThread = kIterations / 8 + 1;
    const int indices = 3 * kObjectsPerKind + kThreads * copiesPerThread;
    gDestructions = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(indices));

    std::vector<Slots> slots(kThreads);
    std::vector<ActionPtr> actionMailbox(kObjectsPerKind);
    std::vector<StateRestorerPtr> restorerMailbox(kObjectsPerKind);
    std::vector<HistoryPtr> historyMailbox(kObjectsPerKind);
    std::mutex mailboxLock;
    int created = 0;
    {
        const Releasing releasing; // the setup's own references go here
        for (int i = 0; i < kObjectsPerKind; ++i) {
            actionMailbox[static_cast<std::size_t>(i)] = new SharedAction(created++);
            restorerMailbox[static_cast<std::size_t>(i)] = new SharedRestorer(created++);
        }
        for (int i = 0; i < histories; ++i) {
            HistoryPtr history(new SharedHistory(created++, 8));
            for (int k = 0; k < 4; ++k)
                history->PostAction(
                    actionMailbox[static_cast<std::size_t>((i + k) % kObjectsPerKind)]);
            historyMailbox[static_cast<std::size_t>(i)] = history;
        }
        // Every thread starts with references to everything, and the mailbox
        // lets go of its own, so the last references are all on threads.
        for (Slots& mine : slots) {
            for (std::size_t i = 0; i < mine.actions.size(); ++i)
                mine.actions[i] = actionMailbox[i % actionMailbox.size()];
            for (std::size_t i = 0; i < mine.restorers.size(); ++i)
                mine.restorers[i] = restorerMailbox[i % restorerMailbox.size()];
            for (std::size_t i = 0; i < mine.histories.size(); ++i)
                mine.histories[i] = historyMailbox[i % historyMailbox.size()];
        }
    }
    const int firstCopyIndex = created;

    std::vector<std::thread> threads;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            Slots& mine = slots[static_cast<std::size_t>(t)];
            int copies = 0;
            for (int n = 0; n < kIterations && std::chrono::steady_clock::now() < deadline; ++n) {
                switch (random() % 8) {
                case 0:
                case 1:
                case 2:
                    Shuffle(mine.actions, actionMailbox, mailboxLock, random);
                    break;
                case 3:
                case 4:
                    Shuffle(mine.restorers, restorerMailbox, mailboxLock, random);
                    break;
                case 5:
                case 6:
                    Shuffle(mine.histories, historyMailbox, mailboxLock, random);
                    break;
                default: {
                    // A copy of a history adds a reference to each of its
                    // actions while other threads drop theirs.
                    HistoryPtr& source = mine.histories[random() % mine.histories.size()];
                    if (source && copies < copiesPerThread) {
                        const int index = firstCopyIndex + t * copiesPerThread + copies++;
                        const Releasing releasing;
                        source = HistoryPtr(new SharedHistory(*source, index));
                    }
                    break;
                }
                }
            }
            const Releasing releasing;
            mine = Slots();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    {
        const Releasing releasing;
        actionMailbox.clear();
        restorerMailbox.clear();
        historyMailbox.clear();
    }

    EXPECT_EQ(gLive.load(), 0) << "objects leaked";
    EXPECT_EQ(gDestructionsOutsideRelease.load(), 0);
    for (int i = 0; i < firstCopyIndex; ++i)
        EXPECT_EQ(gDestructions[static_cast<std::size_t>(i)].load(), 1) << "object " << i;
    for (int i = firstCopyIndex; i < indices; ++i)
        EXPECT_LE(gDestructions[static_cast<std::size_t>(i)].load(), 1) << "copy " << i;
}

// A localiser that takes its time over every text and reads its own state
// throughout, so that one destroyed under a call is caught.
class SlowLocalizer : public qelcore::config::Localizer {
public:
    qelcore::utility::UTF16String Localize(const char* inKey) const override
    {
        std::size_t sum = 0;
        for (int i = 0; i < 200; ++i)
            sum += static_cast<unsigned char>(
                mPrefix[static_cast<std::size_t>(i) % mPrefix.size()]);
        return qelcore::utility::UTF8ToUTF16(mPrefix + (sum != 0 ? "" : "?"))
            + Localizer::Localize(inKey);
    }

private:
    std::string mPrefix = "slow:";
};

class Named : public Action {
public:
    Named()
        : Action(true, false, qelcore::utility::UTF8ToUTF16("x"))
    { }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }
};

TEST(ThreadStress, ALocalizerMayBeDestroyedOnceAnotherIsInstalled)
{
    const ActionPtr action(new Named);
    std::atomic<bool> stop { false };
    std::atomic<long> texts { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text
                    = qelcore::utility::UTF16ToUTF8(action->GetUndoDescription());
                EXPECT_TRUE(text == "&Undo x" || text == "slow:&Undo x") << text;
                ++texts;
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int n = 0; n < 20000 && std::chrono::steady_clock::now() < deadline; ++n) {
        auto localizer = std::make_unique<SlowLocalizer>();
        qelcore::config::Localizer::Install(localizer.get());
        std::this_thread::yield();
        qelcore::config::Localizer::Install(n % 2 == 0 ? nullptr : new SlowLocalizer);
        localizer.reset(); // no call is inside it any more
        if (n % 2 != 0) {
            std::unique_ptr<qelcore::config::Localizer> installed(
                qelcore::config::Localizer::Get());
            qelcore::config::Localizer::Install(nullptr);
        }
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(texts.load(), 0);
}

// A localiser that installs another from inside its own call waits for no
// one: the call it is inside is its own.
class Replacing : public qelcore::config::Localizer {
public:
    qelcore::utility::UTF16String Localize(const char* inKey) const override
    {
        qelcore::config::Localizer::Install(nullptr);
        return Localizer::Localize(inKey);
    }
};

TEST(ThreadStress, InstallFromInsideTheInstalledLocalizerReturns)
{
    Replacing replacing;
    qelcore::config::Localizer::Install(&replacing);
    EXPECT_EQ(qelcore::utility::UTF16ToUTF8(Named().GetRedoDescription()), "&Redo x");
    EXPECT_NE(qelcore::config::Localizer::Get(), &replacing);
}

// Fails the test, loudly, instead of letting ctest wait for a hang: the
// threads that hang cannot be joined, so the process ends.
void FinishesOrAbort(std::future<void>& ioDone, const char* inWhat)
{
    if (ioDone.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        return;
    std::cerr << inWhat << ": still waiting after 60 s, a hang\n";
    std::abort();
}

// A localiser that marks itself dead when destroyed and checks the mark
// throughout every call, so that a call into a retired one is caught without
// the sanitizers as well.
class CheckedLocalizer : public qelcore::config::Localizer {
public:
    ~CheckedLocalizer() override { mAlive.store(false); }
    qelcore::utility::UTF16String Localize(const char* inKey) const override
    {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(mAlive.load()) << "a call inside a destroyed localiser";
        return Localizer::Localize(inKey);
    }

private:
    std::atomic<bool> mAlive { true };
};

// Two threads install and retire localisers at once while three others
// translate: every retired localiser is left by every call before its
// installer destroys it, whichever installer replaced it.
TEST(ThreadStress, TwoInstallingThreadsRetireTheirLocalizersSafely)
{
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (!stop.load())
                qelcore::config::Localizer::Translate("$$$/qelundo/Undo=&Undo");
        });
    std::atomic<int> installs { 0 };
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < 3000; ++n) {
                auto localizer = std::make_unique<CheckedLocalizer>();
                qelcore::config::Localizer::Install(localizer.get());
                std::this_thread::yield();
                qelcore::config::Localizer::Install(nullptr);
                localizer.reset();
                ++installs;
            }
        });
    for (std::size_t k = 3; k < threads.size(); ++k)
        threads[k].join();
    stop = true;
    for (std::size_t k = 0; k < 3; ++k)
        threads[k].join();
    EXPECT_EQ(installs.load(), 6000);
}

// Thread A is inside a Localize that installs (which a localiser may do)
// while thread B installs and waits for A's call: both return.
TEST(ThreadStress, AnInstallFromInsideLocalizeDoesNotHangAnotherInstaller)
{
    struct InstallingInside : qelcore::config::Localizer {
        std::promise<void> inside;
        qelcore::config::Localizer* other = nullptr;
        qelcore::utility::UTF16String Localize(const char* inKey) const override
        {
            const_cast<std::promise<void>&>(inside).set_value();
            // B has installed its localiser and now waits for this call.
            while (qelcore::config::Localizer::Get() != other)
                std::this_thread::yield();
            qelcore::config::Localizer::Install(nullptr);
            return Localizer::Localize(inKey);
        }
    };
    qelcore::config::Localizer other;
    InstallingInside installing;
    installing.other = &other;
    qelcore::config::Localizer::Install(&installing);
    std::future<void> inside = installing.inside.get_future();
    std::future<void> a = std::async(std::launch::async,
        [] { qelcore::config::Localizer::Translate("$$$/qelundo/Undo=&Undo"); });
    inside.wait();
    std::future<void> b
        = std::async(std::launch::async, [&] { qelcore::config::Localizer::Install(&other); });
    FinishesOrAbort(a, "the installing Localize");
    FinishesOrAbort(b, "the other installer");
    qelcore::config::Localizer::Install(nullptr);
}

#if defined(__linux__)
double ThreadCpuSeconds()
{
    std::timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// An Install that waits for a long call sleeps: it uses a small part of the
// processor time that a loop asking again and again would use.
TEST(ThreadStress, AWaitingInstallSleeps)
{
    struct Holding : qelcore::config::Localizer {
        std::promise<void> inside;
        std::shared_future<void> release;
        qelcore::utility::UTF16String Localize(const char* inKey) const override
        {
            const_cast<std::promise<void>&>(inside).set_value();
            release.wait();
            return Localizer::Localize(inKey);
        }
    };
    Holding holding;
    std::promise<void> release;
    holding.release = release.get_future().share();
    qelcore::config::Localizer::Install(&holding);
    std::future<void> inside = holding.inside.get_future();
    std::future<void> call = std::async(std::launch::async,
        [] { qelcore::config::Localizer::Translate("$$$/qelundo/Undo=&Undo"); });
    inside.wait();
    std::promise<double> cpu;
    std::future<double> used = cpu.get_future();
    std::thread installer([&] {
        const double start = ThreadCpuSeconds();
        qelcore::config::Localizer::Install(nullptr);
        cpu.set_value(ThreadCpuSeconds() - start);
    });
    // The installer is waiting for the call once the call is the only thing
    // left: hold it there for half a second.
    while (qelcore::config::Localizer::Get() == &holding)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release.set_value();
    installer.join();
    call.get();
    EXPECT_LT(used.get(), 0.1) << "seconds of processor time while waiting 0.5 s";
}
#endif

} // namespace
} // namespace qelundo
