/*
 * Turns the text lines of a reference scene into Box2D joints, changes them step by step and reads
 * their state back as numbers. makeReferenceJoint picks a reader by the line's first word, and
 * each reader takes its fields off the stream one after another, so the order of the reads is the
 * file format. Lines name bodies and joints by index, so the bodies must be built first and the
 * joints made in file order. referenceActions parses the action lines once; actBeforeStep then
 * applies those due at a given step, and jointReadings gives the values to compare.
 */
#include "ReferenceJoints.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/JointCompat.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <cmath>
#include <sstream>

namespace qf::test {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Reads a number and takes anything but 0 as true. Starting from 0, a stream that has already
// ended gives false.
bool flag(std::istringstream& in)
{
    int value = 0;
    in >> value;
    return value != 0;
}

b2Vec2 point(std::istringstream& in)
{
    b2Vec2 p;
    in >> p.x >> p.y;
    return p;
}

// The two bodies and the anchors of most kinds: "A B ax ay bx by".
template <typename Def>
void bodiesAndAnchors(const BuiltScene& built, std::istringstream& in, Def& def)
{
    int a = 0;
    int b = 0;
    in >> a >> b;
    // at() throws on an index outside the scene's bodies, so a bad line cannot quietly join the
    // wrong memory.
    def.bodyA = built.bodies.at(static_cast<size_t>(a));
    def.bodyB = built.bodies.at(static_cast<size_t>(b));
    // Separate statements keep the reads in file order, A before B.
    def.localAnchorA = point(in);
    def.localAnchorB = point(in);
}

// For kinds whose anchors are missing or do not follow the bodies directly: pulley, gear, mouse
// and motor. The base definition is enough here, as it holds the bodies but no anchors, which is
// why the reader above is a template.
void bodies(const BuiltScene& built, std::istringstream& in, b2JointDef& def)
{
    int a = 0;
    int b = 0;
    in >> a >> b;
    def.bodyA = built.bodies.at(static_cast<size_t>(a));
    def.bodyB = built.bodies.at(static_cast<size_t>(b));
}

// The definition as its own type: the layer takes 2.3's spring definitions as theirs.
template <typename Def>
b2Joint* create(BuiltScene& built, Def& def, std::istringstream& in)
{
    // The last field of every joint line, so a reader must have taken all of its own fields before
    // it calls this.
    def.collideConnected = flag(in);
    return built.world->CreateJoint(&def);
}

// For example "revolute 0 1 0 0.5 0 -0.5 0 1 -0.5 0.5 0 0 0 0" joins bodies 0 and 1 at (0, 0.5)
// and (0, -0.5), with reference angle 0, limits on from -0.5 to 0.5, the motor off with speed and
// torque 0, and no collision between the two.
b2Joint* revolute(BuiltScene& built, std::istringstream& in)
{
    b2RevoluteJointDef def;
    bodiesAndAnchors(built, in, def);
    in >> def.referenceAngle;
    // The flag breaks up the chain of reads because it goes through flag(). The limit values after
    // it are present in the line even when limits are off.
    def.enableLimit = flag(in);
    in >> def.lowerAngle >> def.upperAngle;
    def.enableMotor = flag(in);
    in >> def.motorSpeed >> def.maxMotorTorque;
    return create(built, def, in);
}

b2Joint* prismatic(BuiltScene& built, std::istringstream& in)
{
    b2PrismaticJointDef def;
    bodiesAndAnchors(built, in, def);
    // The axis along which B may slide, in body A's own coordinates.
    def.localAxisA = point(in);
    in >> def.referenceAngle;
    def.enableLimit = flag(in);
    in >> def.lowerTranslation >> def.upperTranslation;
    def.enableMotor = flag(in);
    in >> def.motorSpeed >> def.maxMotorForce;
    return create(built, def, in);
}

// Spring kinds give frequency and damping ratio, in that order, after their other lengths or
// angles.
b2Joint* distance(BuiltScene& built, std::istringstream& in)
{
    box2d::DistanceJointDef def;
    bodiesAndAnchors(built, in, def);
    in >> def.length >> def.spring.frequencyHz >> def.spring.dampingRatio;
    return create(built, def, in);
}

b2Joint* rope(BuiltScene& built, std::istringstream& in)
{
    box2d::RopeJointDef def;
    bodiesAndAnchors(built, in, def);
    in >> def.maxLength;
    return create(built, def, in);
}

b2Joint* weld(BuiltScene& built, std::istringstream& in)
{
    box2d::WeldJointDef def;
    bodiesAndAnchors(built, in, def);
    in >> def.referenceAngle >> def.spring.frequencyHz >> def.spring.dampingRatio;
    return create(built, def, in);
}

b2Joint* wheel(BuiltScene& built, std::istringstream& in)
{
    box2d::WheelJointDef def;
    bodiesAndAnchors(built, in, def);
    def.localAxisA = point(in);
    in >> def.spring.frequencyHz >> def.spring.dampingRatio;
    def.enableMotor = flag(in);
    in >> def.motorSpeed >> def.maxMotorTorque;
    return create(built, def, in);
}

b2Joint* pulley(BuiltScene& built, std::istringstream& in)
{
    b2PulleyJointDef def;
    // The ground anchors come before the local ones in the line, so bodiesAndAnchors would read
    // the wrong pair.
    bodies(built, in, def);
    def.groundAnchorA = point(in);
    def.groundAnchorB = point(in);
    def.localAnchorA = point(in);
    def.localAnchorB = point(in);
    in >> def.lengthA >> def.lengthB >> def.ratio;
    return create(built, def, in);
}

b2Joint* gear(BuiltScene& built, std::istringstream& in)
{
    b2GearJointDef def;
    bodies(built, in, def);
    int joint1 = 0;
    int joint2 = 0;
    in >> joint1 >> joint2 >> def.ratio;
    // Counts joints in the order they were made, so both geared joints must stand on earlier
    // lines. A gear joint keeps using them and must not outlive them.
    def.joint1 = built.joints.at(static_cast<size_t>(joint1));
    def.joint2 = built.joints.at(static_cast<size_t>(joint2));
    return create(built, def, in);
}

b2Joint* mouse(BuiltScene& built, std::istringstream& in)
{
    box2d::MouseJointDef def;
    bodies(built, in, def);
    // A point in world coordinates, not local to either body.
    def.target = point(in);
    in >> def.maxForce >> def.spring.frequencyHz >> def.spring.dampingRatio;
    return create(built, def, in);
}

b2Joint* friction(BuiltScene& built, std::istringstream& in)
{
    b2FrictionJointDef def;
    bodiesAndAnchors(built, in, def);
    in >> def.maxForce >> def.maxTorque;
    return create(built, def, in);
}

b2Joint* motor(BuiltScene& built, std::istringstream& in)
{
    b2MotorJointDef def;
    bodies(built, in, def);
    // Where B should be as seen from A, in A's coordinates.
    def.linearOffset = point(in);
    in >> def.angularOffset >> def.maxForce >> def.maxTorque >> def.correctionFactor;
    return create(built, def, in);
}

// Pairs the first word of a joint line with the function that reads the rest.
struct JointMaker {
    const char* kind;
    b2Joint* (*make)(BuiltScene& built, std::istringstream& in);
};

// A new kind needs a reader and a row here; makeReferenceJoint searches the table from the top.
const JointMaker kJointMakers[] = {
    {"revolute", revolute}, {"prismatic", prismatic}, {"distance", distance}, {"rope", rope},
    {"weld", weld},         {"wheel", wheel},         {"pulley", pulley},     {"gear", gear},
    {"mouse", mouse},       {"friction", friction},   {"motor", motor},
};

// An action's argument at a step: a number, or "~c,a,p" for c + a sin(2 pi step / p), worked out in
// double and then read as a float.
float argument(const std::string& text, int step)
{
    // Anything without the leading '~' is a plain number and is the same at every step. Empty or
    // non-numeric text makes std::stof throw.
    if (text.empty() || text[0] != '~') {
        return std::stof(text);
    }
    double c = 0;
    double a = 0;
    double p = 1;
    // Swallows the separators between the three numbers.
    char comma = 0;
    std::istringstream in(text.substr(1));
    in >> c >> comma >> a >> comma >> p;
    // For "~2,0.5,60" step 0 gives 2, step 15 gives 2 + 0.5 * sin(pi / 2) = 2.5, and step 45 gives
    // 1.5.
    return static_cast<float>(c + a * std::sin(kTwoPi * step / p));
}

template <typename Joint>
Joint* as(b2Joint* joint)
{
    // Nothing is checked here: the joint must already be known to be of this type, either from
    // jointType or because the action suits only that kind.
    return static_cast<Joint*>(joint);
}

// Applies one action at one step. Argument 0 is the index of a body for "addbox" and "impulse" and
// of a joint for the rest; the others are numbers. It returns nothing because ASSERT and FAIL
// leave the function with a bare return.
void act(BuiltScene& built, const ReferenceAction& action, int step)
{
    // Worked out anew at each call, so a "~" argument changes from step to step. Access is by
    // position, so the order in which a call evaluates its arguments does not matter, unlike reads
    // from a stream.
    const auto number = [&](size_t i) { return argument(action.arguments.at(i), step); };
    const auto index = [&](size_t i) { return static_cast<size_t>(std::stoi(action.arguments.at(i))); };
    const std::string& what = action.action;
    if (what == "addbox") {
        b2PolygonShape box;
        ASSERT_TRUE(box2d::setPolygonAsBox(box, number(1), number(2), {number(3), number(4)}, number(5)));
        b2FixtureDef def;
        def.shape = &box;
        def.friction = number(6);
        def.restitution = number(7);
        def.density = number(8);
        def.isSensor = number(9) != 0;
        b2Body* body = built.bodies.at(index(0));
        b2Fixture* fixture = box2d::createFixture(body, &def);
        ASSERT_NE(fixture, nullptr);
        // Keeps the scene's own list for this body up to date, with the new fixture last.
        built.fixtures[body].push_back(fixture);
        return;
    }
    if (what == "impulse") {
        b2Body* body = built.bodies.at(index(0));
        // Arguments 3 and 4 are in the body's coordinates and are turned into a world point for
        // Box2D, so the impulse moves with the body. The final true wakes a sleeping body.
        body->ApplyLinearImpulse({number(1), number(2)}, body->GetWorldPoint({number(3), number(4)}), true);
        return;
    }
    // Reached only by joint actions: the two body actions have returned by now, as their index
    // would pick an unrelated joint here.
    b2Joint* joint = built.joints.at(index(0));
    const b2JointType type = box2d::jointType(joint);
    if (what == "length") {
        ASSERT_TRUE(box2d::setLength(joint, number(1)));
    } else if (what == "frequency") {
        ASSERT_TRUE(box2d::setFrequency(joint, number(1)));
    } else if (what == "damping") {
        ASSERT_TRUE(box2d::setDampingRatio(joint, number(1)));
    } else if (what == "maxlength") {
        ASSERT_TRUE(box2d::setRopeMaxLength(joint, number(1)));
    } else if (what == "limits") {
        ASSERT_TRUE(box2d::setLimits(joint, number(1), number(2)));
    } else if (what == "enablelimit") {
        ASSERT_TRUE(box2d::enableLimit(joint, number(1) != 0));
    } else if (what == "enablemotor") {
        // Box2D's base joint has no motor calls, so the type decides which class to cast to.
        // Joints without a motor fail the test.
        switch (type) {
        case e_revoluteJoint: as<b2RevoluteJoint>(joint)->EnableMotor(number(1) != 0); break;
        case e_prismaticJoint: as<b2PrismaticJoint>(joint)->EnableMotor(number(1) != 0); break;
        case e_wheelJoint: as<b2WheelJoint>(joint)->EnableMotor(number(1) != 0); break;
        default: FAIL() << "motor of a joint of type " << type;
        }
    } else if (what == "motorspeed") {
        switch (type) {
        case e_revoluteJoint: as<b2RevoluteJoint>(joint)->SetMotorSpeed(number(1)); break;
        case e_prismaticJoint: as<b2PrismaticJoint>(joint)->SetMotorSpeed(number(1)); break;
        case e_wheelJoint: as<b2WheelJoint>(joint)->SetMotorSpeed(number(1)); break;
        default: FAIL() << "motor speed of a joint of type " << type;
        }
    } else if (what == "maxmotor") {
        // One action name covers both units: a torque for revolute and wheel joints, a force for
        // prismatic ones.
        switch (type) {
        case e_revoluteJoint: as<b2RevoluteJoint>(joint)->SetMaxMotorTorque(number(1)); break;
        case e_prismaticJoint: as<b2PrismaticJoint>(joint)->SetMaxMotorForce(number(1)); break;
        case e_wheelJoint: as<b2WheelJoint>(joint)->SetMaxMotorTorque(number(1)); break;
        default: FAIL() << "motor force of a joint of type " << type;
        }
    } else if (what == "target") {
        ASSERT_TRUE(box2d::setMouseTarget(as<b2MouseJoint>(joint), {number(1), number(2)}));
    } else if (what == "linearoffset") {
        ASSERT_TRUE(box2d::setLinearOffset(as<b2MotorJoint>(joint), {number(1), number(2)}));
    } else if (what == "angularoffset") {
        ASSERT_TRUE(box2d::setAngularOffset(as<b2MotorJoint>(joint), number(1)));
    } else if (what == "ratio") {
        ASSERT_TRUE(box2d::setGearRatio(as<b2GearJoint>(joint), number(1)));
    } else if (what == "maxforce") {
        ASSERT_TRUE(box2d::setMaxForce(joint, number(1)));
    } else if (what == "maxtorque") {
        ASSERT_TRUE(box2d::setMaxTorque(joint, number(1)));
    } else {
        // A misspelt action fails the test instead of being skipped.
        FAIL() << "unknown action " << what;
    }
}

// The distance between the anchors as they now stand in the world, which may differ from the
// length that was set.
float currentLength(b2Joint* joint)
{
    return (joint->GetAnchorB() - joint->GetAnchorA()).Length();
}

} // namespace

