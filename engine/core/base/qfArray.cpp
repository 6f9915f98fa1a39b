/*
 * Implements two growable arrays on the C heap, one holding a reference to each object and one
 * holding bare pointers. Both share the helpers for resizing storage and closing gaps, and both
 * keep num at or below max, with the live elements packed in the first num slots. Growth can fail,
 * in which case the old storage stays valid and the addition is dropped. Removal updates the count
 * and slots before it releases an object, because the release may run code that comes back to the
 * same array.
 */
#include "core/base/qfArray.h"

#include "core/base/Log.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

constexpr int kDefaultCapacity = 7;

int effectiveCapacity(int capacity)
{
    return capacity > 0 ? capacity : kDefaultCapacity;
}

// Resizes the slot storage of either array kind; on failure the array keeps its old storage.
template <class Slot>
bool resizeSlots(Slot*& slots, int& max, long long newMax)
{
    // The size arrives as long long, so a doubling past the int range is caught here before it is
    // narrowed into max.
    if (newMax > INT_MAX) {
        log("qfArray: cannot grow beyond %d slots", max);
        return false;
    }
    auto* resized = static_cast<Slot*>(std::realloc(slots, static_cast<size_t>(newMax) * sizeof(Slot)));
    if (!resized) {
        log("qfArray: cannot grow to %lld slots", newMax);
        return false;
    }
    // Stored only after the null check, since a failed realloc leaves the old block allocated and
    // still in use.
    slots = resized;
    max = static_cast<int>(newMax);
    return true;
}

// Closes the gap at index by moving the elements after it down by one.
template <class Slot>
void shiftDown(Slot* slots, int index, int countAfterRemoval)
{
    // The count is already lowered: removing index 1 of 5 elements passes 4 and moves 3 slots. The
    // ranges overlap, hence memmove.
    std::memmove(slots + index, slots + index + 1,
                 static_cast<size_t>(countAfterRemoval - index) * sizeof(Slot));
}

} // namespace

qfArray* qfArrayNew(int capacity)
{
    auto* array = static_cast<qfArray*>(std::malloc(sizeof(qfArray)));
    if (!array) {
        return nullptr;
    }
    array->num = 0;
    array->max = effectiveCapacity(capacity);
    array->arr = static_cast<Ref**>(std::calloc(static_cast<size_t>(array->max), sizeof(Ref*)));
    if (!array->arr) {
        std::free(array);
        return nullptr;
    }
    return array;
}

void qfArrayFree(qfArray*& array)
{
    if (!array) {
        return;
    }
    // Objects go first, while the array is still whole, as their destructors may reach it.
    qfArrayRemoveAllObjects(array);
    std::free(array->arr);
    std::free(array);
    array = nullptr;
}

void qfArrayDoubleCapacity(qfArray* array)
{
    resizeSlots(array->arr, array->max, array->max * 2LL);
}

void qfArrayEnsureExtraCapacity(qfArray* array, int extra)
{
    // Doubles until the extra slots fit: with num 7, max 7 and extra 10, max goes to 14 and then
    // 28. An unchanged max means the growth failed, and without that exit the loop would never
    // end.
    while (array->max < array->num + extra) {
        const int before = array->max;
        qfArrayDoubleCapacity(array);
        if (array->max == before) {
            return;
        }
    }
}

int qfArrayGetIndexOfObject(const qfArray* array, const Ref* object)
{
    for (int index = 0; index < array->num; ++index) {
        if (array->arr[index] == object) {
            return index;
        }
    }
    return qfArrayInvalidIndex;
}

bool qfArrayContainsObject(const qfArray* array, const Ref* object)
{
    return qfArrayGetIndexOfObject(array, object) != qfArrayInvalidIndex;
}

void qfArrayAppendObject(qfArray* array, Ref* object)
{
    // Callers make room first; a full array still must not be written past its end.
    if (array->num >= array->max) {
        qfArrayEnsureExtraCapacity(array, 1);
        if (array->num >= array->max) {
            return;
        }
    }
    // Reached only once a slot is certain, so a dropped object is not left with an extra
    // reference. The object must not be null.
    object->retain();
    array->arr[array->num] = object;
    ++array->num;
}

void qfArrayAppendObjectWithResize(qfArray* array, Ref* object)
{
    qfArrayEnsureExtraCapacity(array, 1);
    qfArrayAppendObject(array, object);
}

// With releaseObject false the slot's reference is not given up, and the caller becomes
// responsible for it.
void qfArrayRemoveObjectAtIndex(qfArray* array, int index, bool releaseObject)
{
    if (index < 0 || index >= array->num) {
        return;
    }
    Ref* removed = array->arr[index];
    --array->num;
    shiftDown(array->arr, index, array->num);
    // Released after the array is consistent again: the object's destructor may walk this array.
    if (releaseObject && removed) {
        removed->release();
    }
}

void qfArrayRemoveAllObjects(qfArray* array)
{
    // num is read again on each pass, so an object appended during a release is removed too. The
    // storage is kept.
    while (array->num > 0) {
        --array->num;
        Ref* removed = array->arr[array->num];
        if (removed) {
            removed->release();
        }
    }
}

qfCArray* qfCArrayNew(int capacity)
{
    auto* array = static_cast<qfCArray*>(std::malloc(sizeof(qfCArray)));
    if (!array) {
        return nullptr;
    }
    array->num = 0;
    array->max = effectiveCapacity(capacity);
    array->arr = static_cast<void**>(std::malloc(static_cast<size_t>(array->max) * sizeof(void*)));
    if (!array->arr) {
        std::free(array);
        return nullptr;
    }
    return array;
}

// Takes the pointer by value, so unlike qfArrayFree it leaves the caller's pointer dangling. The
// stored values are not freed.
void qfCArrayFree(qfCArray* array)
{
    if (!array) {
        return;
    }
    array->num = 0;
    std::free(array->arr);
    std::free(array);
}

void qfCArrayInsertValueAtIndex(qfCArray* array, void* value, int index)
{
    if (index < 0 || index > array->num) {
        return;
    }
    // Grows one slot before the array is full: with max 7, the insertion at num 6 resizes to 14.
    if (array->num + 1 >= array->max && !resizeSlots(array->arr, array->max, (array->num + 1) * 2LL)) {
        return;
    }
    // Opens a gap by moving the tail up one slot; when index equals num, nothing moves.
    std::memmove(array->arr + index + 1, array->arr + index,
                 static_cast<size_t>(array->num - index) * sizeof(void*));
    array->arr[index] = value;
    ++array->num;
}

void qfCArrayRemoveValueAtIndex(qfCArray* array, int index)
{
    if (index < 0 || index >= array->num) {
        return;
    }
    --array->num;
    shiftDown(array->arr, index, array->num);
}

} // namespace qf
