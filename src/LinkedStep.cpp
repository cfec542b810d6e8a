#include <qelundo/LinkedStep.h>

#include <qelundo/MultiUndoer.h>

#include "InputContract.h"
#include "KeepAlive.h"
#include "ReleaseScope.h"
#include "SaveAndRestore.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace qelundo {

using qelcore::utility::UTF16String;

namespace {

constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

// Room for the usual few participants inline, so that a move allocates
// nothing.
constexpr std::size_t kInline = 8;
using KeptAlive
    = boost::container::small_vector<boost::intrusive_ptr<const qelcore::utility::RefCountedObject>,
        kInline>;
using HeldParts = boost::container::small_vector<ActionPtr, kInline>;

bool IsDoneAction(const ActionPtr& inAction)
{
    return inAction->IsDone();
}

// Whether every action after `inPart` in `inHistory` is undone: once the part
// is done, Undo() picks it. False when the part is not listed.
bool NothingDoneAfter(const MultiUndoer& inHistory, const Action* inPart)
{
    const auto part = std::find_if(inHistory.rbegin(), inHistory.rend(),
        [inPart](const ActionPtr& inAction) { return inAction.get() == inPart; });
    return part != inHistory.rend() && std::none_of(inHistory.rbegin(), part, IsDoneAction);
}

// Whether every action before `inPart` in `inHistory` is done: once the part
// is undone, Redo() picks it. False when the part is not listed.
bool NothingUndoneBefore(const MultiUndoer& inHistory, const Action* inPart)
{
    const auto part = std::find_if(inHistory.begin(), inHistory.end(),
        [inPart](const ActionPtr& inAction) { return inAction.get() == inPart; });
    return part != inHistory.end() && std::all_of(inHistory.begin(), part, IsDoneAction);
}

// What the history's Undo() (`inUndo`) or Redo() would pick, read without
// taking a reference; null when it would pick nothing.
const Action* NextStepOf(const MultiUndoer& inHistory, bool inUndo)
{
    if (inUndo) {
        const auto next = std::find_if(inHistory.rbegin(), inHistory.rend(), IsDoneAction);
        return next != inHistory.rend() ? next->get() : nullptr;
    }
    const auto next = std::find_if_not(inHistory.begin(), inHistory.end(), IsDoneAction);
    return next != inHistory.end() ? next->get() : nullptr;
}

bool IsListed(const MultiUndoer& inHistory, const Action* inPart)
{
    return inHistory.GetSerialNumber(inPart).has_value();
}

[[noreturn]] void ReportBadEntries(const char* inCondition, long inLine)
{
    detail::ReportInputContractViolation(inCondition, "..\\..\\src\\LinkedStep", inLine);
}

} // namespace

// The step's own steps, kept out of the exported class, so that changing
// them changes no exported symbol.
struct LinkedStepImpl {
    using Motion = LinkedStep::Motion;
    using Obstacle = LinkedStep::Obstacle;
    using Refusal = LinkedStep::Refusal;
    using Part = LinkedStep::Part;
    using Entry = LinkedStep::Entry;
    using Participant = LinkedStep::Participant;
    // The participants moved so far, in the order moved.
    using Indices = boost::container::small_vector<std::size_t, kInline>;

    static void CheckEntries(const std::vector<Entry>& inEntries);
    static bool DoActions(const std::vector<ActionPtr>& inParts);
    static void PostParts(LinkedStep& ioStep, const std::vector<ActionPtr>& inParts);
    static std::optional<Refusal> Obstruction(
        const LinkedStep& inStep, Motion inMotion, std::size_t inInitiator);
    static bool ViableAfterMotion(const LinkedStep& inStep);
    static bool AllActionsViable(const LinkedStep& inStep);
    static bool IsNextStepOf(const LinkedStep& inStep, const Part& inPart);
    static void Move(LinkedStep& ioStep, Motion inMotion, std::size_t inInitiator);
    static bool MoveOne(LinkedStep& ioStep, Motion inMotion, std::size_t inIndex,
        std::size_t inInitiator, Indices& ioMoved);
    static void RollBack(LinkedStep& ioStep, Motion inMotion, const Indices& inMoved,
        std::size_t inInitiator) noexcept;
    static void MoveAlone(Part& ioPart, bool inUndo);
    static void PartGone(LinkedStep& ioStep, std::size_t inIndex) noexcept;
    static void Break(const LinkedStep& inStep, Obstacle inObstacle, std::size_t inIndex) noexcept;
};

