// Emission, motion, ageing and removal of particles: the per-frame step of a particle system.

#include "scene/particles/ParticleBatchNode.h"
#include "scene/particles/ParticleSystem.h"

#include "core/math/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

// Turns the atan2 result in addParticles into degrees, the unit in which rotation is stored.
constexpr float kRadiansToDegrees = 57.29578f;

// One seed per emission call, advanced by a linear congruential step for every draw.
class ParticleRandom {
public:
    explicit ParticleRandom(uint32_t seed) : _seed(seed) {}

    // A float in [-1, 1) made from 15 bits of the seed.
    float next()
    {
        // The unsigned product wraps modulo 2^32, which is the modulus of the generator. The seed
        // advances before its bits are used, so the raw seed itself never becomes a value.
        _seed = _seed * 134775813u + 1u;
        // The fixed bits give a float exponent for the range 2 to 4, and the 15 seed bits fill the
        // top of the mantissa. Bits 0 give 2.0 and so -1, 0x4000 gives 3.0 and so 0, and 0x7FFF
        // gives just under 4 and so just under 1.
        const uint32_t bits = ((_seed & 0x7FFFu) << 8) | 0x40000000u;
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value - 3.0f;
    }

    // base ± variance
    float vary(float base, float variance) { return base + variance * next(); }

private:
    uint32_t _seed;
};

float clampUnit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

// Appends new particles behind the live ones and fills their arrays one property at a time. Each
// draw advances the one shared generator, so reordering the steps changes the particles a given
// seed produces.
void ParticleSystem::addParticles(int count)
{
    if (_paused) {
        return;
    }
    ParticleRandom random(static_cast<uint32_t>(std::rand()));
    // The arrays hold the allocated particles even when the total was raised without reallocating.
    const int freeSlots = std::min(_totalParticles, _allocatedParticles) - _particleCount;
    // A lowered total can make freeSlots negative; the check below then returns without touching
    // the live particles.
    count = std::min(count, freeSlots);
    if (count <= 0) {
        return;
    }
    const int start = _particleCount;
    const int end = start + count;
    _particleCount = end;
    ParticleArrays& p = _particleData;
    const auto eachNew = [start, end](auto&& step) {
        for (int i = start; i < end; ++i) {
            step(i);
        }
    };

    // Comes first because the rates below divide by this life. A life of 0 makes them infinite or
    // NaN, but with dt at 0 or more update removes such a particle before integrate or
    // ageAppearance reads them.
    eachNew([&](int i) { p.timeToLive[i] = std::max(0.0f, random.vary(_life, _lifeVar)); });
    // posx and posy are offsets; the emitter's own position is kept apart in startPosX and
    // startPosY. In radius mode integrate overwrites both from angle and radius.
    eachNew([&](int i) { p.posx[i] = random.vary(_sourcePosition.x, _posVar.x); });
    eachNew([&](int i) { p.posy[i] = random.vary(_sourcePosition.y, _posVar.y); });

    // Start colours, then the end colours kept in the change arrays until the rates are known.
    const auto drawColor = [&](float* channel, float base, float variance) {
        eachNew([&](int i) { channel[i] = clampUnit(random.vary(base, variance)); });
    };
    drawColor(p.colorR, _startColor.r, _startColorVar.r);
    drawColor(p.colorG, _startColor.g, _startColorVar.g);
    drawColor(p.colorB, _startColor.b, _startColorVar.b);
    drawColor(p.colorA, _startColor.a, _startColorVar.a);
    drawColor(p.deltaColorR, _endColor.r, _endColorVar.r);
    drawColor(p.deltaColorG, _endColor.g, _endColorVar.g);
    drawColor(p.deltaColorB, _endColor.b, _endColorVar.b);
    drawColor(p.deltaColorA, _endColor.a, _endColorVar.a);
    // Turns each stored end colour into a change per second. Red going from 1.0 to 0.5 over 2
    // seconds gets (0.5 - 1.0) / 2 = -0.25.
    eachNew([&](int i) {
        const float life = p.timeToLive[i];
        p.deltaColorR[i] = (p.deltaColorR[i] - p.colorR[i]) / life;
        p.deltaColorG[i] = (p.deltaColorG[i] - p.colorG[i]) / life;
        p.deltaColorB[i] = (p.deltaColorB[i] - p.colorB[i]) / life;
        p.deltaColorA[i] = (p.deltaColorA[i] - p.colorA[i]) / life;
    });

    eachNew([&](int i) { p.size[i] = std::max(0.0f, random.vary(_startSize, _startSizeVar)); });
    // The marker is compared before any variance is added, so with it set _endSizeVar has no
    // effect and the size stays constant.
    if (_endSize != START_SIZE_EQUAL_TO_END_SIZE) {
        eachNew([&](int i) {
            const float endSize = std::max(0.0f, random.vary(_endSize, _endSizeVar));
            p.deltaSize[i] = (endSize - p.size[i]) / p.timeToLive[i];
        });
    } else {
        eachNew([&](int i) { p.deltaSize[i] = 0.0f; });
    }
    eachNew([&](int i) { p.rotation[i] = random.vary(_startSpin, _startSpinVar); });
    eachNew([&](int i) {
        p.deltaRotation[i] = (random.vary(_endSpin, _endSpinVar) - p.rotation[i]) / p.timeToLive[i];
    });

    // Taken once per call, so all particles of one call share the same birth position.
    const Vec2 birth = emitterPositionForType();
    eachNew([&](int i) {
        p.startPosX[i] = birth.x;
        p.startPosY[i] = birth.y;
    });

    if (_emitterMode == Mode::GRAVITY) {
        eachNew([&](int i) { p.radialAccel[i] = random.vary(_modeA.radialAccel, _modeA.radialAccelVar); });
        eachNew([&](int i) { p.tangentialAccel[i] = random.vary(_modeA.tangentialAccel, _modeA.tangentialAccelVar); });
        eachNew([&](int i) {
            const float angle = random.vary(_angle, _angleVar) * kDegreesToRadians;
            const float speed = random.vary(_modeA.speed, _modeA.speedVar);
            p.dirX[i] = std::cos(angle) * speed;
            p.dirY[i] = std::sin(angle) * speed;
        });
        if (_modeA.rotationIsDir) {
            // Replaces the drawn start spin with the flight direction, negated: a particle moving
            // along (0, 1) gets -90. deltaRotation was computed from the drawn spin and keeps
            // turning the particle from here.
            eachNew([&](int i) { p.rotation[i] = -std::atan2(p.dirY[i], p.dirX[i]) * kRadiansToDegrees; });
        }
    } else {
        eachNew([&](int i) { p.radius[i] = random.vary(_modeB.startRadius, _modeB.startRadiusVar); });
        eachNew([&](int i) { p.angle[i] = random.vary(_angle, _angleVar) * kDegreesToRadians; });
        eachNew([&](int i) {
            // Despite its name the array holds radians per second, since integrate adds it to an
            // angle in radians: 180 degrees is stored as about 3.14.
            p.degreesPerSecond[i] = random.vary(_modeB.rotatePerSecond, _modeB.rotatePerSecondVar) * kDegreesToRadians;
        });
        if (_modeB.endRadius != START_RADIUS_EQUAL_TO_END_RADIUS) {
            eachNew([&](int i) {
                const float endRadius = random.vary(_modeB.endRadius, _modeB.endRadiusVar);
                p.deltaRadius[i] = (endRadius - p.radius[i]) / p.timeToLive[i];
            });
        } else {
            eachNew([&](int i) { p.deltaRadius[i] = 0.0f; });
        }
    }
    if (_batchNode) {
        eachNew([&](int i) { p.atlasIndex[i] = static_cast<uint32_t>(i); });
    }
}