std::vector<ReferenceAction> referenceActions(const ReferenceScene& scene)
{
    std::vector<ReferenceAction> actions;
    for (const std::string& line : scene.lines) {
        // Searching from position 0 alone makes this a test for the prefix; lines of other sorts
        // are passed over.
        if (line.rfind("A ", 0) != 0) {
            continue;
        }
        // For example "A 10 20 motorspeed 0 ~2,0.5,60" acts from step 10 to step 20 on joint 0,
        // with a speed that varies over 60 steps.
        std::istringstream in(line.substr(2));
        ReferenceAction action;
        in >> action.from >> action.to >> action.action;
        // Kept as text, because a "~" argument has no value until the step is known.
        for (std::string argument; in >> argument;) {
            action.arguments.push_back(argument);
        }
        actions.push_back(action);
    }
    return actions;
}

bool makeReferenceJoint(BuiltScene& built, const std::string& line)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    for (const JointMaker& maker : kJointMakers) {
        if (kind == maker.kind) {
            b2Joint* joint = maker.make(built, in);
            // Added even when null, so that the indexes in later lines still count every joint
            // line before them.
            built.joints.push_back(joint);
            return joint != nullptr;
        }
    }
    // Nothing is added for an unknown kind; the test is marked as failed and the caller gets
    // false.
    ADD_FAILURE() << "unknown joint kind " << kind;
    return false;
}

