// An argument whose conversion runs script (a getter) that destroys the very object the call is
// on, or an object that an earlier part of the arguments named: the call is refused, and never
// reaches the freed body, fixture or joint.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class ArgumentsDestroyingTheirObject : public Box2DScriptTest {};

TEST_F(ArgumentsDestroyingTheirObject, TheCallIsRefusedAndNeverReachesTheGoneObject)
{
    const char* setUp = R"JS(
        var ground = makeWorld();
        kept = {box: dynamicBox(world, 0, 1.5), other: dynamicBox(world, 3, 1.5)};
        kept.fixture = kept.box.GetFixtureList();
        function hinge(body) {
            return world.CreateJoint({type: 1, bodyA: ground, bodyB: body, collideConnected: false,
                localAnchorA: body.GetPosition(), localAnchorB: {x: 0, y: 0}, lowerAngle: 0, referenceAngle: 0,
                upperAngle: 0, maxMotorTorque: 0, motorSpeed: 0, enableLimit: false, enableMotor: false});
        }
        kept.hinge = hinge(kept.box);
        kept.otherHinge = hinge(kept.other);
    )JS";
    expectLineWithFiniteWorld(setUp, {
        {"kept.box.ApplyForce({get x() { world.DestroyBody(kept.box); return 1; }, y: 0}, {x: 0, y: 0}, true)",
         "js_box2dclasses_b2Body_ApplyForce : Invalid Native Object"},
        {"kept.box.SetTransform({get x() { world.DestroyBody(kept.box); return 0; }, y: 5}, 0)",
         "js_box2dclasses_b2Body_SetTransform : Invalid Native Object"},
        {"kept.fixture.TestPoint({get x() { kept.box.DestroyFixture(kept.fixture); return 0; }, y: 0})",
         "js_box2dclasses_b2Fixture_TestPoint : Invalid Native Object"},
        {"var def = fixtureDef(box(1, 1));"
         " Object.defineProperty(def, 'density', {get() { world.DestroyBody(kept.box); return 1; }});"
         " kept.box.CreateFixture(def)",
         "js_box2dclasses_b2Body_CreateFixture : Invalid Native Object"},
        {"world.CreateJoint({type: 8, bodyA: kept.box, get bodyB() { world.DestroyBody(kept.box); return kept.other; },"
         " collideConnected: false, localAnchorA: {x: 0, y: 0}, localAnchorB: {x: 0, y: 0}, referenceAngle: 0,"
         " frequencyHz: 0, dampingRatio: 0})",
         "seval_to_b2JointDef failed!"},
        {"world.CreateJoint({type: 6, bodyA: kept.box, bodyB: kept.other, collideConnected: false,"
         " valjoint1: kept.hinge, valjoint2: kept.otherHinge,"
         " get ratio() { world.DestroyJoint(kept.hinge); return 1; }})",
         "seval_to_b2JointDef failed!"},
    });
}

} // namespace
} // namespace qf::test
