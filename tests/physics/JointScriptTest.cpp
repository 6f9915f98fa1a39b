// Every joint type from script: what its definition set reads back through the joint's own
// getters, and what its own setters change, in a world that then steps on.

#include "physics/ScriptFixture.h"

#include <string>

namespace qf::test {
namespace {

// Gives each test a small script vocabulary for building joints. jointWorld() replaces the world
// and the bodies g, a and b. joint(d) fills in whatever a definition leaves out: bodyA becomes a,
// bodyB becomes b and collideConnected becomes false. It looks a and b up when it is called, so a
// test that assigns its own bodies to those names gets them as the defaults. The helpers only
// define things, so a test has to make a world and its bodies before its first joint().
class JointScript : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the eval below already needs a running script
        // environment.
        Box2DScriptTest::SetUp();
        // A world without gravity: a static body g at the origin and dynamic boxes a at (3, 0) and b
        // at (6, 0). round() keeps three decimals of every number in a value.
        eval(R"JS(
            var g, a, b, j, v0 = {x: 0, y: 0};
            function jointWorld() {
                world = new b2.World({x: 0, y: 0});
                g = world.CreateBody(bodyDef(0, 0, 0));
                a = dynamicBox(world, 3, 0);
                b = dynamicBox(world, 6, 0);
            }
            function joint(d) {
                d.bodyA = d.bodyA || a; d.bodyB = d.bodyB || b;
                if (d.collideConnected === undefined) d.collideConnected = false;
                return world.CreateJoint(d);
            }
            function revolute(p, q) {
                return joint({type: 1, bodyA: p, bodyB: q, localAnchorA: v0, localAnchorB: v0, lowerAngle: 0,
                    referenceAngle: 0, upperAngle: 0, maxMotorTorque: 0, motorSpeed: 0, enableLimit: false,
                    enableMotor: false});
            }
            function round(value) {
                if (typeof value === 'number') return +value.toFixed(3);
                if (Array.isArray(value)) return value.map(round);
                if (value && typeof value === 'object') return {x: round(value.x), y: round(value.y)};
                return value;
            }
        )JS");
    }
};

// One row of the joint table. Its strings are script source pasted into larger expressions, so
// they may use g, a, b, v0, j and kept, and a mistake in one shows up only when the test runs.
struct JointCase {
    const char* name;
    // The class name without its namespace: "b2RevoluteJoint" is tested as j instanceof
    // b2.b2RevoluteJoint.
    const char* scriptClass;
    // An object literal that becomes the argument of joint(), so bodies it does not name are a and
    // b. The mouse and gear rows depend on g as well.
    const char* definition;
    // Getters over j, and what they read right after creation.
    const char* getters;
    // JSON text compared character by character: the order must be that of the getters, with no
    // spaces, and numbers as round() leaves them.
    const char* created;
    // The joint's own setters over j, and what the getters read after them.
    const char* setters;
    // Null when the row has no setters to try, and then setters is not evaluated at all.
    const char* changed;
};

