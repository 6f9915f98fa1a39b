// A body, joint or fixture passed to a call after Box2D destroyed it (a weld broken twice, a body
// destroyed in a pickup and again at a level's teardown): the call is refused, and its line names
// the argument and says it was destroyed.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class DestroyedArgument : public Box2DScriptTest {};

TEST_F(DestroyedArgument, TheRefusalNamesTheArgumentAndSaysItWasDestroyed)
{
    const char* setUp = R"JS(
        makeWorld();
        function weldDef(a, b) {
            return {type: 8, bodyA: a, bodyB: b, collideConnected: false, localAnchorA: {x: 0, y: 0},
                    localAnchorB: {x: 0, y: 0}, referenceAngle: 0, frequencyHz: 0, dampingRatio: 0};
        }
        kept = {box: dynamicBox(world, 0, 2), other: dynamicBox(world, 3, 2)};
        kept.weld = world.CreateJoint(weldDef(kept.other, kept.box));
        kept.fixture = kept.other.GetFixtureList();
    )JS";
    expectLineWithFiniteWorld(setUp, {
        {"world.DestroyBody(kept.box); world.DestroyBody(kept.box)",
         "js_box2dclasses_b2World_DestroyBody : argument 1 is a destroyed b2.Body (Invalid Native Object)"},
        {"world.DestroyJoint(kept.weld); world.DestroyJoint(kept.weld)",
         "js_box2dclasses_b2World_DestroyJoint : argument 1 is a destroyed b2.Joint (Invalid Native Object)"},
        // The body takes its joints along.
        {"world.DestroyBody(kept.box); world.DestroyJoint(kept.weld)",
         "js_box2dclasses_b2World_DestroyJoint : argument 1 is a destroyed b2.Joint (Invalid Native Object)"},
        {"kept.other.DestroyFixture(kept.fixture); kept.other.DestroyFixture(kept.fixture)",
         "js_box2dclasses_b2Body_DestroyFixture : argument 1 is a destroyed b2.Fixture (Invalid Native Object)"},
        {"world.DestroyBody(kept.box); world.CreateJoint(weldDef(kept.other, kept.box))",
         "seval_to_b2JointDef failed! The key \"bodyB\" is a destroyed b2.Body (Invalid Native Object); it must be a"
         " b2.Body."},
        // Other refusals keep their lines.
        {"world.DestroyBody({})", "js_box2dclasses_b2World_DestroyBody : Error processing arguments"},
        {"world.DestroyJoint(kept.box)", "js_box2dclasses_b2World_DestroyJoint : Error processing arguments"},
        {"try { world.DestroyBody(new Proxy({}, {getPrototypeOf() { throw new Error('trap ran'); }})); }"
         " catch (e) { log('thrown: ' + e.message); }",
         "js_box2dclasses_b2World_DestroyBody : Error processing arguments"},
        {"world.CreateJoint(weldDef(kept.other, {}))",
         "seval_to_b2JointDef failed! The key \"bodyB\" is an object; it must be a b2.Body."},
    });
}

} // namespace
} // namespace qf::test
