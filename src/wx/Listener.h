// The library's own followers of a History (list controls, groups, modified
// marks): told directly, before the events that host code binds to, so that
// no handler of the host can keep them from seeing a change by not skipping
// an event.
#pragma once

namespace qelundo::wx {
class History;
} // namespace qelundo::wx

namespace qelundo::wx::detail {

class Listener {
public:
    // After every operation of `ioHistory`, once its state is read again.
    virtual void HistoryChanged(History& ioHistory) = 0;
    // From the history's destructor: forget it.
    virtual void HistoryDestroyed(History& ioHistory) noexcept = 0;

protected:
    Listener() = default;
    Listener(const Listener&) = default;
    Listener& operator=(const Listener&) = default;
    ~Listener() = default;
};

// Adds and removes a History's listeners (not owned). A listener removed
// while the history tells the others is not told any more.
class HistoryLinks {
public:
    static void Attach(History& ioHistory, Listener& ioListener);
    static void Detach(History& ioHistory, Listener& ioListener) noexcept;
};

} // namespace qelundo::wx::detail
