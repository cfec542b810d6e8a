// The process-wide localiser that turns a key into the text of the current
// language.
//
// A key reads "path=default text". The built-in localiser returns the
// default text; a host installs its own to translate:
//
//     class German : public qelcore::config::Localizer {
//     public:
//         qelcore::utility::UTF16String Localize(const char* inKey) const override;
//     };
//     German german;
//     qelcore::config::Localizer::Install(&german);   // not owned
//     ...
//     qelcore::config::Localizer::Install(nullptr);   // built-in again
//     // german may be destroyed now: no Translate call is still inside it
//
// The library asks for its texts through Translate, which Install waits
// for; a host that calls Get()->Localize itself must keep that localiser
// alive for its call on its own.
#pragma once

#include <qelcore/Export.h>
#include <qelcore/UTF16String.h>

namespace qelcore::config {

/// Looks up the user-visible text for a localisation key.
class QELCORE_API Localizer {
public:
    Localizer() = default;
    Localizer(const Localizer&) = delete;
    Localizer& operator=(const Localizer&) = delete;

    /// Returns the installed localiser, or the built-in one; never null.
    /// Safe to call from any thread, also while another thread installs.
    static Localizer* Get() noexcept;

    /// Makes `inLocalizer` the one that Get() returns; a null pointer puts the
    /// built-in one back. The localiser is not owned: keep it alive while it
    /// is installed. Returns when every Translate call on another thread that
    /// read the localiser before this install has left it, so that the
    /// previous one may be destroyed then; the calls this thread is itself
    /// inside (Install from inside Localize) are not waited for. The wait
    /// sleeps (a condition variable) and is woken by the calls as they leave.
    /// Installers outside any call are served one at a time. An Install from
    /// inside Localize does not queue behind them (the one being served may be
    /// waiting for that very call), and passes over the calls of threads that
    /// are waiting in such an Install themselves (they wait for it in turn):
    /// a localiser that two threads leave that way must outlive both calls.
    /// A Localize that waits for a thread that is installing in any other way
    /// never returns, and neither does that Install.
    static void Install(Localizer* inLocalizer) noexcept;

    /// Returns Get()->Localize(inKey), as a call that Install waits for: the
    /// localiser it reaches stays usable until it returns. Safe to call from
    /// any thread, also while another thread installs.
    /// Calls: the installed localiser's Localize.
    /// Throws: what Localize throws.
    static utility::UTF16String Translate(const char* inKey);

    virtual ~Localizer();

    /// Returns the text for `inKey`. The built-in version returns the text
    /// after the first '=' decoded as UTF-8, or the whole key when it has no
    /// '='; a null key gives an empty text.
    /// Throws: std::bad_alloc.
    virtual utility::UTF16String Localize(const char* inKey) const;
};

} // namespace qelcore::config
