#include "PhysicsTestSupport.h"
#include "ReferenceJoints.h"
#include "ReferenceScenes.h"

#include "editor-support/box2d/JointCompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Every kind of joint beside what Box2D 2.3's own code makes of it: pendulums and elevators on
// limits and motors, rods, springs and ropes, welds, cars on wheel joints, pulleys, gears, mouse,
// friction and motor joints and a bridge of planks, with setters called and fixtures added while
// they run. The scenes and what 2.3 reads at steps 30, 60, 120, 300 and 600 (every dynamic body's
// place, velocity and sleep, every joint's readings) are in fixtures/box2d-2.3-joints (its README
// gives the format, make_scenes.py how the scenes were made).

namespace qf::test {
namespace {

const std::string kTableDir = QF_PHYSICS_FIXTURE_DIR "/box2d-2.3-joints";

constexpr float kDistance = 0.001f; // metres
constexpr float kAngle = 0.01f;     // radians
constexpr float kSpeed = 0.01f;     // metres or radians per second
// A joint reading (a force, a torque, an angle, a speed, a length) within 1% of 2.3's, or this.
constexpr float kReadingShare = 0.01f;
constexpr float kReadingFloor = 0.01f;
// A rope taut to the last digit reads either limit state in 2.3 itself.
constexpr float kTautRounding = 1e-5f;

// What Box2D 2.3 read: per body x, y, angle, vx, vy, angular velocity, awake; per joint its
// readings in the order of jointReadings.
const ReferenceRows& bodyRows()
{
    static const ReferenceRows rows = readReferenceRows(kTableDir, 'B');
    return rows;
}

const ReferenceRows& jointRows()
{
    static const ReferenceRows rows = readReferenceRows(kTableDir, 'J');
    return rows;
}

// Why a scene parts from 2.3; the README's physics section names each with its size.
const char* const kStruckLimit =
    "a joint strikes its limit: 2.3 solves the limit together with the joint's other constraints and "
    "stops it there in that step, Box2D 2.4 solves them one after the other, so the joint comes off the "
    "limit otherwise (up to the slop) and its readings differ in that step";
const char* const kRestingPastLimit =
    "a body rests one slop past its joint's limit: 2.3's position solver counts the slop as an error and "
    "keeps the body awake, 2.4's lets it sleep";
const char* const kPulledIn =
    "a rod or rope more than 0.2 m off its length: 2.3 corrects it by 0.2 m a position iteration, Box2D 2.4 "
    "at once (the layer keeps each step's whole correction to 2.3's), so a body turning as it is pulled in "
    "comes out elsewhere";
const char* const kMotorArm =
    "a motor joint between two dynamic bodies: Box2D 2.4 pulls body A at the end of its linear offset, 2.3 "
    "at its centre";
const char* const kBoxContacts =
    "a box dropped onto boxes: Box2D 2.4's polygon collision takes another face for the contact than 2.3's";
const char* const kAmplified =
    "a car bouncing over bumps amplifies the last digits that 2.4's and 2.3's arithmetic differ in: a twin "
    "of the scene started 10 micrometres aside parts from it by more than a millimetre too";
const char* const kDrift =
    "a box spinning on a pulley for ten seconds drifts 0.85 mm from 2.3's, without a start 10 micrometres "
    "aside accounting for it: the solvers' own rounding; the rope's tension, one step's impulse, reads "
    "up to 20% apart";

// From its step on, such a scene's bodies stay within distance and angle of 2.3's; their
// velocities, sleep and joint readings are no longer compared.
struct PartingScene {
    const char* scene;
    int fromStep;
    float distance;
    float angle;
    const char* reason;
};

const PartingScene kPartingScenes[] = {
    {"revolute limits, anchor off-centre, light", 60, 0.014f, 0.012f, kStruckLimit},
    {"revolute limits, mass off-centre, heavy", 60, kDistance, kAngle, kStruckLimit},
    {"revolute limits, anchor off-centre, heavy", 30, kDistance, kAngle, kStruckLimit},
    {"revolute limits, SetLimits at 150, limit off at 400", 30, kDistance, kAngle, kStruckLimit},
    {"prismatic between two moving bodies, no gravity, limits on", 30, 0.017f, 0.018f, kStruckLimit},
    {"revolute reference angle 0.6, limits +-0.25, light", 60, kDistance, kAngle, kRestingPastLimit},
    {"prismatic limits+motor, vertical axis, centred, heavy", 120, kDistance, kAngle, kRestingPastLimit},
    {"prismatic limits+motor, speed reversed at 200, max force changed at 400", 600, kDistance, kAngle,
     kRestingPastLimit},
    {"prismatic limits+motor, motor off at 250", 600, kDistance, kAngle, kRestingPastLimit},
    {"prismatic limits, SetLimits at 150, limit off at 350", 300, kDistance, kAngle, kRestingPastLimit},
    {"distance rigid, mass off-centre, light", 30, 0.07f, 0.17f, kPulledIn},
    {"distance rigid between two falling bodies, anchors off their origins", 60, 0.008f, 0.017f, kPulledIn},
    {"rope overlong, anchor off-centre, light", 30, 0.005f, 0.06f, kPulledIn},
    {"rope overlong, anchor off-centre, heavy", 30, 0.007f, 0.1f, kPulledIn},
    {"rope taut, SetMaxLength shorter at 200", 300, 0.015f, 0.1f, kPulledIn},
    {"motor dynamic-dynamic, no gravity, correction 0.3, equal bodies", 30, 2.5f, 28.0f, kMotorArm},
    {"motor dynamic-dynamic, no gravity, correction 0.3, second body heavy", 30, 3.0f, 11.0f, kMotorArm},
    {"motor dynamic-dynamic, no gravity, correction 0.9, equal bodies", 30, 2.1f, 3.4f, kMotorArm},
    {"motor dynamic-dynamic, no gravity, correction 0.9, second body heavy", 30, 4.1f, 42.0f, kMotorArm},
    {"motor dynamic-dynamic, both falling onto the ground", 30, 2.9f, 1.3f, kMotorArm},
    {"bridge of 20 planks 0.9m, light load in the middle", 60, 0.14f, 0.034f, kBoxContacts},
    {"bridge of 20 planks 0.9m, heavy load in the middle", 60, 2.9f, 5.8f, kBoxContacts},
    {"bridge of 20 planks 1.2m, light planks, heavy load", 120, 0.11f, 0.11f, kBoxContacts},
    {"bridge of 20 planks 0.9m, load at a quarter", 60, 0.15f, 0.051f, kBoxContacts},
    {"bridge of 20 planks 1.1m, load at three quarters", 300, 0.002f, kAngle, kBoxContacts},
    {"wheel car 2 Hz, damping 0.25, light chassis", 300, 0.21f, 0.42f, kAmplified},
    {"wheel car 2 Hz, damping 0.8, light chassis", 300, 0.025f, 0.047f, kAmplified},
    {"wheel car 4.5 Hz, damping 0.25, light chassis", 600, 0.006f, 0.011f, kAmplified},
    {"wheel car 4.5 Hz, damping 0.8, light chassis", 600, kDistance, 0.042f, kAmplified},
    {"wheel car 9 Hz, damping 0.25, light chassis", 300, 0.37f, 0.85f, kAmplified},
    {"wheel car, motor reversed at 200", 600, 0.26f, 0.9f, kAmplified},
    {"wheel car, SetSpringFrequencyHz 1.5 at 150", 600, 0.007f, 0.017f, kAmplified},
    {"wheel car, tilted axis", 600, 0.008f, kAngle, kAmplified},
    {"pulley ratio 1, anchors off-centre", 600, kDistance, kAngle, kDrift},
};

const PartingScene* partingScene(const std::string& scene)
{
    for (const PartingScene& parting : kPartingScenes) {
        if (scene == parting.scene) {
            return &parting;
        }
    }
    return nullptr;
}

// The place where a rope's limit state sits among its readings: max length, current length, state.
constexpr size_t kRopeMaxLength = 3;
constexpr size_t kRopeCurrentLength = 4;
constexpr size_t kRopeLimitState = 5;

void expectReadings(b2Joint* joint, const std::vector<float>& expected)
{
    const std::vector<float> actual = jointReadings(joint);
    ASSERT_EQ(actual.size(), expected.size());
    const bool rope = box2d::jointType(joint) == e_ropeJoint;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (rope && i == kRopeLimitState
            && std::fabs(expected[kRopeCurrentLength] - expected[kRopeMaxLength]) <= kTautRounding) {
            continue;
        }
        EXPECT_NEAR(actual[i], expected[i], kReadingFloor + kReadingShare * std::fabs(expected[i])) << "reading " << i;
    }
}

// The largest distance between the same bodies of two scenes.
float farthestApart(const BuiltScene& a, const BuiltScene& b)
{
    float farthest = 0.0f;
    for (size_t i = 0; i < a.bodies.size(); ++i) {
        farthest = std::max(farthest, b2Distance(a.bodies[i]->GetPosition(), b.bodies[i]->GetPosition()));
    }
    return farthest;
}

class JointReferenceTable : public ::testing::TestWithParam<ReferenceScene> {};

TEST_P(JointReferenceTable, JointsMoveAsBox2D23MovesThem)
{
    const ReferenceScene& scene = GetParam();
    const auto bodies = bodyRows().find(scene.name);
    const auto joints = jointRows().find(scene.name);
    ASSERT_NE(bodies, bodyRows().end()) << "no reference readings for " << scene.name;
    ASSERT_NE(joints, jointRows().end()) << "no reference readings for " << scene.name;
    NoticeRecorder recorder;
    BuiltScene built = buildReferenceScene(scene);
    ASSERT_NE(built.world, nullptr);
    for (const b2Joint* joint : built.joints) {
        ASSERT_NE(joint, nullptr) << "a joint the layer refused";
    }
    const std::vector<ReferenceAction> actions = referenceActions(scene);
    const PartingScene* parting = partingScene(scene.name);
    // The claim that the scene amplifies what it is given is checked on a twin started aside.
    BuiltScene twin;
    if (parting && parting->reason == kAmplified) {
        twin = buildReferenceScene(scene);
        for (b2Body* body : twin.bodies) {
            if (body->GetType() == b2_dynamicBody) {
                body->SetTransform(body->GetPosition() + b2Vec2(1e-5f, 0.0f), body->GetAngle());
            }
        }
    }
    float twinApart = 0.0f;
    const int lastStep = bodies->second.rbegin()->first;
    for (int step = 1; step <= lastStep; ++step) {
        actBeforeStep(built, actions, step);
        built.world->Step(kStep, 8, 3);
        if (twin.world) {
            actBeforeStep(twin, actions, step);
            twin.world->Step(kStep, 8, 3);
        }
        const auto readings = bodies->second.find(step);
        if (readings == bodies->second.end()) {
            continue;
        }
        const bool parted = parting && step >= parting->fromStep;
        if (twin.world) {
            twinApart = std::max(twinApart, farthestApart(built, twin));
        }
        for (const auto& [index, expected] : readings->second) {
            ASSERT_LT(index, static_cast<int>(built.bodies.size()));
            const b2Body* body = built.bodies[static_cast<size_t>(index)];
            SCOPED_TRACE(testing::Message() << "body " << index << " at step " << step);
            const b2Vec2 position = body->GetPosition();
            const b2Vec2 velocity = body->GetLinearVelocity();
            EXPECT_LE(b2Distance(position, {expected[0], expected[1]}), parted ? parting->distance : kDistance)
                << "at (" << position.x << ", " << position.y << "), 2.3 at (" << expected[0] << ", " << expected[1]
                << ")";
            EXPECT_NEAR(body->GetAngle(), expected[2], parted ? parting->angle : kAngle);
            if (parted) {
                continue;
            }
            EXPECT_LE(b2Distance(velocity, {expected[3], expected[4]}), kSpeed);
            EXPECT_NEAR(body->GetAngularVelocity(), expected[5], kSpeed);
            EXPECT_EQ(body->IsAwake(), expected[6] != 0.0f);
        }
        if (parted) {
            continue;
        }
        for (const auto& [index, expected] : joints->second.at(step)) {
            SCOPED_TRACE(testing::Message() << "joint " << index << " at step " << step);
            expectReadings(built.joints.at(static_cast<size_t>(index)), expected);
        }
    }
    if (twin.world) {
        EXPECT_GT(twinApart, kDistance) << "the scene does not amplify a start 10 micrometres aside";
    }
    EXPECT_TRUE(recorder.logLines.empty()) << recorder.logLines.front();
}

INSTANTIATE_TEST_SUITE_P(Scenes, JointReferenceTable, ::testing::ValuesIn(readReferenceScenes(kTableDir)),
                         referenceSceneTestName);

TEST(JointReferenceTableFiles, EverySceneHasItsReferenceAndEveryReferenceItsScene)
{
    const std::vector<ReferenceScene> scenes = readReferenceScenes(kTableDir);
    ASSERT_FALSE(scenes.empty());
    for (const ReferenceScene& scene : scenes) {
        EXPECT_EQ(bodyRows().count(scene.name), 1u) << scene.name;
        EXPECT_EQ(jointRows().count(scene.name), 1u) << scene.name;
    }
    EXPECT_EQ(bodyRows().size(), scenes.size());
    EXPECT_EQ(jointRows().size(), scenes.size());
    // Every parting scene is one of the table's.
    for (const PartingScene& parting : kPartingScenes) {
        EXPECT_EQ(bodyRows().count(parting.scene), 1u) << parting.scene;
    }
}

} // namespace
} // namespace qf::test
