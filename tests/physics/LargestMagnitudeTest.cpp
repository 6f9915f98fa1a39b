// Finite numbers that would overflow inside Box2D's step (which squares and multiplies what a world
// holds) are refused with the argument error, whether script gives them or a call would make them
// (a velocity after an impulse, a mass from a density): one would leave every body of the world, the
// static ground included, non-finite. Everything up to the largest magnitude, 1e9, keeps the world
// finite however it is combined.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

class LargestMagnitude : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            function setUpWorld() {
                var ground = makeWorld();
                kept = {box: dynamicBox(world, 0, 1.5), other: dynamicBox(world, 1.2, 1.5)};
                step(5);
            }
        )JS");
    }
};

TEST_F(LargestMagnitude, NumbersThatWouldOverflowInsideBox2DAreArgumentErrors)
{
    expectRefusedWithFiniteWorld("setUpWorld();", {
        {"kept.box.ApplyAngularImpulse(3e38, true)", "js_box2dclasses_b2Body_ApplyAngularImpulse"},
        {"kept.box.ApplyLinearImpulse({x: 3e38, y: 0}, kept.box.GetWorldCenter(), true)",
         "js_box2dclasses_b2Body_ApplyLinearImpulse"},
        {"kept.box.SetLinearVelocity({x: 3e38, y: 3e38})", "js_box2dclasses_b2Body_SetLinearVelocity"},
        {"kept.box.SetLinearVelocity({x: -3e38, y: -3e38})", "js_box2dclasses_b2Body_SetLinearVelocity"},
        {"kept.box.SetGravityScale(3e38)", "js_box2dclasses_b2Body_SetGravityScale"},
        {"world.ShiftOrigin({x: 3.4e38, y: -3.4e38})", "js_box2dclasses_b2World_ShiftOrigin"},
        {"world.Step(3e38, 8, 3)", "js_box2dclasses_b2World_Step"},
        {"kept.box.GetFixtureList().SetDensity(3e38); kept.box.ResetMassData()", "js_box2dclasses_b2Fixture_SetDensity"},
        // Box2D divides by the time step: a step whose inverse overflows trips its assertions.
        {"world.Step(1e-40, 8, 3)", "js_box2dclasses_b2World_Step"},
        {"kept.box.ApplyForceToCenter({x: 3e38, y: 0}, true); kept.box.ApplyForceToCenter({x: 3e38, y: 0}, true)",
         "js_box2dclasses_b2Body_ApplyForceToCenter"},
        {"kept.box.ApplyForce({x: 1, y: 0}, {x: 0, y: 2e9}, true)", "js_box2dclasses_b2Body_ApplyForce"},
        {"kept.box.ApplyTorque(-3e38, true)", "js_box2dclasses_b2Body_ApplyTorque"},
        {"kept.box.SetAngularVelocity(3e38)", "js_box2dclasses_b2Body_SetAngularVelocity"},
        {"kept.box.SetTransform({x: 3e38, y: -3e38}, 0)", "js_box2dclasses_b2Body_SetTransform"},
        {"world.SetGravity({x: 0, y: -3e38})", "js_box2dclasses_b2World_SetGravity"},
        {"world.CreateBody(bodyDef(2, 0, 5, {linearVelocity: {x: 0, y: -3e38}}))", "js_box2dclasses_b2World_CreateBody"},
        {"world.CreateBody(bodyDef(2, 0, 5, {gravityScale: 3e38}))", "js_box2dclasses_b2World_CreateBody"},
        {"kept.box.CreateFixture(fixtureDef(circle(0.1), {density: 3e38}))", "js_box2dclasses_b2Body_CreateFixture"},
        // What the call would make: a velocity (a box of mass 1), a torque, a position, a mass.
        {"kept.box.ApplyLinearImpulse({x: 2e9, y: 0}, kept.box.GetWorldCenter(), true)",
         "js_box2dclasses_b2Body_ApplyLinearImpulse"},
        {"kept.box.ApplyAngularImpulse(2e9, true)", "js_box2dclasses_b2Body_ApplyAngularImpulse"},
        {"kept.box.SetTransform({x: 9e8, y: 0}, 0); world.ShiftOrigin({x: -2e8, y: 0})",
         "js_box2dclasses_b2World_ShiftOrigin"},
        {"kept.box.CreateFixture(fixtureDef(box(100, 100), {density: 1e6}))", "js_box2dclasses_b2Body_CreateFixture"},
        // Two frictions mix by the square root of their product: one below 0 gives NaN.
        {"kept.box.GetFixtureList().SetFriction(-1)", "js_box2dclasses_b2Fixture_SetFriction"},
        {"kept.box.CreateFixture(fixtureDef(box(0.5, 0.5), {density: 1, friction: -0.5}))",
         "js_box2dclasses_b2Body_CreateFixture"},
    });
}

TEST_F(LargestMagnitude, AWorldOfGravityBeyondTheLargestMagnitudeIsNotMade)
{
    const std::string out = printed("var w = new b2.World({x: 0, y: -3e38}); kept = w.GetBodyCount();");
    EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_constructor : Error processing arguments")) << out;
    EXPECT_EQ(json("kept"), "undefined");
}

