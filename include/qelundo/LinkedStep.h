// LinkedStep: one user action that changes several documents, recorded as one
// part in each document's history, undone and redone together or not at all.
//
//     qelundo::MultiUndoer drawing1(100), drawing2(100);
//     auto step = qelundo::LinkedStep::Post(
//         { { drawing1, new RemoveShape(doc1, shape) }, { drawing2, new AddShape(doc2, shape) } },
//         qelcore::utility::UTF8ToUTF16("Move to other drawing"));
//     drawing2.Undo();     // takes the shape back out of doc2 and puts it into doc1
//     drawing1.Redo();     // moves it again, from either history
//
// Each history lists its own part (a LinkedStep::Part, an ordinary Action)
// with its own serial number, so each document's saved mark stays true. The
// step moves only when it is the next step to undo (or redo) in every
// history; otherwise it declines as a stale action does, and WhyNotUndo /
// WhyNotRedo say which history stands in the way. Moving it from one history
// undoes (redoes) the other parts through their own histories' Undo() (Redo()),
// so each history tells its observer, its overridables and whatever wraps it.
//
// When a history trims, clears or drops its part (or is destroyed), the step
// can no longer move as a unit: every other part becomes stale (not viable)
// and goes the way stale actions go. Nothing is ever moved in some of the
// histories only.
//
// Lifetimes: the step keeps plain pointers to the histories. A history that
// removes a part releases it, which tells the step; code must therefore not
// keep a part alive past the history that lists it (nor undo it through a
// shallow copy of that history). Threads: as the histories themselves.
#pragma once