// Runs one frame: emit, age, remove the dead, move, recolour, then hand over the quads. Particles
// emitted in this frame are aged and moved by the full dt as well.
void ParticleSystem::update(float dt)
{
    emit(dt);
    if (_particleCount > 0) {
        for (int i = 0; i < _particleCount; ++i) {
            _particleData.timeToLive[i] -= dt;
        }
        if (!removeDeadParticles()) {
            // Nothing of this object may be touched after a false result, because removal from the
            // parent may have released its last reference.
            return;
        }
        integrate(dt);
        ageAppearance(dt);
    }
    updateParticleQuads();
    if (_visible && !_batchNode) {
        postStep();
    }
}

void ParticleSystem::emit(float dt)
{
    if (!_isActive || _emissionRate == 0.0f) {
        return;
    }
    // Seconds per particle. At 20 particles a second this is 0.05, so a counter of 0.12 emits 2
    // particles and carries 0.02 into the next frame.
    const float rate = 1.0f / _emissionRate;
    const int limit = std::min(_totalParticles, _allocatedParticles);
    // Time is saved up only while a slot is free; otherwise a full system would release a burst as
    // soon as particles die.
    if (limit > _particleCount) {
        _emitCounter = std::max(_emitCounter + dt, 0.0f);
    }
    const float wanted = std::min(_emitCounter / rate, static_cast<float>(limit - _particleCount));
    // A negative or undefined rate emits nothing (and never takes particles away).
    const int number = wanted >= 1.0f ? static_cast<int>(wanted) : 0;
    // While paused this adds nothing, yet the counter is still reduced and _elapsed still grows.
    // Resuming therefore causes no burst, and a limited duration runs on during the pause.
    addParticles(number);
    _elapsed = std::max(_elapsed + dt, 0.0f);
    _emitCounter -= rate * static_cast<float>(number);
    // DURATION_INFINITY is -1 and would count as exceeded at once without the first test.
    // stopSystem clears the counter, so it has to follow the subtraction above.
    if (_duration != DURATION_INFINITY && _duration < _elapsed) {
        stopSystem();
    }
}

