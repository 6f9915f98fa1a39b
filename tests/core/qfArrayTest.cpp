/*
 * Pins down two C-style arrays: qfArray, which takes a reference on each object it holds, and
 * qfCArray, which stores bare pointer values. Ownership is read off getReferenceCount, where an
 * object's creator accounts for 1. Objects on the heap run a callback while being destroyed, which
 * lets a test look at the array in the middle of a removal. The contents overloads copy the slots
 * in use into vectors for comparison.
 */
#include "core/base/qfArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Calls back from its destructor. Instances on the stack keep the creator's reference throughout,
// so an array may drop only the references it took; one release too many would destroy an object
// that is still in scope.
class Counted : public qf::Ref {
public:
    explicit Counted(std::function<void()> onDestroy = nullptr)
        : _onDestroy(std::move(onDestroy))
    {
    }
    ~Counted() override
    {
        if (_onDestroy) {
            _onDestroy();
        }
    }

private:
    std::function<void()> _onDestroy;
};

std::vector<qf::Ref*> contents(const qf::qfArray* array)
{
    // Reads num slots, not max: the slots beyond num are spare capacity.
    return std::vector<qf::Ref*>(array->arr, array->arr + array->num);
}

std::vector<intptr_t> contents(const qf::qfCArray* array)
{
    std::vector<intptr_t> values;
    for (int i = 0; i < array->num; ++i) {
        values.push_back(reinterpret_cast<intptr_t>(array->arr[i]));
    }
    return values;
}

