#include <qelcore/Localizer.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace qelcore::config {

namespace {

std::atomic<Localizer*> gInstalled { nullptr };

// Calls made through Translate, counted in one of two phases. Install moves
// every later call to the other phase and waits until the calls counted in
// the old one, the only ones that can have read the old localiser, have
// left. Calls that this thread itself is inside are not waited for.
std::atomic<std::uint64_t> gPhase { 0 };
std::atomic<std::uint64_t> gCalls[2] {};
thread_local std::uint64_t tOwnCalls[2] {};
std::atomic_flag gInstalling = ATOMIC_FLAG_INIT;

// One call through Translate, counted for the length of a scope.
class CountedCall {
public:
    CountedCall() noexcept
    {
        for (;;) {
            const std::uint64_t phase = gPhase.load();
            mSlot = static_cast<unsigned>(phase & 1u);
            gCalls[mSlot].fetch_add(1);
            // Counted before the phase moved on: Install waits for this call.
            if (gPhase.load() == phase)
                break;
            gCalls[mSlot].fetch_sub(1);
        }
        ++tOwnCalls[mSlot];
    }
    CountedCall(const CountedCall&) = delete;
    CountedCall& operator=(const CountedCall&) = delete;
    ~CountedCall()
    {
        --tOwnCalls[mSlot];
        gCalls[mSlot].fetch_sub(1);
    }

private:
    unsigned mSlot = 0;
};

// Serialises installers, so that each waits for its own old phase.
class InstallLock {
public:
    InstallLock() noexcept
    {
        while (gInstalling.test_and_set())
            std::this_thread::yield();
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    ~InstallLock() { gInstalling.clear(); }
};

Localizer& BuiltIn()
{
    // Built in static storage and never destroyed: Get() stays usable while
    // the host's static objects are destroyed, and making it cannot fail.
    alignas(Localizer) static unsigned char sStorage[sizeof(Localizer)];
    static Localizer* const sBuiltIn = ::new (static_cast<void*>(sStorage)) Localizer;
    return *sBuiltIn;
}

} // namespace

Localizer* Localizer::Get() noexcept
{
    Localizer* installed = gInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? installed : &BuiltIn();
}

void Localizer::Install(Localizer* inLocalizer) noexcept
{
    const InstallLock installing;
    gInstalled.store(inLocalizer);
    const unsigned oldSlot = static_cast<unsigned>(gPhase.fetch_add(1) & 1u);
    while (gCalls[oldSlot].load() > tOwnCalls[oldSlot])
        std::this_thread::yield();
}

utility::UTF16String Localizer::Translate(const char* inKey)
{
    const CountedCall call;
    return Get()->Localize(inKey);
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
