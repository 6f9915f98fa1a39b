#pragma once

#include "SceneFixture.h"

#include "scene/particles/ParticleSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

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

// Compresses bytes as a zlib stream, or a gzip stream when gzip is set.
inline std::string deflateBytes(const std::string& bytes, bool gzip)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace qf::test
