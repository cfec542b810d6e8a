// Drives two to four histories with linked and local steps, read from the
// fuzzer's input, against a model of what every history must hold, and stops
// the process at the first difference: each history's list with its done
// flags and serial numbers, its base and current number, its level, its
// document, whether the operation threw, whether each linked step is stale,
// and that each history whose steps moved was told so. Invariant throughout:
// a linked step's parts are all done or all undone.
//
// Operations: local posts, linked posts over a chosen set of histories
// (with a part that fails to be done, sometimes), undo, redo and jumps in
// any history, undo and redo of a step itself, actions told to fail,
// clears, posts that cannot be undone, undo for good, and histories
// destroyed and made again, all under small level limits.
#include <qelundo/qelundo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qelundo::fuzz {
namespace {

using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

// Thrown by Edit and by the model alike. Throws() catches this type only, so an exception of
// another type is not counted as an expected failure and leaves the session.
struct Failure { };

// Ends the process, so the checks that call it carry on as if the tested condition held, with no
// return path of their own.
[[noreturn]] void Differ(const std::string& inWhat)
{
    std::fprintf(stderr, "linked-step fuzzer: %s\n", inWhat.c_str());
    std::abort();
}

// ---------------------------------------------------------------------------
// What the library and the model share: the documents' tokens and the set of
// actions told to fail.

struct Shared {
    // Edit and Model::Fails both read this set, so library and model meet a failure at the same
    // action. An id fails in both directions until ToggleFailure takes it out.
    std::set<int> failing;
    // Filled while the library is in the middle of an operation. The next Expect() reports the
    // first one.
    std::vector<std::string> faults;
};

// An edit appends its id to its document and takes that token back out.
class Edit : public Action {
public:
    Edit(Shared& ioShared, std::vector<int>& ioDoc, int inId, bool inUndoable = true)
        : Action(inUndoable, false, UTF8ToUTF16(std::to_string(inId)))
        , mShared(ioShared)
        , mDoc(ioDoc)
        , mId(inId)
    { }

protected:
    void RedoSelf() override
    {
        // The test comes before the document changes, so a failing edit leaves no token behind.
        // The model counts on this: it throws before it calls Apply().
        if (mShared.failing.count(mId) != 0)
            throw Failure();
        mDoc.push_back(mId);
    }
    void UndoSelf() override
    {
        if (mShared.failing.count(mId) != 0)
            throw Failure();
        // Not always the last token: a jump passes over a step that declines
        // and undoes the older ones.
        const auto token = std::find(mDoc.rbegin(), mDoc.rend(), mId);
        // A reverse iterator's base() lies one past its element, hence the next(). With document 1
        // 2 3 and id 2, token is one step from rbegin, its successor's base() is begin + 1, and
        // the 2 goes.
        if (token == mDoc.rend())
            mShared.faults.push_back("undo of " + std::to_string(mId) + " not in its document");
        else
            mDoc.erase(std::next(token).base());
    }

private:
    Shared& mShared;
    std::vector<int>& mDoc;
    int mId;
};

// Records which actions each history told its observer about, and how often
// it ended an operation.
struct Told : MultiUndoerHooks {
    // Holds the ids of one operation only: Expect() empties it after its checks. Being a set, it
    // doesn't show how often an action moved.
    std::set<int> moved;
    void AfterUndo(ActionPtr inAction) override { moved.insert(IdOf(inAction)); }
    void AfterRedo(ActionPtr inAction) override { moved.insert(IdOf(inAction)); }
    // Relies on Edit giving its id in decimal as the action string. Text that is no number gives
    // 0, which matches no action because ids start at 1.
    static int IdOf(const ActionPtr& inAction)
    {
        return std::atoi(UTF16ToUTF8(inAction->GetActionString()).c_str());
    }
};

class CountingUndoer : public MultiUndoer {
public:
    explicit CountingUndoer(std::int32_t inMaxLevels)
        : MultiUndoer(inMaxLevels)
    { }
    // Set back to 0 by Expect() after each operation. CheckHistory asks only that it isn't 0 when
    // something moved, not for an exact count.
    int itemsChanged = 0;

protected:
    void OnItemsChanged() override { ++itemsChanged; }
};

// ---------------------------------------------------------------------------
// The model

struct ModelEntry {
    int id;
    std::int32_t serial;
};

// Stays in Model::actions after the action has left its history, with listed false, so that a
// group can still look up its lost parts. Ids are not reused.
struct ModelAction {
    int slot;
    int group; // -1 for a local step
    bool done;
    bool listed;
};

struct ModelGroup {
    std::vector<int> parts; // action ids, in participant order
    // Goes from false to true only. Losing one part is enough, even while the other parts are
    // still listed in their histories.
    bool stale = false;
};

struct ModelHistory {
    bool alive = false;
    std::int32_t limit = 0;
    // Oldest first. Usually done steps come before undone ones, but a jump that passes over a
    // declining step can leave a done entry after an undone one, so the scans below must not
    // assume one boundary.
    std::vector<ModelEntry> entries;
    // The last serial number given out. Clearing or trimming doesn't lower it, so within one
    // history no number is given twice.
    std::int32_t counter = 0;
    // The current number when no listed entry is done.
    std::int32_t base = 0;
    std::vector<int> doc;
};

class Model {
public:
    std::vector<ModelHistory> histories;
    std::map<int, ModelAction> actions;
    std::map<int, ModelGroup> groups;
    const Shared* shared = nullptr;
    // A group being posted is made stale only once its post is over.
    int posting = -1;
    // Remove() notes the group here instead of marking it stale, and PostLinked settles it after
    // the last part is recorded.
    std::set<int> lostWhilePosting;