// ---------------------------------------------------------------------------
// The part

LinkedStep::Part::Part(LinkedStep& ioStep, std::size_t inIndex, ActionPtr inAction)
    : Action(true, false, UTF16String())
    , mStep(&ioStep)
    , mIndex(inIndex)
    , mAction(std::move(inAction))
{ }

LinkedStep::Part::~Part()
{
    LinkedStepImpl::PartGone(*mStep, mIndex);
}

UTF16String LinkedStep::Part::GetActionString() const
{
    if (!mStep->mName.empty())
        return mStep->mName;
    return mAction->GetActionString();
}

// While the step moves, the only call that moves this part is the one that
// the step expects from this part's history; any other (from code that the
// move calls) declines.

void LinkedStep::Part::Undo()
{
    LinkedStep& step = *mStep;
    if (step.mMotion != Motion::kNone) {
        if (step.mMotion != Motion::kUndo || step.mExpected != mIndex || !mDone)
            return;
        step.mExpected = kNobody;
        UndoSelf();
        mDone = mAction->IsDone();
        return;
    }
    if (mDone)
        LinkedStepImpl::Move(step, Motion::kUndo, mIndex);
}

void LinkedStep::Part::Redo()
{
    LinkedStep& step = *mStep;
    if (step.mMotion != Motion::kNone) {
        if (step.mMotion != Motion::kRedo || step.mExpected != mIndex || mDone)
            return;
        step.mExpected = kNobody;
        RedoSelf();
        if (mAction->IsDone())
            MarkActionDone();
        return;
    }
    if (!mDone)
        LinkedStepImpl::Move(step, Motion::kRedo, mIndex);
}

bool LinkedStep::Part::DoStillViable() const
{
    const LinkedStep& step = *mStep;
    if (step.mBroken || !mAction->StillViable())
        return false;
    // A history standing in the way matters only for the history's next
    // step (a trim's question about any other row, the usual one, ends
    // here), and a trim never drops a part for it, nor for another history's
    // action (that history drops its own part, which then makes this one
    // stale).
    if (step.mMotion == Motion::kNone && !LinkedStepImpl::IsNextStepOf(step, *this))
        return true;
    if (detail::ReleaseScope::WalkInProgress())
        return true;
    if (!LinkedStepImpl::AllActionsViable(step))
        return false;
    if (step.mMotion == Motion::kPost)
        return true;
    if (step.mMotion != Motion::kNone) // undoing or redoing
        return step.mExpected == mIndex || LinkedStepImpl::ViableAfterMotion(step);
    return !LinkedStepImpl::Obstruction(step, mDone ? Motion::kUndo : Motion::kRedo, kNobody)
                .has_value();
}

// A part that its history would not move (code that the move called changed
// that history): its action alone, without the history's notifications.
void LinkedStepImpl::MoveAlone(Part& ioPart, bool inUndo)
{
    if (inUndo) {
        ioPart.UndoSelf();
        if (!ioPart.mAction->IsDone())
            ioPart.mDone = false;
    } else {
        ioPart.RedoSelf();
        if (ioPart.mAction->IsDone())
            ioPart.MarkActionDone();
    }
}

void LinkedStep::Part::RedoSelf()
{
    mAction->Redo();
}

void LinkedStep::Part::UndoSelf()
{
    mAction->Undo();
}

// ---------------------------------------------------------------------------
// Posting

LinkedStep::LinkedStep(const UTF16String& inName)
    : mName(inName)
    , mMotion(Motion::kNone)
    , mExpected(kNobody)
{ }

LinkedStep::~LinkedStep() = default;

void LinkedStepImpl::CheckEntries(const std::vector<Entry>& inEntries)
{
    if (inEntries.empty())
        ReportBadEntries("!inEntries.empty()", __LINE__);
    std::vector<const void*> seen;
    seen.reserve(2 * inEntries.size());
    for (const Entry& entry : inEntries) {
        if (!entry.action)
            ReportBadEntries("entry.action != 0", __LINE__);
        if (!entry.action->IsUndoable())
            ReportBadEntries("entry.action->IsUndoable()", __LINE__);
        // GCOVR_EXCL_BR_START: dynamic_cast's test for a null operand (an
        // empty action was refused above)
        if (dynamic_cast<const Part*>(entry.action.get()) != nullptr)
            ReportBadEntries("entry.action is not a linked step's part", __LINE__);
        // GCOVR_EXCL_BR_STOP
        seen.push_back(&entry.history);
        seen.push_back(entry.action.get());
    }
    std::sort(seen.begin(), seen.end(), std::less<const void*>());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        ReportBadEntries("each history and each action given once", __LINE__);
}

