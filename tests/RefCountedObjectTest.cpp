/*
 * Checks the reference count that lives inside each RefCountedObject and is driven by
 * boost::intrusive_ptr: a new object starts at zero, pointers raise and lower the count, and the
 * drop back to zero deletes the object unless SetNoAutoDelete has turned that off. The helper
 * classes report their destruction by incrementing a counter that the test owns, so each test
 * declares its counter before the pointers that may still update it. Copies and assignments are
 * checked to leave the count and the flag with the object they belong to. Further tests cover
 * threads racing to drop the last references, references taken during destruction, and qelundo
 * classes.
 */
#include <qelcore/RefCountedObject.h>

#include <qelundo/qelundo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using qelcore::utility::RefCountedObject;

// Pointers to a base class may delete a derived object, as CopyablePtr does with CopiedWhileDying
// below; without a virtual destructor that is undefined behaviour.
static_assert(std::has_virtual_destructor_v<RefCountedObject>);
static_assert(!std::is_copy_constructible_v<qelundo::Action>);
static_assert(!std::is_copy_assignable_v<qelundo::Action>);
static_assert(!std::is_copy_constructible_v<qelundo::StateRestorer>);
static_assert(std::is_copy_constructible_v<qelundo::MultiUndoer>);
static_assert(!std::is_copy_assignable_v<qelundo::MultiUndoer>);
// The count sits in the object, so the pointer needs no room for a separate control block.
static_assert(sizeof(qelundo::ActionPtr) == sizeof(void*));

// Counts its destructions, and can take and drop a reference to itself while
// it is being destroyed.
class Counted : public RefCountedObject {
public:
    explicit Counted(int& ioDestroyed, bool inResurrect = false)
        : mDestroyed(ioDestroyed)
        , mResurrect(inResurrect)
    { }
    ~Counted() override
    {
        ++mDestroyed;
        if (mResurrect) {
            // Takes the count from 0 to 1 and, at the end of this block, back to 0 while the
            // destructor is still running. If that second drop to zero deleted again, the
            // destructor would be re-entered and mDestroyed would pass 1.
            const boost::intrusive_ptr<Counted> again(this);
            EXPECT_EQ(GetRefCount(), 1);
        }
    }
    using RefCountedObject::SetNoAutoDelete;

private:
    int& mDestroyed;
    bool mResurrect;
};

using CountedPtr = boost::intrusive_ptr<Counted>;

TEST(RefCountedObject, NewObjectHasCountZeroAndFirstPointerMakesOne)
{
    int destroyed = 0;
    auto* raw = new Counted(destroyed);
    EXPECT_EQ(raw->GetRefCount(), 0);
    CountedPtr first(raw);
    EXPECT_EQ(raw->GetRefCount(), 1);
    CountedPtr second = first;
    EXPECT_EQ(raw->GetRefCount(), 2);
    second.reset();
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    // After this reset raw dangles, so only the test's own counter can show what happened.
    first.reset();
    EXPECT_EQ(destroyed, 1);
}

// A copyable reference-counted object: RefCountedObject's own copy
// constructor and assignment run, not the pointer's.
class Copyable : public RefCountedObject {
public:
    explicit Copyable(int& ioDestroyed)
        : mDestroyed(&ioDestroyed)
    { }
    Copyable(const Copyable&) = default;
    Copyable& operator=(const Copyable&) = default;
    ~Copyable() override { ++*mDestroyed; }
    using RefCountedObject::SetNoAutoDelete;

private:
    // A pointer, since a reference member would make the defaulted assignment deleted. Copies
    // share the address, so a source and its copy add to the same counter.
    int* mDestroyed;
};

using CopyablePtr = boost::intrusive_ptr<Copyable>;

