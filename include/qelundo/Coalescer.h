// Coalescer: the bookkeeping of one run of coalesced changes (typing, nudging
// with the arrow keys), on top of MultiUndoer::PostCoalesced.
//
//     qelundo::Coalescer typing(history, UTF8ToUTF16("Typing"),
//         std::chrono::seconds(2));             // a pause of more than 2 s ends the run
//     typing.Post(new InsertChar(doc, 'a'));    // a new step
//     typing.Post(new InsertChar(doc, 'b'));    // the same step, with a new serial number
//     saved = history.GetCurSerialNumber();
//     typing.Close();                           // at a save: undo comes back here
//     typing.Post(new InsertChar(doc, 'c'));    // a new step
//
// Close the run whenever the next change must be undone on its own: at a
// save, when the caret jumps, when another kind of edit starts. Any other
// post, an undo and a jump close it by themselves. With a time window, the
// clock is the host's (a test passes one it controls); it may return any
// time point, and one earlier than the previous change counts as no pause.
// A coalescer kept by something that the history itself holds (an action, a
// restorer) would keep a managed history alive for good: keep it beside the
// history, as the document does.
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>
#include <qelundo/CoalescingAction.h>
#include <qelundo/Export.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include <chrono>
#include <functional>

namespace qelundo {

class MultiUndoer;

/// One run of changes that undo as one step. Not copyable. A history that
/// references manage (held in a boost::intrusive_ptr) is held by the
/// coalescer for its lifetime; one that no reference manages must outlive it.
class QELUNDO_API Coalescer : private boost::noncopyable {
public:
    /// The clock that measures the pauses between changes.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Constructs a coalescer for `ioHistory` whose steps are named `inName`.
    /// `inWindow`: the longest pause between two changes of one run (zero,
    /// the default: no limit); `inClock`: the clock, steady_clock::now when
    /// empty.
    /// Throws: std::bad_alloc.
    Coalescer(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName,
        std::chrono::steady_clock::duration inWindow = std::chrono::steady_clock::duration::zero(),
        Clock inClock = Clock());

    /// Destroys the coalescer; the history keeps its steps.
    ~Coalescer();

    /// Posts `inAction` into the current run: closes the run first when the
    /// window has passed since the previous change, then PostCoalesced. A
    /// change that is not undoable is posted alone and ends the run.
    /// Returns whether the change joined the run's step (false: it started a
    /// new step, or was posted alone).
    /// Calls: the clock (with a window); what PostCoalesced calls, with what
    /// PostCoalesced allows its call-outs to do. A clock or a call-out that
    /// posts through this coalescer again, or closes it, is memory-safe: the
    /// change of this call then starts a new step when the run's step can no
    /// longer grow.
    /// Throws: what the clock and PostCoalesced throw (the run then ends).
    bool Post(ActionPtr inAction);

    /// Ends the run: the next change starts a new step. Calls nothing.
    void Close() noexcept;

    /// Returns the step of the current run (empty before the first change
    /// and after Close).
    boost::intrusive_ptr<CoalescingAction> GetStep() const { return mStep; }

private:
    MultiUndoer& mHistory;
    boost::intrusive_ptr<const qelcore::utility::RefCountedObject> mKeepHistory;
    qelcore::utility::UTF16String mName;
    std::chrono::steady_clock::duration mWindow;
    Clock mClock;
    std::chrono::steady_clock::time_point mLastChange;
    boost::intrusive_ptr<CoalescingAction> mStep;
};

} // namespace qelundo
