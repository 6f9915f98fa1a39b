#pragma once

#include <cstdint>

namespace qf {

// The particles of a system as parallel arrays, one per attribute, all of the same capacity. Plain
// record: the owner allocates and releases it. Main thread only.
struct ParticleArrays {
    float* posx = nullptr;
    float* posy = nullptr;
    float* startPosX = nullptr;
    float* startPosY = nullptr;

    float* colorR = nullptr;
    float* colorG = nullptr;
    float* colorB = nullptr;
    float* colorA = nullptr;

    float* deltaColorR = nullptr;
    float* deltaColorG = nullptr;
    float* deltaColorB = nullptr;
    float* deltaColorA = nullptr;

    float* size = nullptr;
    float* deltaSize = nullptr;
    float* rotation = nullptr;
    float* deltaRotation = nullptr;
    float* timeToLive = nullptr;
    uint32_t* atlasIndex = nullptr;

    // Gravity mode.
    float* dirX = nullptr;
    float* dirY = nullptr;
    float* radialAccel = nullptr;
    float* tangentialAccel = nullptr;

    // Radius mode.
    float* angle = nullptr;
    float* degreesPerSecond = nullptr;
    float* radius = nullptr;
    float* deltaRadius = nullptr;

    int32_t count = 0;

    ParticleArrays() = default;
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;
    ~ParticleArrays() { release(); }

    // Uninitialised arrays for capacity particles; false (with nothing allocated) when any block could
    // not be obtained or the capacity is negative.
    bool allocate(int32_t capacity);
    void release();
    // Copies every attribute of particle from into slot to.
    void copyParticle(int32_t to, int32_t from);
    void swap(ParticleArrays& other);
};

} // namespace qf
