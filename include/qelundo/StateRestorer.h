// StateRestorer: host code that puts back state that is not part of an
// action's change itself (the caret, the selection, the scroll position).
//
// An action carries up to two restorers: the history runs the before
// restorer after undoing the action and the after restorer after doing or
// redoing it.
//
//     class CaretRestorer : public qelundo::StateRestorer {
//     public:
//         CaretRestorer(Editor& inEditor, int inCaret) : mEditor(inEditor), mCaret(inCaret) { }
//         void Restore() override { mEditor.SetCaret(mCaret); }
//     private:
//         Editor& mEditor;
//         int mCaret;
//     };
//     action->SetAfterRestorer(new CaretRestorer(editor, 12));
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelundo/Export.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

namespace qelundo {

class StateRestorer;

/// A shared reference to a restorer; empty when it holds none.
using StateRestorerPtr = boost::intrusive_ptr<StateRestorer>;

/// Base class of the host's state restorers. Reference-counted and not
/// copyable: make one with `new`, put it into a StateRestorerPtr at once.
class QELUNDO_API StateRestorer : public qelcore::utility::RefCountedObject,
                                  private boost::noncopyable {
public:
    /// Constructs a restorer that nobody holds yet (count 0).
    StateRestorer() noexcept;

    ~StateRestorer() override;

    /// Puts the host's state back. Called by Action::RestoreBeforeState and
    /// Action::RestoreAfterState only.
    /// Throws: whatever the host's code throws; it passes to the caller.
    virtual void Restore() = 0;

    /// Asks this restorer to take the work of `inRestorer` (possibly empty)
    /// into itself. A composite action calls it on its after restorer with the
    /// after restorer of every child added after the first. Return true when
    /// this restorer now does both jobs (the other one is dropped), false to
    /// have the other one replace it. The base version returns false and
    /// keeps no reference to `inRestorer`.
    virtual bool MergeIn(StateRestorerPtr inRestorer);
};

} // namespace qelundo
