// The host's localiser: marks every text, so that the consumer can tell that
// qelundo asked the host's core and not its own stand-in.
#include <qelcore/Localizer.h>

#include <atomic>
#include <cstring>
#include <string>

namespace qelcore::config {

namespace {

std::atomic<Localizer*> gInstalled { nullptr };

} // namespace

Localizer* Localizer::Get() noexcept
{
    static Localizer sBuiltIn;
    Localizer* installed = gInstalled.load();
    return installed != nullptr ? installed : &sBuiltIn;
}

void Localizer::Install(Localizer* inLocalizer) noexcept
{
    gInstalled.store(inLocalizer);
}

// This host never retires a localiser while texts are asked for, so its
// Translate needs no counting.
utility::UTF16String Localizer::Translate(const char* inKey)
{
    return Get()->Localize(inKey);
}

Localizer::~Localizer() = default;

utility::UTF16String Localizer::Localize(const char* inKey) const
{
    const char* equals = inKey != nullptr ? std::strchr(inKey, '=') : nullptr;
    return utility::UTF8ToUTF16(std::string("[host] ") + (equals != nullptr ? equals + 1 : ""));
}

} // namespace qelcore::config
