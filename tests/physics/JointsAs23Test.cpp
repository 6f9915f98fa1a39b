#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/DumpText.h"
#include "editor-support/box2d/JointCompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What Box2D 2.3 does with joints that the layer gives Box2D 2.4's: springs worked out from the
// bodies as they are at each step, corrections of at most 0.2 m a position iteration, a rope's
// limit state, the readings 2.3's getters give, the setters that wake nothing, and the values
// the solver cannot step, refused. JointReferenceTableTest.cpp holds them against 2.3's own runs.

namespace qf::test {
namespace {

std::unique_ptr<box2d::World> worldWithoutGravity()
{
    return std::make_unique<box2d::World>(b2Vec2(0.0f, 0.0f));
}

// The frequency of an oscillation, from the times its value crosses its middle going up.
float frequencyOf(const std::vector<float>& values, float dt)
{
    float low = values.front();
    float high = values.front();
    for (const float v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const float middle = (low + high) / 2.0f;
    std::vector<float> crossings;
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i - 1] < middle && values[i] >= middle) {
            crossings.push_back(static_cast<float>(i) - (values[i] - middle) / (values[i] - values[i - 1]));
        }
    }
    if (crossings.size() < 2) {
        return 0.0f;
    }
    return static_cast<float>(crossings.size() - 1) / ((crossings.back() - crossings.front()) * dt);
}

// A spring joint made before its body had its mass: a body of 3 kg whose fixture comes after the
// joint, its centre of mass off its origin, set swinging on an undamped 1.5 Hz spring. In 2.3 the
// spring works from the mass the body has at each step: it swings at 1.5 Hz.
struct SpringCase {
    const char* kind;
    bool turns; // else the body keeps its angle and only the spring's own direction moves
    // Makes the joint between the static body and the body (its origin at (0, 0), its fixture still
    // to come) and gives what the spring moves along, read each step.
    std::function<b2Joint*(box2d::World&, b2Body* anchor, b2Body* body)> make;
    std::function<float(b2Body* body)> reading;
};

constexpr float kFrequency = 1.5f;
constexpr box2d::Spring kUndamped{kFrequency, 0.0f};

const SpringCase kSpringCases[] = {
    {"distance joint", false,
     [](box2d::World& world, b2Body* anchor, b2Body* body) {
         box2d::DistanceJointDef def;
         def.bodyA = anchor;
         def.bodyB = body;
         def.localAnchorA.Set(1.0f, 3.0f);
         def.localAnchorB.Set(1.0f, 0.0f); // the centre of mass, once the fixture is there
         def.length = 2.8f;
         def.spring = kUndamped;
         return world.CreateJoint(&def);
     },
     [](b2Body* body) { return body->GetWorldCenter().y; }},
    {"wheel joint", false,
     [](box2d::World& world, b2Body* anchor, b2Body* body) {
         box2d::WheelJointDef def;
         def.bodyA = anchor;
         def.bodyB = body;
         def.localAnchorA.Set(1.0f, 0.2f);
         def.localAnchorB.Set(1.0f, 0.0f);
         def.localAxisA.Set(0.0f, 1.0f);
         def.spring = kUndamped;
         return world.CreateJoint(&def);
     },
     [](b2Body* body) { return body->GetWorldCenter().y; }},
    {"weld joint (turning about the centre of mass)", true,
     [](box2d::World& world, b2Body* anchor, b2Body* body) {
         box2d::WeldJointDef def;
         def.bodyA = anchor;
         def.bodyB = body;
         def.localAnchorA.Set(1.0f, 0.0f);
         def.localAnchorB.Set(1.0f, 0.0f);
         def.referenceAngle = 0.2f;
         def.spring = kUndamped;
         return world.CreateJoint(&def);
     },
     [](b2Body* body) { return body->GetAngle(); }},
    {"mouse joint", false,
     [](box2d::World& world, b2Body* anchor, b2Body* body) {
         box2d::MouseJointDef def;
         def.bodyA = anchor;
         def.bodyB = body;
         def.target.Set(0.0f, 0.2f); // held at the body's point (0, 0.2)
         def.maxForce = 1e6f;
         def.spring = kUndamped;
         auto* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
         box2d::setMouseTarget(mouse, {0.0f, 0.0f});
         return mouse;
     },
     [](b2Body* body) { return body->GetPosition().y; }},
};