// Keeps live particles packed in slots 0 to _particleCount - 1 by moving the last live one into
// each gap, so their order can change. Lives 0, 5, 0, 3, 0 become 3, 5: the dead tail is dropped,
// 3 moves to slot 0, and the dead slot 2 is then the last and falls away.
bool ParticleSystem::removeDeadParticles()
{
    ParticleArrays& p = _particleData;
    const int before = _particleCount;
    bool removed = false;
    for (int i = 0; i < _particleCount; ++i) {
        // NaN counts as alive.
        if (!(p.timeToLive[i] <= 0.0f)) {
            continue;
        }
        // Drops dead particles at the end first, so the one moved into slot i is alive and needs
        // no second check.
        while (_particleCount - 1 > i && p.timeToLive[_particleCount - 1] <= 0.0f) {
            --_particleCount;
        }
        const int last = _particleCount - 1;
        if (last != i) {
            p.copyParticle(i, last);
            // Keeps the atlas index equal to the slot number after the move.
            p.atlasIndex[i] = static_cast<uint32_t>(i);
        }
        --_particleCount;
        removed = true;
    }
    // Has to come before the self-removal below, which may end this object's life.
    if (_batchNode) {
        // The quads of the freed slots stop being drawn; live particles rewrite theirs in slot order.
        for (int slot = _particleCount; slot < before; ++slot) {
            _batchNode->disableParticle(_atlasIndex + slot);
        }
    }
    // The removed flag keeps a system that is empty because it has not emitted yet from leaving
    // its parent.
    if (removed && _particleCount == 0 && _isAutoRemoveOnFinish) {
        unscheduleUpdate();
        if (_parent) {
            _parent->removeChild(this, true);
        }
        return false;
    }
    return true;
}

void ParticleSystem::integrate(float dt)
{
    ParticleArrays& p = _particleData;
    const int count = _particleCount;
    const auto flip = static_cast<float>(_yCoordFlipped);
    if (_emitterMode != Mode::GRAVITY) {
        // Radius mode keeps no velocity: the position is rebuilt from angle and radius in every
        // step, so both must be advanced first. Angle 0 and radius 10 give x = -10.
        for (int i = 0; i < count; ++i) {
            p.angle[i] += p.degreesPerSecond[i] * dt;
        }
        for (int i = 0; i < count; ++i) {
            p.radius[i] += p.deltaRadius[i] * dt;
        }
        for (int i = 0; i < count; ++i) {
            p.posx[i] = -std::cos(p.angle[i]) * p.radius[i];
        }
        for (int i = 0; i < count; ++i) {
            p.posy[i] = -(std::sin(p.angle[i]) * p.radius[i] * flip);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        Vec2 radial;
        const float length = std::sqrt(p.posx[i] * p.posx[i] + p.posy[i] * p.posy[i]);
        // Below the tolerance a position gives no direction for the radial acceleration.
        if (length >= kMathTolerance) {
            radial = Vec2(p.posx[i] / length, p.posy[i] / length);
        }
        // The radial direction turned by 90 degrees: (1, 0) becomes (0, 1). It is zero when the
        // radial one is, which leaves only gravity.
        const Vec2 tangential(-radial.y, radial.x);
        const float accelX = _modeA.gravity.x + radial.x * p.radialAccel[i] + tangential.x * p.tangentialAccel[i];
        const float accelY = _modeA.gravity.y + radial.y * p.radialAccel[i] + tangential.y * p.tangentialAccel[i];
        // Velocity changes before position, so the new speed already applies to this step.
        p.dirX[i] += accelX * dt;
        p.dirY[i] += accelY * dt;
        p.posx[i] += p.dirX[i] * dt * flip;
        p.posy[i] += p.dirY[i] * dt * flip;
    }
}

// Applies the per-second rates from addParticles. They were divided by the particle's life, so the
// values approach their end values as that life runs out.
void ParticleSystem::ageAppearance(float dt)
{
    ParticleArrays& p = _particleData;
    for (int i = 0; i < _particleCount; ++i) {
        p.colorR[i] += p.deltaColorR[i] * dt;
        p.colorG[i] += p.deltaColorG[i] * dt;
        p.colorB[i] += p.deltaColorB[i] * dt;
        p.colorA[i] += p.deltaColorA[i] * dt;
        p.size[i] = std::max(0.0f, p.size[i] + p.deltaSize[i] * dt);
        p.rotation[i] += p.deltaRotation[i] * dt;
    }
}

} // namespace qf
