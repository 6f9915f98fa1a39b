/*
 * Drives the compat functions on a fresh world that holds a static ground box and a 2 kg dynamic
 * box. Settings go in through a definition or a setter and are read back both through the matching
 * compat getter and on the underlying Box2D object. Where behaviour matters, the world is stepped
 * and the body's distance from its anchor at (0, 6) is measured. A recorder gathers the notices
 * and log lines that these operations cause, so a test that compares notices clears it just before
 * the operation of interest. The shape tests work mostly on free-standing shapes, without
 * stepping.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/DumpText.h"
#include "editor-support/box2d/JointCompat.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

// Box2D 2.3's interface over Box2D 2.4.1: what 2.3 offered comes back, and behaves as 2.4.1 does,
// except chains, which collide as 2.3's: solid from both sides, with free ends (TwoSidedChainTest.cpp,
// ChainEndTest.cpp, ChainReferenceTableTest.cpp).

namespace qf::test {
namespace {

// Turns a frequency in hertz into an angular one: 2 Hz becomes about 12.57 rad/s in the stiffness
// and damping formulas below.
constexpr float kTwoPi = 6.28318530718f;

// The tests rely on the numbers set up here, above all the body's start at (0, 4) and its mass, so
// changing either shifts the expected lengths and spring values.
class CompatTest : public ::testing::Test {
protected:
    // Box sizes are half extents: the ground's top lies at y 0.5 and the body's underside at 3.5,
    // so an unjointed body has 3 m to fall and comes to rest with its centre at y 1.
    void SetUp() override
    {
        world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        addBox(ground, 10.0f, 0.5f);
        body = makeBody(*world, b2_dynamicBody, {0.0f, 4.0f});
        addBox(body, 0.5f, 0.5f, 2.0f); // 2 kg
    }

    // Runs n world steps with 8 velocity and 3 position iterations; 120 of them at the default
    // length are two seconds.
    void steps(int n, float dt = kStep)
    {
        for (int i = 0; i < n; ++i) {
            world->Step(dt, 8, 3);
        }
    }

    // Declared before the world and so destroyed after it, which keeps the recorder alive while
    // the world is torn down.
    NoticeRecorder recorder;
    std::unique_ptr<box2d::World> world;
    b2Body* ground = nullptr;
    b2Body* body = nullptr;
};

// Checks the 2.3 name "active" against 2.4's "enabled" on a definition, a body and a joint.
TEST_F(CompatTest, ActiveIsEnabled)
{
    b2BodyDef def;
    box2d::setActive(def, false);
    b2Body* sleeper = world->CreateBody(&def);
    EXPECT_FALSE(box2d::isActive(sleeper));
    EXPECT_FALSE(sleeper->IsEnabled());

    // Deactivating a touching body frees its contacts, each with its notice.
    box2d::setTransform(body, {0.0f, 1.0f}, 0.0f);
    // At y 1 the body's underside meets the ground's top, and the steps let the world build the
    // contact that is about to be freed.
    steps(2);
    ASSERT_NE(body->GetContactList(), nullptr);
    // Cleared here so that the list compared below holds just what the deactivation sends: one
    // notice of kind 0, for the one contact with the ground.
    recorder.notices.clear();
    EXPECT_TRUE(box2d::setActive(body, false));
    EXPECT_FALSE(box2d::isActive(body));
    EXPECT_EQ(body->GetContactList(), nullptr);
    EXPECT_EQ(recorder.kinds(), std::vector<int>{0});
    EXPECT_TRUE(box2d::setActive(body, true));
    EXPECT_TRUE(box2d::isActive(body));

    // A joint counts as active while both of its bodies are enabled, so switching off the body is
    // enough even though the ground stays on.
    b2WeldJointDef weld;
    weld.Initialize(ground, body, {0, 0});
    b2Joint* joint = world->CreateJoint(&weld);
    EXPECT_TRUE(box2d::isActive(joint));
    box2d::setActive(body, false);
    EXPECT_FALSE(box2d::isActive(joint));
}

// Compares addresses, not the integers behind them. A pointer set on a definition must arrive on
// the body, fixture or joint made from it, and one set on a live object must replace what was
// there, null included.
TEST_F(CompatTest, UserDataIsOnePointer)
{
    int a = 0, b = 0, c = 0;
    box2d::setUserData(body, &a);
    box2d::setUserData(body->GetFixtureList(), &b);
    EXPECT_EQ(box2d::getUserData(body), &a);
    EXPECT_EQ(box2d::getUserData(body->GetFixtureList()), &b);

    b2BodyDef bodyDef;
    box2d::setUserData(bodyDef, &c);
    EXPECT_EQ(box2d::getUserData(world->CreateBody(&bodyDef)), &c);
    b2FixtureDef fixtureDef;
    b2CircleShape circle;
    circle.m_radius = 0.1f;
    fixtureDef.shape = &circle;
    box2d::setUserData(fixtureDef, &a);
    EXPECT_EQ(box2d::getUserData(box2d::createFixture(body, &fixtureDef)), &a);
    b2WeldJointDef jointDef;
    jointDef.Initialize(ground, body, {0, 0});
    box2d::setUserData(jointDef, &b);
    b2Joint* joint = world->CreateJoint(&jointDef);
    EXPECT_EQ(box2d::getUserData(joint), &b);
    box2d::setUserData(joint, nullptr);
    EXPECT_EQ(box2d::getUserData(joint), nullptr);
}

TEST_F(CompatTest, DistanceJointsTakeFrequencyAndDampingRatio)
{
    box2d::DistanceJointDef def;
    // The anchors are (0, 6) on the ground and the body's centre at (0, 4), which gives the joint
    // a length of 2 m.
    def.Initialize(ground, body, {0.0f, 6.0f}, body->GetPosition());
    def.spring = {2.0f, 0.5f};
    auto* joint = static_cast<b2DistanceJoint*>(world->CreateJoint(&def));
    ASSERT_NE(joint, nullptr);
    // Against a static body, anchored at the body's centre, the spring moves the body's own mass.
    const float omega = kTwoPi * 2.0f;
    // Stiffness is m * omega^2 and damping 2 * m * ratio * omega: with 2 kg, 2 Hz and ratio 0.5
    // these come to about 315.8 and 25.1.
    EXPECT_NEAR(joint->GetStiffness(), 2.0f * omega * omega, 1e-3);
    EXPECT_NEAR(joint->GetDamping(), 2.0f * 2.0f * 0.5f * omega, 1e-3);
    EXPECT_EQ(box2d::springOf(joint).frequencyHz, 2.0f);
    EXPECT_EQ(box2d::springOf(joint).dampingRatio, 0.5f);
    steps(1);
    EXPECT_LT(joint->GetMinLength(), joint->GetMaxLength()) << "a spring is free to stretch";

    // Setting one half of the spring must keep the other: halving the ratio halves the damping to
    // about 12.6, while the frequency still reads 2 Hz.
    EXPECT_TRUE(box2d::setDampingRatio(joint, 0.25f));
    EXPECT_EQ(box2d::springOf(joint).dampingRatio, 0.25f);
    EXPECT_EQ(box2d::springOf(joint).frequencyHz, 2.0f);
    EXPECT_NEAR(joint->GetDamping(), 2.0f * 2.0f * 0.25f * omega, 1e-3);

    // Frequency 0 is 2.3's rigid rod: the body hangs at the joint's length.
    EXPECT_TRUE(box2d::setFrequency(joint, 0.0f));
    EXPECT_EQ(joint->GetStiffness(), 0.0f);
    steps(1);
    EXPECT_FLOAT_EQ(joint->GetMinLength(), joint->GetMaxLength());
    // Two seconds under gravity would stretch or drop anything but a rod; the body must still be 2
    // m from (0, 6).
    steps(120);
    EXPECT_NEAR((body->GetPosition() - b2Vec2(0.0f, 6.0f)).Length(), 2.0f, 0.01f);
}

// Covers the other joints that have springs: the defaults of their definitions, the conversion to
// stiffness, and setters that change one value and leave its partner alone.
TEST_F(CompatTest, MouseWeldAndWheelSpringsRoundTrip)
{
    box2d::MouseJointDef mouseDef;
    mouseDef.bodyA = ground;
    mouseDef.bodyB = body;
    mouseDef.target = body->GetPosition();
    mouseDef.maxForce = 100.0f;
    auto* mouse = static_cast<b2MouseJoint*>(world->CreateJoint(&mouseDef));
    EXPECT_EQ(box2d::springOf(mouse).frequencyHz, 5.0f) << "2.3's default";
    EXPECT_EQ(box2d::springOf(mouse).dampingRatio, 0.7f);
    EXPECT_TRUE(box2d::setFrequency(mouse, 3.0f));
    // At 3 Hz omega is about 18.85 rad/s, so the 2 kg body needs a stiffness of about 710.6.
    EXPECT_NEAR(mouse->GetStiffness(), 2.0f * (kTwoPi * 3.0f) * (kTwoPi * 3.0f), 1e-2);

    b2Body* wheelBody = makeBody(*world, b2_dynamicBody, {4.0f, 4.0f});
    addCircle(wheelBody, 0.5f);
    box2d::WeldJointDef weldDef;
    // The anchor lies midway between the two dynamic bodies. A weld's spring is angular and
    // depends on the inertia of both, so the test asks for a positive stiffness and not for a
    // computed one.
    weldDef.Initialize(body, wheelBody, {2.0f, 4.0f});
    weldDef.spring = {4.0f, 0.3f};
    auto* weld = static_cast<b2WeldJoint*>(world->CreateJoint(&weldDef));
    EXPECT_GT(weld->GetStiffness(), 0.0f);
    EXPECT_EQ(box2d::springOf(weld).frequencyHz, 4.0f);
    EXPECT_TRUE(box2d::setFrequency(weld, 0.0f));
    EXPECT_EQ(weld->GetStiffness(), 0.0f) << "frequency 0 welds rigidly";

    box2d::WheelJointDef wheelDef;
    wheelDef.Initialize(ground, wheelBody, wheelBody->GetPosition(), {0, 1});
    EXPECT_EQ(wheelDef.spring.frequencyHz, 2.0f) << "2.3's default";
    // Only the frequency departs from the defaults here. The ratio is changed later on the live
    // joint, and reading 1.5 Hz back afterwards shows that the setter kept it.
    wheelDef.spring.frequencyHz = 1.5f;
    auto* wheel = static_cast<b2WheelJoint*>(world->CreateJoint(&wheelDef));
    EXPECT_TRUE(box2d::setDampingRatio(wheel, 0.9f));
    EXPECT_EQ(box2d::springOf(wheel).dampingRatio, 0.9f);
    EXPECT_EQ(box2d::springOf(wheel).frequencyHz, 1.5f);

    // A joint without a spring takes none.
    b2FrictionJointDef frictionDef;
    frictionDef.Initialize(ground, body, body->GetPosition());
    b2Joint* friction = world->CreateJoint(&frictionDef);
    // The refusal shows in two ways, a false result and a line in the log.
    EXPECT_FALSE(box2d::setFrequency(friction, 1.0f));
    EXPECT_FALSE(recorder.logLines.empty());
}

TEST_F(CompatTest, TheRopeJointHoldsAMaximumLengthOnly)
{
    box2d::RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    // The ground's body sits at the origin, so this local anchor is also the world point (0, 6), 2
    // m above the body's centre.
    def.localAnchorA.Set(0.0f, 6.0f);
    def.localAnchorB.SetZero();
    def.maxLength = 3.0f;
    b2Joint* rope = world->CreateJoint(&def);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(box2d::jointType(rope), e_ropeJoint);
    EXPECT_TRUE(box2d::isRopeJoint(rope));
    // This is the form typeid names take under the Itanium C++ ABI: the length of the class name,
    // 11, and then the name.
    EXPECT_STREQ(box2d::jointTypeName(rope), "11b2RopeJoint");
    EXPECT_FLOAT_EQ(box2d::ropeMaxLength(rope), 3.0f);
    steps(1);
    EXPECT_EQ(box2d::ropeLimitState(rope), box2d::e_inactiveLimit) << "2 metres of a 3-metre rope";

    // Slack at first: the body falls freely until the rope is taut, then hangs at its length.
    steps(9);
    // Ten steps of free fall give about -1.67 m/s and a drop of about 0.15 m, well within the 1 m
    // of slack; a rope that acted as a rod would have held the body still.
    EXPECT_LT(body->GetLinearVelocity().y, -1.0f);
    steps(170);
    EXPECT_NEAR((body->GetPosition() - b2Vec2(0.0f, 6.0f)).Length(), 3.0f, 0.02f);

    // Pushed up, the rope goes slack again.
    box2d::setTransform(body, {0.0f, 5.0f}, 0.0f);
    // The transform leaves the velocity as it was and does not wake the body, which may have
    // fallen asleep while hanging, so both are set by hand.
    body->SetLinearVelocity({0, 0});
    body->SetAwake(true);
    steps(1);
    EXPECT_EQ(box2d::ropeLimitState(rope), box2d::e_inactiveLimit);
    // The body is about 1 m from the anchor, so the shorter rope is still slack and lets it drop
    // some 0.5 m before it holds.
    box2d::setRopeMaxLength(rope, 1.5f);
    EXPECT_FLOAT_EQ(box2d::ropeMaxLength(rope), 1.5f);
    steps(120);
    EXPECT_NEAR((body->GetPosition() - b2Vec2(0.0f, 6.0f)).Length(), 1.5f, 0.02f);

    // Other joints are not ropes.
    b2WeldJointDef weld;
    weld.Initialize(ground, body, {0, 0});
    b2Joint* other = world->CreateJoint(&weld);
    EXPECT_FALSE(box2d::isRopeJoint(other));
    EXPECT_EQ(box2d::jointType(other), e_weldJoint);
    // Asking a joint that is not a rope for its length gives 0.
    EXPECT_EQ(box2d::ropeMaxLength(other), 0.0f);
}

TEST_F(CompatTest, RemovedShapeGettersAreBack)
{
    b2PolygonShape box;
    ASSERT_TRUE(box2d::setPolygonAsBox(box, 1.0f, 2.0f));
    ASSERT_EQ(box2d::polygonVertexCount(box), 4);
    for (int i = 0; i < 4; ++i) {
        // Absolute values make the check independent of the order in which the box's corners are
        // stored.
        EXPECT_FLOAT_EQ(std::fabs(box2d::polygonVertex(box, i).x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(box2d::polygonVertex(box, i).y), 2.0f);
    }
    const b2Vec2 points[] = {{0, 0}, {2, 0}, {3, 1}, {3, 3}};
    b2ChainShape chain;
    ASSERT_TRUE(box2d::createChain(chain, points, 4));
    EXPECT_EQ(box2d::chainVertexCount(chain), 4);
    EXPECT_EQ(box2d::chainVertex(chain, 2), b2Vec2(3, 1));
    b2EdgeShape edge;
    // Four points make three edges, and child 1 runs from point 1 to point 2. Its outer vertices
    // are the neighbouring points 0 and 3, which collision uses to smooth the joins.
    ASSERT_TRUE(box2d::chainChildEdge(chain, &edge, 1));
    EXPECT_EQ(edge.m_vertex1, b2Vec2(2, 0));
    EXPECT_EQ(edge.m_vertex2, b2Vec2(3, 1));
    EXPECT_EQ(edge.m_vertex0, b2Vec2(0, 0));
    EXPECT_EQ(edge.m_vertex3, b2Vec2(3, 3));
}

TEST_F(CompatTest, ChainGhostVerticesAreOptional)
{
    const b2Vec2 points[] = {{0, 0}, {2, 0}, {2, 2}};
    b2ChainShape chain;
    ASSERT_TRUE(box2d::createChain(chain, points, 3));
    // Without ghosts both ends are free, until a ghost is given.
    EXPECT_FALSE(box2d::chainHasPrevVertex(chain));
    EXPECT_FALSE(box2d::chainHasNextVertex(chain));
    // The two ends are independent: a ghost at the start leaves the other end free.
    ASSERT_TRUE(box2d::setPrevVertex(chain, {-1, 1}));
    EXPECT_TRUE(box2d::chainHasPrevVertex(chain));
    EXPECT_FALSE(box2d::chainHasNextVertex(chain));
    ASSERT_TRUE(box2d::setNextVertex(chain, {3, 3}));
    EXPECT_TRUE(box2d::chainHasNextVertex(chain));
    b2EdgeShape edge;
    // Ghosts reach the collision code through the child edges: the previous one as vertex 0 of the
    // first edge, the next one as vertex 3 of the last, which is child 1 for three points.
    box2d::chainChildEdge(chain, &edge, 0);
    EXPECT_EQ(edge.m_vertex0, b2Vec2(-1, 1));
    box2d::chainChildEdge(chain, &edge, 1);
    EXPECT_EQ(edge.m_vertex3, b2Vec2(3, 3));
    // The same shape object is built again several times from here on; each build must replace the
    // ghost state left by the one before.
    ASSERT_TRUE(box2d::createChain(chain, points, 3, {-5, 0}, {2, 9}));
    EXPECT_EQ(chain.m_prevVertex, b2Vec2(-5, 0));
    EXPECT_TRUE(box2d::chainHasPrevVertex(chain) && box2d::chainHasNextVertex(chain));
    // Made again without ghosts, the ends are free again; a loop goes on all the way round.
    ASSERT_TRUE(box2d::createChain(chain, points, 3));
    EXPECT_FALSE(box2d::chainHasPrevVertex(chain) || box2d::chainHasNextVertex(chain));
    ASSERT_TRUE(box2d::createLoop(chain, points, 3));
    EXPECT_TRUE(box2d::chainHasPrevVertex(chain) && box2d::chainHasNextVertex(chain));

    // A ghost-less chain makes a fixture; the 2.3 edge Set is two-sided.
    b2Body* floor = makeBody(*world, b2_staticBody, {0.0f, 3.0f});
    const b2Vec2 line[] = {{-4, 0}, {0, 0}, {4, 0}};
    b2ChainShape floorChain;
    ASSERT_TRUE(box2d::createChain(floorChain, line, 3));
    ASSERT_NE(box2d::createFixture(floor, &floorChain, 0.0f), nullptr);
    b2EdgeShape twoSided;
    ASSERT_TRUE(box2d::setEdge(twoSided, {0, 0}, {1, 0}));
    EXPECT_FALSE(twoSided.m_oneSided);
}

TEST_F(CompatTest, DumpsGoToStandardOutput)
{
    b2WeldJointDef weld;
    weld.Initialize(ground, body, {0, 2});
    b2Joint* joint = world->CreateJoint(&weld);
    // Box2D's own world dump writes a file in the working folder, so the test checks that printing
    // the text instead neither changes that folder nor leaves the file behind.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);

    ::testing::internal::CaptureStdout();
    world->Dump();
    const std::string worldText = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(worldText.find("m_world->SetGravity(g);"), std::string::npos);
    EXPECT_NE(worldText.find("b2BodyDef bd;"), std::string::npos);
    EXPECT_NE(worldText.find("b2WeldJointDef jd;"), std::string::npos);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(before, after);
    EXPECT_NE(access("box2d_dump.inl", F_OK), 0) << "no file is left in the working folder";

    ::testing::internal::CaptureStdout();
    box2d::dumpBody(body);
    const std::string bodyText = ::testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with an opened block.
    EXPECT_EQ(bodyText.rfind("{\n", 0), 0u);
    // Type 2 is a dynamic body and type 0 a static one, so the absence of type 0 shows that the
    // ground was not dumped along with this body. No step has been run, hence the position is
    // still (0, 4).
    EXPECT_NE(bodyText.find("bd.type = b2BodyType(2);"), std::string::npos);
    EXPECT_EQ(bodyText.find("b2BodyType(0)"), std::string::npos) << "only this body";
    EXPECT_NE(bodyText.find("bd.position.Set(0, 4);"), std::string::npos)
        << bodyText;

    ::testing::internal::CaptureStdout();
    // A joint's dump must stand without the definitions of the bodies it connects.
    box2d::dumpJoint(joint);
    const std::string jointText = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(jointText.find("b2WeldJointDef jd;"), std::string::npos);
    EXPECT_EQ(jointText.find("b2BodyDef"), std::string::npos);
}

} // namespace
} // namespace qf::test