TEST(JointsAs23, SpringsWorkFromTheMassTheBodiesHaveAtEachStep)
{
    for (const SpringCase& c : kSpringCases) {
        SCOPED_TRACE(c.kind);
        NoticeRecorder recorder;
        auto world = worldWithoutGravity();
        b2Body* anchor = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        b2Body* body = makeBody(*world, b2_dynamicBody, {0.0f, 0.0f});
        body->SetFixedRotation(!c.turns);
        ASSERT_NE(c.make(*world, anchor, body), nullptr);
        // 3 kg, centred one metre from the body's origin.
        addBox(body, 0.5f, 0.75f, 2.0f, {1.0f, 0.0f});
        ASSERT_NEAR(body->GetMass(), 3.0f, 1e-4f);
        std::vector<float> readings;
        for (int step = 0; step < 240; ++step) {
            world->Step(kStep, 8, 3);
            readings.push_back(c.reading(body));
        }
        EXPECT_NEAR(frequencyOf(readings, kStep), kFrequency, 0.05f * kFrequency);
        EXPECT_TRUE(recorder.logLines.empty());
    }
}

// 2.3 corrects a rigid rod, or a rope stretched past its length, by at most 0.2 m a position
// iteration: a body far off is pulled in over several steps, not at once.
struct PullCase {
    const char* name;
    bool rope;
    float startingLength; // where the body starts
    float length;         // the joint's, or the rope's maximum, after the call
    int positionIterations;
};

const PullCase kPullCases[] = {
    {"a rod shortened by SetLength", false, 3.0f, 1.0f, 3},
    {"a rod lengthened by SetLength", false, 1.0f, 2.5f, 3},
    {"a rope shortened by SetMaxLength", true, 3.0f, 1.0f, 3},
    {"a rope shortened, one position iteration a step", true, 3.0f, 1.0f, 1},
    {"a rod shortened, eight position iterations a step", false, 3.0f, 1.0f, 8},
};

TEST(JointsAs23, RodsAndRopesArePulledInByAtMostTwentyCentimetresAPositionIteration)
{
    for (const PullCase& c : kPullCases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder recorder;
        auto world = worldWithoutGravity();
        b2Body* anchor = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        b2Body* body = makeBody(*world, b2_dynamicBody, {c.startingLength, 0.0f});
        addCircle(body, 0.25f);
        b2Joint* joint = nullptr;
        if (c.rope) {
            box2d::RopeJointDef def;
            def.bodyA = anchor;
            def.bodyB = body;
            def.localAnchorA.SetZero();
            def.localAnchorB.SetZero();
            def.maxLength = c.startingLength;
            joint = world->CreateJoint(&def);
            ASSERT_TRUE(box2d::setRopeMaxLength(joint, c.length));
        } else {
            box2d::DistanceJointDef def;
            def.Initialize(anchor, body, anchor->GetPosition(), body->GetPosition());
            joint = world->CreateJoint(&def);
            ASSERT_TRUE(box2d::setLength(joint, c.length));
        }
        const float reach = 0.2f * static_cast<float>(c.positionIterations);
        float previous = c.startingLength;
        for (int step = 0; step < 60; ++step) {
            world->Step(kStep, 8, c.positionIterations);
            const float now = body->GetPosition().Length();
            const float expected = previous + b2Clamp(c.length - previous, -reach, reach);
            EXPECT_NEAR(now, expected, 0.002f) << "step " << step + 1;
            previous = now;
        }
        EXPECT_NEAR(previous, c.length, 0.002f);
        EXPECT_EQ(box2d::jointType(joint) == e_ropeJoint ? box2d::ropeMaxLength(joint) : box2d::length(joint), c.length);
        EXPECT_TRUE(recorder.logLines.empty());
    }
}