    bool Fails(int inId) const { return shared->failing.count(inId) != 0; }

    std::int32_t Current(const ModelHistory& inHistory) const
    {
        // Takes the newest done entry, whatever lies before it: with serial 4 done, 5 undone and 6
        // done the answer is 6.
        for (auto entry = inHistory.entries.rbegin(); entry != inHistory.entries.rend(); ++entry)
            if (actions.at(entry->id).done)
                return entry->serial;
        return inHistory.base;
    }

    // Removes the half-open range from inFirst up to inLast; equal bounds remove nothing. The done
    // flags and the document stay as they are, since forgetting a step doesn't undo it.
    void Remove(ModelHistory& ioHistory, std::size_t inFirst, std::size_t inLast)
    {
        for (std::size_t i = inFirst; i < inLast; ++i) {
            ModelAction& action = actions.at(ioHistory.entries[i].id);
            action.listed = false;
            if (action.group < 0)
                continue;
            if (action.group == posting)
                lostWhilePosting.insert(action.group);
            else
                groups.at(action.group).stale = true;
        }
        ioHistory.entries.erase(ioHistory.entries.begin() + static_cast<std::ptrdiff_t>(inFirst),
            ioHistory.entries.begin() + static_cast<std::ptrdiff_t>(inLast));
    }

    void DropUndone(ModelHistory& ioHistory)
    {
        // Cuts from the first undone entry to the end, including done entries after it: of done,
        // undone, done only the first stays.
        std::size_t first = 0;
        while (first < ioHistory.entries.size() && actions.at(ioHistory.entries[first].id).done)
            ++first;
        Remove(ioHistory, first, ioHistory.entries.size());
    }

    // A group still being posted counts as viable even if it has already lost a part, because its
    // stale flag isn't settled until all its parts are recorded.
    bool ViableInTrim(int inId) const
    {
        const ModelAction& action = actions.at(inId);
        return action.group < 0 || action.group == posting || !groups.at(action.group).stale;
    }

