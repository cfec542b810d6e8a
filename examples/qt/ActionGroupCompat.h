// The shapes editor groups the steps of a drag into one history step with
// qelundo::ActionGroup. Until the library ships that class, this header gives
// a minimal one with the same interface: Add does the child at once and
// keeps it, Commit posts one step (nothing when empty), Cancel takes back
// what the group did, and a group that is neither committed nor cancelled
// takes its children back when it goes.
#pragma once

#if __has_include(<qelundo/ActionGroup.h>)
#include <qelundo/ActionGroup.h>
#else

#include <qelundo/qelundo.h>

#include <utility>
#include <vector>

namespace qelundo {

class ActionGroup {
public:
    ActionGroup(MultiUndoer& ioHistory, const qelcore::utility::UTF16String& inName)
        : mHistory(ioHistory)
        , mName(inName)
    { }
    ActionGroup(const ActionGroup&) = delete;
    ActionGroup& operator=(const ActionGroup&) = delete;
    ~ActionGroup()
    {
        try {
            Cancel();
        } catch (...) { }
    }

    void Add(ActionPtr inAction)
    {
        inAction->Redo();
        mDone.push_back(std::move(inAction));
    }

    void Commit()
    {
        if (mDone.empty())
            return;
        mHistory.PostAction(new Step(mName, std::exchange(mDone, {})));
    }

    void Cancel()
    {
        while (!mDone.empty()) {
            mDone.back()->Undo();
            mDone.pop_back();
        }
    }

private:
    // The children, already done: posting it does nothing more.
    class Step : public Action {
    public:
        Step(const qelcore::utility::UTF16String& inName, std::vector<ActionPtr> inChildren)
            : Action(true, true, inName)
            , mChildren(std::move(inChildren))
        { }

    protected:
        void RedoSelf() override
        {
            for (const ActionPtr& child : mChildren)
                child->Redo();
        }
        void UndoSelf() override
        {
            for (auto child = mChildren.rbegin(); child != mChildren.rend(); ++child)
                (*child)->Undo();
        }

    private:
        std::vector<ActionPtr> mChildren;
    };

    MultiUndoer& mHistory;
    qelcore::utility::UTF16String mName;
    std::vector<ActionPtr> mDone;
};

} // namespace qelundo

#endif
