/*
 * Checks the quads that ParticleSystemQuad builds from its particles, by reading corners, texture
 * coordinates and colours from its buffer and by drawing one particle and looking at pixels. The
 * helper makes a system that emits nothing on its own, so particles exist only where a test adds
 * them. In the tests that read quads, updateWithNoTime() follows addParticles() or a changed
 * setting, because it brings the quads up to date without time passing.
 */
#include "ParticleFixture.h"

#include "scene/particles/ParticleSystemQuad.h"

namespace qf::test {
namespace {

using PositionType = ParticleSystem::PositionType;

class ParticleQuadTest : public SceneDrawTest {
protected:
    // A system of total particles with the white 1 × 1 texture, emitting nothing by itself.
    ParticleSystemQuad* system(int total = 4)
    {
        ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(total);
        configureSimpleEmitter(particles, 10.0f, 0.0f);
        // A white texture leaves the particle's own colour as the one that reaches the screen.
        particles->setTexture(makeTexture("white", 1, 1, texels({kWhite})));
        return particles;
    }

    static const V3F_C4B_T2F_Quad& quad(ParticleSystemQuad* particles, int index)
    {
        return particles->getQuads()[index];
    }
};

TEST_F(ParticleQuadTest, ARotatedParticleTurnsClockwise)
{
    ParticleSystemQuad* particles = system(1);
    particles->setStartSpin(90);
    particles->setEndSpin(90);
    particles->setPositionType(PositionType::EMITTER);
    particles->addParticles(1);
    particles->updateWithNoTime();
    const V3F_C4B_T2F_Quad& q = quad(particles, 0);
    // Size 4 puts the unturned corner at (-2, 2); a clockwise quarter turn maps (x, y) to (y, -x),
    // giving (2, 2). The texture coordinates stay with their corners.
    EXPECT_NEAR(q.tl.position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(q.tl.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(q.bl.position.x, -2.0f, 1e-4f);
    EXPECT_NEAR(q.bl.position.y, 2.0f, 1e-4f);
    EXPECT_EQ(q.tl.texCoords.u, 0.0f);
    EXPECT_EQ(q.br.texCoords.v, 1.0f);
}

TEST_F(ParticleQuadTest, OpacityModifiesColourBytes)
{
    ParticleSystemQuad* particles = system(1);
    particles->setStartColor(Color4F(1, 0.5f, 0, 0.5f));
    particles->setEndColor(Color4F(1, 0.5f, 0, 0.5f));
    particles->setOpacityModifyRGB(true);
    particles->addParticles(1);
    particles->updateWithNoTime();
    const Color4B color = quad(particles, 0).br.color;
    // Channels are cut, not rounded: 0.5 × 255 = 127.5 gives 127. Opacity also scales the colour
    // here, so green is 0.5 × 0.5 × 255 = 63.75, stored as 63.
    EXPECT_EQ(color, Color4B(127, 63, 0, 127));

    particles->setOpacityModifyRGB(false);
    particles->updateWithNoTime();
    EXPECT_EQ(quad(particles, 0).br.color, Color4B(255, 127, 0, 127));
}

TEST_F(ParticleQuadTest, PositionTypesDecideWhetherParticlesFollowTheEmitter)
{
    for (PositionType type : {PositionType::WORLD, PositionType::PARENT, PositionType::EMITTER}) {
        ParticleSystemQuad* particles = system(1);
        particles->setPosition(10, 10);
        particles->setPositionType(type);
        particles->addParticles(1);
        // Moved after the birth, so that following and staying behind give different results. The
        // system has no parent, which makes world and parent space the same here.
        particles->setPosition(30, 10);
        particles->updateWithNoTime();
        // Quads are in the node's space: a particle left behind at x = 10 sits at −20 from the new place.
        const float centreX = (quad(particles, 0).bl.position.x + quad(particles, 0).br.position.x) / 2;
        EXPECT_NEAR(centreX, type == PositionType::EMITTER ? 0.0f : -20.0f, 1e-4f) << static_cast<int>(type);
    }
}

TEST_F(ParticleQuadTest, OnlySystemsWithLiveParticlesDrawAndAParticleIsDrawnAsATexturedSquare)
{
    ParticleSystemQuad* particles = system(1);
    particles->setStartSize(8);
    particles->setStartColor(Color4F(0, 1, 0, 1));
    particles->setEndColor(Color4F(0, 1, 0, 1));
    particles->setPosition(32, 32);
    director->setNextDeltaTimeZero(true);
    show(particles);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);

    particles->addParticles(1);
    director->setNextDeltaTimeZero(true);
    show(particles);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    // One quad is two triangles of three vertices. Size 8 around (32, 32) covers 28 to 36, so 29
    // lies inside and 26 outside.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 6u);
    EXPECT_EQ(pixel(32, 32), kGreen);
    EXPECT_EQ(pixel(29, 29), kGreen);
    EXPECT_EQ(pixel(26, 32), kBlack);
}

TEST_F(ParticleQuadTest, ChangingTheTotalReallocatesOrKeepsTheBuffers)
{
    ParticleSystemQuad* particles = system(4);
    particles->addParticles(4);
    particles->setTotalParticles(2);
    EXPECT_EQ(particles->getTotalParticles(), 2);
    // The new total sets the rate as well: 2 particles / 10 s of life = 0.2 a second.
    EXPECT_FLOAT_EQ(particles->getEmissionRate(), 0.2f) << "total ÷ life";
    particles->updateWithNoTime();
    EXPECT_EQ(particles->getParticleCount(), 0) << "the change kills every particle";

    particles->setTotalParticles(100000);
    EXPECT_EQ(particles->getTotalParticles(), ParticleSystem::kMaxTotalParticles);
    // Added after the change of total, since a change kills what is alive. Filling the system
    // makes its last quad one that is in use.
    particles->addParticles(ParticleSystem::kMaxTotalParticles);
    particles->updateWithNoTime();
    EXPECT_EQ(particles->getParticleCount(), ParticleSystem::kMaxTotalParticles);
    EXPECT_EQ(quad(particles, ParticleSystem::kMaxTotalParticles - 1).tr.texCoords.u, 1.0f)
        << "texture coordinates for the new quads";
    EXPECT_EQ(particles->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 16384>");
}

TEST_F(ParticleQuadTest, ANullTextureIsRefused)
{
    ParticleSystemQuad* particles = system(1);
    Texture2D* texture = particles->getTexture();
    particles->setTexture(nullptr);
    EXPECT_EQ(particles->getTexture(), texture);
}

} // namespace
} // namespace qf::test
