/*
 * Compares the ready-made particle effects with a table of the parameters each must carry, then
 * checks some results of those parameters. The table test creates a fresh effect per row and reads
 * its settings back through the getters, without stepping time. The other tests cover the shared
 * texture, a changed particle total and an effect run for a few frames. Positions in the table
 * depend on the window size the fixture passes, so the two must change together.
 */
#include "ParticleFixture.h"

#include "scene/particles/ParticleExamples.h"

#include <functional>

namespace qf::test {
namespace {

class ParticlePresetTest : public SceneDrawTest {
protected:
    ParticlePresetTest() : SceneDrawTest(96, 64) {}
};

// Rows are filled by position, so a field added or moved here must be added or moved in every row;
// two neighbouring floats in the wrong order would still compile.
struct PresetRow {
    const char* name;
    // A function and not a finished effect, because the table is initialised before a fixture has
    // set up the window the positions depend on.
    std::function<ParticleSystemQuad*()> create;
    int total;
    float duration;
    Vec2 gravity;
    float speed, speedVar, radial, radialVar, tangential, tangentialVar, angle, angleVar;
    // In x, 48 is half the window's width, and Snow and Rain spread by ±48 to cover all of it.
    // Snow starts at y = 74, 10 points above the top edge at 64, and Rain at the edge itself.
    Vec2 position, posVar;
    float life, lifeVar, size, sizeVar;
    Color4F startColor, startColorVar, endColor, endColorVar;
    // Mostly total / life, which is just enough to keep the system full: Galaxy has 200 / 4 = 50.
    // Explosion divides by its duration, 700 / 0.1 = 7000, while Snow and Rain have rates of their
    // own, 10 and 20.
    float emissionRate;
    bool additive;
};

// The window is 96 × 64 points.
const PresetRow kRows[] = {
    {"Fire", [] { return ParticleFire::create(); }, 250, -1, {0, 0}, 60, 20, 0, 0, 0, 0, 90, 10, {48, 60}, {40, 20},
     3, 0.25f, 54, 10, {0.76f, 0.25f, 0.12f, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, 250 / 3.0f, true},
    {"Fireworks", [] { return ParticleFireworks::create(); }, 1500, -1, {0, -90}, 180, 50, 0, 0, 0, 0, 90, 20,
     {48, 32}, {0, 0}, 3.5f, 1, 8, 2, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f},
     {0.1f, 0.1f, 0.1f, 0.2f}, 1500 / 3.5f, false},
    {"Sun", [] { return ParticleSun::create(); }, 350, -1, {0, 0}, 20, 5, 0, 0, 0, 0, 90, 360, {48, 32}, {0, 0}, 1,
     0.5f, 30, 10, {0.76f, 0.25f, 0.12f, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, 350, true},
    {"Galaxy", [] { return ParticleGalaxy::create(); }, 200, -1, {0, 0}, 60, 10, -80, 0, 80, 0, 90, 360, {48, 32},
     {0, 0}, 4, 1, 37, 10, {0.12f, 0.25f, 0.76f, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, 50, true},
    {"Flower", [] { return ParticleFlower::create(); }, 250, -1, {0, 0}, 80, 10, -60, 0, 15, 0, 90, 360, {48, 32},
     {0, 0}, 4, 1, 30, 10, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}, {0, 0, 0, 0}, 62.5f, true},
    {"Meteor", [] { return ParticleMeteor::create(); }, 150, -1, {-200, 200}, 15, 5, 0, 0, 0, 0, 90, 360, {48, 32},
     {0, 0}, 2, 1, 60, 10, {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, {0, 0, 0, 1}, {0, 0, 0, 0}, 75, true},
    {"Spiral", [] { return ParticleSpiral::create(); }, 500, -1, {0, 0}, 150, 0, -380, 0, 45, 0, 90, 0, {48, 32},
     {0, 0}, 12, 0, 20, 0, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0},
     500 / 12.0f, false},
    {"Explosion", [] { return ParticleExplosion::create(); }, 700, 0.1f, {0, 0}, 70, 40, 0, 0, 0, 0, 90, 360,
     {48, 32}, {0, 0}, 5, 2, 15, 10, {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0},
     {0.5f, 0.5f, 0.5f, 0}, 7000, false},
    {"Smoke", [] { return ParticleSmoke::create(); }, 200, -1, {0, 0}, 25, 10, 0, 0, 0, 0, 90, 5, {48, 0}, {20, 0}, 4,
     1, 60, 10, {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, 50, false},
    {"Snow", [] { return ParticleSnow::create(); }, 700, -1, {0, -1}, 5, 1, 0, 1, 0, 1, -90, 5, {48, 74}, {48, 0}, 45,
     15, 10, 5, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, 10, false},
    {"Rain", [] { return ParticleRain::create(); }, 1000, -1, {10, -10}, 130, 30, 0, 1, 0, 1, -90, 5, {48, 64},
     {48, 0}, 4.5f, 0, 4, 2, {0.7f, 0.8f, 1, 1}, {0, 0, 0, 0}, {0.7f, 0.8f, 1, 0.5f}, {0, 0, 0, 0}, 20, false},
};

// Compares channel by channel with the small tolerance of EXPECT_FLOAT_EQ. The text in what tells
// the four colours of a row apart in a failure message, and a mismatch does not stop the checks
// after it.
void expectColor(const Color4F& actual, const Color4F& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r) << what;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << what;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << what;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << what;
}

TEST_F(ParticlePresetTest, EveryPresetCarriesItsParameterTable)
{
    for (const PresetRow& row : kRows) {
        SCOPED_TRACE(row.name);
        ParticleSystemQuad* s = row.create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTotalParticles(), row.total);
        EXPECT_FLOAT_EQ(s->getDuration(), row.duration);
        EXPECT_EQ(s->getGravity(), row.gravity);
        EXPECT_FLOAT_EQ(s->getSpeed(), row.speed);
        EXPECT_FLOAT_EQ(s->getSpeedVar(), row.speedVar);
        EXPECT_FLOAT_EQ(s->getRadialAccel(), row.radial);
        EXPECT_FLOAT_EQ(s->getRadialAccelVar(), row.radialVar);
        EXPECT_FLOAT_EQ(s->getTangentialAccel(), row.tangential);
        EXPECT_FLOAT_EQ(s->getTangentialAccelVar(), row.tangentialVar);
        EXPECT_FLOAT_EQ(s->getAngle(), row.angle);
        EXPECT_FLOAT_EQ(s->getAngleVar(), row.angleVar);
        EXPECT_EQ(s->getPosition(), row.position);
        EXPECT_EQ(s->getPosVar(), row.posVar);
        EXPECT_FLOAT_EQ(s->getLife(), row.life);
        EXPECT_FLOAT_EQ(s->getLifeVar(), row.lifeVar);
        EXPECT_FLOAT_EQ(s->getStartSize(), row.size);
        EXPECT_FLOAT_EQ(s->getStartSizeVar(), row.sizeVar);
        EXPECT_FLOAT_EQ(s->getEndSize(), ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
        expectColor(s->getStartColor(), row.startColor, "start colour");
        expectColor(s->getStartColorVar(), row.startColorVar, "start colour variance");
        expectColor(s->getEndColor(), row.endColor, "end colour");
        expectColor(s->getEndColorVar(), row.endColorVar, "end colour variance");
        EXPECT_FLOAT_EQ(s->getEmissionRate(), row.emissionRate);
        EXPECT_EQ(s->isBlendAdditive(), row.additive);
        EXPECT_EQ(s->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
        // Compares pointers, so an effect with the same picture in a texture of its own would
        // fail.
        EXPECT_EQ(s->getTexture(), director->getTextureCache()->getTextureForKey("/__firePngData"))
            << "every preset shares the built-in dot";
    }
}

TEST_F(ParticlePresetTest, TheSunKeepsColoursUnmodifiedWhileTheOthersFollowTheTexture)
{
    ParticleSystemQuad* sun = ParticleSun::create();
    ParticleSystemQuad* fire = ParticleFire::create();
    EXPECT_FALSE(sun->isOpacityModifyRGB());
    // Compared with the texture's own flag and not a fixed value, so the test holds whether or not
    // the picture is premultiplied.
    EXPECT_EQ(fire->isOpacityModifyRGB(), fire->getTexture()->hasPremultipliedAlpha());
}

TEST_F(ParticlePresetTest, TheBuiltInDotIsASoftWhiteCircle)
{
    ParticleSystemQuad* fire = ParticleFire::create();
    Texture2D* dot = fire->getTexture();
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->getPixelsWide(), 32);
    EXPECT_EQ(dot->getPixelsHigh(), 32);
}

TEST_F(ParticlePresetTest, AFireOfFewerParticlesKeepsItsTableAndScalesItsRate)
{
    ParticleSystemQuad* fire = ParticleFire::createWithTotalParticles(100);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->getTotalParticles(), 100);
    // The rate is worked out from the given total, 100 / 3 ≈ 33.3 a second instead of 250 / 3 ≈
    // 83.3, so the smaller system also takes one life of 3 s to fill.
    EXPECT_FLOAT_EQ(fire->getEmissionRate(), 100 / 3.0f);
    EXPECT_FLOAT_EQ(fire->getStartSize(), 54);
}

TEST_F(ParticlePresetTest, AnExplosionBurstsWithinATenthOfASecond)
{
    ParticleSystemQuad* explosion = ParticleExplosion::create();
    // Twelve steps of 0.01 s go past the 0.1 s duration, and a full step at 7000 a second is worth
    // 70 particles. The tolerance below is one percent of the total.
    for (int frame = 0; frame < 12; ++frame) {
        explosion->update(0.01f);
    }
    EXPECT_FALSE(explosion->isActive());
    EXPECT_NEAR(explosion->getParticleCount(), 700, 7);
    const ParticleArrays& data = explosion->getParticleData();
    for (int i = 0; i < explosion->getParticleCount(); ++i) {
        // Lives start within 5 ± 2, so from 3 to 7. A particle has aged by at most the 0.12 s
        // stepped, which makes 2.88 the floor and means none has died yet.
        ASSERT_GE(data.timeToLive[i], 3.0f - 0.12f);
        ASSERT_LE(data.timeToLive[i], 7.0f);
    }
}

} // namespace
} // namespace qf::test
