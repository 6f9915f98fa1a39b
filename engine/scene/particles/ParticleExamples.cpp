/*
 * Builds the ready-made particle effects from a table of constant presets. A macro defines the
 * creation and initialisation methods of each effect class; both ways of creating one end in
 * initWithTotalParticles, which runs the base initialisation and then applyPreset. applyPreset
 * copies the preset into the system, scales positions by the window size and derives the emission
 * rate from the system's own particle count, so the base initialisation has to come first.
 */
#include "scene/particles/ParticleExamples.h"

#include "core/base/Director.h"

#include <optional>

namespace qf {

namespace {

// A position given by the window size W × H: (W × widthFactor + x, H × heightFactor + y).
struct WindowPoint {
    // Factor and offset alternate for each axis, so {0.5f, 0, 1, 10} in an 800 × 600 window gives
    // (400, 610): centred, ten units above the top edge. Variances use the same form, and {0, 40,
    // 0, 20} is (40, 20) in any window.
    float widthFactor;
    float x;
    float heightFactor;
    float y;

    Vec2 at(const Size& window) const
    {
        return Vec2(window.width * widthFactor + x, window.height * heightFactor + y);
    }
};

// TOTAL_PER_LIFE emits as many particles in one lifetime as the system holds: 250 with a life of 3
// gives about 83 per second. TOTAL_PER_DURATION emits them all within the effect's duration. FIXED
// ignores the count.
enum class EmissionRule { TOTAL_PER_LIFE, TOTAL_PER_DURATION, FIXED };

struct Acceleration {
    float value;
    float variance;
};

// One built-in effect's parameters; the ones not set keep their values from construction.
struct ParticlePreset {
    // Used by init alone; createWithTotalParticles passes the caller's count instead.
    int defaultParticles;
    // Under TOTAL_PER_DURATION this is a divisor and must be positive: a duration of -1 would make
    // the rate negative.
    float duration;
    Vec2 gravity;
    float speed, speedVar;
    Acceleration radial;
    // An empty optional leaves the system's value alone, while Acceleration{0, 0} writes zeros.
    // posVar makes the same distinction.
    std::optional<Acceleration> tangential;
    float angle, angleVar;
    WindowPoint position;
    std::optional<WindowPoint> posVar;
    float life, lifeVar;
    float startSize, startSizeVar;
    Color4F startColor, startColorVar, endColor, endColorVar;
    EmissionRule emission;
    // Read only under the FIXED rule; presets with another rule hold 0 here.
    float fixedEmissionRate;
    // Read only with TEXTURE_THEN_BLEND; the other order turns additive blending on regardless.
    bool blendAdditive;
};

constexpr Color4F kNone{0, 0, 0, 0};
constexpr WindowPoint kCentre{0.5f, 0, 0.5f, 0};
// Sets the position variance to zero, whereas std::nullopt would not touch it.
constexpr WindowPoint kNoVariance{0, 0, 0, 0};

// clang-format off
const ParticlePreset kFire{250, -1, Vec2(0, 0), 60, 20, {0, 0}, std::nullopt, 90, 10, {0.5f, 0, 0, 60}, WindowPoint{0, 40, 0, 20},
    3, 0.25f, 54, 10, {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0, true};
const ParticlePreset kFireworks{1500, -1, Vec2(0, -90), 180, 50, {0, 0}, std::nullopt, 90, 20, kCentre, std::nullopt,
    3.5f, 1, 8, 2, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f}, {0.1f, 0.1f, 0.1f, 0.2f},
    EmissionRule::TOTAL_PER_LIFE, 0, false};
// An angle variance of 360 around 90 covers every direction. This preset is applied with
// BLEND_FIRST_TEXTURE_LAST, so its final flag is not consulted.
const ParticlePreset kSun{350, -1, Vec2(0, 0), 20, 5, {0, 0}, std::nullopt, 90, 360, kCentre, kNoVariance,
    1, 0.5f, 30, 10, {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0, true};
const ParticlePreset kGalaxy{200, -1, Vec2(0, 0), 60, 10, {-80, 0}, Acceleration{80, 0}, 90, 360, kCentre, kNoVariance,
    4, 1, 37, 10, {0.12f, 0.25f, 0.76f, 1}, kNone, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0, true};
const ParticlePreset kFlower{250, -1, Vec2(0, 0), 80, 10, {-60, 0}, Acceleration{15, 0}, 90, 360, kCentre, kNoVariance,
    4, 1, 30, 10, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0,
    true};
const ParticlePreset kMeteor{150, -1, Vec2(-200, 200), 15, 5, {0, 0}, Acceleration{0, 0}, 90, 360, kCentre, kNoVariance,
    2, 1, 60, 10, {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0, true};
// Speed, accelerations, angle, position, life and size all have zero variance, so the particles
// follow one path and differ only in colour.
const ParticlePreset kSpiral{500, -1, Vec2(0, 0), 150, 0, {-380, 0}, Acceleration{45, 0}, 90, 0, kCentre, kNoVariance,
    12, 0, 20, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0},
    EmissionRule::TOTAL_PER_LIFE, 0, false};
// The rate is 700 / 0.1 = 7000 per second, which releases the whole count within the tenth of a
// second the effect emits. The end colour's alpha of 0 fades the particles out.
const ParticlePreset kExplosion{700, 0.1f, Vec2(0, 0), 70, 40, {0, 0}, Acceleration{0, 0}, 90, 360, kCentre, kNoVariance,
    5, 2, 15, 10, {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0},
    EmissionRule::TOTAL_PER_DURATION, 0, false};
const ParticlePreset kSmoke{200, -1, Vec2(0, 0), 25, 10, {0, 0}, std::nullopt, 90, 5, {0.5f, 0, 0, 0}, WindowPoint{0, 20, 0, 0},
    4, 1, 60, 10, {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, {0, 0, 0, 1}, kNone, EmissionRule::TOTAL_PER_LIFE, 0,
    false};
// The fixed rate of 10 per second and a mean life of 45 seconds keep about 450 particles alive,
// below the default count of 700. The position variance of half the window width spreads them
// across the whole top edge.
const ParticlePreset kSnow{700, -1, Vec2(0, -1), 5, 1, {0, 1}, Acceleration{0, 1}, -90, 5, {0.5f, 0, 1, 10},
    WindowPoint{0.5f, 0, 0, 0}, 45, 15, 10, 5, {1, 1, 1, 1}, kNone, {1, 1, 1, 0}, kNone, EmissionRule::FIXED, 10, false};
// At 20 per second and a life of 4.5 seconds, about 90 particles are alive at once, far fewer than
// the default count of 1000.
const ParticlePreset kRain{1000, -1, Vec2(10, -10), 130, 30, {0, 1}, Acceleration{0, 1}, -90, 5, {0.5f, 0, 1, 0},
    WindowPoint{0.5f, 0, 0, 0}, 4.5f, 0, 4, 2, {0.7f, 0.8f, 1, 1}, kNone, {0.7f, 0.8f, 1, 0.5f}, kNone, EmissionRule::FIXED,
    20, false};
// clang-format on

// The order of the sun: additive blending before anything else and the texture last, so that its
// opacity-modifies-RGB flag stays off.
enum class TextureOrder { TEXTURE_THEN_BLEND, BLEND_FIRST_TEXTURE_LAST };

void applyPreset(ParticleSystemQuad* system, const ParticlePreset& preset, TextureOrder order)
{
    if (order == TextureOrder::BLEND_FIRST_TEXTURE_LAST) {
        system->setBlendAdditive(true);
    }
    const Director* director = Director::getInstance();
    const Size window = director ? director->getWinSize() : Size();
    system->setDuration(preset.duration);
    // Chosen before the gravity, speed and acceleration values that follow, as these belong to the
    // gravity mode.
    system->setEmitterMode(ParticleSystem::Mode::GRAVITY);
    system->setGravity(preset.gravity);
    system->setSpeed(preset.speed);
    system->setSpeedVar(preset.speedVar);
    system->setRadialAccel(preset.radial.value);
    system->setRadialAccelVar(preset.radial.variance);
    if (preset.tangential) {
        system->setTangentialAccel(preset.tangential->value);
        system->setTangentialAccelVar(preset.tangential->variance);
    }
    system->setAngle(preset.angle);
    system->setAngleVar(preset.angleVar);
    const Vec2 position = preset.position.at(window);
    system->setPosition(position.x, position.y);
    if (preset.posVar) {
        system->setPosVar(preset.posVar->at(window));
    }
    system->setLife(preset.life);
    system->setLifeVar(preset.lifeVar);
    system->setStartSize(preset.startSize);
    system->setStartSizeVar(preset.startSizeVar);
    // The same for every effect, which is why a preset has no end size.
    system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    system->setStartColor(preset.startColor);
    system->setStartColorVar(preset.startColorVar);
    system->setEndColor(preset.endColor);
    system->setEndColorVar(preset.endColorVar);
    // Taken from the system and not from the preset, so a caller's own count changes the rate: a
    // fire of 500 particles emits about 167 per second instead of 83.
    const auto total = static_cast<float>(system->getTotalParticles());
    switch (preset.emission) {
    case EmissionRule::TOTAL_PER_LIFE:
        system->setEmissionRate(total / preset.life);
        break;
    case EmissionRule::TOTAL_PER_DURATION:
        system->setEmissionRate(total / preset.duration);
        break;
    case EmissionRule::FIXED:
        system->setEmissionRate(preset.fixedEmissionRate);
        break;
    }
    Texture2D* texture = defaultParticleTexture();
    // Without a default texture the effect is still set up and initialisation succeeds; the
    // texture is simply not set.
    if (texture) {
        system->setTexture(texture);
    }
    // Comes after setTexture so that the preset's choice of blending is applied last.
    if (order == TextureOrder::TEXTURE_THEN_BLEND) {
        system->setBlendAdditive(preset.blendAdditive);
    }
}

// Calls initWithTotalParticles directly, bypassing init and its default count, and hands the
// result on to createAutoreleased.
template <class Preset>
Preset* createPreset(int numberOfParticles)
{
    return createAutoreleased<Preset>(
        [numberOfParticles](Preset* system) { return system->initWithTotalParticles(numberOfParticles); });
}

} // namespace

// Each expansion defines all the methods of one effect class, which must derive from
// ParticleSystemQuad and declare them. If the base initialisation fails, the preset is not applied
// and false is returned.
#define QF_DEFINE_PARTICLE_PRESET(Name, preset, order)                                                          \
    Name* Name::create() { return createAutoreleased<Name>(); }                                               \
    Name* Name::createWithTotalParticles(int numberOfParticles) { return createPreset<Name>(numberOfParticles); } \
    bool Name::init() { return initWithTotalParticles(preset.defaultParticles); }                             \
    bool Name::initWithTotalParticles(int numberOfParticles)                                                   \
    {                                                                                                          \
        if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles)) {                                  \
            return false;                                                                                      \
        }                                                                                                      \
        applyPreset(this, preset, order);                                                                      \
        return true;                                                                                           \
    }

// Only the sun uses the other texture order; a new effect needs a preset above and a line here.
QF_DEFINE_PARTICLE_PRESET(ParticleFire, kFire, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleFireworks, kFireworks, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleSun, kSun, TextureOrder::BLEND_FIRST_TEXTURE_LAST)
QF_DEFINE_PARTICLE_PRESET(ParticleGalaxy, kGalaxy, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleFlower, kFlower, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleMeteor, kMeteor, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleSpiral, kSpiral, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleExplosion, kExplosion, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleSmoke, kSmoke, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleSnow, kSnow, TextureOrder::TEXTURE_THEN_BLEND)
QF_DEFINE_PARTICLE_PRESET(ParticleRain, kRain, TextureOrder::TEXTURE_THEN_BLEND)

#undef QF_DEFINE_PARTICLE_PRESET

} // namespace qf
