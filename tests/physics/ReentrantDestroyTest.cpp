// A contact's end report made from inside a destroying call (DestroyBody, DestroyFixture, SetActive,
// SetType) may itself ask to destroy the contact's bodies or fixtures: such a request waits until the
// destroying call has returned, so nothing is freed twice.

#include "physics/ScriptFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// Each case runs one destroying call from outside (outer) and one from within the end report it
// causes (inner), then counts what is left.
class ReentrantDestroy : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        // A box resting on the ground, its fixture registered; the end report calls inner(same, other)
        // with the box and the ground.
        eval(R"JS(
            function runCase(outer, inner) {
                var ground = makeWorld();
                var box = dynamicBox(world, 0, 1.5);
                var listener = new qf.PhysicsContactListener();
                listener.registerContactFixture(box.GetFixtureList());
                kept = {ends: 0, box: box, ground: ground, listener: listener};
                listener.setBeginContact(function() {});
                listener.setEndContact(function(c) {
                    ++kept.ends;
                    var a = c.GetFixtureA().GetBody(), b = c.GetFixtureB().GetBody();
                    inner(box, a === box ? b : a);
                });
                world.SetContactListener(listener);
                step(10);
                outer(box);
                var fixtures = 0;
                for (var body = world.GetBodyList(); body; body = body.GetNext())
                    for (var f = body.GetFixtureList(); f; f = f.GetNext()) ++fixtures;
                var result = [kept.ends, world.GetBodyCount(), fixtures];
                step(10);
                return result;
            }
        )JS");
    }
};

// Crosses four outer calls with four inner ones. In Box2D, deactivating a body or changing its
// type also destroys its contacts, so those calls raise the end report although they free no body.
TEST_F(ReentrantDestroy, ADestroyAskedForFromAnEndReportWaitsForTheDestroyingCall)
{
    struct Case {
        const char* outer;
        const char* inner;
        // Expected result as JSON: end reports, bodies left, fixtures left. It is counted before
        // the last ten steps, which must then run on whatever remains.
        const char* endsBodiesFixtures;
    };
    const char* const destroyBox = "function(box) { world.DestroyBody(box); }";
    const char* const destroyBoxFixture = "function(box) { box.DestroyFixture(box.GetFixtureList()); }";
    const char* const deactivateBox = "function(box) { box.SetActive(false); }";
    // Type 0 is a static body.
    const char* const makeBoxStatic = "function(box) { box.SetType(0); }";
    // The inner functions get the box as same and the ground as other.
    const char* const destroyOther = "function(same, other) { world.DestroyBody(other); }";
    const char* const destroySame = "function(same, other) { world.DestroyBody(same); }";
    const char* const destroyOtherFixture = "function(same, other) { other.DestroyFixture(other.GetFixtureList()); }";
    const char* const destroySameFixture = "function(same, other) { same.DestroyFixture(same.GetFixtureList()); }";
    // Every case starts with two bodies, the ground and the box, holding one fixture each.
    // Destroying both bodies leaves [1,0,0]. Asking twice for the box leaves the ground with its
    // fixture, [1,1,1]. Taking the box's fixture outside and the ground's inside leaves two bare
    // bodies, [1,2,0]. The end count stays 1 throughout: the second request must not report the
    // same contact again.
    const Case cases[] = {
        {destroyBox, destroyOther, "[1,0,0]"},
        {destroyBox, destroySame, "[1,1,1]"},
        {destroyBox, destroyOtherFixture, "[1,1,0]"},
        {destroyBox, destroySameFixture, "[1,1,1]"},
        {destroyBoxFixture, destroyOther, "[1,1,0]"},
        {destroyBoxFixture, destroySame, "[1,1,1]"},
        {destroyBoxFixture, destroyOtherFixture, "[1,2,0]"},
        {destroyBoxFixture, destroySameFixture, "[1,2,1]"},
        {deactivateBox, destroyOther, "[1,1,1]"},
        {deactivateBox, destroySame, "[1,1,1]"},
        {deactivateBox, destroyOtherFixture, "[1,2,1]"},
        {deactivateBox, destroySameFixture, "[1,2,1]"},
        {makeBoxStatic, destroyOther, "[1,1,1]"},
        {makeBoxStatic, destroySame, "[1,1,1]"},
        {makeBoxStatic, destroyOtherFixture, "[1,2,1]"},
        {makeBoxStatic, destroySameFixture, "[1,2,1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outer) + " / " + c.inner);
        EXPECT_EQ(json(std::string("runCase(") + c.outer + ", " + c.inner + ")"), c.endsBodiesFixtures);
        // Lets go of this case's world and collects it at once, so that trouble while freeing it
        // shows up under this case's trace and not a later one.
        eval("world = undefined; kept = undefined;");
        collectAndDrain();
    }
}

// Unlike a destroy, a step is not put off until later: it is turned down and logged.
TEST_F(ReentrantDestroy, AStepAskedForFromAnEndReportIsRefused)
{
    std::string result;
    // Runs the case while gathering what it prints; the JSON result comes out through the captured
    // string.
    const std::string out = output([&] {
        result = json("runCase(function(box) { world.DestroyBody(box); },"
                      " function(same, other) { world.Step(1 / 60, 8, 3); world.DestroyBody(other); })");
    });
    // Both bodies are gone, so the refused Step did not throw: the script went on to its
    // DestroyBody, which was still carried out.
    EXPECT_EQ(result, "[1,0,0]");
    EXPECT_TRUE(contains(out, "Box2D: Step refused: a destroying call is running")) << out;
}

} // namespace
} // namespace qf::test
