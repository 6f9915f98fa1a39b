#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// A chain's end vertex, as in Box2D 2.3: a chain made without ghost vertices has free ends, and
// the end vertex stops what arrives at it from the side; a ghost vertex given to that end
// (SetPrevVertex, SetNextVertex) says the surface goes on past it, so the end is smoothed over
// instead. The chain table (ChainReferenceTableTest.cpp) holds 2.3's positions for free ends.

namespace qf::test {
namespace {

struct EndCase {
    const char* name;
    float ledgeHeight;
    bool rightToLeft; // the ledge's points, and so which of its ends (first or last) faces the ball
    bool ghost;       // a ghost vertex continuing the ledge past the end the ball arrives at
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// A ball of radius 0.4 rolls along the ground at 5 m/s into the end of a ledge running from x 0
// to x 7 at the given height (above the ground, below the ball's top).
b2Vec2 ballAfterTwoSeconds(const EndCase& c)
{
    box2d::World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = makeBody(world, b2_staticBody, {0, 0});
    std::vector<b2Vec2> ledge{{0.0f, c.ledgeHeight}, {7.0f, c.ledgeHeight}};
    if (c.rightToLeft) {
        std::reverse(ledge.begin(), ledge.end());
    }
    b2ChainShape chain;
    EXPECT_TRUE(box2d::createChain(chain, ledge.data(), 2));
    const b2Vec2 beyond(-1.0f, c.ledgeHeight);
    if (c.ghost) {
        EXPECT_TRUE(c.rightToLeft ? box2d::setNextVertex(chain, beyond) : box2d::setPrevVertex(chain, beyond));
    }
    EXPECT_NE(box2d::createFixture(ground, &chain, 0.0f), nullptr);
    b2EdgeShape floor;
    box2d::setEdge(floor, {-12.0f, 0.0f}, {20.0f, 0.0f});
    box2d::createFixture(ground, &floor, 0.0f);

    b2Body* ball = makeBody(world, b2_dynamicBody, {-3.0f, 0.5f});
    ball->SetLinearVelocity({5.0f, 0.0f});
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    b2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    def.friction = 0.4f;
    box2d::createFixture(ball, &def);
    for (int i = 0; i < 120; ++i) {
        world.Step(kStep, 8, 3);
    }
    return ball->GetPosition();
}

class ChainEndTest : public ::testing::TestWithParam<EndCase> {};

// Free, the end holds the ball back whether it meets it above its centre (a ledge at 0.3 m) or
// below (0.7 m); with the ghost vertex the ball rolls up onto the low ledge as onto a surface that
// went on before it.
TEST_P(ChainEndTest, AFreeEndStopsABallArrivingFromTheSideAndAGhostVertexSmoothsItOver)
{
    const EndCase& c = GetParam();
    const b2Vec2 ball = ballAfterTwoSeconds(c);
    if (c.ghost) {
        EXPECT_GT(ball.x, 2.0f) << "the ball was held at the ledge's end";
        EXPECT_NEAR(ball.y, c.ledgeHeight + 0.4f, 0.01f) << "the ball is not on the ledge";
    } else {
        EXPECT_LT(ball.x, -0.2f) << "the ball went past the ledge's end";
        EXPECT_LT(ball.y, 0.6f) << "the ball climbed onto the ledge";
    }
}

const EndCase kEndCases[] = {
    {"FreeFirstEndLow", 0.3f, false, false},    {"FreeFirstEndHigh", 0.7f, false, false},
    {"FreeLastEndLow", 0.3f, true, false},      {"FreeLastEndHigh", 0.7f, true, false},
    {"GhostBeforeFirstEnd", 0.3f, false, true}, {"GhostAfterLastEnd", 0.3f, true, true},
};

INSTANTIATE_TEST_SUITE_P(Ledges, ChainEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