// World anchors and current lengths follow from where jointWorld() puts the bodies. With a at (3,
// 0) and b at (6, 0), neither turned, local anchors (0.5, -0.25) and (-0.5, 0.25) read as (3.5,
// -0.25) and (5.5, 0.25). The pulley's ground anchors are 5 above each body, hence both current
// lengths of 5. In the gear row the two hinges are made while the literal is evaluated, so they
// exist before the gear that refers to them. Moving a body in jointWorld() means changing these
// strings.
const JointCase kJoints[] = {
    {"revolute", "b2RevoluteJoint",
     "{type: 1, localAnchorA: {x: 1, y: 0}, localAnchorB: {x: -2, y: 0}, lowerAngle: -0.5, referenceAngle: 0.25,"
     " upperAngle: 0.5, maxMotorTorque: 3, motorSpeed: 2, enableLimit: true, enableMotor: true}",
     "[j.GetLocalAnchorA(), j.GetLocalAnchorB(), j.GetReferenceAngle(), j.GetLowerLimit(), j.GetUpperLimit(),"
     " j.IsLimitEnabled(), j.IsMotorEnabled(), j.GetMotorSpeed(), j.GetMaxMotorTorque()]",
     "[{\"x\":1,\"y\":0},{\"x\":-2,\"y\":0},0.25,-0.5,0.5,true,true,2,3]",
     "j.SetLimits(-1, 1); j.EnableLimit(false); j.EnableMotor(false); j.SetMotorSpeed(-4); j.SetMaxMotorTorque(7);",
     "[{\"x\":1,\"y\":0},{\"x\":-2,\"y\":0},0.25,-1,1,false,false,-4,7]"},
    {"prismatic", "b2PrismaticJoint",
     "{type: 2, localAnchorA: {x: 0, y: 1}, localAnchorB: v0, localAxisA: {x: 1, y: 0}, lowerTranslation: -1,"
     " referenceAngle: 0.5, upperTranslation: 2, maxMotorForce: 5, motorSpeed: 1, enableLimit: true, enableMotor: true}",
     "[j.GetLocalAnchorA(), j.GetLocalAxisA(), j.GetReferenceAngle(), j.GetLowerLimit(), j.GetUpperLimit(),"
     " j.IsLimitEnabled(), j.IsMotorEnabled(), j.GetMotorSpeed(), j.GetMaxMotorForce()]",
     "[{\"x\":0,\"y\":1},{\"x\":1,\"y\":0},0.5,-1,2,true,true,1,5]",
     "j.SetLimits(-2, 4); j.EnableLimit(false); j.EnableMotor(false); j.SetMotorSpeed(-1); j.SetMaxMotorForce(8);",
     "[{\"x\":0,\"y\":1},{\"x\":1,\"y\":0},0.5,-2,4,false,false,-1,8]"},
    {"distance", "b2DistanceJoint", "{type: 3, length: 3, frequencyHz: 4, dampingRatio: 0.5}",
     "[j.GetLength(), j.GetFrequency(), j.GetDampingRatio(), j.GetLocalAnchorA(), j.GetLocalAnchorB()]",
     "[3,4,0.5,{\"x\":0,\"y\":0},{\"x\":0,\"y\":0}]", "j.SetLength(2); j.SetFrequency(2); j.SetDampingRatio(0.25);",
     "[2,2,0.25,{\"x\":0,\"y\":0},{\"x\":0,\"y\":0}]"},
    {"distance with anchors", "b2DistanceJoint",
     "{type: 3, localAnchorA: {x: 0.5, y: -0.25}, localAnchorB: {x: -0.5, y: 0.25}, length: 2, frequencyHz: 0,"
     " dampingRatio: 0}",
     "[j.GetLocalAnchorA(), j.GetLocalAnchorB(), j.GetAnchorA(), j.GetAnchorB(), j.GetLength()]",
     "[{\"x\":0.5,\"y\":-0.25},{\"x\":-0.5,\"y\":0.25},{\"x\":3.5,\"y\":-0.25},{\"x\":5.5,\"y\":0.25},2]", "",
     nullptr},
    {"pulley", "b2PulleyJoint",
     "{type: 4, localAnchorA: v0, localAnchorB: v0, groundAnchorA: {x: 3, y: 5}, groundAnchorB: {x: 6, y: 5},"
     " lengthA: 5, lengthB: 5, ratio: 2}",
     "[j.GetGroundAnchorA(), j.GetGroundAnchorB(), j.GetLengthA(), j.GetLengthB(), j.GetRatio(),"
     " j.GetCurrentLengthA(), j.GetCurrentLengthB()]",
     "[{\"x\":3,\"y\":5},{\"x\":6,\"y\":5},5,5,2,5,5]", "", nullptr},
    {"mouse", "b2MouseJoint", "{type: 5, bodyA: g, target: {x: 3, y: 0}, frequencyHz: 5, maxForce: 10, dampingRatio: 0.75}",
     "[j.GetTarget(), j.GetMaxForce(), j.GetFrequency(), j.GetDampingRatio()]", "[{\"x\":3,\"y\":0},10,5,0.75]",
     "j.SetTarget({x: 4, y: 1}); j.SetMaxForce(20); j.SetFrequency(2); j.SetDampingRatio(0.5);",
     "[{\"x\":4,\"y\":1},20,2,0.5]"},
    {"gear", "b2GearJoint", "{type: 6, valjoint1: kept.j1 = revolute(g, a), valjoint2: kept.j2 = revolute(g, b), ratio: 2}",
     "[j.GetJoint1() === kept.j1, j.GetJoint2() === kept.j2, j.GetRatio()]", "[true,true,2]", "j.SetRatio(3);",
     "[true,true,3]"},
    {"wheel", "b2WheelJoint",
     "{type: 7, localAnchorA: v0, localAnchorB: v0, localAxisA: {x: 0, y: 1}, frequencyHz: 2, maxMotorTorque: 4,"
     " dampingRatio: 0.5, motorSpeed: 1, enableMotor: true}",
     "[j.GetLocalAxisA(), j.GetSpringFrequencyHz(), j.GetSpringDampingRatio(), j.GetMaxMotorTorque(),"
     " j.GetMotorSpeed(), j.IsMotorEnabled()]",
     "[{\"x\":0,\"y\":1},2,0.5,4,1,true]",
     "j.SetSpringFrequencyHz(3); j.SetSpringDampingRatio(0.25); j.SetMaxMotorTorque(8); j.SetMotorSpeed(-2);"
     " j.EnableMotor(false);",
     "[{\"x\":0,\"y\":1},3,0.25,8,-2,false]"},
    {"weld", "b2WeldJoint",
     "{type: 8, localAnchorA: {x: 1, y: 0}, localAnchorB: v0, referenceAngle: 0.5, frequencyHz: 4, dampingRatio: 0.5}",
     "[j.GetLocalAnchorA(), j.GetReferenceAngle(), j.GetFrequency(), j.GetDampingRatio()]",
     "[{\"x\":1,\"y\":0},0.5,4,0.5]", "j.SetFrequency(2); j.SetDampingRatio(0.25);", "[{\"x\":1,\"y\":0},0.5,2,0.25]"},
    {"friction", "b2FrictionJoint", "{type: 9, localAnchorA: v0, localAnchorB: {x: 0, y: 1}, maxForce: 2, maxTorque: 3}",
     "[j.GetLocalAnchorB(), j.GetMaxForce(), j.GetMaxTorque()]", "[{\"x\":0,\"y\":1},2,3]",
     "j.SetMaxForce(4); j.SetMaxTorque(6);", "[{\"x\":0,\"y\":1},4,6]"},
    {"rope", "b2RopeJoint", "{type: 10, localAnchorA: v0, localAnchorB: v0, maxLength: 4}",
     "[j.GetMaxLength(), j.GetLocalAnchorA()]", "[4,{\"x\":0,\"y\":0}]", "j.SetMaxLength(5);", "[5,{\"x\":0,\"y\":0}]"},
    {"motor", "b2MotorJoint",
     "{type: 11, linearOffset: {x: 1, y: 0}, angularOffset: 0.5, maxForce: 2, maxTorque: 3, correctionFactor: 0.25}",
     "[j.GetLinearOffset(), j.GetAngularOffset(), j.GetMaxForce(), j.GetMaxTorque(), j.GetCorrectionFactor()]",
     "[{\"x\":1,\"y\":0},0.5,2,3,0.25]",
     "j.SetLinearOffset({x: 2, y: 1}); j.SetAngularOffset(-0.5); j.SetMaxForce(4); j.SetMaxTorque(5);"
     " j.SetCorrectionFactor(0.75);",
     "[{\"x\":2,\"y\":1},-0.5,4,5,0.75]"},
};