// Turns a number into a pointer value to store. It points at nothing and must never be
// dereferenced.
void* valueOf(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

TEST(qfArray, NewGivesRequestedOrDefaultCapacityAndDoublesOnGrowth)
{
    qf::qfArray* array = qf::qfArrayNew(0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->max, 7);
    EXPECT_EQ(array->num, 0);

    Counted object;
    // The eighth append finds 7 slots full and doubles them to 14. The same object is counted once
    // per slot, so ten entries and the creator's reference make 11.
    for (int i = 0; i < 10; ++i) {
        qf::qfArrayAppendObjectWithResize(array, &object);
    }
    EXPECT_EQ(array->num, 10);
    EXPECT_EQ(array->max, 14);
    EXPECT_EQ(object.getReferenceCount(), 11u);

    // Room is needed for 10 + 50 = 60 entries, and doubling goes 14, 28, 56, 112; 56 is still too
    // small.
    qf::qfArrayEnsureExtraCapacity(array, 50);
    EXPECT_EQ(array->max, 112);
    qf::qfArrayFree(array);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(object.getReferenceCount(), 1u);

    array = qf::qfArrayNew(3);
    EXPECT_EQ(array->max, 3);
    // The first call sets the variable to null, so the second one checks that freeing null does
    // nothing.
    qf::qfArrayFree(array);
    qf::qfArrayFree(array);
}

TEST(qfArray, RemovingShiftsAndReleasesOnRequest)
{
    Counted a, b, c;
    qf::qfArray* array = qf::qfArrayNew(4);
    for (qf::Ref* object : {&a, &b, &c}) {
        qf::qfArrayAppendObject(array, object);
    }

    qf::qfArrayRemoveObjectAtIndex(array, 0, true);
    EXPECT_EQ(contents(array), (std::vector<qf::Ref*>{&b, &c}));
    EXPECT_EQ(a.getReferenceCount(), 1u);

    // Without release the caller takes over the array's reference.
    qf::qfArrayRemoveObjectAtIndex(array, 1, false);
    EXPECT_EQ(contents(array), std::vector<qf::Ref*>{&b});
    EXPECT_EQ(c.getReferenceCount(), 2u);
    // Gives back the reference taken over above; the creator's own one remains.
    c.release();

    // Index 1 equals num here, one past the last entry. Such an index and a negative one leave the
    // array alone.
    qf::qfArrayRemoveObjectAtIndex(array, 1, true);
    qf::qfArrayRemoveObjectAtIndex(array, -1, true);
    EXPECT_EQ(contents(array), std::vector<qf::Ref*>{&b});
    qf::qfArrayFree(array);
    EXPECT_EQ(b.getReferenceCount(), 1u);
}

TEST(qfArray, LookupOfObjects)
{
    Counted a, b;
    qf::qfArray* array = qf::qfArrayNew(0);
    EXPECT_EQ(qf::qfArrayGetIndexOfObject(array, &a), qf::qfArrayInvalidIndex);
    EXPECT_FALSE(qf::qfArrayContainsObject(array, &a));
    qf::qfArrayAppendObject(array, &b);
    qf::qfArrayAppendObject(array, &a);
    qf::qfArrayAppendObject(array, &a);
    // The object is stored at 1 and 2; the search returns the first match.
    EXPECT_EQ(qf::qfArrayGetIndexOfObject(array, &a), 1);
    EXPECT_TRUE(qf::qfArrayContainsObject(array, &b));
    qf::qfArrayFree(array);
}

TEST(qfArray, RemoveAllReleasesFromLastWithCountAlreadyLowered)
{
    qf::qfArray* array = qf::qfArrayNew(0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        auto* object = new Counted([&seen, &array] { seen.push_back(array->num); });
        qf::qfArrayAppendObject(array, object);
        // Dropping the creator's reference leaves the array as sole owner, so removal destroys the
        // object and runs its callback.
        object->release();
    }
    qf::qfArrayRemoveAllObjects(array);
    // Each destructor sees num without its own entry: 2 for the last object, then 1, then 0.
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(array->num, 0);
    qf::qfArrayFree(array);
}

TEST(qfArray, ObjectDestroyedByRemovalSeesConsistentArray)
{
    qf::qfArray* array = qf::qfArrayNew(0);
    Counted survivor;
    std::vector<qf::Ref*> seen;
    // The callback reads the array during the removal, so the survivor must have moved to slot 0
    // before the release.
    auto* dying = new Counted([&] { seen = contents(array); });
    qf::qfArrayAppendObject(array, dying);
    qf::qfArrayAppendObject(array, &survivor);
    dying->release();
    qf::qfArrayRemoveObjectAtIndex(array, 0, true);
    EXPECT_EQ(seen, std::vector<qf::Ref*>{&survivor});
    qf::qfArrayFree(array);
}

TEST(qfArray, AppendToFullArrayStillFits)
{
    Counted object;
    qf::qfArray* array = qf::qfArrayNew(1);
    qf::qfArrayAppendObject(array, &object);
    qf::qfArrayAppendObject(array, &object);
    EXPECT_EQ(array->num, 2);
    EXPECT_GE(array->max, 2);
    qf::qfArrayFree(array);
}

TEST(qfCArray, InsertGrowsWhenOneSlotIsLeft)
{
    qf::qfCArray* array = qf::qfCArrayNew(0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->max, 7);
    // Six entries leave one of 7 slots free. The seventh would fit, yet inserting it doubles the
    // capacity first.
    for (intptr_t i = 0; i < 6; ++i) {
        qf::qfCArrayInsertValueAtIndex(array, valueOf(i), static_cast<int>(i));
    }
    EXPECT_EQ(array->max, 7);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(6), 6);
    EXPECT_EQ(array->max, 14);
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6}));
    qf::qfCArrayFree(array);
}

TEST(qfCArray, InsertAndRemoveKeepOrder)
{
    // The steps give 30, then 10 30, then 10 20 30, then 10 20 30 40. An index equal to num
    // appends; 9 lies beyond it and is ignored. The capacity of 2 makes the array grow on the way.
    qf::qfCArray* array = qf::qfCArrayNew(2);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(30), 0);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(10), 0);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(20), 1);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(40), 3);
    qf::qfCArrayInsertValueAtIndex(array, valueOf(99), 9);
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{10, 20, 30, 40}));

    qf::qfCArrayRemoveValueAtIndex(array, 1);
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{10, 30, 40}));
    qf::qfCArrayRemoveValueAtIndex(array, 2);
    qf::qfCArrayRemoveValueAtIndex(array, 5);
    EXPECT_EQ(contents(array), (std::vector<intptr_t>{10, 30}));
    qf::qfCArrayFree(array);
    qf::qfCArrayFree(nullptr);
}

} // namespace