void actBeforeStep(BuiltScene& built, const std::vector<ReferenceAction>& actions, int step)
{
    for (const ReferenceAction& action : actions) {
        // Both ends count, so an action with equal from and to acts exactly once. Actions due at
        // the same step run in file order.
        if (action.from <= step && step <= action.to) {
            // Names the action in any failure raised inside act. Such a failure ends act only, and
            // the loop goes on.
            SCOPED_TRACE(action.action);
            act(built, action, step);
        }
    }
}

// Force x, force y and torque come first, then values that depend on the type. The order is fixed,
// so readings can be compared position by position.
std::vector<float> jointReadings(b2Joint* joint)
{
    // Box2D stores impulses and needs 1 / step to turn them into forces and torques. The value 60
    // fits steps of 1/60 second.
    constexpr float kInverseStep = 60.0f;
    const b2Vec2 force = joint->GetReactionForce(kInverseStep);
    std::vector<float> readings{force.x, force.y, box2d::reactionTorque(joint, kInverseStep)};
    switch (box2d::jointType(joint)) {
    case e_revoluteJoint: {
        auto* j = as<b2RevoluteJoint>(joint);
        readings.insert(readings.end(), {j->GetJointAngle(), j->GetJointSpeed(), j->GetMotorTorque(kInverseStep)});
        break;
    }
    case e_prismaticJoint: {
        auto* j = as<b2PrismaticJoint>(joint);
        readings.insert(readings.end(), {j->GetJointTranslation(), j->GetJointSpeed(), j->GetMotorForce(kInverseStep)});
        break;
    }
    case e_wheelJoint: {
        auto* j = as<b2WheelJoint>(joint);
        readings.insert(readings.end(),
                        {j->GetJointTranslation(), box2d::wheelJointSpeed(j), j->GetMotorTorque(kInverseStep)});
        break;
    }
    case e_distanceJoint:
        // The length that was set, then the length the anchors have now: five readings in all.
        readings.insert(readings.end(), {box2d::length(joint), currentLength(joint)});
        break;
    case e_ropeJoint:
        // The limit state is cast to float so that it fits in the same list.
        readings.insert(readings.end(), {box2d::ropeMaxLength(joint), currentLength(joint),
                                         static_cast<float>(box2d::ropeLimitState(joint))});
        break;
    case e_pulleyJoint: {
        auto* j = as<b2PulleyJoint>(joint);
        readings.insert(readings.end(),
                        {j->GetCurrentLengthA(), j->GetCurrentLengthB(), j->GetLengthA(), j->GetLengthB()});
        break;
    }
    // Weld, gear, mouse, friction and motor joints end with the three common readings.
    default:
        break;
    }
    return readings;
}

} // namespace qf::test
