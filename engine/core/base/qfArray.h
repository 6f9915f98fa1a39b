#pragma once

#include "core/base/Ref.h"

namespace qf {

// Compact index-addressed arrays for lists that change while they are walked. Removal shifts the
// following elements down (order is kept), so a walker can adjust its running index. Storage grows by
// doubling and never shrinks. Plain records on the C heap; main thread only.

// Holds engine objects, one reference per slot.
struct qfArray {
    int num;
    int max;
    Ref** arr;
};

// Holds plain pointer-sized values; nothing is retained.
struct qfCArray {
    int num;
    int max;
    void** arr;
};

constexpr int qfArrayInvalidIndex = -1;

// A capacity of 0 gives 7 slots. The caller frees the array with qfArrayFree.
qfArray* qfArrayNew(int capacity);
// Releases every object, frees the array and sets array to null; a null array is left alone.
void qfArrayFree(qfArray*& array);
void qfArrayDoubleCapacity(qfArray* array);
void qfArrayEnsureExtraCapacity(qfArray* array, int extra);
// Index of the first slot holding object, or qfArrayInvalidIndex.
int qfArrayGetIndexOfObject(const qfArray* array, const Ref* object);
bool qfArrayContainsObject(const qfArray* array, const Ref* object);
// Retains object and stores it at the end.
void qfArrayAppendObject(qfArray* array, Ref* object);
void qfArrayAppendObjectWithResize(qfArray* array, Ref* object);
// Removes the slot at index, releasing its object when releaseObject is set.
void qfArrayRemoveObjectAtIndex(qfArray* array, int index, bool releaseObject = true);
// Releases the objects from the last to the first; the count drops before each release.
void qfArrayRemoveAllObjects(qfArray* array);

// A capacity of 0 gives 7 slots. The caller frees the array with qfCArrayFree.
qfCArray* qfCArrayNew(int capacity);
void qfCArrayFree(qfCArray* array);
// Stores value before index (an index equal to num appends).
void qfCArrayInsertValueAtIndex(qfCArray* array, void* value, int index);
void qfCArrayRemoveValueAtIndex(qfCArray* array, int index);

} // namespace qf
