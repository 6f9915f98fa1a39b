/*
 * Exercises a batch node that lets several particle systems share one texture atlas and one draw
 * call. A child's quads form a consecutive range that starts at its atlas index, and adding,
 * reordering or removing children shifts the ranges. The tests add systems of known sizes, emit
 * particles, write the quads with updateWithNoTime, and then read the atlas or the drawn pixels.
 */
#include "ParticleFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/particles/ParticleBatchNode.h"
#include "scene/particles/ParticleSystemQuad.h"

namespace qf::test {
namespace {

class ParticleBatchNodeTest : public SceneDrawTest {
protected:
    Texture2D* white() { return makeTexture("white", 1, 1, texels({kWhite})); }

    ParticleSystemQuad* system(int total)
    {
        ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(total);
        configureSimpleEmitter(particles, 10.0f, 0.0f);
        particles->setTexture(white());
        return particles;
    }

    static std::vector<int> atlasIndexes(ParticleBatchNode* batch)
    {
        std::vector<int> indexes;
        for (Node* child : batch->getChildren()) {
            // The static_cast relies on the batch refusing children that are not particle systems.
            indexes.push_back(static_cast<ParticleSystem*>(child)->getAtlasIndex());
        }
        return indexes;
    }
};

TEST_F(ParticleBatchNodeTest, ChildrenKeepPackedRangesInZOrder)
{
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(white(), 10);
    ParticleSystemQuad* p = system(3);
    ParticleSystemQuad* q = system(4);
    ParticleSystemQuad* r = system(5);
    batch->addChild(p, 1, 0);
    p->setPositionType(ParticleSystem::PositionType::EMITTER);
    p->addParticles(1);
    p->updateWithNoTime();
    // Remembered so that p's live quad can be recognised once its range has moved.
    const float pQuadX = batch->getTextureAtlas()->getQuads()[0].tr.position.x;
    EXPECT_EQ(p->getQuads(), nullptr) << "a batched system owns no quads";

    // q has the lower z order and goes before p; r ties with p and goes after it. Sizes 4, 3 and 5
    // then start at 0, 4 and 7 and need 12 quads, more than the initial 10.
    batch->addChild(q, 0, 0);
    batch->addChild(r, 1, 0);
    EXPECT_EQ(batch->getChildren().at(0), q);
    EXPECT_EQ(batch->getChildren().at(1), p);
    EXPECT_EQ(batch->getChildren().at(2), r);
    EXPECT_EQ(atlasIndexes(batch), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 12);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 12) << "grown to exactly the quads needed";
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[4].tr.position.x, pQuadX) << "P's quads moved up by 4";

    // Reordering moves the range; an equal z order does nothing.
    batch->reorderChild(p, 1);
    EXPECT_EQ(atlasIndexes(batch), (std::vector<int>{0, 4, 7}));
    // The order becomes p, r, q, so q starts at 3 + 5 = 8.
    batch->reorderChild(q, 2);
    EXPECT_EQ(batch->getChildren().at(2), q);
    EXPECT_EQ(atlasIndexes(batch), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(q->getLocalZOrder(), 2);

    // Removing the middle child closes the gap and blanks the freed tail.
    batch->removeChild(r, true);
    EXPECT_EQ(atlasIndexes(batch), (std::vector<int>{0, 3}));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 7);
    EXPECT_NE(r->getQuads(), nullptr) << "a system that leaves draws with its own quads again";
}

TEST_F(ParticleBatchNodeTest, DyingParticlesBlankTheirQuads)
{
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(white(), 10);
    ParticleSystemQuad* particles = system(3);
    batch->addChild(particles, 0, 0);
    particles->setStartSize(4);
    particles->setPosition(20, 20);
    particles->addParticles(3);
    particles->updateWithNoTime();
    const V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    // Gives the zero checks below their meaning: the last quad must hold a real corner before the
    // reset.
    EXPECT_NE(quads[2].tr.position.x, 0.0f);
    particles->resetSystem();
    // The reset ends the particles, and this update brings the quads in line before they are read.
    particles->updateWithNoTime();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(quads[i].tr.position.x, 0.0f) << i;
        EXPECT_EQ(quads[i].bl.position.y, 0.0f) << i;
    }
}

TEST_F(ParticleBatchNodeTest, OnlyParticleSystemsAndQuadsInsideTheAtlasAreAccepted)
{
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(white(), 4);
    batch->addChild(Node::create(), 0, 0);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    batch->addChild(Node::create(), 0, std::string("node"));
    EXPECT_EQ(batch->getChildrenCount(), 0u);

    // With a capacity of 4 the valid indexes are 0 to 3, so these lie just below, just past and
    // far past the range.
    batch->disableParticle(-1);
    batch->disableParticle(4);
    batch->disableParticle(1 << 30);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
}

TEST_F(ParticleBatchNodeTest, TheBatchDrawsEveryChildInOneCall)
{
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(white(), 10);
    for (int i = 0; i < 2; ++i) {
        ParticleSystemQuad* particles = system(2);
        particles->setStartColor(Color4F(1, 0, 0, 1));
        // Equal start and end colors keep the pixels red whatever the age of a particle.
        particles->setEndColor(Color4F(1, 0, 0, 1));
        // The centers are x = 16 and x = 48. At size 6 neither square reaches x = 32, which must
        // stay black.
        particles->setPosition(16.0f + 32 * i, 32);
        particles->setStartSize(6);
        batch->addChild(particles, 0, i);
        particles->addParticles(1);
        particles->updateWithNoTime();
    }
    // Keeps the next frame from advancing time, so the particles are drawn as updateWithNoTime
    // left them.
    director->setNextDeltaTimeZero(true);
    show(batch);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    EXPECT_EQ(pixel(16, 32), kRed);
    EXPECT_EQ(pixel(48, 32), kRed);
    EXPECT_EQ(pixel(32, 32), kBlack);

    batch->setVisible(false);
    show(batch);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
}

} // namespace
} // namespace qf::test
