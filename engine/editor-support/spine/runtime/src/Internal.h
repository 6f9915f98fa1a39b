// Private helpers of the runtime: angle maths and small array utilities.
#pragma once

#include <spine/spine.h>

#include <cmath>
#include <cstring>

namespace spine_internal {

constexpr float PI = 3.1415927f;
constexpr float PI2 = PI * 2;
constexpr float DEG_RAD = PI / 180;
constexpr float RAD_DEG = 180 / PI;

inline float cosDeg(float degrees) { return std::cos(degrees * DEG_RAD); }
inline float sinDeg(float degrees) { return std::sin(degrees * DEG_RAD); }
inline float atan2Deg(float y, float x) { return std::atan2(y, x) * RAD_DEG; }
// r - 360 * floor(r / 360 + 1/2): into [-180, 180).
inline float wrap180(float r) { return r - 360.0f * std::floor(r / 360.0f + 0.5f); }
inline float signum(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <typename T>
T* newArray(int count) {
    return count > 0 ? static_cast<T*>(_spCalloc(static_cast<size_t>(count), sizeof(T))) : nullptr;
}

// Grows a scratch float array to at least `count` entries (contents not kept).
inline float* ensureCapacity(float* array, int* capacity, int count) {
    if (*capacity >= count) return array;
    _spFree(array);
    *capacity = count;
    return newArray<float>(count);
}

inline void replaceString(char** target, const char* value) {
    _spFree(*target);
    *target = value ? _spStrdup(value) : nullptr;
}

// Calls the process-wide dispose callback, then frees the entry's arrays and the entry.
void freeTrackEntry(spTrackEntry* entry);

// Binary-search helper over key times (stride entries per key): the smallest key index (>= 1)
// whose time is greater than `time`. Callers guarantee frames[0] <= time < last time.
inline int nextFrameIndex(const float* frames, int framesCount, int stride, float time) {
    int low = 1, high = framesCount - 1;
    while (low < high) {
        int middle = (low + high) >> 1;
        if (frames[middle * stride] > time)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

}  // namespace spine_internal
