/*
 * Checks how ParticleSystem gives birth to particles, moves them, ages them and removes them, by
 * reading its counts and particle arrays. A test takes an emitter with known settings from the
 * fixture, changes what it examines and steps time by calling update() itself, so the expected
 * numbers can be worked out by hand. Settings go in before the births they are meant to shape.
 * addParticles() fills free slots directly, while update() both emits at the rate and ages what
 * lives.
 */
#include "ParticleFixture.h"

#include "scene/Scene.h"

#include <cmath>

namespace qf::test {
namespace {

using Mode = ParticleSystem::Mode;

class ParticleEmissionTest : public SceneTest {
protected:
    // Relies on the defaults of configureSimpleEmitter(): a life of 1 s and 10 particles a second,
    // so one is due every 0.1 s. A system of total 1 is full after addParticles(1), which leaves
    // update() no slot to fill.
    ParticleSystem* emitter(int total = 10)
    {
        ParticleSystem* system = ParticleSystem::createWithTotalParticles(total);
        configureSimpleEmitter(system);
        return system;
    }
};

TEST_F(ParticleEmissionTest, EmissionIsDeterministicUnderAFixedSeedInBothModes)
{
    for (Mode mode : {Mode::GRAVITY, Mode::RADIUS}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<ParticleSystem*> systems;
        for (int run = 0; run < 2; ++run) {
            ParticleSystem* system = emitter(8);
            system->setEmitterMode(mode);
            system->setLifeVar(0.5f);
            system->setPosVar(Vec2(10, 20));
            system->setAngleVar(180);
            system->setSpeed(50);
            system->setSpeedVar(10);
            system->setStartRadius(30);
            system->setStartRadiusVar(5);
            system->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
            system->setRotatePerSecond(90);
            // Seeded right before the births, so both runs start from the same rand() value
            // whatever was drawn earlier.
            std::srand(1234);
            system->addParticles(8);
            systems.push_back(system);
        }
        const ParticleArrays& a = systems[0]->getParticleData();
        const ParticleArrays& b = systems[1]->getParticleData();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(a.timeToLive[i], b.timeToLive[i]);
            EXPECT_EQ(a.posx[i], b.posx[i]);
            EXPECT_EQ(a.posy[i], b.posy[i]);
            EXPECT_EQ(mode == Mode::GRAVITY ? a.dirX[i] : a.radius[i], mode == Mode::GRAVITY ? b.dirX[i] : b.radius[i]);
            EXPECT_NEAR(a.timeToLive[i], 1.0f, 0.5f);
            EXPECT_NEAR(a.posx[i], 0.0f, 10.0f);
            EXPECT_NEAR(a.posy[i], 0.0f, 20.0f);
        }

        // The first draw of the call decides the first particle's life: one rand() seeds the call.
        std::srand(1234);
        uint32_t seed = static_cast<uint32_t>(std::rand());
        // The draw lies in [-1, 1), so this life lies in [0.5, 1.5).
        EXPECT_FLOAT_EQ(a.timeToLive[0], 1.0f + 0.5f * nextParticleRandom(&seed));
        if (mode == Mode::RADIUS) {
            EXPECT_EQ(a.deltaRadius[0], 0.0f) << "end radius -1 keeps the radius";
        }
    }
}

TEST_F(ParticleEmissionTest, GravityModeMovesByVelocityAndRadiusModeCircles)
{
    ParticleSystem* gravity = emitter(1);
    gravity->setSpeed(100);
    gravity->setAngle(0);
    gravity->setGravity(Vec2(0, -10));
    gravity->addParticles(1);
    gravity->update(0.5f);
    const ParticleArrays& g = gravity->getParticleData();
    EXPECT_FLOAT_EQ(g.dirX[0], 100.0f);
    // Velocity changes before position does: gravity takes the y speed from 0 to -10 × 0.5 = -5,
    // and the move then uses it, -5 × 0.5 = -2.5. Moving with the old velocity would leave y at 0.
    EXPECT_FLOAT_EQ(g.dirY[0], -5.0f);
    EXPECT_FLOAT_EQ(g.posx[0], 50.0f);
    EXPECT_FLOAT_EQ(g.posy[0], -2.5f);

    ParticleSystem* radius = emitter(1);
    radius->setEmitterMode(Mode::RADIUS);
    radius->setStartRadius(10);
    radius->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
    radius->setAngle(0);
    radius->setRotatePerSecond(90);
    radius->addParticles(1);
    radius->update(0.5f);
    const ParticleArrays& r = radius->getParticleData();
    // 90 degrees a second for 0.5 s is 45 degrees, or 0.7853982 radians. The offset from the
    // centre is negated, so a radius of 10 gives about (-7.07, -7.07).
    EXPECT_NEAR(r.angle[0], 0.7853982f, 1e-5f);
    EXPECT_NEAR(r.posx[0], -std::cos(0.7853982f) * 10.0f, 1e-4f);
    EXPECT_NEAR(r.posy[0], -std::sin(0.7853982f) * 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(r.radius[0], 10.0f);
}

TEST_F(ParticleEmissionTest, AFlippedYMirrorsGravityDisplacementOnBothAxesAndRadiusOnlyInY)
{
    ParticleSystem* gravity = emitter(1);
    gravity->setSpeed(100);
    gravity->setAngle(45);
    gravity->setYCoordFlipped(-1);
    gravity->addParticles(1);
    gravity->update(0.1f);
    // Unflipped, 100 points a second at 45 degrees for 0.1 s would give about +7.07 on both axes.
    EXPECT_LT(gravity->getParticleData().posx[0], 0.0f);
    EXPECT_LT(gravity->getParticleData().posy[0], 0.0f);

    ParticleSystem* radius = emitter(1);
    radius->setEmitterMode(Mode::RADIUS);
    radius->setStartRadius(10);
    radius->setAngle(90);
    radius->setYCoordFlipped(-1);
    radius->addParticles(1);
    // A step of zero works out the position without turning or ageing the particle. At 90 degrees
    // the unflipped y is -10, so the flip makes it 10.
    radius->update(0.0f);
    EXPECT_NEAR(radius->getParticleData().posy[0], 10.0f, 1e-4f);
}

TEST_F(ParticleEmissionTest, TheRateTheDurationAndTheFreeSlotsBoundEmission)
{
    ParticleSystem* system = emitter(10);
    system->update(0.55f);
    EXPECT_EQ(system->getParticleCount(), 5);
    EXPECT_FLOAT_EQ(system->getElapsed(), 0.55f);

    ParticleSystem* idle = emitter(10);
    idle->setEmissionRate(0);
    idle->setDuration(0.1f);
    idle->update(1.0f);
    EXPECT_EQ(idle->getParticleCount(), 0);
    EXPECT_EQ(idle->getElapsed(), 0.0f) << "no emission: the duration never runs";
    EXPECT_TRUE(idle->isActive());

    ParticleSystem* burst = emitter(100);
    burst->setEmissionRate(1000);
    burst->setDuration(0.1f);
    burst->setLife(10);
    // Twelve steps of 0.01 s pass the 0.1 s duration, which at 1000 a second is worth 100
    // particles. The long life keeps them all until the count, and the tolerance of 1 absorbs
    // rounding in the summed steps.
    for (int frame = 0; frame < 12; ++frame) {
        burst->update(0.01f);
    }
    EXPECT_FALSE(burst->isActive());
    EXPECT_NEAR(burst->getParticleCount(), 100, 1);

    // More wanted than free: only the free slots fill; the counter keeps the excess.
    ParticleSystem* full = emitter(4);
    // 0.1 s at 100 a second wants 10 particles for 4 slots. The four births use 4 × 0.01 s of the
    // counter and leave 0.06; a life of 0.15 s outlasts the step.
    full->setEmissionRate(100);
    full->setLife(0.15f);
    full->update(0.1f);
    EXPECT_EQ(full->getParticleCount(), 4);
    EXPECT_TRUE(full->isFull());
    EXPECT_NEAR(full->getEmitCounter(), 0.06f, 1e-5f);
}

TEST_F(ParticleEmissionTest, AddParticlesNeverExceedsTheFreeSlotsNorGoesBelowZero)
{
    ParticleSystem* system = emitter(10);
    system->addParticles(4);
    system->addParticles(50);
    EXPECT_EQ(system->getParticleCount(), 10);
    system->addParticles(-5);
    EXPECT_EQ(system->getParticleCount(), 10);

    // The total raised without reallocating: the arrays still hold only 10.
    system->setTotalParticles(20);
    system->addParticles(5);
    EXPECT_EQ(system->getParticleCount(), 10);

    ParticleSystem* negative = emitter(10);
    negative->setEmissionRate(-30);
    for (int frame = 0; frame < 10; ++frame) {
        negative->update(0.1f);
        EXPECT_EQ(negative->getParticleCount(), 0);
    }

    ParticleSystem* paused = emitter(10);
    paused->pauseEmissions();
    paused->update(0.5f);
    EXPECT_EQ(paused->getParticleCount(), 0);
    EXPECT_FLOAT_EQ(paused->getElapsed(), 0.5f) << "the duration keeps running";
    // Had the paused 0.5 s been saved up, 5 particles would be due now; 0.01 s alone is too short
    // for one.
    paused->resumeEmissions();
    paused->update(0.01f);
    EXPECT_EQ(paused->getParticleCount(), 0) << "no burst after resuming";
}

TEST_F(ParticleEmissionTest, TheParticleCapIsLoggedAndNegativeCountsFail)
{
    ParticleSystem* huge = ParticleSystem::createWithTotalParticles(1 << 30);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->getTotalParticles(), ParticleSystem::kMaxTotalParticles);
    EXPECT_EQ(ParticleSystem::createWithTotalParticles(-1), nullptr);
}

TEST_F(ParticleEmissionTest, DeadParticlesAreRemovedAndTheLivingKept)
{
    ParticleSystem* system = emitter(6);
    system->addParticles(6);
    // Slots 1, 4 and 5 die this frame; the others carry recognisable lives.
    const float lives[6] = {5, 0.05f, 6, 7, 0.05f, 0.05f};
    // The accessor is const; the cast lets the test write lives into the system's own arrays, and
    // the same reference reads them back after update().
    auto& data = const_cast<ParticleArrays&>(system->getParticleData());
    for (int i = 0; i < 6; ++i) {
        data.timeToLive[i] = lives[i];
    }
    system->update(0.1f);
    // The system was full when the step began, so nothing is born into the slots the dead leave.
    ASSERT_EQ(system->getParticleCount(), 3);
    std::vector<float> remaining;
    for (int i = 0; i < 3; ++i) {
        // Adds the step back to recover the lives written above. They are sorted afterwards
        // because removal may move survivors to other slots.
        remaining.push_back(data.timeToLive[i] + 0.1f);
    }
    std::sort(remaining.begin(), remaining.end());
    EXPECT_NEAR(remaining[0], 5, 1e-5);
    EXPECT_NEAR(remaining[1], 6, 1e-5);
    EXPECT_NEAR(remaining[2], 7, 1e-5);

    system->resetSystem();
    system->setEmissionRate(0);
    system->update(0);
    EXPECT_EQ(system->getParticleCount(), 0) << "a reset kills every particle at the next update";
}

TEST_F(ParticleEmissionTest, AutoRemoveTakesAFinishedSystemOutOfItsParent)
{
    Scene* scene = Scene::create();
    ParticleSystem* finished = emitter(5);
    finished->setAutoRemoveOnFinish(true);
    ParticleSystem* neverEmitted = emitter(5);
    neverEmitted->setAutoRemoveOnFinish(true);
    scene->addChild(finished);
    scene->addChild(neverEmitted);

    finished->addParticles(2);
    finished->stopSystem();
    neverEmitted->stopSystem();
    finished->update(0.5f);
    EXPECT_EQ(finished->getParent(), scene);
    // The scene may hold the last reference, so the test takes its own before the step that
    // removes the system. That step brings the age to 1.5 s against a life of 1 s.
    finished->retain();
    finished->update(1.0f);
    EXPECT_EQ(finished->getParent(), nullptr);
    finished->release();
    neverEmitted->update(2.0f);
    EXPECT_EQ(neverEmitted->getParent(), scene) << "a system that never had a particle stays";
}

TEST_F(ParticleEmissionTest, EndSizeAndRotationFollowLife)
{
    ParticleSystem* system = emitter(1);
    system->setStartSize(10);
    system->setEndSize(30);
    system->setStartSpin(0);
    system->setEndSpin(90);
    system->setLife(2);
    system->addParticles(1);
    // Halfway through a life of 2 s both values are midway: 10 + (30 - 10) / 2 = 20 and 90 / 2 =
    // 45.
    system->update(1.0f);
    EXPECT_FLOAT_EQ(system->getParticleData().size[0], 20.0f);
    EXPECT_FLOAT_EQ(system->getParticleData().rotation[0], 45.0f);

    ParticleSystem* constant = emitter(1);
    constant->setStartSize(10);
    constant->addParticles(1);
    constant->update(0.5f);
    EXPECT_FLOAT_EQ(constant->getParticleData().size[0], 10.0f);
}

} // namespace
} // namespace qf::test
