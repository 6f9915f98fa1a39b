#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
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

// Hills: a body dropped across the top of a hill behaves as on a surface solid on its upper side
// only. The reference is made of Box2D 2.4.1's one-sided edges with the same ghost vertices as the
// chain's child edges, wound so that their solid side is up. Those collide much as a 2.3 chain does,
// not exactly: on the peaks with run-ups of the chain table (ChainReferenceTableTest.cpp, 2.3's own
// positions) they part from 2.3 by up to 2 cm within 3 s, and a chain here parts from them by up
// to 4 cm within the 5 s.
enum class Hill { Peak, Crest };
enum class Shape { Plank, Box, CarBody };

constexpr float kHillHeight = 3.0f;

struct HillCase {
    const char* name;
    Hill hill;
    float slopeDegrees;
    Shape shape;
};

// Left to right: flat ground, the slope up, one vertex (a peak) or a flat top 1 m wide (a crest),
// the slope down, flat ground.
std::vector<b2Vec2> hillPoints(Hill hill, float slopeDegrees)
{
    const float run = kHillHeight / std::tan(slopeDegrees * b2_pi / 180.0f);
    const float halfTop = hill == Hill::Peak ? 0.0f : 0.5f;
    std::vector<b2Vec2> points{{-30.0f, 0.0f}, {-halfTop - run, 0.0f}, {-halfTop, kHillHeight}};
    if (hill == Hill::Crest) {
        points.emplace_back(halfTop, kHillHeight);
    }
    points.emplace_back(halfTop + run, 0.0f);
    points.emplace_back(30.0f, 0.0f);
    return points;
}

// The ends get ghost vertices that continue their edges (nothing reaches them).
void addOneSidedEdges(b2Body* ground, const std::vector<b2Vec2>& points)
{
    const size_t count = points.size();
    for (size_t index = 0; index + 1 < count; ++index) {
        const b2Vec2 before = index > 0 ? points[index - 1] : points[0] + (points[0] - points[1]);
        const b2Vec2 after = index + 2 < count ? points[index + 2]
                                               : points[count - 1] + (points[count - 1] - points[count - 2]);
        b2EdgeShape edge;
        edge.SetOneSided(before, points[index], points[index + 1], after);
        ground->CreateFixture(&edge, 0.0f);
    }
}

b2Body* addShape(box2d::World& world, Shape shape, b2Vec2 position)
{
    b2PolygonShape polygon;
    if (shape == Shape::Plank) {
        polygon.SetAsBox(1.5f, 0.1f);
    } else if (shape == Shape::Box) {
        polygon.SetAsBox(0.5f, 0.5f);
    } else {
        const b2Vec2 carBody[] = {{-1.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.0f},
                                  {0.0f, 0.9f},   {-1.15f, 0.9f}, {-1.5f, 0.2f}};
        polygon.Set(carBody, 6);
    }
    b2Body* body = makeBody(world, b2_dynamicBody, position);
    b2FixtureDef def;
    def.shape = &polygon;
    def.density = 1.0f;
    def.friction = 0.6f;
    box2d::createFixture(body, &def);
    return body;
}

enum class HillGround { ChainLeftToRight, ChainRightToLeft, Reference };

struct Pose {
    b2Vec2 position;
    float angle;
};

Pose dropOnHill(const HillCase& c, HillGround groundKind, float dropX)
{
    box2d::World world(b2Vec2(0.0f, -10.0f));
    std::vector<b2Vec2> points = hillPoints(c.hill, c.slopeDegrees);
    b2Body* ground = makeBody(world, b2_staticBody, {0, 0});
    if (groundKind == HillGround::Reference) {
        // Right to left: the solid side, on the right of the edges' direction, is up.
        std::reverse(points.begin(), points.end());
        addOneSidedEdges(ground, points);
    } else {
        if (groundKind == HillGround::ChainRightToLeft) {
            std::reverse(points.begin(), points.end());
        }
        b2ChainShape chain;
        box2d::createChain(chain, points.data(), static_cast<int>(points.size()));
        box2d::createFixture(ground, &chain, 0.0f);
    }
    b2Body* body = addShape(world, c.shape, {dropX, kHillHeight + 1.2f});
    steps(world, 300);
    return {body->GetPosition(), body->GetAngle()};
}