// 2.3 works a rope's limit state out before the step it solves: stretched past its maximum length
// then, at the upper limit; just taut or slack, inactive.
TEST(JointsAs23, ARopesLimitStateIsTheOneBeforeTheStep)
{
    struct Case {
        const char* name;
        float distance; // of the body from the anchor
        box2d::LimitState state;
    } cases[] = {
        {"slack", 1.5f, box2d::e_inactiveLimit},
        {"just taut", 2.0f, box2d::e_inactiveLimit},
        {"stretched by a centimetre", 2.01f, box2d::e_atUpperLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = worldWithoutGravity();
        b2Body* anchor = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        b2Body* body = makeBody(*world, b2_dynamicBody, {c.distance, 0.0f});
        addCircle(body, 0.25f);
        box2d::RopeJointDef def;
        def.bodyA = anchor;
        def.bodyB = body;
        def.localAnchorA.SetZero();
        def.localAnchorB.SetZero();
        def.maxLength = 2.0f;
        b2Joint* rope = world->CreateJoint(&def);
        world->Step(kStep, 8, 3);
        EXPECT_EQ(box2d::ropeLimitState(rope), c.state);
        EXPECT_LE(body->GetPosition().Length(), 2.0f + b2_linearSlop) << "pulled back in the same step";
    }
}

// Over a wheel joint, 2.3's GetJointSpeed is the wheel's turning speed; a revolute joint's
// GetReactionTorque is its limit's, the motor's being GetMotorTorque.
TEST(JointsAs23, JointReadingsMeanWhat23sMean)
{
    auto world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
    b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
    b2Body* wheel = makeBody(*world, b2_dynamicBody, {0.0f, 5.0f});
    addCircle(wheel, 0.4f);
    box2d::WheelJointDef wheelDef;
    wheelDef.Initialize(ground, wheel, wheel->GetPosition(), {0.0f, 1.0f});
    wheelDef.enableMotor = true;
    wheelDef.motorSpeed = -10.0f;
    wheelDef.maxMotorTorque = 100.0f;
    auto* axle = static_cast<b2WheelJoint*>(world->CreateJoint(&wheelDef));

    b2Body* plank = makeBody(*world, b2_dynamicBody, {5.0f, 5.0f});
    addBox(plank, 1.0f, 0.1f, 5.0f, {1.0f, 0.0f}); // 2 kg, its centre a metre from the hinge
    b2RevoluteJointDef hingeDef;
    hingeDef.Initialize(ground, plank, plank->GetPosition());
    hingeDef.enableMotor = true;
    hingeDef.maxMotorTorque = 1.0f; // too weak to hold the plank up
    auto* hinge = static_cast<b2RevoluteJoint*>(world->CreateJoint(&hingeDef));

    for (int step = 0; step < 60; ++step) {
        world->Step(kStep, 8, 3);
    }
    EXPECT_NEAR(box2d::wheelJointSpeed(axle), -10.0f, 0.01f);
    EXPECT_NEAR(box2d::wheelJointSpeed(axle), wheel->GetAngularVelocity(), 1e-6f);
    EXPECT_NEAR(std::fabs(hinge->GetMotorTorque(60.0f)), 1.0f, 1e-3f);
    EXPECT_EQ(box2d::reactionTorque(hinge, 60.0f), 0.0f) << "no limit, no limit torque";

    // At rest on its lower limit, the plank's weight (20 N, its centre a metre out) is held by the limit
    // and the motor together, the motor's share (at most its newton-metre) not counted in the limit's.
    box2d::enableLimit(hinge, true);
    ASSERT_TRUE(box2d::setLimits(hinge, -0.5f, 0.5f));
    for (int step = 0; step < 120; ++step) {
        world->Step(kStep, 8, 3);
    }
    ASSERT_LE(hinge->GetJointAngle(), -0.5f);
    const float motorShare = hinge->GetMotorTorque(60.0f);
    EXPECT_LE(std::fabs(motorShare), 1.0f + 1e-4f);
    EXPECT_NEAR(box2d::reactionTorque(hinge, 60.0f) + motorShare, 20.0f * std::cos(hinge->GetJointAngle()), 0.01f);
    EXPECT_GT(box2d::reactionTorque(hinge, 60.0f), 15.0f);
    EXPECT_NEAR(box2d::reactionTorque(axle, 60.0f), axle->GetReactionTorque(60.0f), 1e-6f) << "other kinds: Box2D's";
}

// The limits a game gave are what the getters and the dump read while the joint rests against
// one, and it rests up to the slop past it, as in 2.3.
TEST(JointsAs23, LimitsReadAsGivenWhileAJointRestsPastThem)
{
    auto world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
    b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
    b2Body* lift = makeBody(*world, b2_dynamicBody, {0.0f, 3.0f});
    addBox(lift, 0.5f, 0.25f);
    b2PrismaticJointDef def;
    def.Initialize(ground, lift, lift->GetPosition(), {0.0f, 1.0f});
    def.enableLimit = true;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    auto* slide = static_cast<b2PrismaticJoint*>(world->CreateJoint(&def));
    for (int step = 0; step < 120; ++step) {
        world->Step(kStep, 8, 3);
    }
    EXPECT_LE(slide->GetJointTranslation(), -1.0f);
    EXPECT_GE(slide->GetJointTranslation(), -1.0f - b2_linearSlop - 1e-5f);
    EXPECT_TRUE(box2d::isLimitEnabled(slide));
    EXPECT_EQ(box2d::lowerLimit(slide), -1.0f);
    EXPECT_EQ(box2d::upperLimit(slide), 1.0f);
    const std::string dump = box2d::jointDumpText(slide);
    EXPECT_NE(dump.find("jd.enableLimit = bool(1);"), std::string::npos) << dump;
    EXPECT_NE(dump.find("jd.lowerTranslation = -1;"), std::string::npos) << dump;
    EXPECT_NE(dump.find("jd.upperTranslation = 1;"), std::string::npos) << dump;

    box2d::enableLimit(slide, false);
    EXPECT_FALSE(box2d::isLimitEnabled(slide));
    for (int step = 0; step < 30; ++step) {
        world->Step(kStep, 8, 3);
    }
    EXPECT_LT(slide->GetJointTranslation(), -1.5f) << "falls on once the limit is off";
}

// SetFixedRotation from a contact callback (the world locked) keeps 2.3's 1 kg of a body whose
// fixtures give it no mass: it lands and stays on the ground.
TEST(JointsAs23, SetFixedRotationInsideAStepKeepsTheUnitMass)
{
    struct FixOnContact : b2ContactListener {
        void BeginContact(b2Contact* contact) override
        {
            for (b2Body* body : {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()}) {
                if (body->GetType() == b2_dynamicBody) {
                    EXPECT_TRUE(box2d::setFixedRotation(body, true));
                    fixedInsideTheStep[body] = body->IsFixedRotation();
                }
            }
        }
        std::map<const b2Body*, bool> fixedInsideTheStep;
    } listener;
    NoticeRecorder recorder;
    auto world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
    world->SetContactListener(&listener);
    b2Body* ground = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
    addBox(ground, 10.0f, 0.5f);
    b2Body* massless = makeBody(*world, b2_dynamicBody, {-2.0f, 2.0f});
    addBox(massless, 0.5f, 0.5f, 0.0f);
    b2Body* heavy = makeBody(*world, b2_dynamicBody, {2.0f, 2.0f});
    addBox(heavy, 0.5f, 0.5f, 2.0f);
    for (int step = 0; step < 300; ++step) {
        world->Step(kStep, 8, 3);
    }
    // A body with mass takes the flag at once; the other when the step returns.
    EXPECT_EQ(listener.fixedInsideTheStep, (std::map<const b2Body*, bool>{{massless, false}, {heavy, true}}));
    EXPECT_TRUE(massless->IsFixedRotation());
    EXPECT_EQ(massless->GetMass(), 1.0f);
    EXPECT_NEAR(massless->GetPosition().y, 1.0f, 0.02f) << "rests on the ground";
    EXPECT_TRUE(heavy->IsFixedRotation());
    EXPECT_NEAR(heavy->GetMass(), 2.0f, 1e-5f);
    EXPECT_TRUE(recorder.logLines.empty());
}

// Setters that in 2.3 only store their value leave sleeping bodies asleep; those that wake the
// bodies in 2.3 wake them.
TEST(JointsAs23, SettersWakeTheBodiesWhere23sDo)
{
    struct Case {
        const char* setter;
        bool wakes;
        std::function<b2Joint*(box2d::World&, b2Body*, b2Body*)> make;
        std::function<bool(b2Joint*)> call;
    };
    const auto distance = [](box2d::World& w, b2Body* a, b2Body* b) {
        box2d::DistanceJointDef def;
        def.Initialize(a, b, a->GetPosition(), b->GetPosition());
        def.spring = {2.0f, 1.0f};
        return w.CreateJoint(&def);
    };
    const auto weld = [](box2d::World& w, b2Body* a, b2Body* b) {
        box2d::WeldJointDef def;
        def.Initialize(a, b, b->GetPosition());
        return w.CreateJoint(&def);
    };
    const auto rope = [](box2d::World& w, b2Body* a, b2Body* b) {
        box2d::RopeJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.localAnchorA.SetZero();
        def.localAnchorB.SetZero();
        def.maxLength = 3.0f;
        return w.CreateJoint(&def);
    };
    const auto revolute = [](box2d::World& w, b2Body* a, b2Body* b) {
        b2RevoluteJointDef def;
        def.Initialize(a, b, b->GetPosition());
        def.enableLimit = true;
        return w.CreateJoint(&def);
    };
    const auto gear = [revolute](box2d::World& w, b2Body* a, b2Body* b) {
        b2Body* other = makeBody(w, b2_dynamicBody, {-2.0f, 0.0f});
        addCircle(other, 0.5f);
        other->SetAwake(false);
        b2GearJointDef def;
        def.bodyA = other;
        def.bodyB = b;
        def.joint1 = revolute(w, a, other);
        def.joint2 = revolute(w, a, b);
        def.ratio = 1.0f;
        return w.CreateJoint(&def);
    };
    const auto motor = [](box2d::World& w, b2Body* a, b2Body* b) {
        b2MotorJointDef def;
        def.Initialize(a, b);
        return w.CreateJoint(&def);
    };
    const std::vector<Case> cases = {
        {"distance SetLength", false, distance, [](b2Joint* j) { return box2d::setLength(j, 1.0f); }},
        {"distance SetFrequency", false, distance, [](b2Joint* j) { return box2d::setFrequency(j, 4.0f); }},
        {"weld SetFrequency", false, weld, [](b2Joint* j) { return box2d::setFrequency(j, 3.0f); }},
        {"rope SetMaxLength", false, rope, [](b2Joint* j) { return box2d::setRopeMaxLength(j, 1.0f); }},
        {"gear SetRatio", false, gear,
         [](b2Joint* j) { return box2d::setGearRatio(static_cast<b2GearJoint*>(j), 2.0f); }},
        {"revolute SetLimits", true, revolute, [](b2Joint* j) { return box2d::setLimits(j, -0.5f, 0.5f); }},
        {"revolute EnableLimit", true, revolute, [](b2Joint* j) { return box2d::enableLimit(j, false); }},
        {"motor SetLinearOffset", true, motor,
         [](b2Joint* j) { return box2d::setLinearOffset(static_cast<b2MotorJoint*>(j), {1.0f, 1.0f}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        NoticeRecorder recorder;
        auto world = worldWithoutGravity();
        b2Body* anchor = makeBody(*world, b2_staticBody, {0.0f, 0.0f});
        b2Body* body = makeBody(*world, b2_dynamicBody, {2.0f, 0.0f});
        addCircle(body, 0.5f);
        body->SetAwake(false);
        b2Joint* joint = c.make(*world, anchor, body);
        ASSERT_NE(joint, nullptr);
        world->Step(kStep, 8, 3);
        ASSERT_FALSE(body->IsAwake());
        EXPECT_TRUE(c.call(joint));
        EXPECT_EQ(body->IsAwake(), c.wakes);
        world->Step(kStep, 8, 3);
        EXPECT_EQ(body->IsAwake(), c.wakes);
        EXPECT_TRUE(recorder.logLines.empty());
    }
}

// A value the solver cannot step (beyond the largest magnitude, not finite) is refused with a
// line and changes nothing: the world steps on with every body finite.
TEST(JointsAs23, ValuesTheSolverCannotStepAreRefused)
{
    struct Case {
        const char* call;
        std::function<bool(box2d::World&, b2Body*, b2Body*)> refused;
    };
    const auto spring = [](box2d::World& w, b2Body* a, b2Body* b) {
        box2d::DistanceJointDef def;
        def.Initialize(a, b, a->GetPosition(), b->GetPosition());
        def.spring = {2.0f, 0.5f};
        return w.CreateJoint(&def);
    };
    const auto mouse = [](box2d::World& w, b2Body* a, b2Body* b) {
        box2d::MouseJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.target = b->GetPosition();
        def.maxForce = 100.0f;
        return static_cast<b2MouseJoint*>(w.CreateJoint(&def));
    };
    const auto motor = [](box2d::World& w, b2Body* a, b2Body* b) {
        b2MotorJointDef def;
        def.Initialize(a, b);
        return static_cast<b2MotorJoint*>(w.CreateJoint(&def));
    };
    const std::vector<Case> cases = {
        {"SetFrequency(1e38)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setFrequency(spring(w, a, b), 1e38f);
         }},
        {"SetDampingRatio(1e38)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setDampingRatio(spring(w, a, b), 1e38f);
         }},
        {"SetFrequency(-1)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setFrequency(spring(w, a, b), -1.0f);
         }},
        {"SetLength(1e38)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setLength(spring(w, a, b), 1e38f);
         }},
        {"SetTarget(1e38, 0)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setMouseTarget(mouse(w, a, b), {1e38f, 0.0f});
         }},
        {"SetLinearOffset(1e38, 0)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setLinearOffset(motor(w, a, b), {1e38f, 0.0f});
         }},
        {"SetAngularOffset(1e38)", [=](box2d::World& w, b2Body* a, b2Body* b) {
             return !box2d::setAngularOffset(motor(w, a, b), 1e38f);
         }},
        {"SetLimits(-1e38, 1e38)", [](box2d::World& w, b2Body* a, b2Body* b) {
             b2RevoluteJointDef def;
             def.Initialize(a, b, b->GetPosition());
             return !box2d::setLimits(w.CreateJoint(&def), -1e38f, 1e38f);
         }},
        {"a spring definition of 1e38 Hz", [](box2d::World& w, b2Body* a, b2Body* b) {
             box2d::WheelJointDef def;
             def.Initialize(a, b, b->GetPosition(), {0.0f, 1.0f});
             def.spring.frequencyHz = 1e38f;
             return w.CreateJoint(&def) == nullptr;
         }},
        {"a mouse target at 1e38", [](box2d::World& w, b2Body* a, b2Body* b) {
             box2d::MouseJointDef def;
             def.bodyA = a;
             def.bodyB = b;
             def.target.Set(0.0f, 1e38f);
             return w.CreateJoint(&def) == nullptr;
         }},
        {"a motor offset at 1e38", [](box2d::World& w, b2Body* a, b2Body* b) {
             b2MotorJointDef def;
             def.Initialize(a, b);
             def.linearOffset.Set(1e38f, 0.0f);
             return w.CreateJoint(&def) == nullptr;
         }},
        {"a Box2D 2.4 stiffness in a distance definition", [](box2d::World& w, b2Body* a, b2Body* b) {
             box2d::DistanceJointDef def;
             def.Initialize(a, b, a->GetPosition(), b->GetPosition());
             def.stiffness = 10.0f;
             return w.CreateJoint(&def) == nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        NoticeRecorder recorder;
        auto world = std::make_unique<box2d::World>(b2Vec2(0.0f, -10.0f));
        b2Body* anchor = makeBody(*world, b2_staticBody, {0.0f, 5.0f});
        b2Body* body = makeBody(*world, b2_dynamicBody, {1.0f, 3.0f});
        addBox(body, 0.5f, 0.5f);
        EXPECT_TRUE(c.refused(*world, anchor, body));
        ASSERT_EQ(recorder.logLines.size(), 1u);
        EXPECT_EQ(recorder.logLines[0].rfind("Box2D: ", 0), 0u) << recorder.logLines[0];
        for (int step = 0; step < 60; ++step) {
            world->Step(kStep, 8, 3);
        }
        EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y));
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
    }
}

} // namespace
} // namespace qf::test
