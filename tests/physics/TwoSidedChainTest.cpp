#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Chains and loops follow Box2D 2.3's rule, not 2.4.1's: solid from both sides, whatever their
// direction or winding, with the ghost vertices smoothing the way along them. Everything else the
// physics tests compare with Box2D 2.4.1.

namespace qf::test {
namespace {

enum class Ground { Chain, Loop };
enum class Body { Ball, Box };

constexpr float kHalfSize = 0.5f; // the ball's radius, the box's half-extents

struct RestCase {
    const char* name;
    Ground ground;
    bool reversed; // a chain drawn right to left, a loop wound clockwise
    Body body;
    float startY;
    float restY; // where the body's centre comes to rest
};

// The chain runs along y = 2 from x = -10 to 10; the loop is the rectangle x in [-10, 10], y in
// [-4, 2], so that a body above it rests on y = 2 and one inside on y = -4.
std::vector<b2Vec2> groundPoints(Ground ground, bool reversed)
{
    std::vector<b2Vec2> points = ground == Ground::Chain
                                     ? std::vector<b2Vec2>{{-10, 2}, {0, 2}, {10, 2}}
                                     : std::vector<b2Vec2>{{-10, -4}, {10, -4}, {10, 2}, {-10, 2}};
    if (reversed) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

b2Fixture* addGround(box2d::World& world, Ground ground, bool reversed)
{
    const std::vector<b2Vec2> points = groundPoints(ground, reversed);
    b2ChainShape chain;
    const int count = static_cast<int>(points.size());
    const bool made = ground == Ground::Chain ? box2d::createChain(chain, points.data(), count)
                                              : box2d::createLoop(chain, points.data(), count);
    if (!made) {
        return nullptr;
    }
    return box2d::createFixture(makeBody(world, b2_staticBody, {0, 0}), &chain, 0.0f);
}

b2Body* addMover(box2d::World& world, Body body, b2Vec2 position, float friction)
{
    b2Body* mover = makeBody(world, b2_dynamicBody, position);
    b2CircleShape ball;
    ball.m_radius = kHalfSize;
    b2PolygonShape box;
    box.SetAsBox(kHalfSize, kHalfSize);
    b2FixtureDef def;
    def.shape = body == Body::Ball ? static_cast<const b2Shape*>(&ball) : &box;
    def.density = 1.0f;
    def.friction = friction;
    box2d::createFixture(mover, &def);
    return mover;
}

void steps(box2d::World& world, int n)
{
    for (int i = 0; i < n; ++i) {
        world.Step(kStep, 8, 3);
    }
}

class ChainRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(ChainRestTest, ABodyDroppedOnTheGroundRestsOnItsSurface)
{
    const RestCase& c = GetParam();
    box2d::World world(b2Vec2(0.0f, -10.0f));
    ASSERT_NE(addGround(world, c.ground, c.reversed), nullptr);
    // Off the chain's middle vertex, so that the body lands on a face.
    b2Body* mover = addMover(world, c.body, {0.3f, c.startY}, 0.6f);
    steps(world, 120);

    EXPECT_NEAR(mover->GetPosition().y, c.restY, 0.05f);
    EXPECT_NEAR(mover->GetLinearVelocity().y, 0.0f, 0.05f);
    // The contact pushes the body up, away from the surface it rests on.
    const b2ContactEdge* edge = mover->GetContactList();
    while (edge && !edge->contact->IsTouching()) {
        edge = edge->next;
    }
    ASSERT_NE(edge, nullptr);
    b2WorldManifold manifold;
    edge->contact->GetWorldManifold(&manifold);
    const float up = edge->contact->GetFixtureB()->GetBody() == mover ? 1.0f : -1.0f;
    EXPECT_NEAR(manifold.normal.y, up, 1e-3f);
}

// Each ground, body and side: the directions 2.4.1 leaves open (a chain left to right, a loop wound
// clockwise seen from above, counter-clockwise seen from inside) beside those it holds.
const RestCase kRestCases[] = {
    {"ChainLeftToRightBall", Ground::Chain, false, Body::Ball, 5.0f, 2.5f},
    {"ChainLeftToRightBox", Ground::Chain, false, Body::Box, 5.0f, 2.5f},
    {"ChainRightToLeftBall", Ground::Chain, true, Body::Ball, 5.0f, 2.5f},
    {"ChainRightToLeftBox", Ground::Chain, true, Body::Box, 5.0f, 2.5f},
    {"LoopCounterClockwiseAboveBall", Ground::Loop, false, Body::Ball, 5.0f, 2.5f},
    {"LoopCounterClockwiseAboveBox", Ground::Loop, false, Body::Box, 5.0f, 2.5f},
    {"LoopClockwiseAboveBall", Ground::Loop, true, Body::Ball, 5.0f, 2.5f},
    {"LoopClockwiseAboveBox", Ground::Loop, true, Body::Box, 5.0f, 2.5f},
    {"LoopCounterClockwiseInsideBall", Ground::Loop, false, Body::Ball, 0.0f, -3.5f},
    {"LoopCounterClockwiseInsideBox", Ground::Loop, false, Body::Box, 0.0f, -3.5f},
    {"LoopClockwiseInsideBall", Ground::Loop, true, Body::Ball, 0.0f, -3.5f},
    {"LoopClockwiseInsideBox", Ground::Loop, true, Body::Box, 0.0f, -3.5f},
};

INSTANTIATE_TEST_SUITE_P(Grounds, ChainRestTest, ::testing::ValuesIn(kRestCases),
                         [](const ::testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

struct SlideCase {
    const char* name;
    bool reversed;
    Body body;
};

class ChainSlideTest : public ::testing::TestWithParam<SlideCase> {};

// A frictionless body sliding along a flat chain of many vertices crosses them without catching:
// it keeps its speed and does not hop at a vertex.
TEST_P(ChainSlideTest, ABodySlidesAcrossTheVerticesWithoutCatching)
{
    const SlideCase& c = GetParam();
    box2d::World world(b2Vec2(0.0f, -10.0f));
    std::vector<b2Vec2> points;
    for (int x = -12; x <= 12; ++x) {
        points.emplace_back(static_cast<float>(x), 0.0f);
    }
    if (c.reversed) {
        std::reverse(points.begin(), points.end());
    }
    b2ChainShape chain;
    ASSERT_TRUE(box2d::createChain(chain, points.data(), static_cast<int>(points.size())));
    ASSERT_NE(box2d::createFixture(makeBody(world, b2_staticBody, {0, 0}), &chain, 0.0f), nullptr);
    // Slow speeds meet each vertex within a step of it, where a face of the body could catch.
    for (const float speed : {0.5f, 1.0f, 2.0f, 6.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        b2Body* mover = addMover(world, c.body, {-9.3f, kHalfSize}, 0.0f);
        steps(world, 30); // settles on the chain
        const float restY = mover->GetPosition().y;
        ASSERT_NEAR(restY, kHalfSize, 0.05f);

        mover->SetLinearVelocity({speed, 0.0f});
        float lowest = restY;
        float highest = restY;
        float slowest = speed;
        while (mover->GetPosition().x < 9.0f && mover->GetPosition().y > -1.0f) {
            steps(world, 1);
            lowest = std::min(lowest, mover->GetPosition().y);
            highest = std::max(highest, mover->GetPosition().y);
            slowest = std::min(slowest, mover->GetLinearVelocity().x);
        }
        EXPECT_GE(mover->GetPosition().x, 9.0f);
        EXPECT_NEAR(lowest, restY, 0.01f);
        EXPECT_NEAR(highest, restY, 0.01f);
        EXPECT_NEAR(slowest, speed, 0.01f * speed);
        world.DestroyBody(mover);
    }
}

const SlideCase kSlideCases[] = {
    {"ChainLeftToRightBall", false, Body::Ball},
    {"ChainLeftToRightBox", false, Body::Box},
    {"ChainRightToLeftBall", true, Body::Ball},
    {"ChainRightToLeftBox", true, Body::Box},
};

INSTANTIATE_TEST_SUITE_P(Chains, ChainSlideTest, ::testing::ValuesIn(kSlideCases),
                         [](const ::testing::TestParamInfo<SlideCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
