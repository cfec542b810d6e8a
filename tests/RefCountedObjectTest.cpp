#include <qelcore/RefCountedObject.h>

#include <qelundo/qelundo.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace {

using qelcore::utility::RefCountedObject;

static_assert(std::has_virtual_destructor_v<RefCountedObject>);
static_assert(!std::is_copy_constructible_v<qelundo::Action>);
static_assert(!std::is_copy_assignable_v<qelundo::Action>);
static_assert(!std::is_copy_constructible_v<qelundo::StateRestorer>);
static_assert(std::is_copy_constructible_v<qelundo::MultiUndoer>);
static_assert(!std::is_copy_assignable_v<qelundo::MultiUndoer>);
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
    first.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountedObject, EmptyPointerOperationsChangeNoCount)
{
    int destroyed = 0;
    CountedPtr object(new Counted(destroyed));
    CountedPtr empty;
    CountedPtr copy = empty;
    copy = empty;
    copy.reset();
    {
        CountedPtr gone = std::move(empty);
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

TEST(RefCountedObject, SelfAssignmentAndAssigningTheSameObjectKeepTheCount)
{
    int destroyed = 0;
    CountedPtr only(new Counted(destroyed));
    CountedPtr& alias = only;
    only = alias;
    EXPECT_EQ(only->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);

    CountedPtr other = only;
    other = only;
    EXPECT_EQ(only->GetRefCount(), 2);
}

TEST(RefCountedObject, MoveLeavesTheSourceEmptyAndTheCountUnchanged)
{
    int destroyed = 0;
    CountedPtr source(new Counted(destroyed));
    CountedPtr target = std::move(source);
    EXPECT_FALSE(source);
    EXPECT_EQ(target->GetRefCount(), 1);

    int destroyedOld = 0;
    CountedPtr old(new Counted(destroyedOld));
    old = std::move(target);
    EXPECT_EQ(destroyedOld, 1);
    EXPECT_EQ(old->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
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
    EXPECT_FALSE(keeper->MergeIn(new Dropped(destroyed)));
    EXPECT_EQ(destroyed, 1);
}

} // namespace