boost::intrusive_ptr<LinkedStep> LinkedStep::Post(
    const std::vector<Entry>& inEntries, const UTF16String& inName)
{
    LinkedStepImpl::CheckEntries(inEntries);
    boost::intrusive_ptr<LinkedStep> step(new LinkedStep(inName));
    step->mParticipants.reserve(inEntries.size());
    std::vector<ActionPtr> parts;
    parts.reserve(inEntries.size());
    for (std::size_t i = 0; i < inEntries.size(); ++i) {
        // GCOVR_EXCL_BR_START: the clean-up after a throwing constructor (a
        // part's constructor copies an empty name and a pointer: it allocates
        // nothing)
        auto* part = new Part(*step, i, inEntries[i].action);
        // GCOVR_EXCL_BR_STOP
        parts.emplace_back(part);
        step->mParticipants.push_back({ &inEntries[i].history, part });
    }
    if (!LinkedStepImpl::DoActions(parts))
        return {};
    for (const ActionPtr& part : parts) {
        Action& action = *static_cast<Part&>(*part).mAction;
        part->SetBeforeRestorer(action.ReleaseBeforeRestorer());
        part->SetAfterRestorer(action.ReleaseAfterRestorer());
        static_cast<Part&>(*part).MarkActionDone();
    }
    LinkedStepImpl::PostParts(*step, parts);
    return step;
}

// The actions are done outside every history, so that a failure leaves
// every history untouched. An action that was done already is not undone by
// the roll-back.
bool LinkedStepImpl::DoActions(const std::vector<ActionPtr>& inParts)
{
    std::vector<Action*> done;
    done.reserve(inParts.size());
    const auto undoDone = [&done]() noexcept {
        for (auto action = done.rbegin(); action != done.rend(); ++action) {
            try {
                (*action)->Undo();
            } catch (...) { // NOLINT(bugprone-empty-catch): the first failure goes on
            }
        }
    };
    try {
        for (const ActionPtr& part : inParts) {
            Action& action = *static_cast<const Part&>(*part).mAction;
            if (action.IsDone())
                continue;
            action.Redo();
            if (!action.IsDone()) {
                undoDone();
                return false;
            }
            done.push_back(&action);
        }
    } catch (...) {
        undoDone();
        throw;
    }
    return true;
}

