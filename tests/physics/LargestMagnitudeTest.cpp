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

} // namespace
} // namespace qf::test
