// Calls that would trip one of Box2D's compiled-in assertions (and abort the game) are refused with
// the binding's argument error before the library sees them; the world then steps on.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

class RefusedBeforeBox2D : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            function revolute(a, b) {
                return world.CreateJoint({type: 1, bodyA: a, bodyB: b, collideConnected: false,
                    localAnchorA: {x: 0, y: 0}, localAnchorB: {x: 0, y: 0}, lowerAngle: 0, referenceAngle: 0,
                    upperAngle: 0, maxMotorTorque: 0, motorSpeed: 0, enableLimit: false, enableMotor: false});
            }
            function gear(j1, j2) {
                return world.CreateJoint({type: 6, bodyA: kept.box, bodyB: kept.other, collideConnected: false,
                    valjoint1: j1, valjoint2: j2, ratio: 1});
            }
            function circleAt(r, x, y) { var c = circle(r); c.SetPosition({x: x, y: y}); return c; }
            // A body that meets nothing, so that what it carries never reaches a contact.
            function loner(type, extra) {
                var b = world.CreateBody(bodyDef(type, 20, 20, extra));
                b.alone = {filter: {maskBits: 0}};
                return b;
            }
        )JS");
    }
};

TEST_F(RefusedBeforeBox2D, EveryCallThatWouldTripAnAssertionIsAnArgumentError)
{
    const char* const setUp =
        "var ground = makeWorld(); kept = {box: dynamicBox(world, 0, 5), other: dynamicBox(world, 3, 5)};";
    expectRefusedWithFiniteWorld(setUp, {
        // b2GearJoint: body B of each coupled joint must be dynamic.
        {"gear(revolute(kept.box, kept.other), revolute(kept.box, ground))", "js_box2dclasses_b2World_CreateJoint"},
        {"gear(revolute(kept.box, ground), revolute(kept.box, kept.other))", "js_box2dclasses_b2World_CreateJoint"},
        // b2Body::ResetMassData: the inertia about the centre of mass must stay positive. The largest
        // radius a shape takes (1e9) still makes a mass beyond the largest magnitude.
        {"kept.box.CreateFixture(fixtureDef(circle(1e9)))", "js_box2dclasses_b2Body_CreateFixture"},
        {"var t = loner(2); t.CreateFixture(fixtureDef(circleAt(1e-20, 1, 0), t.alone))",
         "js_box2dclasses_b2Body_CreateFixture"},
        {"var u = loner(2); u.CreateFixture(fixtureDef(circleAt(1e-3, 1e4, 0), u.alone))",
         "js_box2dclasses_b2Body_CreateFixture"},
        {"kept.box.CreateFixture(circle(1e9), 1)", "js_box2dclasses_b2Body_CreateFixture"},
        {"var s = loner(0); s.CreateFixture(fixtureDef(circle(1e9), s.alone)); s.SetType(2)",
         "js_box2dclasses_b2Body_SetType"},
        {"var f = loner(2, {fixedRotation: true}); f.CreateFixture(fixtureDef(circleAt(1e-3, 1e4, 0), f.alone));"
         " f.SetFixedRotation(false)",
         "js_box2dclasses_b2Body_SetFixedRotation"},
        {"var r = loner(2); r.CreateFixture(fixtureDef(circle(0.5), r.alone)).GetShape().SetRadius(1e9);"
         " r.ResetMassData()",
         "js_box2dclasses_b2Body_ResetMassData"},
        {"var d = loner(2); var first = d.CreateFixture(fixtureDef(circle(0.5), d.alone));"
         " var second = d.CreateFixture(fixtureDef(circle(0.5), d.alone)); first.GetShape().SetRadius(1e9);"
         " d.DestroyFixture(second)",
         "js_box2dclasses_b2Body_DestroyFixture"},
        // b2PolygonShape::ComputeMass (for a fixture with a density on a dynamic body) and
        // b2PolygonShape::Set: an area above b2_epsilon.
        {"kept.box.CreateFixture(fixtureDef(box(1e-5, 1e-5)))", "js_box2dclasses_b2Body_CreateFixture"},
        {"new b2.PolygonShape().Set([{x: 0, y: 0}, {x: 1, y: 0}, {x: 2, y: 0}], 3)",
         "js_box2dclasses_b2PolygonShape_Set"},
        // b2Fixture::SetDensity, b2Fixture::GetAABB, b2ChainShape::GetChildEdge.
        {"kept.box.GetFixtureList().SetDensity(-1)", "js_box2dclasses_b2Fixture_SetDensity"},
        {"kept.box.GetFixtureList().GetAABB(1)", "js_box2dclasses_b2Fixture_GetAABB"},
        {"var ch = new b2.ChainShape(); ch.CreateChain([{x: 0, y: 0}, {x: 1, y: 0}], 2);"
         " ch.GetChildEdge(new b2.EdgeShape(), 1)",
         "js_box2dclasses_b2ChainShape_GetChildEdge"},
        // b2ChainShape::Clone: a chain that has points (never made, or cleared).
        {"new b2.ChainShape().Clone(null)", "js_box2dclasses_b2ChainShape_Clone"},
        {"b2.Shape.prototype.Clone.call(new b2.ChainShape(), null)", "js_box2dclasses_b2Shape_Clone"},
        {"var e = new b2.ChainShape(); e.CreateChain([{x: 0, y: 0}, {x: 1, y: 0}], 2); e.Clear(); e.Clone(undefined)",
         "js_box2dclasses_b2ChainShape_Clone"},
        // b2ChainShape::ComputeAABB: a fixture's chain keeps the points its proxies were made for.
        {"var c = new b2.ChainShape(); c.CreateChain([{x: 0, y: 0}, {x: 1, y: 0}, {x: 2, y: 0}], 3);"
         " loner(0).CreateFixture(fixtureDef(c)).GetShape().Clear()",
         "js_box2dclasses_b2ChainShape_Clear"},
        {"var c = new b2.ChainShape(); c.CreateChain([{x: 0, y: 0}, {x: 1, y: 0}, {x: 2, y: 0}], 3);"
         " loner(0).CreateFixture(fixtureDef(c)).GetShape().CreateLoop([{x: 0, y: 0}, {x: 1, y: 0}, {x: 1, y: 1}], 3)",
         "js_box2dclasses_b2ChainShape_CreateLoop"},
        // Joint setters: lower <= upper, forces and torques >= 0, a correction factor in [0, 1].
        {"revolute(kept.box, kept.other).SetLimits(1, 0)", "js_box2dclasses_b2RevoluteJoint_SetLimits"},
        {"world.CreateJoint({type: 9, bodyA: kept.box, bodyB: kept.other, collideConnected: false,"
         " localAnchorA: {x: 0, y: 0}, localAnchorB: {x: 0, y: 0}, maxForce: 1, maxTorque: 1}).SetMaxForce(-1)",
         "js_box2dclasses_b2FrictionJoint_SetMaxForce"},
        {"world.CreateJoint({type: 11, bodyA: kept.box, bodyB: kept.other, collideConnected: false,"
         " linearOffset: {x: 0, y: 0}, angularOffset: 0, maxForce: 1, maxTorque: 1, correctionFactor: 0.3})"
         ".SetCorrectionFactor(2)",
         "js_box2dclasses_b2MotorJoint_SetCorrectionFactor"},
        // b2DynamicTree::RayCast: a ray of some length.
        {"world.RayCast(new qf.PhysicsRayCastCallback(), {x: 1, y: 1}, {x: 1, y: 1})",
         "js_box2dclasses_b2World_RayCast"},
        // b2World::DestroyBody, b2Body::DestroyFixture, b2Body's constructor.
        {"var w2 = new b2.World({x: 0, y: 0}); kept.w2 = w2; world.DestroyBody(w2.CreateBody(bodyDef(2, 0, 0)))",
         "js_box2dclasses_b2World_DestroyBody"},
        {"kept.box.DestroyFixture(kept.other.GetFixtureList())", "js_box2dclasses_b2Body_DestroyFixture"},
        {"world.CreateBody(bodyDef(2, 0, 0, {linearDamping: -1}))", "js_box2dclasses_b2World_CreateBody"},
    });
}

TEST_F(RefusedBeforeBox2D, AChainWithPointsIsStillCloned)
{
    EXPECT_EQ(json("(function() { var c = new b2.ChainShape();"
                   " c.CreateChain([{x: 0, y: 0}, {x: 1, y: 0}, {x: 2, y: 1}], 3); var copy = c.Clone(null);"
                   " return [copy instanceof b2.ChainShape, copy.GetChildCount()]; })()"),
              "[true,2]");
}

} // namespace
} // namespace qf::test