    // Records a done action (its change already made) as a post does.
    void Record(ModelHistory& ioHistory, int inId)
    {
        // Must come before the new entry is added: appended behind undone entries, it would be cut
        // off together with them.
        DropUndone(ioHistory);
        ++ioHistory.counter;
        ioHistory.entries.push_back({ inId, ioHistory.counter });
        actions.at(inId).listed = true;
        // A limit of 4 keeps 3 entries. Limits 0 and 1 keep none, so the entry just added is
        // trimmed at once and only the base number shows that it was there.
        const std::int64_t keep = ioHistory.limit <= 1 ? 0 : ioHistory.limit - 1;
        std::int64_t number = 0;
        // Walks from the newest entry back and stops at the first one that is over the count or
        // belongs to a stale group. That entry and everything older goes.
        for (std::size_t i = ioHistory.entries.size(); i-- > 0;) {
            ++number;
            if (number > keep || !ViableInTrim(ioHistory.entries[i].id)) {
                // Read before Remove() erases the entry. With limit 3 and serials 5, 6, 7 the
                // count passes 2 at serial 5, so the base becomes 5 and 6 and 7 stay.
                ioHistory.base = ioHistory.entries[i].serial;
                Remove(ioHistory, 0, i + 1);
                break;
            }
        }
    }

    void ClearAll(ModelHistory& ioHistory) { Remove(ioHistory, 0, ioHistory.entries.size()); }

    // Returns -1 when nothing is done, which can't be confused with an id. OldestUndone does the
    // same when nothing is undone.
    int NewestDone(const ModelHistory& inHistory) const
    {
        for (auto entry = inHistory.entries.rbegin(); entry != inHistory.entries.rend(); ++entry)
            if (actions.at(entry->id).done)
                return entry->id;
        return -1;
    }
    int OldestUndone(const ModelHistory& inHistory) const
    {
        for (const ModelEntry& entry : inHistory.entries)
            if (!actions.at(entry.id).done)
                return entry.id;
        return -1;
    }

    // Makes the change without checking whether it is allowed; Step() and MoveGroup() do that
    // first. To undo, the token must be in the document, because the search result isn't compared
    // with rend().
    void Apply(int inId, bool inDo)
    {
        ModelAction& action = actions.at(inId);
        std::vector<int>& doc = histories[static_cast<std::size_t>(action.slot)].doc;
        if (inDo)
            doc.push_back(inId);
        else
            doc.erase(std::next(std::find(doc.rbegin(), doc.rend(), inId)).base());
        action.done = inDo;
    }

    // Moves the group of part `inInitiator` (or of none: -1), or declines.
    // Throws Failure after the roll-back.
    void MoveGroup(int inGroup, int inInitiator, bool inUndo)
    {
        const ModelGroup& group = groups.at(inGroup);
        if (group.stale)
            return;
        // Tests all parts before any of them moves, so declining leaves nothing to roll back. A
        // decline is a plain return, not a throw.
        for (int id : group.parts) {
            const ModelAction& action = actions.at(id);
            if (!action.listed || action.done != inUndo)
                return;
            // The calling history chose this part itself, and a jump may reach it out of turn
            // after a step that declined. Its listed and done state has already been tested above;
            // only the turn is waived.
            if (id == inInitiator)
                continue;
            const ModelHistory& history = histories[static_cast<std::size_t>(action.slot)];
            if ((inUndo ? NewestDone(history) : OldestUndone(history)) != id)
                return;
        }
        // Parts are undone in the reverse of participant order and redone in participant order.
        // The order decides which parts have moved when one fails.
        std::vector<int> order = group.parts;
        if (inUndo)
            std::reverse(order.begin(), order.end());
        std::vector<int> moved;
        for (int id : order) {
            // With parts A, B, C and A failing, an undo has moved C and B by then; the roll-back
            // redoes B, then C. Apply() doesn't ask Fails(), so the roll-back itself can't fail.
            if (Fails(id)) {
                for (auto back = moved.rbegin(); back != moved.rend(); ++back)
                    Apply(*back, inUndo);
                throw Failure();
            }
            Apply(id, !inUndo);
            moved.push_back(id);
        }
    }

    // One action's Undo() or Redo(), as a history calls it.
    void Step(int inId, bool inUndo)
    {
        const ModelAction& action = actions.at(inId);
        // A jump can hand over an entry that is already in the wanted state, such as a done step
        // lying after an undone one. It is passed over without an error.
        if (action.done != inUndo)
            return;
        if (action.group >= 0) {
            MoveGroup(action.group, inId, inUndo);
            return;
        }
        if (Fails(inId))
            throw Failure();
        Apply(inId, !inUndo);
    }

