#include <qelundo/Coalescer.h>

#include <qelundo/MultiUndoer.h>

#include <utility>

namespace qelundo {

Coalescer::Coalescer(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName,
    std::chrono::steady_clock::duration inWindow, Clock inClock)
    : mHistory(ioHistory)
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
        if (step && now - mLastChange > mWindow)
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