// The height of the hill's surface at x.
float hillHeightAt(const HillCase& c, float x)
{
    const std::vector<b2Vec2> points = hillPoints(c.hill, c.slopeDegrees);
    for (size_t index = 0; index + 1 < points.size(); ++index) {
        const b2Vec2& a = points[index];
        const b2Vec2& b = points[index + 1];
        if (x >= a.x && x <= b.x) {
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return 0.0f;
}

constexpr float kHillTolerance = 0.05f; // metres and radians

bool sameEnd(const Pose& pose, const Pose& expected)
{
    return std::fabs(pose.position.x - expected.position.x) <= kHillTolerance &&
           std::fabs(pose.position.y - expected.position.y) <= kHillTolerance &&
           std::fabs(std::remainder(pose.angle - expected.angle, 2.0f * b2_pi)) <= kHillTolerance;
}

std::ostream& operator<<(std::ostream& out, const Pose& pose)
{
    return out << "(" << pose.position.x << ", " << pose.position.y << ") at " << pose.angle << " rad";
}

class ChainHillTest : public ::testing::TestWithParam<HillCase> {};

// Across the top and beside it: on the slopes of 22 and 27 degrees the body stays where it lands
// (their tangents are below its friction), on the steeper ones it slides down to the foot. A drop
// within a millimetre of where the way down forks may take either branch (a plank dropped at x -0.8
// on the 22-degree crest ends 14 cm further on from x -0.801), so the reference is taken at the
// drop and a millimetre either side, and the body must end as one of them.
TEST_P(ChainHillTest, ABodyDroppedOnTheHillTopMovesAsOnASolidUpperSide)
{
    const HillCase& c = GetParam();
    for (const float dropX : {0.0f, 0.35f, -0.8f}) {
        std::vector<Pose> expected;
        for (const float nudge : {0.0f, -0.001f, 0.001f}) {
            expected.push_back(dropOnHill(c, HillGround::Reference, dropX + nudge));
        }
        for (const HillGround groundKind : {HillGround::ChainLeftToRight, HillGround::ChainRightToLeft}) {
            SCOPED_TRACE(testing::Message() << "dropped at x " << dropX << ", chain "
                                            << (groundKind == HillGround::ChainLeftToRight ? "left to right"
                                                                                           : "right to left"));
            const Pose pose = dropOnHill(c, groundKind, dropX);
            // Its centre stays above the ground it lies on.
            EXPECT_GT(pose.position.y, hillHeightAt(c, pose.position.x));
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [&](const Pose& end) { return sameEnd(pose, end); }))
                << "ends at " << pose << "; the reference ends at " << expected[0] << ", " << expected[1]
                << " and " << expected[2] << " for drops a millimetre either side";
        }
    }
}

const HillCase kHillCases[] = {
    {"Peak22Plank", Hill::Peak, 22.0f, Shape::Plank},     {"Peak22Box", Hill::Peak, 22.0f, Shape::Box},
    {"Peak22CarBody", Hill::Peak, 22.0f, Shape::CarBody}, {"Peak27Plank", Hill::Peak, 27.0f, Shape::Plank},
    {"Peak27Box", Hill::Peak, 27.0f, Shape::Box},         {"Peak27CarBody", Hill::Peak, 27.0f, Shape::CarBody},
    {"Peak45Plank", Hill::Peak, 45.0f, Shape::Plank},     {"Peak45Box", Hill::Peak, 45.0f, Shape::Box},
    {"Peak45CarBody", Hill::Peak, 45.0f, Shape::CarBody}, {"Peak63Plank", Hill::Peak, 63.0f, Shape::Plank},
    {"Peak63Box", Hill::Peak, 63.0f, Shape::Box},         {"Peak63CarBody", Hill::Peak, 63.0f, Shape::CarBody},
    {"Crest22Plank", Hill::Crest, 22.0f, Shape::Plank},   {"Crest22Box", Hill::Crest, 22.0f, Shape::Box},
    {"Crest22CarBody", Hill::Crest, 22.0f, Shape::CarBody}, {"Crest45Plank", Hill::Crest, 45.0f, Shape::Plank},
    {"Crest45Box", Hill::Crest, 45.0f, Shape::Box},       {"Crest45CarBody", Hill::Crest, 45.0f, Shape::CarBody},
};

INSTANTIATE_TEST_SUITE_P(Hills, ChainHillTest, ::testing::ValuesIn(kHillCases),
                         [](const ::testing::TestParamInfo<HillCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