#include <qelcore/RefCountedObject.h>
#include <qelcore/UTF16String.h>
#include <qelundo/Action.h>
#include <qelundo/Export.h>

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qelundo {

class MultiUndoer;

/// A step made of one part in each of several histories.
class QELUNDO_API LinkedStep : public qelcore::utility::RefCountedObject {
public:
    /// One history's share of a linked step: the history and the change to
    /// its document (an ordinary action or a composite).
    struct Entry {
        MultiUndoer& history; ///< The history that lists the part.
        ActionPtr action; ///< The change to that history's document.
    };

    /// Why a linked step cannot move now.
    enum class Obstacle : std::uint8_t {
        kMovedOn, ///< The history has moved on: another step comes first there.
        kRemoved, ///< The part left its history (trimmed, cleared, dropped, history destroyed).
        kNotViable, ///< The document's own action cannot move (not viable, say).
        kWrongState, ///< The step is not done (for an undo) or is done (for a redo).
        kBusy, ///< The step is moving: asked from code that its move calls.
        kBroken, ///< A failed post or roll-back left it unable to move as a unit.
    };

    /// The first obstacle found, and the participant (index into the
    /// entries given to Post) that it concerns.
    struct Refusal {
        Obstacle obstacle; ///< What stands in the way.
        std::size_t participant; ///< Which history it concerns.
    };

    /// The part of a linked step that one history lists. Undoing or redoing
    /// it (through its history, or directly) moves the whole step.
    class QELUNDO_API Part final : public Action {
    public:
        /// Tells the step that this part is gone: the step becomes stale.
        ~Part() override;

        /// Returns the step that this part belongs to.
        LinkedStep& GetStep() const noexcept { return *mStep; }
        /// Returns this part's index among the step's participants.
        std::size_t GetIndex() const noexcept { return mIndex; }
        /// Returns the document's own action that this part holds.
        const ActionPtr& GetAction() const noexcept { return mAction; }

        /// Returns the step's name, or the document's action's name when the
        /// step has none.
        /// Calls: the action's GetActionString() (when the step has no name).
        qelcore::utility::UTF16String GetActionString() const override;

        /// Undoes the whole step (see LinkedStep::Undo); declines (does
        /// nothing) when the step cannot move. Called by the part's history
        /// while the step undoes from another history, undoes this
        /// document's action only.
        /// Calls: what LinkedStep's move calls.
        /// Throws: what a participant throws, after the roll-back.
        void Undo() override;

        /// Redoes the whole step, as Undo().
        void Redo() override;

    protected:
        /// Returns false when the step is stale or this part's action is not
        /// viable. Asked by a trim, true otherwise: a history standing in
        /// the way is no reason to drop the part, nor is another history's
        /// action (that history drops its own part, which then makes this
        /// one stale). Asked otherwise, also false when another action is
        /// not viable, and, for the part that is its history's next step,
        /// when the step cannot move now.
        /// Calls: this part's action's StillViable(); outside a trim every
        /// action's, and for the next step what WhyNotUndo / WhyNotRedo call.
        bool DoStillViable() const override;
        /// Redoes this document's action alone.
        void RedoSelf() override;
        /// Undoes this document's action alone.
        void UndoSelf() override;

    private:
        friend class LinkedStep;
        friend struct LinkedStepImpl;
        Part(LinkedStep& ioStep, std::size_t inIndex, ActionPtr inAction);

        boost::intrusive_ptr<LinkedStep> mStep;
        std::size_t mIndex;
        ActionPtr mAction;
    };

    /// Records one step in several histories: does the actions in the order
    /// given (outside the histories), then posts one part into each history
    /// in that order (MultiUndoer::PostAction: each history gives it a serial
    /// number of its own, trims itself and notifies as for any post). The
    /// actions' restorers move to their parts. Returns the step, or an empty
    /// pointer when an action declined to be done (then the actions done
    /// before it were undone again and nothing was posted).
    /// Calls: each action's Redo() (its Undo() when a later one fails); each
    /// history's PostAction with what it calls.
    /// Throws: qelcore::config::Error, after offering the contract dialog,
    /// for no entries, an empty action, one that cannot be undone or is a
    /// part, or a history or an action given twice (nothing happens);
    /// std::bad_alloc before the actions are done (nothing happens); what
    /// an action's Redo() throws
    /// (after the ones done were undone, newest first: nothing is posted);
    /// the first exception from a history's post (the other histories are
    /// still posted; the step is stale when a history did not record its part).
    static boost::intrusive_ptr<LinkedStep> Post(const std::vector<Entry>& inEntries,
        const qelcore::utility::UTF16String& inName = qelcore::utility::UTF16String());

    /// Returns the step that `inAction` is a part of, or an empty pointer.
    static boost::intrusive_ptr<LinkedStep> Of(const Action* inAction) noexcept;

    /// Releases the name; the parts keep the step alive while they exist.
    ~LinkedStep() override;

    LinkedStep(const LinkedStep&) = delete;
    LinkedStep& operator=(const LinkedStep&) = delete;

    /// Returns the number of participants.
    std::size_t size() const noexcept { return mParticipants.size(); }
    /// Returns participant `inIndex`'s history, or null once its part is
    /// gone (the history may be destroyed).
    MultiUndoer* GetHistory(std::size_t inIndex) const noexcept;
    /// Returns participant `inIndex`'s part, or null once it is gone.
    Part* GetPart(std::size_t inIndex) const noexcept;
    /// Returns the name given to Post.
    const qelcore::utility::UTF16String& GetName() const noexcept { return mName; }
    /// Returns whether the step is done (every part is done).
    bool IsDone() const noexcept;
    /// Returns whether the step can never move again (a part left its
    /// history, or a failure broke it). Calls no host code.
    bool IsStale() const noexcept;

    /// Returns what stops Undo from moving the step now (the first obstacle,
    /// participants in order), or no value when it would move.
    /// Calls: each document action's CanUndo().
    std::optional<Refusal> WhyNotUndo() const;
    /// Returns what stops Redo from moving the step now, or no value.
    /// Calls: each document action's CanRedo().
    std::optional<Refusal> WhyNotRedo() const;

    /// Undoes the step when it can move: every part, last participant
    /// first, each through its own history's Undo(). Does nothing otherwise.
    /// Calls: each document action's CanUndo(); each other history's Undo()
    /// with what it calls; the document actions' Undo().
    /// Throws: what a participant throws, after the parts already undone
    /// were redone again (every history's flags, level and serial number
    /// are then as before).
    void Undo();
    /// Redoes the step when it can move: every part, first participant
    /// first, each through its own history's Redo(). As Undo().
    void Redo();

private:
    enum class Motion : std::uint8_t { kNone, kPost, kUndo, kRedo };
    struct Participant {
        MultiUndoer* history;
        Part* part;
    };

    friend struct LinkedStepImpl;

    explicit LinkedStep(const qelcore::utility::UTF16String& inName);

    std::vector<Participant> mParticipants;
    qelcore::utility::UTF16String mName;
    mutable std::optional<Refusal> mBroken;
    Motion mMotion;
    std::size_t mExpected;
};

} // namespace qelundo