TEST_F(JointScript, EachJointReadsBackItsDefinitionAndTakesItsOwnSetters)
{
    for (const JointCase& c : kJoints) {
        SCOPED_TRACE(c.name);
        // Every row starts in a new world, so what one joint did to the bodies cannot reach the
        // next. kept has to be emptied before the definition is evaluated, since the gear's
        // definition stores its two hinges there for the getters to compare with.
        eval(std::string("jointWorld(); kept = {}; j = joint(") + c.definition + ");");
        // Fatal, because the getters that follow exist for the expected class; a failure here also
        // ends the loop for the remaining rows.
        ASSERT_EQ(json(std::string("j instanceof b2.") + c.scriptClass), "true");
        EXPECT_EQ(json("j.GetBodyB() === b && j.GetCollideConnected()"), "false");
        EXPECT_EQ(json(std::string("round(") + c.getters + ")"), c.created);
        if (c.changed) {
            eval(c.setters);
            // The same getters run again, so values the setters leave alone are checked too: the
            // revolute row still expects its anchors and its reference angle of 0.25.
            EXPECT_EQ(json(std::string("round(") + c.getters + ")"), c.changed);
        }
        // The joint holds through a second of simulation, and its reaction is a finite force.
        eval("step(60);");
        // The argument 60 is the inverse of the time step, which turns the last step's impulse
        // into a force or torque. isFinite is false for NaN as well as for infinity.
        EXPECT_EQ(json("[isFinite(j.GetReactionForce(60).x), isFinite(j.GetReactionTorque(60)), j.IsActive()]"),
                  "[true,true,true]");
        eval("world.DestroyJoint(j);");
        // The script variable j outlives the native joint, so a call through it has to end in this
        // error instead of reaching the destroyed object.
        EXPECT_TRUE(contains(printed("var r = j.GetType();"), "Invalid Native Object"));
    }
}

