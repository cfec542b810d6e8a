// Nested composites for the tests of histories destroyed while a program or
// a thread ends. Everything they record is trivially destructible and of
// static or thread storage duration, so that it can be read after every
// other object of the program or thread is gone.
#pragma once

#include <qelundo/ClearUndoStackAction.h>
#include <qelundo/MultiAction.h>
#include <qelundo/MultiUndoer.h>

#include <cstdio>

namespace exit_test {

/// What the actions of one history recorded when they were destroyed.
struct Log {
    int leaves[32]; ///< The ids of the destroyed leaves, in the order destroyed.
    int leafCount;
    int compositeCount; ///< How many composites were destroyed.
};

class Leaf : public qelundo::Action {
public:
    Leaf(Log& ioLog, int inId)
        : Action(true, false, {})
        , mLog(ioLog)
        , mId(inId)
    { }
    ~Leaf() override
    {
        if (mLog.leafCount < 32)
            mLog.leaves[mLog.leafCount] = mId;
        ++mLog.leafCount;
    }

protected:
    void RedoSelf() override { }
    void UndoSelf() override { }

private:
    Log& mLog;
    int mId;
};

class Group : public qelundo::MultiAction {
public:
    explicit Group(Log& ioLog)
        : MultiAction({})
        , mLog(ioLog)
    { }
    ~Group() override { ++mLog.compositeCount; }

private:
    Log& mLog;
};

/// Returns {id+1, {id+2, id+3, {id+4}}, id+5}: three composites, five leaves.
inline qelundo::ActionPtr MakeNest(Log& ioLog, int inId)
{
    const boost::intrusive_ptr<Group> innermost(new Group(ioLog));
    innermost->AddAction(new Leaf(ioLog, inId + 4));
    const boost::intrusive_ptr<Group> inner(new Group(ioLog));
    inner->AddAction(new Leaf(ioLog, inId + 2));
    inner->AddAction(new Leaf(ioLog, inId + 3));
    inner->AddAction(innermost);
    const boost::intrusive_ptr<Group> outer(new Group(ioLog));
    outer->AddAction(new Leaf(ioLog, inId + 1));
    outer->AddAction(inner);
    outer->AddAction(new Leaf(ioLog, inId + 5));
    return outer;
}

/// Returns a chain of `inDepth` composites around the leaf `inId`: deeper
/// than any room a destruction keeps inline.
inline qelundo::ActionPtr MakeChain(Log& ioLog, int inId, int inDepth)
{
    qelundo::ActionPtr chain(new Leaf(ioLog, inId));
    for (int i = 0; i < inDepth; ++i) {
        const boost::intrusive_ptr<Group> group(new Group(ioLog));
        group->AddAction(chain);
        chain = group;
    }
    return chain;
}

/// Destroys a nest now, so that whatever state the library keeps for a
/// thread exists before the objects that the test destroys at the end.
inline void DestroyANestNow()
{
    static thread_local Log scratch {};
    qelundo::MultiUndoer history(10);
    history.PostAction(MakeNest(scratch, 0));
    history.PostAction(new qelundo::ClearUndoStackAction);
}

/// Returns whether `inLog` holds exactly the leaves `inExpected` (in that
/// order) and `inComposites` composites; says what differs on stderr.
template <int kCount>
bool Matches(
    const char* inWhat, const Log& inLog, const int (&inExpected)[kCount], int inComposites)
{
    bool same = inLog.leafCount == kCount && inLog.compositeCount == inComposites;
    for (int i = 0; same && i < kCount; ++i)
        same = inLog.leaves[i] == inExpected[i];
    if (!same) {
        std::fprintf(stderr,
            "%s: %d leaves destroyed (expected %d), %d composites (expected %d):", inWhat,
            inLog.leafCount, kCount, inLog.compositeCount, inComposites);
        for (int i = 0; i < inLog.leafCount && i < 32; ++i)
            std::fprintf(stderr, " %d", inLog.leaves[i]);
        std::fprintf(stderr, "\n");
    }
    return same;
}

} // namespace exit_test