void LinkedStepImpl::PostParts(LinkedStep& ioStep, const std::vector<ActionPtr>& inParts)
{
    KeptAlive histories;
    histories.reserve(ioStep.mParticipants.size());
    for (const Participant& participant : ioStep.mParticipants)
        histories.push_back(detail::KeepAliveIfManaged(*participant.history));
    std::exception_ptr firstFailure;
    {
        const detail::SaveAndRestore<Motion> posting(ioStep.mMotion, Motion::kPost);
        for (std::size_t i = 0; i < inParts.size(); ++i) {
            try {
                ioStep.mParticipants[i].history->PostAction(inParts[i]);
            } catch (...) {
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
        }
    }
    // A part that is gone has broken the step already (PartGone), which ends
    // the search.
    for (std::size_t i = 0; i < ioStep.mParticipants.size() && !ioStep.mBroken; ++i) {
        const Participant& participant = ioStep.mParticipants[i];
        if (!IsListed(*participant.history, participant.part))
            Break(ioStep, firstFailure ? Obstacle::kBroken : Obstacle::kRemoved, i);
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// ---------------------------------------------------------------------------
// Moving

boost::intrusive_ptr<LinkedStep> LinkedStep::Of(const Action* inAction) noexcept
{
    const auto* part = dynamic_cast<const Part*>(inAction);
    return part != nullptr ? part->mStep : boost::intrusive_ptr<LinkedStep>();
}

MultiUndoer* LinkedStep::GetHistory(std::size_t inIndex) const noexcept
{
    return inIndex < mParticipants.size() ? mParticipants[inIndex].history : nullptr;
}

LinkedStep::Part* LinkedStep::GetPart(std::size_t inIndex) const noexcept
{
    return inIndex < mParticipants.size() ? mParticipants[inIndex].part : nullptr;
}

bool LinkedStep::IsDone() const noexcept
{
    return std::all_of(
        mParticipants.begin(), mParticipants.end(), [](const Participant& inParticipant) {
            return inParticipant.part != nullptr && inParticipant.part->IsDone();
        });
}

bool LinkedStep::IsStale() const noexcept
{
    return mBroken.has_value();
}

std::optional<LinkedStep::Refusal> LinkedStep::WhyNotUndo() const
{
    return LinkedStepImpl::Obstruction(*this, Motion::kUndo, kNobody);
}

std::optional<LinkedStep::Refusal> LinkedStep::WhyNotRedo() const
{
    return LinkedStepImpl::Obstruction(*this, Motion::kRedo, kNobody);
}

void LinkedStep::Undo()
{
    // Held to the end: the move may release the last part, and with it the
    // last other reference to this step.
    const auto self = detail::KeepAliveIfManaged(*this);
    if (mMotion == Motion::kNone)
        LinkedStepImpl::Move(*this, Motion::kUndo, kNobody);
}

void LinkedStep::Redo()
{
    // Held to the end: the move may release the last part, and with it the
    // last other reference to this step.
    const auto self = detail::KeepAliveIfManaged(*this);
    if (mMotion == Motion::kNone)
        LinkedStepImpl::Move(*this, Motion::kRedo, kNobody);
}

// The participants are checked in order, each fully, so that the obstacle
// reported is the first participant's. A part found missing from its history
// makes the step stale for good. A part that is its history's next step is
// listed there; only when it is not, or for `inInitiator` (whose own history
// is already moving it, so its position is not checked), is the list
// searched.
std::optional<LinkedStep::Refusal> LinkedStepImpl::Obstruction(
    const LinkedStep& inStep, Motion inMotion, std::size_t inInitiator)
{
    if (inStep.mBroken)
        return inStep.mBroken;
    if (inStep.mMotion != Motion::kNone)
        return Refusal { Obstacle::kBusy, inStep.mExpected };
    // A part that is gone has broken the step already (PartGone).
    const bool undo = inMotion == Motion::kUndo;
    for (std::size_t i = 0; i < inStep.mParticipants.size(); ++i) {
        const Participant& participant = inStep.mParticipants[i];
        const Part& part = *participant.part;
        const MultiUndoer& history = *participant.history;
        const bool isNext = i != inInitiator && NextStepOf(history, undo) == &part;
        if (!isNext && !IsListed(history, &part)) {
            Break(inStep, Obstacle::kRemoved, i);
            return inStep.mBroken;
        }
        if (part.IsDone() != undo)
            return Refusal { Obstacle::kWrongState, i };
        if (undo ? !part.mAction->CanUndo() : !part.mAction->CanRedo())
            return Refusal { Obstacle::kNotViable, i };
        if (!isNext && i != inInitiator)
            return Refusal { Obstacle::kMovedOn, i };
    }
    return std::nullopt;
}

// Asked from code that a move calls (a history's notifications): the answer
// for the state after the move, when every part will be undone (redone). The
// move holds every part, so none is gone.
bool LinkedStepImpl::ViableAfterMotion(const LinkedStep& inStep)
{
    for (const Participant& participant : inStep.mParticipants) {
        const bool fits = inStep.mMotion == Motion::kUndo
            ? NothingUndoneBefore(*participant.history, participant.part)
            : NothingDoneAfter(*participant.history, participant.part);
        if (!fits)
            return false;
    }
    return true;
}

bool LinkedStepImpl::AllActionsViable(const LinkedStep& inStep)
{
    return std::all_of(inStep.mParticipants.begin(), inStep.mParticipants.end(),
        [](const Participant& inParticipant) {
            return inParticipant.part == nullptr || inParticipant.part->mAction->StillViable();
        });
}

// Whether the part is what its history's Undo() (Redo()) would pick: asked
// for every kept part by every trim.
bool LinkedStepImpl::IsNextStepOf(const LinkedStep& inStep, const Part& inPart)
{
    return NextStepOf(*inStep.mParticipants[inPart.mIndex].history, inPart.IsDone()) == &inPart;
}

void LinkedStepImpl::Move(LinkedStep& ioStep, Motion inMotion, std::size_t inInitiator)
{
    if (Obstruction(ioStep, inMotion, inInitiator))
        return;
    // Every part and every managed history stays alive to the end of the
    // move, whatever the code that it calls releases.
    HeldParts parts;
    KeptAlive histories;
    parts.reserve(ioStep.mParticipants.size());
    histories.reserve(ioStep.mParticipants.size());
    for (const Participant& participant : ioStep.mParticipants) {
        parts.emplace_back(participant.part);
        histories.push_back(detail::KeepAliveIfManaged(*participant.history));
    }
    const bool undo = inMotion == Motion::kUndo;
    const std::size_t n = ioStep.mParticipants.size();
    Indices moved;
    moved.reserve(n);
    bool complete = true;
    try {
        const detail::SaveAndRestore<Motion> moving(ioStep.mMotion, inMotion);
        for (std::size_t k = 0; k < n && complete; ++k)
            complete = MoveOne(ioStep, inMotion, undo ? n - 1 - k : k, inInitiator, moved);
    } catch (...) {
        RollBack(ioStep, inMotion, moved, inInitiator);
        throw;
    }
    if (!complete) {
        RollBack(ioStep, inMotion, moved, inInitiator);
        return;
    }
    if (inInitiator != kNobody) {
        Part& initiator = static_cast<Part&>(*parts[inInitiator]);
        if (undo)
            initiator.mDone = false;
        else
            initiator.MarkActionDone();
    }
}

// Moves participant `inIndex`: the initiator's action directly, any other
// part through its own history's Undo() or Redo(). Records the index in
// `ioMoved` when the part moved, also when the call then throws. Returns
// whether it moved.
bool LinkedStepImpl::MoveOne(LinkedStep& ioStep, Motion inMotion, std::size_t inIndex,
    std::size_t inInitiator, Indices& ioMoved)
{
    const bool undo = inMotion == Motion::kUndo;
    Part& part = *ioStep.mParticipants[inIndex].part;
    Action& action = inIndex == inInitiator ? *part.mAction : part;
    const auto hasMoved = [&action, undo, &ioMoved, inIndex]() {
        const bool result = action.IsDone() != undo;
        if (result)
            ioMoved.push_back(inIndex);
        return result;
    };
    if (inIndex == inInitiator) {
        try {
            undo ? action.Undo() : action.Redo();
        } catch (...) {
            hasMoved();
            throw;
        }
        return hasMoved();
    }
    MultiUndoer& history = *ioStep.mParticipants[inIndex].history;
    const ActionPtr next = undo ? history.CouldUndoAction() : history.CouldRedoAction();
    if (next.get() != &part)
        return false;
    const detail::SaveAndRestore<std::size_t> expected(ioStep.mExpected, inIndex);
    try {
        undo ? history.Undo() : history.Redo();
    } catch (...) {
        hasMoved();
        throw;
    }
    return hasMoved();
}

// Moves the moved parts back, the last moved first, through their histories
// where those would move them, directly otherwise. A roll-back is final: a
// part that does not come back (or throws) leaves the step stale, and the
// first failure is not replaced by the roll-back's.
void LinkedStepImpl::RollBack(
    LinkedStep& ioStep, Motion inMotion, const Indices& inMoved, std::size_t inInitiator) noexcept
{
    const Motion back = inMotion == Motion::kUndo ? Motion::kRedo : Motion::kUndo;
    const bool undo = back == Motion::kUndo;
    const detail::SaveAndRestore<Motion> moving(ioStep.mMotion, back);
    for (auto index = inMoved.rbegin(); index != inMoved.rend(); ++index) {
        Part& part = *ioStep.mParticipants[*index].part;
        const bool initiator = *index == inInitiator;
        Action& action = initiator ? *part.mAction : part;
        try {
            Indices ignored;
            if (initiator)
                undo ? action.Undo() : action.Redo();
            else if (!MoveOne(ioStep, back, *index, inInitiator, ignored) && part.IsDone() == undo)
                MoveAlone(part, back == Motion::kUndo);
        } catch (...) { // NOLINT(bugprone-empty-catch): the first failure goes on
        }
        if (action.IsDone() == undo)
            Break(ioStep, Obstacle::kBroken, *index);
    }
}

void LinkedStepImpl::PartGone(LinkedStep& ioStep, std::size_t inIndex) noexcept
{
    ioStep.mParticipants[inIndex].part = nullptr;
    ioStep.mParticipants[inIndex].history = nullptr;
    Break(ioStep, Obstacle::kRemoved, inIndex);
}

void LinkedStepImpl::Break(
    const LinkedStep& inStep, Obstacle inObstacle, std::size_t inIndex) noexcept
{
    if (!inStep.mBroken)
        inStep.mBroken = Refusal { inObstacle, inIndex };
}

} // namespace qelundo