    void Undo(ModelHistory& ioHistory)
    {
        // Only this one step is tried. If its group declines, the history stays as it was and no
        // older step is undone in its place.
        const int id = NewestDone(ioHistory);
        if (id >= 0)
            Step(id, true);
    }
    void Redo(ModelHistory& ioHistory)
    {
        const int id = OldestUndone(ioHistory);
        if (id >= 0)
            Step(id, false);
    }

    void GotoLevel(ModelHistory& ioHistory, std::int32_t inTarget)
    {
        // The level is the number of undone entries: 0 means all done, the list's size means all
        // undone.
        std::int64_t level = 0;
        for (const ModelEntry& entry : ioHistory.entries)
            level += actions.at(entry.id).done ? 0 : 1;
        const auto size = static_cast<std::int64_t>(ioHistory.entries.size());
        // The run is fixed before anything moves. A step that declines isn't replaced by another,
        // so the jump may miss its target, and a Failure leaves the earlier steps of the run
        // moved.
        std::vector<int> run;
        // A target that is negative, above the size or equal to the level fits neither branch and
        // does nothing.
        if (inTarget >= 0 && inTarget < level) {
            std::size_t first = 0;
            // Ends inside the list, because a level above the target, itself at least 0, means
            // that an undone entry exists.
            while (actions.at(ioHistory.entries[first].id).done)
                ++first;
            // From level 3 to target 1 this takes two entries, the oldest undone one and the one
            // after it.
            for (std::int64_t k = 0; k < level - inTarget; ++k)
                if (first + static_cast<std::size_t>(k) < ioHistory.entries.size())
                    run.push_back(ioHistory.entries[first + static_cast<std::size_t>(k)].id);
            for (int id : run)
                Step(id, false);
        } else if (inTarget > level && inTarget <= size) {
            // Searches backwards for the newest done entry. There is one, since the level is below
            // the target and the target is at most the size.
            std::int64_t last = size - 1;
            while (!actions.at(ioHistory.entries[static_cast<std::size_t>(last)].id).done)
                --last;
            for (std::int64_t k = 0; k < inTarget - level && last - k >= 0; ++k)
                run.push_back(ioHistory.entries[static_cast<std::size_t>(last - k)].id);
            for (int id : run)
                Step(id, true);
        }
    }
};

// ---------------------------------------------------------------------------
// The session

constexpr std::int32_t kLimits[] = { 0, 1, 2, 3, 4, 6, MultiUndoer::kUnlimitedLevels };

// Each operation is run on the library first, then on the model, and then handed to Expect(),
// which compares the two and prepares the records for the next one. A new operation that leaves
// out Expect() would have its moves blamed on the operation after it.
class Session {
public:
    // The vectors get their final size here and must not grow later: edits keep references to
    // elements of mDocs, and histories are given pointers to elements of mTold.
    explicit Session(std::size_t inCount)
        : mHistories(inCount)
        , mDocs(inCount)
        , mTold(inCount)
    {
        mModel.histories.resize(inCount);
        mModel.shared = &mShared;
    }

    void Make(std::size_t inSlot, std::int32_t inLimit)
    {
        // Clears tokens that an earlier history in this slot left behind, as the new model history
        // also starts with an empty document.
        mDocs[inSlot].clear();
        mHistories[inSlot] = std::make_unique<CountingUndoer>(inLimit);
        mHistories[inSlot]->SetHooks(&mTold[inSlot]);
        ModelHistory& model = mModel.histories[inSlot];
        model = ModelHistory();
        model.alive = true;
        model.limit = inLimit;
    }

    void Destroy(std::size_t inSlot)
    {
        mHistories[inSlot].reset();
        // Marks the lost entries as unlisted and their groups as stale, so steps that had a part
        // here must report themselves stale in the histories that remain.
        mModel.ClearAll(mModel.histories[inSlot]);
        mModel.histories[inSlot].alive = false;
        Expect(false, false);
    }