// Drops the pointers to an object and then, if it kept itself alive, deletes it.
void Release(CopyablePtr& ioPointer, CopyablePtr& ioSecond, bool inNoAutoDelete)
{
    // Saved before the resets empty the pointers. It is used again only when the flag kept the
    // object alive; otherwise it already dangles.
    Copyable* const object = ioPointer.get();
    ioPointer.reset();
    ioSecond.reset();
    if (inNoAutoDelete)
        delete object;
}

TEST(RefCountedObject, ACopyStartsUnheldAndDeletesItselfWhateverTheSource)
{
    for (const bool noAutoDelete : { false, true }) {
        SCOPED_TRACE(noAutoDelete ? "the source keeps itself alive" : "the source deletes itself");
        int destroyed = 0;
        CopyablePtr source(new Copyable(destroyed));
        // Raises the source to 2, so that a copied count would show: the copy would then read 3
        // under its first pointer instead of 1.
        CopyablePtr alsoSource = source;
        source->SetNoAutoDelete(noAutoDelete);

        CopyablePtr copy(new Copyable(*source));
        EXPECT_EQ(copy->GetRefCount(), 1) << "the count is not copied";
        EXPECT_EQ(source->GetRefCount(), 2);
        copy.reset();
        EXPECT_EQ(destroyed, 1) << "the copy deleted itself: the flag is not copied";
        Release(source, alsoSource, noAutoDelete);
        EXPECT_EQ(destroyed, 2);
    }
}

TEST(RefCountedObject, AssignmentKeepsEachObjectsCountAndFlag)
{
    for (const bool targetNoAutoDelete : { false, true }) {
        SCOPED_TRACE(
            targetNoAutoDelete ? "the target keeps itself alive" : "the source keeps itself alive");
        int destroyed = 0;
        CopyablePtr source(new Copyable(destroyed));
        CopyablePtr alsoSource = source;
        // The two flags are opposite in both passes, so an assignment that carried the flag over
        // would change the target's behaviour each time.
        source->SetNoAutoDelete(!targetNoAutoDelete);
        CopyablePtr target(new Copyable(destroyed));
        CopyablePtr noSecond;
        target->SetNoAutoDelete(targetNoAutoDelete);

        Copyable& assigned = (*target = *source);
        EXPECT_EQ(&assigned, target.get());
        EXPECT_EQ(target->GetRefCount(), 1);
        EXPECT_EQ(source->GetRefCount(), 2);
        Copyable* const targetObject = target.get();
        target.reset();
        // Fatal on purpose: if the target were already destroyed in the pass that keeps it alive,
        // the delete below would free it twice.
        ASSERT_EQ(destroyed, targetNoAutoDelete ? 0 : 1) << "the target's own flag decides";
        if (targetNoAutoDelete)
            delete targetObject;
        Release(source, alsoSource, !targetNoAutoDelete);
        EXPECT_EQ(destroyed, 2);
    }
}

// A copy made while the source is being deleted is a fresh object too.
class CopiedWhileDying : public Copyable {
public:
    CopiedWhileDying(int& ioDestroyed, int& ioCopiesDestroyed)
        : Copyable(ioDestroyed)
        , mCopiesDestroyed(&ioCopiesDestroyed)
    { }
    ~CopiedWhileDying() override
    {
        if (mCopiesDestroyed != nullptr) {
            // The cast slices the copy down to a plain Copyable; copying the full type would run
            // this destructor again for each copy, without end. The Copyable part of the source is
            // still intact here, because base destructors run after this body.
            const CopyablePtr copy(new Copyable(static_cast<const Copyable&>(*this)));
            EXPECT_EQ(copy->GetRefCount(), 1);
        }
    }

private:
    int* mCopiesDestroyed;
};

TEST(RefCountedObject, ACopyOfAnObjectBeingDeletedDeletesItself)
{
    int destroyed = 0;
    int unused = 0;
    CopyablePtr dying(new CopiedWhileDying(destroyed, unused));
    dying.reset();
    EXPECT_EQ(destroyed, 2) << "the object and its copy";
}

