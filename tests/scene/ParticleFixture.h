#pragma once

#include "SceneFixture.h"
#include "support/Deflate.h"

#include "scene/particles/ParticleSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qf::test {

// The random draw of the particle emitter for a seed, as the emitter advances it: the value in [-1, 1)
// of the next draw, with seed advanced.
inline float nextParticleRandom(uint32_t* seed)
{
    *seed = *seed * 134775813u + 1u;
    const uint32_t bits = ((*seed & 0x7FFFu) << 8) | 0x40000000u;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 3.0f;
}

// A gravity-mode emitter with no spread: particles born at the source, living life seconds.
inline void configureSimpleEmitter(ParticleSystem* system, float life = 1.0f, float rate = 10.0f)
{
    system->setLife(life);
    system->setEmissionRate(rate);
    system->setDuration(ParticleSystem::DURATION_INFINITY);
    system->setStartSize(4);
    system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    system->setStartColor(Color4F(1, 1, 1, 1));
    system->setEndColor(Color4F(1, 1, 1, 1));
}

} // namespace qf::test