TEST_F(JointScript, SettersRefuseWhatWouldBreakTheSolver)
{
    eval("jointWorld(); j = joint({type: 1, localAnchorA: v0, localAnchorB: v0, lowerAngle: -0.5, referenceAngle: 0,"
         " upperAngle: 0.5, maxMotorTorque: 0, motorSpeed: 0, enableLimit: true, enableMotor: false});");
    // Reversed limits leave the joint as it was; a non-number is an argument error.
    printed("j.SetLimits(1, -1);");
    // Read without round(), as -0.5 and 0.5 are exact in single precision.
    EXPECT_EQ(json("[j.GetLowerLimit(), j.GetUpperLimit()]"), "[-0.5,0.5]");
    EXPECT_TRUE(contains(printed("j.SetMotorSpeed('fast');"), "js_box2dclasses_b2RevoluteJoint_SetMotorSpeed : Error processing arguments"));
    // kept is the mouse joint itself here, not a holder of several. No bodyB is given, so it pulls
    // b.
    eval("kept = joint({type: 5, bodyA: g, target: {x: 3, y: 0}, frequencyHz: 5, maxForce: 10, dampingRatio: 0.7});");
    // NaN passes as a number in script, so this is a different case from the string above: the
    // point is refused for its value.
    EXPECT_TRUE(contains(printed("kept.SetTarget({x: NaN, y: 0});"), "Error processing arguments"));
    EXPECT_EQ(json("kept.GetTarget()"), "{\"x\":3,\"y\":0}");
}

// The getters read what Box2D 2.3's read: a wheel joint's speed is the wheel's turning speed, a
// revolute joint's reaction torque its limit's alone (through Joint's prototype too), a rope just
// taut is not at its limit, and a body's joints are an array, empty when it has none.
TEST_F(JointScript, GettersReadWhat23sRead)
{
    // These bodies take over the names a and b, so jointWorld() is not used here.
    eval("world = new b2.World({x: 0, y: -10}); g = world.CreateBody(bodyDef(0, 0, 0));"
         "a = dynamicBox(world, 0, 5); b = dynamicBox(world, 4, 5);");
    // Has to be read before the wheel joint is made, while a has no joint.
    EXPECT_EQ(json("a.GetJointList()"), "[]");
    eval("kept = {};"
         "kept.wheel = joint({type: 7, bodyA: g, bodyB: a, localAnchorA: {x: 0, y: 5}, localAnchorB: v0,"
         "  localAxisA: {x: 0, y: 1}, frequencyHz: 2, maxMotorTorque: 50, dampingRatio: 0.7, motorSpeed: -10,"
         "  enableMotor: true});"
         "kept.hinge = joint({type: 1, bodyA: g, bodyB: b, localAnchorA: {x: 4, y: 5}, localAnchorB: v0,"
         "  lowerAngle: 0, referenceAngle: 0, upperAngle: 0, maxMotorTorque: 5, motorSpeed: 100, enableLimit: false,"
         "  enableMotor: true});"
         "step(60);");
    // The wheel's other body is static, so the joint's speed is simply a's own angular velocity,
    // which the motor has brought to the -10 asked for.
    EXPECT_EQ(json("round([kept.wheel.GetJointSpeed(), a.GetAngularVelocity()])"), "[-10,-10]");
    // The hinge has no limit enabled, so its reaction torque is 0 although the motor is working.
    // The motor reads 5, its maximum, because it is still short of the speed of 100 it was given;
    // once there it would need less.
    EXPECT_EQ(json("[kept.hinge.GetReactionTorque(60), b2.Joint.prototype.GetReactionTorque.call(kept.hinge, 60),"
                   " round(kept.hinge.GetMotorTorque(60))]"),
              "[0,0,5]");
    // The hinge joins g and b, so a's list holds the wheel joint alone, and as the very script
    // object that CreateJoint returned.
    EXPECT_EQ(json("a.GetJointList().length === 1 && a.GetJointList()[0] === kept.wheel"), "true");

    // A rope whose body hangs just at its length, and one that was made stretched.
    eval("world = new b2.World({x: 0, y: 0}); g = world.CreateBody(bodyDef(0, 0, 0));"
         "a = dynamicBox(world, 2, 0); b = dynamicBox(world, 0, 2.5);"
         "kept = {taut: joint({type: 10, bodyA: g, bodyB: a, localAnchorA: v0, localAnchorB: v0, maxLength: 2}),"
         "        stretched: joint({type: 10, bodyA: g, bodyB: b, localAnchorA: v0, localAnchorB: v0, maxLength: 2})};"
         "step(1);");
    // The state is worked out during a step, hence the step(1) before it, and from the lengths
    // before that step is solved. The taut rope is 2 long with a maximum of 2 and reads 0,
    // inactive; the stretched one is 2.5 long and reads 2, at its upper limit, even if the step
    // pulls it in.
    EXPECT_EQ(json("[kept.taut.GetLimitState(), kept.stretched.GetLimitState()]"), "[0,2]");
}

} // namespace
} // namespace qf::test
