// Drives a BudgetedUndoer and the model of BudgetModel.h with the same
// sequence of operations, read from the fuzzer's input: posts with given and
// asked costs, undo, redo, jumps, undo for good, clearing, coalesced growth,
// group scopes, costs that change while listed, viability that changes, and
// live changes of the budget, the minimum and the level limit. After every
// operation it stops the process at the first difference: the list with its
// done flags, every serial number, the base and current numbers, every cost
// and the total. It also checks, without the model, that the total is within
// the budget unless only the minimum remains, that no action was released
// twice and that every listed action is alive, and at the end that every
// action was released exactly once.
#include <qelundo/qelundo.h>

#include "BudgetModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelundo::fuzz {
namespace {

using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

struct Session;

// An action named by its id, whose viability the session sets and whose
// release it counts.
class CountedAction : public Action {
public:
    CountedAction(Session& ioSession, int inId, bool inUndoable);
    ~CountedAction() override;

protected:
    bool DoStillViable() const override;
    void RedoSelf() override { }
    void UndoSelf() override { }

private:
    // Held by reference and written to by the destructor, so the session must outlive every action
    // made on it.
    Session& mSession;
    int mId;
};

struct Session {
    Model model;
    // Three kinds of value: a missing entry means not released yet, a positive number counts the
    // destructor runs, and -1 marks a step or group that the library built, whose release nothing
    // here can count.
    std::map<int, int> released; // by id
    std::map<int, bool> viable; // plain actions only

