// A NaN, an infinity or a double beyond a float passed for any number of a "b2" or "qf" physics
// function is refused with the argument error: one such number would otherwise turn every body of the
// world non-finite. Enumerations outside their range are refused the same way.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// The base SetUp has to run first, because eval needs the script environment it prepares. The
// script here just defines setUpWorld and does not call it, so each test that wants a world runs
// it in its own script. A test that leaves it out, like the one about gravity, starts without
// these bodies.
class FiniteNumbers : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        // The anchors agree from the start: the box is at x = 0 and the other body at x = 3 with a
        // local anchor of -3, so both anchors lie at x = 0, y = 1.5 and the joint does not pull
        // the bodies together. What later calls need is stored in kept, which is assigned without
        // var and so outlives the function.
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
    // Each row pairs a script call with the binding expected to refuse it. 1e39 is an ordinary
    // finite double in script but exceeds the largest float, about 3.4028e38, so a check for NaN
    // and infinity made on the double alone would let it through.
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

// An integer parameter given a double beyond a float is refused like a float parameter: it would
// otherwise wrap around to some other number.
TEST_F(FiniteNumbers, IntegersBeyondAFloatAreArgumentErrors)
{
    // Flags 3 and type 2 are known starting values. The refused calls below act on these same two
    // objects, so a call that changed something before failing would show up in the final
    // comparison.
    eval("setUpWorld(); kept.draw = new qf.PhysicsDebugDraw(); kept.draw.SetFlags(3);"
         " kept.ray = new qf.PhysicsRayCastCallback(); kept.ray.init(2);");
    struct Row {
        const char* call;
        const char* binding;
    };
    const Row rows[] = {
        {"new b2.CircleShape().GetVertex(1e39)", "js_box2dclasses_b2CircleShape_GetVertex"},
        {"new b2.PolygonShape().GetVertex(-1e39)", "js_box2dclasses_b2PolygonShape_GetVertex"},
        {"kept.draw.SetFlags(1e39)", "js_box2dclasses_b2Draw_SetFlags"},
        {"kept.draw.AppendFlags(4294967296e30)", "js_box2dclasses_b2Draw_AppendFlags"},
        {"kept.draw.ClearFlags(-1e39)", "js_box2dclasses_b2Draw_ClearFlags"},
        {"kept.ray.init(1e39)", "js_editor_physics_PhysicsRayCastCallback_init"},
        {"new qf.PhysicsManifoldWrapper().getX(1e39)", "js_editor_physics_PhysicsManifoldWrapper_getX"},
        {"new qf.PhysicsManifoldWrapper().getNormalImpulse(-1e39)",
         "js_editor_physics_PhysicsManifoldWrapper_getNormalImpulse"},
        {"new qf.PhysicsWorldManifoldWrapper().getSeparation(1e39)",
         "js_editor_physics_PhysicsWorldManifoldWrapper_getSeparation"},
        {"new qf.PhysicsContactImpulse().getTangentImpulse(1e39)",
         "js_editor_physics_PhysicsContactImpulse_getTangentImpulse"},
        {"kept.box.GetFixtureList().GetAABB(1e39)", "js_box2dclasses_b2Fixture_GetAABB"},
        {"world.Step(1 / 60, 1e39, 3)", "js_box2dclasses_b2World_Step"},
        {"new b2.PolygonShape().Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 0, y: 1}], 3e39)",
         "js_box2dclasses_b2PolygonShape_Set"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // One operand must be a std::string, since two C strings cannot be added.
        const std::string out = printed(row.call + std::string(";"));
        // The comma after the binding name ends the match. Without it, b2PolygonShape_Set would
        // also match a message about b2PolygonShape_SetAsBox.
        EXPECT_TRUE(contains(out, std::string("[ERROR] Failed to invoke ") + row.binding + ",")) << out;
    }
    // This has to come before the accepted calls below, which write to the same draw and ray
    // objects.
    EXPECT_EQ(json("[kept.draw.GetFlags(), kept.ray.getType()]"), "[3,2]");
    // The largest float is still a number these take.
    const std::string out = printed("kept.draw.SetFlags(3.4028234663852886e38); kept.ray.init(-3.4028234663852886e38);");
    EXPECT_FALSE(contains(out, "Failed to invoke")) << out;
}

TEST_F(FiniteNumbers, BodyTypesOutsideTheirRangeAreArgumentErrors)
{
    eval("setUpWorld();");
    // Valid types are 0 to 2, so -1 and 3 are the nearest values outside. 4294967296 is 2 to the
    // 32nd: cut down to 32 bits it becomes 0, a valid type, so the range must be checked before
    // narrowing.
    for (const char* type : {"-1", "3", "NaN", "-Infinity", "4294967296"}) {
        SCOPED_TRACE(type);
        const std::string out = printed(std::string("kept.box.SetType(") + type + ");");
        EXPECT_TRUE(contains(out, "js_box2dclasses_b2Body_SetType : Error processing arguments")) << out;
        // Checked after every value: the body must still be dynamic (2), or a later row could pass
        // on a state an earlier one left behind.
        EXPECT_EQ(json("kept.box.GetType()"), "2");
    }
    eval("kept.box.SetType(1.9);");  // truncated toward zero
    // Rounding to nearest would give 2, which is also the type before the call. Only truncation
    // gives 1, so the result proves both that the call was accepted and how it converts.
    EXPECT_EQ(json("kept.box.GetType()"), "1");
}

TEST_F(FiniteNumbers, AWorldWithoutGravityIsNothingUsable)
{
    std::string result;
    // One run yields both results: the lambda stores the JSON while output collects what is
    // logged. The constructor fails without throwing, so the script goes on and each later call on
    // the empty object reports its own error.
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