    bool Alive(std::size_t inSlot) const { return mHistories[inSlot] != nullptr; }

    void PostLocal(std::size_t inSlot, bool inUndoable)
    {
        // The id is used up even if the post throws, so a later action can't be mistaken for this
        // one.
        const int id = mNextId++;
        mModel.actions[id] = { static_cast<int>(inSlot), -1, false, false };
        const bool libraryThrew = Throws([&] {
            mHistories[inSlot]->PostAction(new Edit(mShared, mDocs[inSlot], id, inUndoable));
        });
        ModelHistory& model = mModel.histories[inSlot];
        bool modelThrew = mModel.Fails(id);
        if (!modelThrew) {
            mModel.Apply(id, true);
            if (inUndoable) {
                mModel.Record(model, id);
            } else {
                // The edit's token stays in the document, but nothing is listed. The counter goes
                // up and the base follows it: from counter 5, both the base and the current number
                // become 6.
                mModel.ClearAll(model);
                ++model.counter;
                model.base = model.counter;
            }
        }
        Expect(libraryThrew, modelThrew);
    }

    void Clear(std::size_t inSlot)
    {
        mHistories[inSlot]->PostAction(new ClearUndoStackAction);
        ModelHistory& model = mModel.histories[inSlot];
        // Must be read before the entries go; afterwards Current() would return the old base. The
        // counter stays, so clearing alone doesn't change the current number.
        const std::int32_t current = mModel.Current(model);
        mModel.ClearAll(model);
        model.base = current;
        Expect(false, false);
    }

    void PostLinked(const std::vector<std::size_t>& inSlots, int inFailingPart)
    {
        std::vector<LinkedStep::Entry> entries;
        const int group = mNextGroup++;
        ModelGroup& modelGroup = mModel.groups[group];
        for (std::size_t k = 0; k < inSlots.size(); ++k) {
            const int id = mNextId++;
            mModel.actions[id] = { static_cast<int>(inSlots[k]), group, false, false };
            modelGroup.parts.push_back(id);
            entries.push_back(
                { *mHistories[inSlots[k]], new Edit(mShared, mDocs[inSlots[k]], id) });
            // Has to be in the set before LinkedStep::Post runs, so that the post meets the
            // failure.
            if (static_cast<int>(k) == inFailingPart)
                mShared.failing.insert(id);
        }
        boost::intrusive_ptr<LinkedStep> step;
        const bool libraryThrew = Throws([&] { step = LinkedStep::Post(entries); });
        entries.clear();
        const bool modelThrew = inFailingPart >= 0;
        if (modelThrew) {
            modelGroup.stale = true; // never posted: nothing can move it
        } else {
            // All parts are applied before one is recorded, and Record() must see this group as
            // being posted for every part.
            mModel.posting = group;
            for (int id : modelGroup.parts)
                mModel.Apply(id, true);
            for (int id : modelGroup.parts)
                mModel.Record(
                    mModel.histories[static_cast<std::size_t>(mModel.actions.at(id).slot)], id);
            mModel.posting = -1;
            // erase() both tests and resets the note. With limits 1 and 4, the first part is
            // trimmed at once while the second is still kept; the group then turns stale, and the
            // next post in the second history trims that part too.
            if (mModel.lostWhilePosting.erase(group) != 0)
                modelGroup.stale = true;
            // A plain pointer that keeps nothing alive; the local reference ends with this call.
            // Expect() sets it to null once no part is listed.
            mSteps[group] = step.get();
        }
        Expect(libraryThrew, modelThrew);
    }

