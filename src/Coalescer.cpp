#include <qelundo/Coalescer.h>

#include <qelundo/MultiUndoer.h>

#include "KeepAlive.h"

#include <type_traits>
#include <utility>

namespace qelundo {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Whether more than `inWindow` (above zero) passed from `inFrom` to `inTo`,
// for any two points the host's clock may return: the difference is taken
// in unsigned arithmetic, where it cannot overflow. A clock that goes back
// has made no pause.
bool PausedLongerThan(TimePoint inFrom, TimePoint inTo, Duration inWindow) noexcept
{
    if (inTo <= inFrom)
        return false;
    using Unsigned = std::make_unsigned_t<Duration::rep>;
    const Unsigned elapsed = static_cast<Unsigned>(inTo.time_since_epoch().count())
        - static_cast<Unsigned>(inFrom.time_since_epoch().count());
    return elapsed > static_cast<Unsigned>(inWindow.count());
}

} // namespace

Coalescer::Coalescer(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName,
    std::chrono::steady_clock::duration inWindow, Clock inClock)
    : mHistory(ioHistory)
    , mKeepHistory(detail::KeepAliveIfManaged(ioHistory))
    , mName(inName)
    , mWindow(inWindow)
    , mClock(inClock ? std::move(inClock) : Clock([] { return std::chrono::steady_clock::now(); }))
{ }

Coalescer::~Coalescer() = default;

bool Coalescer::Post(ActionPtr inAction)
{
    // The run is taken out first: whatever goes wrong below, it has ended
    // unless the post puts it back.
    boost::intrusive_ptr<CoalescingAction> step = std::move(mStep);
    if (mWindow > std::chrono::steady_clock::duration::zero()) {
        const auto now = mClock();
        if (step && PausedLongerThan(mLastChange, now, mWindow))
            step->Close();
        mLastChange = now;
    }
    const boost::intrusive_ptr<CoalescingAction> holder
        = mHistory.PostCoalesced(std::move(inAction), step, mName);
    mStep = holder;
    return holder && holder == step;
}

void Coalescer::Close() noexcept
{
    if (mStep)
        mStep->Close();
    mStep.reset();
}

} // namespace qelundo
