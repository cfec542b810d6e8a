// MultiUndoerHooks: the observer that a host registers with
// MultiUndoer::SetHooks to be told before and after every post, every single
// undo and every single redo, also when the action fails.
//
//     class Log : public qelundo::MultiUndoerHooks {
//     public:
//         void AfterUndo(qelundo::ActionPtr inAction) override
//         {
//             // Also sent when the action declined (it stays done) or threw.
//             if (!inAction->IsDone())
//                 std::puts("undone");
//         }
//     };
//     Log log;
//     history.SetHooks(&log);      // not owned: keep it alive while registered
//     history.Undo();              // prints "undone" when something was undone
//     history.SetHooks(nullptr);
//
// Every notification receives a reference of its own to the action, which the
// observer may keep. An observer may throw (the history's documentation says
// what still follows) and may use the history from BeforePost and AfterPost,
// but must not change its list of actions while an undo, a redo or a jump to
// a level is under way. One that does anyway (undoes, redoes, jumps or posts
// from AfterUndo, say) leaves the history memory-safe and consistent; what is
// then undone or redone is unspecified. Any notification may drop the last
// reference to a history that references manage (closing the document): the
// history is destroyed when its operation returns. See MultiUndoer.h.
#pragma once

#include <qelundo/Action.h>
#include <qelundo/Export.h>

namespace qelundo {

/// Observer of a MultiUndoer. Every operation does nothing by default;
/// override the ones you need.
class QELUNDO_API MultiUndoerHooks {
public:
    /// Destroys the observer; the history never does.
    virtual ~MultiUndoerHooks();

    /// Called by PostAction before the action is done for the first time, and
    /// by MultiUndoer::PostCoalesced (with the step) before a step grows.
    virtual void BeforePost(ActionPtr inAction);
    /// Called by PostAction after the action was done and recorded, and also
    /// when posting fails (then before the exception goes on).
    virtual void AfterPost(ActionPtr inAction);
    /// Called before an action is undone.
    virtual void BeforeUndo(ActionPtr inAction);
    /// Called after an action's Undo, also when it throws and when the action
    /// declined (then it is still done).
    virtual void AfterUndo(ActionPtr inAction);
    /// Called before an action is redone (and before a posted action is done).
    virtual void BeforeRedo(ActionPtr inAction);
    /// Called after an action's Redo, also when it throws.
    virtual void AfterRedo(ActionPtr inAction);

protected:
    /// Makes an observer; only a derived class can.
    MultiUndoerHooks() = default;
    /// Copies an observer (it holds nothing of its own).
    MultiUndoerHooks(const MultiUndoerHooks&) = default;
    /// Assigns an observer (it holds nothing of its own).
    MultiUndoerHooks& operator=(const MultiUndoerHooks&) = default;
};

} // namespace qelundo