// Every number at the largest magnitude at once, on light and heavy bodies: the world stays finite.
TEST_F(LargestMagnitude, EverythingUpToTheLargestMagnitudeKeepsTheWorldFinite)
{
    for (const char* density : {"1e-6", "1", "1e3"}) {
        for (const char* sign : {"1", "-1"}) {
            SCOPED_TRACE(std::string(density) + " / " + sign);
            const std::string out = printed(std::string("var d = ") + density + ", s = " + sign + R"JS(;
                var ground = makeWorld();
                var bodies = [0, 1, 2].map(function(i) {
                    var b = world.CreateBody(bodyDef(2, i, 1.5));
                    b.CreateFixture(fixtureDef(box(0.5, 0.5), {density: i === 0 ? d : 1}));
                    return b;
                });
                step(5);
                world.SetGravity({x: 0, y: -s * 1e9});
                var b = bodies[0];
                b.SetGravityScale(s * 1e9);
                b.SetLinearVelocity({x: -s * 1e9, y: -s * 1e9});
                b.SetAngularVelocity(s * 1e9);
                b.ApplyForce({x: s * 1e9, y: -s * 1e9}, b.GetWorldCenter(), true);
                b.ApplyTorque(s * 1e9, true);
                for (var i = 0; i < 3; ++i) world.Step(1e9, 8, 3);
                world.Step(1e-9, 8, 3);
                step(30);
            )JS");
            EXPECT_FALSE(contains(out, "Failed to invoke")) << out;
            EXPECT_EQ(json("worldIsFinite()"), "true");
            eval("world = undefined;");
            collectAndDrain();
        }
    }
}

// A joint's spring, target, offset or length beyond the largest magnitude: the solver works a
// stiffness of mass × (2π × frequency)² and pulls by the offset from the target, so each would make
// every body of the world non-finite within a few steps.
TEST_F(LargestMagnitude, JointValuesThatWouldOverflowInsideBox2DAreArgumentErrors)
{
    eval(R"JS(
        function setUpJoints() {
            setUpWorld();
            var v0 = {x: 0, y: 0}, a = kept.box, b = kept.other;
            function make(d) { d.bodyA = d.bodyA || a; d.bodyB = b; d.collideConnected = false; return world.CreateJoint(d); }
            kept.spring = make({type: 3, length: 1.2, frequencyHz: 2, dampingRatio: 0.5});
            kept.mouse = make({type: 5, target: {x: 1.2, y: 1.5}, frequencyHz: 5, maxForce: 100, dampingRatio: 0.7});
            kept.wheel = make({type: 7, localAnchorA: v0, localAnchorB: v0, localAxisA: {x: 0, y: 1}, frequencyHz: 2,
                               maxMotorTorque: 0, dampingRatio: 0.7, motorSpeed: 0, enableMotor: false});
            kept.weld = make({type: 8, localAnchorA: v0, localAnchorB: v0, referenceAngle: 0, frequencyHz: 3,
                              dampingRatio: 0.2});
            kept.rope = make({type: 10, localAnchorA: v0, localAnchorB: v0, maxLength: 2});
            kept.motor = make({type: 11, linearOffset: {x: 1.2, y: 0}, angularOffset: 0, maxForce: 10, maxTorque: 10,
                               correctionFactor: 0.3});
        }
        function spring(extra) {
            var d = {type: 3, bodyA: kept.box, bodyB: kept.other, collideConnected: false, length: 1, frequencyHz: 2,
                     dampingRatio: 0.5};
            for (var k in extra) d[k] = extra[k];
            return world.CreateJoint(d);
        }
    )JS");
    expectRefusedWithFiniteWorld("setUpJoints();", {
        {"kept.spring.SetFrequency(1e38)", "js_box2dclasses_b2DistanceJoint_SetFrequency"},
        {"kept.spring.SetDampingRatio(3e38)", "js_box2dclasses_b2DistanceJoint_SetDampingRatio"},
        {"kept.spring.SetLength(1e38)", "js_box2dclasses_b2DistanceJoint_SetLength"},
        {"kept.weld.SetFrequency(1e38)", "js_box2dclasses_b2WeldJoint_SetFrequency"},
        {"kept.mouse.SetFrequency(1e38)", "js_box2dclasses_b2MouseJoint_SetFrequency"},
        {"kept.mouse.SetTarget({x: 1e38, y: 0})", "js_box2dclasses_b2MouseJoint_SetTarget"},
        {"kept.wheel.SetSpringFrequencyHz(1e38)", "js_box2dclasses_b2WheelJoint_SetSpringFrequencyHz"},
        {"kept.wheel.SetSpringDampingRatio(-1)", "js_box2dclasses_b2WheelJoint_SetSpringDampingRatio"},
        {"kept.rope.SetMaxLength(1e38)", "js_box2dclasses_b2RopeJoint_SetMaxLength"},
        {"kept.motor.SetLinearOffset({x: 1e38, y: 0})", "js_box2dclasses_b2MotorJoint_SetLinearOffset"},
        {"kept.motor.SetAngularOffset(-1e38)", "js_box2dclasses_b2MotorJoint_SetAngularOffset"},
        {"spring({frequencyHz: 1e38})", "js_box2dclasses_b2World_CreateJoint"},
        {"spring({length: 1e38})", "js_box2dclasses_b2World_CreateJoint"},
    });
}

} // namespace
} // namespace qf::test