    void Move(std::size_t inSlot, int inHow, std::int32_t inTarget)
    {
        MultiUndoer& history = *mHistories[inSlot];
        ModelHistory& model = mModel.histories[inSlot];
        // Tells Expect() which history to excuse if the operation throws. It is reset below
        // because posts and MoveStep have no such history.
        mInitiator = inSlot;
        const bool libraryThrew = Throws([&] {
            switch (inHow) {
            case 0:
                history.Undo();
                break;
            case 1:
                history.Redo();
                break;
            case 2:
                history.GotoLevel(inTarget);
                break;
            default:
                history.UndoPermanently();
                break;
            }
        });
        const bool modelThrew = ModelThrows([&] {
            switch (inHow) {
            case 0:
                mModel.Undo(model);
                break;
            case 1:
                mModel.Redo(model);
                break;
            case 2:
                mModel.GotoLevel(model, inTarget);
                break;
            default:
                mModel.Undo(model);
                // Reached only if the undo didn't throw. It also runs when nothing was undone, so
                // steps undone earlier are dropped either way.
                mModel.DropUndone(model);
                break;
            }
        });
        Expect(libraryThrew, modelThrew);
        mInitiator = kNoSlot;
    }

    // Undoes or redoes a step itself, not through a history.
    void MoveStep(std::uint8_t inChoice, bool inUndo)
    {
        std::vector<int> live;
        for (const auto& [group, step] : mSteps)
            if (step != nullptr)
                live.push_back(group);
        if (live.empty())
            return;
        const int group = live[inChoice % live.size()];
        LinkedStep* step = mSteps[group];
        const bool libraryThrew = Throws([&] { inUndo ? step->Undo() : step->Redo(); });
        // With -1 no part is excused from its turn: each must be the next one to move in its own
        // history.
        const bool modelThrew = ModelThrows([&] { mModel.MoveGroup(group, -1, inUndo); });
        Expect(libraryThrew, modelThrew);
    }