// Several threads hold the last references to the same objects and drop them
// at once: each object is destroyed exactly once. A release that reads the
// count before it decrements lets two threads both see 2 and leaks.
TEST(RefCountedObject, ThreadsDroppingTheLastReferencesTogetherDestroyEachObjectOnce)
{
    constexpr int kThreads = 4;
    constexpr int kObjects = 64;
    constexpr int kRounds = 200;
    std::atomic<int> destroyed { 0 };
    class Shared : public RefCountedObject {
    public:
        explicit Shared(std::atomic<int>& ioDestroyed)
            : mDestroyed(ioDestroyed)
        { }
        ~Shared() override { mDestroyed.fetch_add(1); }

    private:
        std::atomic<int>& mDestroyed;
    };

    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::vector<boost::intrusive_ptr<Shared>>> held(kThreads);
        for (int i = 0; i < kObjects; ++i) {
            // This local pointer makes the count 5 and drops it to 4 at the end of the iteration,
            // leaving the threads with the only references.
            const boost::intrusive_ptr<Shared> object(new Shared(destroyed));
            for (auto& references : held)
                references.push_back(object);
        }
        std::atomic<int> waiting { kThreads };
        std::vector<std::thread> threads;
        for (auto& references : held)
            threads.emplace_back([&waiting, &references] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) { } // all start dropping together
                references.clear();
            });
        // The threads use waiting and held by reference, so they must finish before the round's
        // locals go away.
        for (std::thread& thread : threads)
            thread.join();
    }
    // Exactly 64 * 200 = 12800: a leak gives less, a double destruction more.
    EXPECT_EQ(destroyed.load(), kObjects * kRounds);
}

TEST(RefCountedObject, AReferenceTakenInsideTheDestructorStartsNoSecondDestruction)
{
    int destroyed = 0;
    CountedPtr object(new Counted(destroyed, /*inResurrect=*/true));
    object.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, NoAutoDeleteKeepsTheObjectAliveAtCountZero)
{
    int destroyed = 0;
    // Storage of its own, as a class that turns auto-deletion off has.
    const auto owned = std::make_unique<Counted>(destroyed);
    // Must come before the first CountedPtr, whose release would otherwise delete the object that
    // the unique_ptr also deletes.
    owned->SetNoAutoDelete(true);
    {
        const CountedPtr held(owned.get());
    }
    {
        const CountedPtr heldAgain(owned.get());
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(owned->GetRefCount(), 0);
}

TEST(RefCountedObject, CopiesStartWithAFreshCount)
{
    boost::intrusive_ptr<qelundo::MultiUndoer> source(new qelundo::MultiUndoer(10));
    auto second = source;
    auto third = source;
    boost::intrusive_ptr<qelundo::MultiUndoer> copy(new qelundo::MultiUndoer(*source));
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(source->GetRefCount(), 3);

    // No intrusive pointer takes this copy, so its count stays 0 and the plain delete is what
    // frees it.
    auto* unheld = new qelundo::MultiUndoer(*source);
    EXPECT_EQ(unheld->GetRefCount(), 0);
    delete unheld;
}

class Dropped : public qelundo::StateRestorer {
public:
    explicit Dropped(int& ioDestroyed)
        : mDestroyed(ioDestroyed)
    { }
    ~Dropped() override { ++mDestroyed; }
    void Restore() override { }

private:
    int& mDestroyed;
};

TEST(RefCountedObject, ANewObjectPassedByValueAndNotKeptIsDestroyedWhenTheCallReturns)
{
    int destroyed = 0;
    const qelundo::StateRestorerPtr keeper(new Dropped(destroyed));
    // The count of 1 is the argument alone; keeper still holds its own object until the test ends.
    EXPECT_FALSE(keeper->MergeIn(new Dropped(destroyed)));
    EXPECT_EQ(destroyed, 1);
}

} // namespace
