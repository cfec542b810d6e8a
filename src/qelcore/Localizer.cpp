#include <qelcore/Localizer.h>

#include <atomic>
#include <cstring>
#include <new>

namespace qelcore::config {

namespace {

std::atomic<Localizer*> gInstalled { nullptr };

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
    gInstalled.store(inLocalizer, std::memory_order_release);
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
