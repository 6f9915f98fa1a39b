// A NaN or an infinity passed for any number of a "b2" or "qf" physics function is refused with the
// argument error: one such number would otherwise turn every body of the world non-finite. Enumerations
// outside their range are refused the same way.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

class FiniteNumbers : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            function setUpWorld() {
                var ground = makeWorld();
                kept = {box: dynamicBox(world, 0, 1.5), other: dynamicBox(world, 3, 1.5)};
                kept.joint = world.CreateJoint({type: 1, bodyA: kept.box, bodyB: kept.other, collideConnected: false,
                    localAnchorA: {x: 0, y: 0}, localAnchorB: {x: -3, y: 0}, lowerAngle: 0, referenceAngle: 0,
                    upperAngle: 0, maxMotorTorque: 1, motorSpeed: 0, enableLimit: false, enableMotor: true});
                step(5);
            }
        )JS");
    }
};

TEST_F(FiniteNumbers, NonFiniteNumbersAreArgumentErrorsAndTheWorldStaysFinite)
{
    expectRefusedWithFiniteWorld("setUpWorld();", {
        {"kept.box.ApplyTorque(NaN, true)", "js_box2dclasses_b2Body_ApplyTorque"},
        {"kept.box.ApplyAngularImpulse(Infinity, true)", "js_box2dclasses_b2Body_ApplyAngularImpulse"},
        {"kept.box.SetGravityScale(NaN)", "js_box2dclasses_b2Body_SetGravityScale"},
        {"kept.box.SetAngularDamping(-Infinity)", "js_box2dclasses_b2Body_SetAngularDamping"},
        {"kept.box.SetAngularVelocity(1e39)", "js_box2dclasses_b2Body_SetAngularVelocity"},
        {"kept.box.SetTransform({x: 0, y: 5}, NaN)", "js_box2dclasses_b2Body_SetTransform"},
        {"kept.joint.SetMaxMotorTorque(NaN)", "js_box2dclasses_b2RevoluteJoint_SetMaxMotorTorque"},
        {"kept.joint.SetMotorSpeed(Infinity)", "js_box2dclasses_b2RevoluteJoint_SetMotorSpeed"},
        {"kept.box.GetFixtureList().SetFriction(NaN)", "js_box2dclasses_b2Fixture_SetFriction"},
        {"kept.box.GetFixtureList().GetAABB(NaN)", "js_box2dclasses_b2Fixture_GetAABB"},
        {"world.Step(1 / 60, NaN, 3)", "js_box2dclasses_b2World_Step"},
        {"world.Step(Infinity, 8, 3)", "js_box2dclasses_b2World_Step"},
        {"kept.box.GetFixtureList().GetShape().SetRadius(NaN)", "js_box2dclasses_b2Shape_SetRadius"},
        {"new b2.PolygonShape().SetAsBox(1e39, 1)", "js_box2dclasses_b2PolygonShape_SetAsBox"},
        {"kept.box.CreateFixture(circle(1), NaN)", "js_box2dclasses_b2Body_CreateFixture"},
        {"kept.box.CreateFixture(fixtureDef(circle(1), {density: 1e39}))", "js_box2dclasses_b2Body_CreateFixture"},
        {"new qf.PhysicsRayCastCallback().init(NaN)", "js_editor_physics_PhysicsRayCastCallback_init"},
        {"new qf.PhysicsManifoldWrapper().getX(Infinity)", "js_editor_physics_PhysicsManifoldWrapper_getX"},
    });
}

TEST_F(FiniteNumbers, BodyTypesOutsideTheirRangeAreArgumentErrors)
{
    eval("setUpWorld();");
    for (const char* type : {"-1", "3", "NaN", "-Infinity", "4294967296"}) {
        SCOPED_TRACE(type);
        const std::string out = printed(std::string("kept.box.SetType(") + type + ");");
        EXPECT_TRUE(contains(out, "js_box2dclasses_b2Body_SetType : Error processing arguments")) << out;
        EXPECT_EQ(json("kept.box.GetType()"), "2");
    }
    eval("kept.box.SetType(1.9);");  // truncated toward zero
    EXPECT_EQ(json("kept.box.GetType()"), "1");
}

TEST_F(FiniteNumbers, AWorldWithoutGravityIsNothingUsable)
{
    std::string result;
    const std::string out = output([&] {
        result = json("(function() { var w = new b2.World(); return [w.GetBodyCount(), w.CreateBody(bodyDef(2, 0, 0)),"
                      " w.Step(1 / 60, 8, 3)]; })()");
    });
    EXPECT_EQ(result, "[null,null,null]");
    EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_constructor : Error processing arguments")) << out;
    EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_GetBodyCount : Invalid Native Object")) << out;
    EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_CreateBody : Invalid Native Object")) << out;
    EXPECT_TRUE(contains(out, "js_box2dclasses_b2World_Step : Invalid Native Object")) << out;
}

} // namespace
} // namespace qf::test
