// An argument whose conversion runs script (a getter) that destroys the very object the
// call is on: the call is refused as on any object whose native is gone, and never reaches the
// freed body or fixture.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class ArgumentsDestroyingTheirObject : public Box2DScriptTest {};

TEST_F(ArgumentsDestroyingTheirObject, TheCallIsRefusedAsOnAGoneObject)
{
    struct Case {
        const char* call;
        const char* binding;
    };
    const Case cases[] = {
        {"kept.box.ApplyForce({get x() { world.DestroyBody(kept.box); return 1; }, y: 0}, {x: 0, y: 0}, true)",
         "js_box2dclasses_b2Body_ApplyForce"},
        {"kept.box.SetTransform({get x() { world.DestroyBody(kept.box); return 0; }, y: 5}, 0)",
         "js_box2dclasses_b2Body_SetTransform"},
        {"kept.fixture.TestPoint({get x() { kept.box.DestroyFixture(kept.fixture); return 0; }, y: 0})",
         "js_box2dclasses_b2Fixture_TestPoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        eval(R"JS(
            makeWorld();
            kept = {box: dynamicBox(world, 0, 1.5)};
            kept.fixture = kept.box.GetFixtureList();
        )JS");
        const std::string out = printed(std::string(c.call) + ";");
        EXPECT_TRUE(contains(out, std::string(c.binding) + " : Invalid Native Object")) << out;
        eval("step(30);");
        EXPECT_EQ(json("worldIsFinite()"), "true");
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
    }
}

} // namespace
} // namespace qf::test
