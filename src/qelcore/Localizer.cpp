#include <qelcore/Localizer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace qelcore::config {

namespace {

std::atomic<Localizer*> gInstalled { nullptr };

// What one thread is doing with the localiser. Trivially destructible, so
// that it stays usable while the thread's other thread-local objects are
// destroyed.
struct ThreadState {
    int openCalls = 0;
    bool waitingInNestedInstall = false; // an Install from inside one of its calls
};
thread_local ThreadState tThread;

// A call through Translate, linked into the list of open calls for its
// length. `generation` is the number of installs that had happened when it
// read the localiser: an Install waits for the calls that read before it.
struct OpenCall {
    std::uint64_t generation;
    const ThreadState* owner;
    OpenCall* previous;
    OpenCall* next;
};

// Everything an Install waits on, under one mutex. Install sleeps on the
// condition variable; a call that leaves wakes it.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;
    OpenCall* calls = nullptr;
    int waiters = 0;
    bool installing = false; // an installer outside any call is being served
};

// Built in static storage and never destroyed, like the built-in localiser:
// usable while the host's static objects are destroyed.
Shared& TheShared()
{
    alignas(Shared) static unsigned char sStorage[sizeof(Shared)];
    // GCOVR_EXCL_BR_START: the guard of a static local, whose other way is
    // taken only by a thread that finds another one initialising it
    static Shared* const sShared = ::new (static_cast<void*>(sStorage)) Shared;
    // GCOVR_EXCL_BR_STOP
    return *sShared;
}

// One call through Translate, counted for the length of a scope: the
// localiser it reaches is read together with the generation, under the lock.
class CountedCall {
public:
    explicit CountedCall(Shared& ioShared)
        : mShared(ioShared)
    {
        const std::lock_guard<std::mutex> lock(mShared.mutex);
        mCall = { mShared.generation, &tThread, nullptr, mShared.calls };
        if (mShared.calls != nullptr)
            mShared.calls->previous = &mCall;
        mShared.calls = &mCall;
        ++tThread.openCalls;
        mTarget = Localizer::Get();
    }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;
    ~CountedCall()
    {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(mShared.mutex);
            (mCall.previous != nullptr ? mCall.previous->next : mShared.calls) = mCall.next;
            if (mCall.next != nullptr)
                mCall.next->previous = mCall.previous;
            --tThread.openCalls;
            wake = mShared.waiters > 0;
        }
        if (wake)
            mShared.changed.notify_all();
    }

    const Localizer& Target() const noexcept { return *mTarget; }

private:
    Shared& mShared;
    OpenCall mCall {};
    const Localizer* mTarget = nullptr;
};

// Whether an Install that made generation `inInstalled` must still wait: a
// call on another thread read the localiser before it. An Install from
// inside a call passes over the calls of threads that are themselves
// waiting in such an Install: they wait for it in turn, and neither would
// return.
bool MustWait(const Shared& inShared, std::uint64_t inInstalled, bool inNested) noexcept
{
    for (const OpenCall* call = inShared.calls; call != nullptr; call = call->next)
        if (call->generation < inInstalled && call->owner != &tThread
            && !(inNested && call->owner->waitingInNestedInstall))
            return true;
    return false;
}

// Sleeps on the condition variable until `inDone` holds.
template <class Condition>
void WaitUntil(Shared& ioShared, std::unique_lock<std::mutex>& ioLock, Condition inDone)
{
    ++ioShared.waiters;
    ioShared.changed.wait(ioLock, inDone);
    --ioShared.waiters;
}

Localizer& BuiltIn()
{
    // Built in static storage and never destroyed: Get() stays usable while
    // the host's static objects are destroyed, and making it cannot fail.
    alignas(Localizer) static unsigned char sStorage[sizeof(Localizer)];
    // GCOVR_EXCL_BR_START: the guard of a static local, as in TheShared
    static Localizer* const sBuiltIn = ::new (static_cast<void*>(sStorage)) Localizer;
    // GCOVR_EXCL_BR_STOP
    return *sBuiltIn;
}

} // namespace

Localizer* Localizer::Get() noexcept
{
    Localizer* installed = gInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? installed : &BuiltIn();
}

// Installers outside any call are served one at a time. An Install from
// inside a call does not queue behind them: the installer being served may
// be waiting for that very call.
void Localizer::Install(Localizer* inLocalizer) noexcept
{
    Shared& shared = TheShared();
    std::unique_lock<std::mutex> lock(shared.mutex);
    const bool nested = tThread.openCalls > 0;
    if (!nested) {
        WaitUntil(shared, lock, [&shared] { return !shared.installing; });
        shared.installing = true;
    }
    gInstalled.store(inLocalizer, std::memory_order_release);
    const std::uint64_t installed = ++shared.generation;
    tThread.waitingInNestedInstall = nested;
    if (nested)
        shared.changed.notify_all(); // another nested installer may pass over this one now
    WaitUntil(shared, lock, [&] { return !MustWait(shared, installed, nested); });
    tThread.waitingInNestedInstall = false;
    if (!nested)
        shared.installing = false;
    lock.unlock();
    shared.changed.notify_all();
}

utility::UTF16String Localizer::Translate(const char* inKey)
{
    const CountedCall call(TheShared());
    return call.Target().Localize(inKey);
}

Localizer::~Localizer() = default;

utility::UTF16String Localizer::Localize(const char* inKey) const
{
    if (inKey == nullptr)
        return {};
    const char* equals = std::strchr(inKey, '=');
    return utility::UTF8ToUTF16(equals != nullptr ? equals + 1 : inKey);
}

} // namespace qelcore::config