    // The id is also the action's index in `model.actions`. The code below relies on this when it
    // indexes that list with an id.
    int NewId(ModelAction inAction) { return model.Add(inAction); }
};

CountedAction::CountedAction(Session& ioSession, int inId, bool inUndoable)
    : Action(inUndoable, false, UTF8ToUTF16(std::to_string(inId)))
    , mSession(ioSession)
    , mId(inId)
{ }

CountedAction::~CountedAction()
{
    ++mSession.released[mId];
}

bool CountedAction::DoStillViable() const
{
    // `operator[]` would insert false for an unknown id, so `newPlain` records the viability
    // before it makes the action.
    return mSession.viable[mId];
}

[[noreturn]] void Fail(const std::string& inWhat)
{
    std::fprintf(stderr, "budget fuzzer: %s\n", inWhat.c_str());
    std::abort();
}

// The action string is the only link between a library object and its model entry. `std::stoi`
// throws on text that is not a number, so groups and coalesced steps are given their id as name
// too.
int IdOf(const Action& inAction)
{
    return std::stoi(UTF16ToUTF8(inAction.GetActionString()));
}

class Input {
public:
    Input(const std::uint8_t* inData, std::size_t inSize)
        : mData(inData)
        , mSize(inSize)
    { }
    bool More() const { return mAt < mSize; }
    // Past the end every byte is 0, so an operation that starts on the last byte still runs to its
    // end, with zeros for its arguments.
    std::uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

void Compare(const BudgetedUndoer& inHistory, const BudgetModelHistory& inModel,
    const Session& inSession, const char* inOperation)
{
    const auto fail = [&](const std::string& inWhat) {
        Fail(std::string("after ") + inOperation + ": " + inWhat);
    };
    // Must come first: the loop below indexes the model's list by the library's position and
    // relies on equal lengths.
    if (inHistory.size() != inModel.list.size())
        fail("size " + std::to_string(inHistory.size())
            + " != " + std::to_string(inModel.list.size()));
    std::size_t i = 0;
    for (const ActionPtr& action : inHistory) {
        const int id = IdOf(*action);
        const int expected = inModel.list[i++];
        if (id != expected)
            fail("action " + std::to_string(id) + " where " + std::to_string(expected));
        if (action->IsDone() != inModel.Done(id))
            fail("done flag of " + std::to_string(id));
        // The library returns an optional here. An empty one equals no number, so a listed action
        // without a serial number fails as well.
        if (inHistory.GetSerialNumber(action.get()) != inModel.serials.at(id))
            fail("serial number of " + std::to_string(id));
        if (inHistory.GetCost(action.get()) != inModel.costs.at(id))
            fail("cost of " + std::to_string(id));
        const auto released = inSession.released.find(id);
        // Only a positive count is a fault, since a listed group or step made by the library has
        // -1 here.
        if (released != inSession.released.end() && released->second > 0)
            fail("listed action " + std::to_string(id) + " was released");
    }
    if (inHistory.GetBaseSerialNumber() != inModel.base)
        fail("base serial number");
    if (inHistory.GetCurSerialNumber() != inModel.CurrentSerial())
        fail("current serial number");
    if (inHistory.GetTotalCost() != inModel.Total())
        fail("total " + std::to_string(inHistory.GetTotalCost())
            + " != " + std::to_string(inModel.Total()));
    // Without the model: the budget holds unless only the minimum remains.
    if (inHistory.GetMemoryBudget() != BudgetedUndoer::kNoBudget
        && inHistory.GetTotalCost() > inHistory.GetMemoryBudget()
        && inHistory.size() > inHistory.GetMinimumLevels())
        fail("over the budget with more than the minimum");
    for (const auto& [id, count] : inSession.released)
        if (count > 1)
            fail("action " + std::to_string(id) + " released twice");
}

// Bytes 0 to 239 are the cost itself and 240 to 255 mean that none is given: 0xEF posts with cost
// 239, 0xF0 with no cost.
std::optional<std::uint64_t> GivenCost(Input& ioInput)
{
    const std::uint8_t byte = ioInput.Byte();
    if (byte >= 0xF0)
        return std::nullopt; // asked of the cost function
    return byte;
}

// Each operation runs on the library first, then on the model, then both are compared. The history
// and the step are locals, so returning drops the references held here before the caller counts
// the releases.
void Run(Input& ioInput, Session& ioSession)
{
    // 0 to 9 are real limits, while 10 and 11 both stand for unlimited. The level limit operation
    // below maps its byte the same way.
    const std::int32_t limit = ioInput.Byte() % 12;
    BudgetedUndoer history(limit >= 10 ? MultiUndoer::kUnlimitedLevels : limit);
    BudgetModelHistory model(ioSession.model, limit >= 10 ? MultiUndoer::kUnlimitedLevels : limit);
    // The library's cost function reads the model's own map, so both sides get the same answer
    // whenever either asks.
    std::map<int, std::uint64_t>& answers = model.answers;
    const BudgetedUndoer::CostFunction ask
        = [&answers](const Action& inAction) { return answers[IdOf(inAction)]; };
    // This reference can keep a step alive after the history has dropped or undone it. Passing
    // such a step to `PostCoalesced` tests that the library refuses to grow it.
    boost::intrusive_ptr<CoalescingAction> step; // the step that coalescing grows
    int stepId = -1;

    const auto newPlain = [&](bool inUndoable) {
        ModelAction plain;
        plain.undoable = inUndoable;
        const int id = ioSession.NewId(plain);
        ioSession.viable[id] = true;
        answers[id] = ioInput.Byte();
        return ActionPtr(new CountedAction(ioSession, id, inUndoable));
    };
    // Returns -1 for an empty list, which also avoids a modulo by zero. With three actions listed,
    // byte 7 picks index 1.
    const auto listedAt = [&](std::uint8_t inByte) -> int {
        return model.list.empty() ? -1 : model.list[inByte % model.list.size()];
    };

    while (ioInput.More()) {
        const std::uint8_t operation = ioInput.Byte() % 16;
        const char* name = "";
        switch (operation) {
        case 0:
        case 1: {
            name = "post";
            // This reference keeps the action alive for `IdOf` after the post, even if the post
            // trimmed it at once, as the model does with a level limit of 1. It ends with the
            // block, so `Compare` sees the release already counted.
            const ActionPtr action = newPlain(true);
            const std::optional<std::uint64_t> given = GivenCost(ioInput);
            if (given)
                history.PostAction(action, *given);
            else
                history.PostAction(action);
            model.Post(IdOf(*action), given);
            break;
        }
        case 2:
            name = "undo";
            history.Undo();
            model.Undo();
            break;
        case 3:
            name = "redo";
            history.Redo();
            model.Redo();
            break;
        case 4: {
            name = "jump";
            // The range goes one past the last valid level. With three actions listed the targets
            // are 0 (all done) to 4; the model moves nothing for 4, and the library must agree.
            const auto target = static_cast<std::int32_t>(ioInput.Byte() % (model.list.size() + 2));
            history.GotoLevel(target);
            model.GotoLevel(target);
            break;
        }
        case 5:
            name = "undo for good";
            history.UndoPermanently();
            model.UndoPermanently();
            break;
        case 6: {
            name = "budget";
            const std::uint8_t byte = ioInput.Byte();
            // Bytes 0 to 254 give budgets from 0 to 1016 in steps of 4, small enough against costs
            // of up to 255 that a few actions exceed them.
            const std::uint64_t budget
                = byte == 0xFF ? BudgetedUndoer::kNoBudget : std::uint64_t { byte } * 4;
            history.SetMemoryBudget(budget);
            model.SetBudget(budget);
            break;
        }
        case 7: {
            name = "minimum";
            const std::uint64_t minimum = ioInput.Byte() % 6;
            history.SetMinimumLevels(minimum);
            model.SetMinimum(minimum);
            break;
        }
        case 8: {
            name = "level limit";
            const std::uint8_t byte = ioInput.Byte() % 12;
            const std::int32_t levels = byte >= 10 ? MultiUndoer::kUnlimitedLevels : byte;
            history.SetMaxLevels(levels);
            model.SetMaxLevels(levels);
            break;
        }
        case 9: {
            name = "set cost";
            const int id = listedAt(ioInput.Byte());
            // Read before the id is tested, so the operation takes two bytes whether or not
            // anything is listed.
            const std::uint64_t cost = ioInput.Byte();
            if (id >= 0) {
                for (const ActionPtr& action : history)
                    if (IdOf(*action) == id) {
                        // The new cost can trim the list at once and invalidate the loop's
                        // iterator, so the loop must be left right after this call.
                        history.SetCost(action.get(), cost);
                        break;
                    }
                model.SetCost(id, cost);
            }
            break;
        }
        case 10: {
            name = "cost function";
            const std::uint8_t byte = ioInput.Byte();
            if (byte >= 0xC0) {
                // Flipped first, because the next line reads the new value. Costs already recorded
                // stay as they are on both sides.
                model.costFunction = !model.costFunction;
                history.SetCostFunction(model.costFunction ? ask : nullptr);
            } else if (const int id = listedAt(byte); id >= 0) {
                answers[id] = ioInput.Byte(); // seen when it next moves or grows
            }
            break;
        }
        case 11: {
            name = "coalesce";
            const ActionPtr change = newPlain(true);
            const std::optional<std::uint64_t> given = GivenCost(ioInput);
            // Asked before the library runs, while the model still shows the state that the
            // library will decide on. The answer also settles whether an id must be reserved for a
            // new step.
            if (model.CanGrow(stepId)) {
                const auto grown = given ? history.PostCoalesced(change, step, *given)
                                         : history.PostCoalesced(change, step);
                if (grown != step)
                    Fail("the step did not grow");
                // A given cost is added to the step's: 40 grown with 5 becomes 45. With none
                // given, the step's current answer replaces the 40 if the cost function is on;
                // otherwise it stays 40.
                model.Grow(stepId, IdOf(*change), given);
            } else {
                ModelAction composite;
                composite.kind = Kind::kGroup;
                const int id = ioSession.NewId(composite);
                answers[id] = ioInput.Byte();
                // The library makes the step; this one stands for it in the
                // model and names it, so that the step's name is its id.
                ioSession.model.AddChild(id, IdOf(*change));
                // The old step is passed although it cannot grow. If the library grew it anyway,
                // the lists or serial numbers would differ in `Compare`.
                const auto newStep = given
                    ? history.PostCoalesced(change, step, *given, UTF8ToUTF16(std::to_string(id)))
                    : history.PostCoalesced(change, step, UTF8ToUTF16(std::to_string(id)));
                ioSession.released[id] = -1; // the library's own class: not counted
                model.Post(id, given);
                step = newStep;
                stepId = id;
            }
            break;
        }
        case 12:
            name = "close step";
            // With no step held, the test stops before reading a byte, so the next byte is already
            // the next operation.
            if (step && (ioInput.Byte() & 1)) {
                step->Close();
                // The closed step stays held, so a later coalesce offers it to the library, which
                // must start a new one.
                ioSession.model.actions[static_cast<std::size_t>(stepId)].closed = true;
            } else {
                step.reset();
                stepId = -1;
            }
            break;
        case 13: {
            name = "group";
            ModelAction composite;
            composite.kind = Kind::kGroup;
            const int id = ioSession.NewId(composite);
            answers[id] = ioInput.Byte();
            const int children = 1 + ioInput.Byte() % 3;
            {
                ActionGroup group(history, UTF8ToUTF16(std::to_string(id)));
                for (int k = 0; k < children; ++k) {
                    const ActionPtr child = newPlain(true);
                    group.Add(child);
                    // The library does each child as it is added, so the model redoes it here,
                    // before the group itself is posted.
                    ioSession.model.Redo(IdOf(*child));
                    ioSession.model.AddChild(id, IdOf(*child));
                }
                group.Commit();
            }
            ioSession.released[id] = -1; // the library's own class: not counted
            model.Post(id, std::nullopt);
            break;
        }
        case 14: {
            name = "clear";
            // The two branches leave different base numbers. After three done actions numbered 1
            // to 3, the clearing action keeps 3 as the base, while an action that is not undoable
            // takes number 4 and makes that the base.
            if (ioInput.Byte() & 1) {
                ModelAction clear;
                clear.kind = Kind::kClear;
                clear.undoable = false;
                ioSession.NewId(clear);
                history.PostAction(new ClearUndoStackAction);
                // The clearing action is not named by its id, so the id is taken from its place as
                // the newest model entry.
                model.Post(static_cast<int>(ioSession.model.actions.size()) - 1, std::nullopt);
            } else {
                const ActionPtr once = newPlain(false);
                // The cost must leave no trace: the model empties its list here, so its total is
                // 0.
                history.PostAction(once, 77);
                model.Post(IdOf(*once), 77);
            }
            break;
        }
        case 15: {
            name = "viability";
            const int id = listedAt(ioInput.Byte());
            // Steps and groups have no entry in `viable`. Their children are not listed
            // themselves, so they are not picked here and stay viable.
            if (id >= 0
                && ioSession.model.actions[static_cast<std::size_t>(id)].kind == Kind::kPlain) {
                ioSession.viable[id] = !ioSession.viable[id];
                ioSession.model.actions[static_cast<std::size_t>(id)].viable = ioSession.viable[id];
            }
            break;
        }
        default:
            break;
        }
        Compare(history, model, ioSession, name);
    }
}

} // namespace
} // namespace qelundo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using namespace qelundo::fuzz;
    // Declared outside the block below, so that it still exists when the last actions are
    // destroyed and report to it.
    Session session;
    {
        Input input(inData, inSize);
        Run(input, session);
    }
    // Nothing lost: every counted action was released exactly once.
    for (std::size_t id = 0; id < session.model.actions.size(); ++id) {
        const auto released = session.released.find(static_cast<int>(id));
        const int count = released == session.released.end() ? 0 : released->second;
        const bool counted = count != -1;
        // A count of 0 here is a leak and one above 1 a double release. Clearing actions are left
        // out because they are the library's own class and have no counting destructor.
        if (counted && session.model.actions[id].kind != Kind::kClear && count != 1)
            Fail("action " + std::to_string(id) + " released " + std::to_string(count) + " times");
    }
    return 0;
}