    void ToggleFailure(std::size_t inSlot, std::uint8_t inChoice)
    {
        const ModelHistory& model = mModel.histories[inSlot];
        if (model.entries.empty())
            return;
        const int id = model.entries[inChoice % model.entries.size()].id;
        // erase() returns 0 if the action wasn't failing, and only then is it added, so a second
        // choice of the same action lets it work again.
        if (mShared.failing.erase(id) == 0)
            mShared.failing.insert(id);
    }

private:
    template <class F>
    static bool Throws(F&& inCall)
    {
        try {
            inCall();
        } catch (const Failure&) {
            return true;
        }
        return false;
    }
    template <class F>
    static bool ModelThrows(F&& inCall)
    {
        return Throws(std::forward<F>(inCall));
    }

public:
    // An apostrophe marks an undone step and L a linked one: "h0: 3 4'L | doc 3" has step 3 done
    // and linked step 4 undone.
    void Trace() const
    {
        for (std::size_t slot = 0; slot < mHistories.size(); ++slot) {
            std::string text = "  h" + std::to_string(slot) + ":";
            if (!mHistories[slot]) {
                std::fprintf(stderr, "%s dead\n", text.c_str());
                continue;
            }
            for (const ActionPtr& action : *mHistories[slot])
                text += " " + UTF16ToUTF8(action->GetActionString()) + (action->IsDone() ? "" : "'")
                    + (LinkedStep::Of(action.get()) ? "L" : "");
            text += " | doc";
            for (int id : mDocs[slot])
                text += " " + std::to_string(id);
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }

private:
    void Expect(bool inLibraryThrew, bool inModelThrew)
    {
        if (inLibraryThrew != inModelThrew)
            Differ(std::string("the library ") + (inLibraryThrew ? "threw" : "did not throw"));
        if (!mShared.faults.empty())
            Differ(mShared.faults.front());
        // Runs before the steps are looked at, because the loop below goes by the model's listed
        // flags, and this proves them equal to the histories' own lists.
        for (std::size_t slot = 0; slot < mHistories.size(); ++slot)
            CheckHistory(slot, inLibraryThrew ? mInitiator : kNoSlot);
        // Steps whose parts are all gone are forgotten; their object may be.
        for (auto& [group, step] : mSteps) {
            if (step == nullptr)
                continue;
            // Worked out from the model without touching the step, whose object may no longer
            // exist.
            bool anyListed = false;
            for (int id : mModel.groups.at(group).parts)
                anyListed = anyListed || mModel.actions.at(id).listed;
            if (!anyListed) {
                step = nullptr;
                continue;
            }
            if (step->IsStale() != mModel.groups.at(group).stale)
                Differ(
                    "step " + std::to_string(group) + (step->IsStale() ? " stale" : " not stale"));
        }
        // Must follow the loop above, which sets the pointers of vanished steps to null; this
        // check dereferences the rest.
        CheckLinkedFlags();
        for (std::size_t slot = 0; slot < mHistories.size(); ++slot) {
            mTold[slot].moved.clear();
            if (mHistories[slot])
                mHistories[slot]->itemsChanged = 0;
        }
        // Only listed actions are kept, so an action posted by the next operation has no earlier
        // state and doesn't count as moved.
        mDoneBefore.clear();
        for (const auto& [id, action] : mModel.actions)
            if (action.listed)
                mDoneBefore[id] = action.done;
    }

    // `inThrewIn`: the history whose operation threw (it sends no
    // end-of-operation call), or kNoSlot.
    void CheckHistory(std::size_t inSlot, std::size_t inThrewIn)
    {
        const ModelHistory& model = mModel.histories[inSlot];
        if (!mHistories[inSlot]) {
            if (model.alive)
                Differ("history " + std::to_string(inSlot) + " missing");
            return;
        }
        const CountingUndoer& history = *mHistories[inSlot];
        const std::string where = "history " + std::to_string(inSlot) + ": ";
        // Comes first so that the index into the model's entries stays in range in the loop below.
        if (history.size() != model.entries.size())
            Differ(where + "size " + std::to_string(history.size()) + " instead of "
                + std::to_string(model.entries.size()));
        std::size_t i = 0;
        bool anyMoved = false;
        for (const ActionPtr& action : history) {
            const ModelEntry& entry = model.entries[i++];
            const int id = Told::IdOf(action);
            if (id != entry.id)
                Differ(where + "lists " + std::to_string(id) + " for " + std::to_string(entry.id));
            const ModelAction& modelAction = mModel.actions.at(id);
            if (action->IsDone() != modelAction.done)
                Differ(where + std::to_string(id) + (action->IsDone() ? " done" : " undone"));
            if (history.GetSerialNumber(action.get()) != entry.serial)
                Differ(where + "serial number of " + std::to_string(id));
            const auto before = mDoneBefore.find(id);
            // Compares the states before and after the whole operation, so a move that was rolled
            // back needs no notice.
            if (before != mDoneBefore.end() && before->second != modelAction.done) {
                anyMoved = true;
                if (mTold[inSlot].moved.count(id) == 0)
                    Differ(where + "not told that " + std::to_string(id) + " moved");
            }
        }
        // If a jump throws at its third step, the first two must still have been reported through
        // the hooks, but this history is excused from the closing call. Other histories with moved
        // parts are not.
        if (anyMoved && history.itemsChanged == 0 && inSlot != inThrewIn)
            Differ(where + "its overridable was not told of a move");
        if (history.GetBaseSerialNumber() != model.base)
            Differ(where + "base serial number");
        if (history.GetCurSerialNumber() != mModel.Current(model))
            Differ(where + "current serial number");
        if (mDocs[inSlot] != model.doc)
            Differ(where + "document");
    }

    // Asks the steps for their own flags and doesn't use the model's. Null parts are skipped, and
    // done stays -1 until the first part that is still there sets the value to match.
    void CheckLinkedFlags() const
    {
        for (const auto& [group, step] : mSteps) {
            if (step == nullptr)
                continue;
            int done = -1;
            for (std::size_t i = 0; i < step->size(); ++i) {
                const LinkedStep::Part* part = step->GetPart(i);
                if (part == nullptr)
                    continue;
                const int flag = part->IsDone() ? 1 : 0;
                if (done >= 0 && flag != done)
                    Differ("step " + std::to_string(group) + " moved in some histories only");
                done = flag;
            }
        }
    }

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    Shared mShared;
    std::size_t mInitiator = kNoSlot;
    std::vector<std::unique_ptr<CountingUndoer>> mHistories;
    std::vector<std::vector<int>> mDocs;
    std::vector<Told> mTold;
    Model mModel;
    std::map<int, LinkedStep*> mSteps; // the steps with a part still listed
    std::map<int, bool> mDoneBefore;
    int mNextId = 1;
    int mNextGroup = 0;
};

class Input {
public:
    Input(const std::uint8_t* inData, std::size_t inSize)
        : mData(inData)
        , mSize(inSize)
    { }
    bool Empty() const { return mPos >= mSize; }
    // Past the end it returns 0, so an operation cut short by the end of the input still runs,
    // with zeros for its missing bytes.
    std::uint8_t Next() { return mPos < mSize ? mData[mPos++] : 0; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

void Run(const std::uint8_t* inData, std::size_t inSize)
{
    Input input(inData, inSize);
    // Gives two to four histories; a byte of 5 gives 4. An empty input gives two histories of
    // limit 0 and no operations.
    const std::size_t count = 2 + input.Next() % 3;
    Session session(count);
    for (std::size_t slot = 0; slot < count; ++slot)
        session.Make(slot, kLimits[input.Next() % std::size(kLimits)]);
    const bool trace = std::getenv("LINKED_FUZZ_TRACE") != nullptr;
    while (!input.Empty()) {
        // All three bytes are read before anything is decided, even for a destroyed history, so
        // the state doesn't shift where the next operation begins.
        const std::uint8_t op = input.Next();
        const std::size_t slot = input.Next() % count;
        const std::uint8_t argument = input.Next();
        if (trace) {
            session.Trace();
            std::fprintf(stderr, "op %d slot %zu arg %d\n", op % 13, slot, argument);
        }
        // On a destroyed history the operation byte has another meaning: a multiple of 4 makes it
        // again with the limit chosen by the argument, and other values do nothing.
        if (!session.Alive(slot)) {
            if (op % 4 == 0)
                session.Make(slot, kLimits[argument % std::size(kLimits)]);
            continue;
        }
        switch (op % 13) {
        case 0:
        case 1:
            session.PostLocal(slot, true);
            break;
        case 2:
        case 3: {
            // The chosen slot always takes part, and the low argument bits add others: argument 5
            // with slot 1 of four gives 0, 1, 2. Each history appears once, in ascending order.
            std::vector<std::size_t> slots;
            for (std::size_t s = 0; s < count; ++s)
                if (session.Alive(s) && (s == slot || ((argument >> s) & 1U) != 0))
                    slots.push_back(s);
            if (slots.size() < 2)
                break;
            // The top bit asks for a failure and bits 4 and 5 name the part: 0xA0 gives 10 % 4 =
            // 2, the third part. With only two histories the next line turns that into no failure.
            const int failing = (argument & 0x80U) != 0 ? (argument >> 4) % 4 : -1;
            session.PostLinked(slots, failing < static_cast<int>(slots.size()) ? failing : -1);
            break;
        }
        case 4:
            session.Move(slot, 0, 0);
            break;
        case 5:
            session.Move(slot, 1, 0);
            break;
        case 6:
            // Targets run from 0 to 7 and may exceed the list's size, which tests that such a jump
            // does nothing.
            session.Move(slot, 2, argument % 8);
            break;
        case 7:
            session.Move(slot, 3, 0);
            break;
        case 8:
            session.ToggleFailure(slot, argument);
            break;
        case 9:
            session.MoveStep(argument, (argument & 1U) != 0);
            break;
        case 10:
            (argument & 1U) != 0 ? session.Clear(slot) : session.PostLocal(slot, false);
            break;
        case 11:
            (argument % 4 == 0) ? session.Destroy(slot) : session.Move(slot, 0, 0);
            break;
        default:
            session.PostLocal(slot, true);
            break;
        }
    }
}

} // namespace
} // namespace qelundo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    // Written before the run, so the input is already on disk if Differ() aborts. Each call
    // overwrites the file, which leaves the last input in it.
    if (const char* dump = std::getenv("LINKED_FUZZ_DUMP")) {
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fwrite(inData, 1, inSize, f);
            std::fclose(f);
        }
    }
    qelundo::fuzz::Run(inData, inSize);
    return 0;
}
