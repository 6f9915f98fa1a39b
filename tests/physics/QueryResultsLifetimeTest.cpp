// The results of a query or a ray cast never outlive what they name: a game destroying what an
// explosion touched re-reads them after each DestroyBody, and may keep the callbacks longer than the
// world. A destroyed fixture leaves the results; those of a collected world are empty.

#include "physics/ScriptFixture.h"

#include "editor-support/box2d/DestroyNotice.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// Runs the query and ray callbacks from script, where the collector and not a C++ scope decides
// when a world goes.
class QueryResultsLifetime : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        // Five boxes stand at x = 0, 1.5, 3, 4.5 and 6. The area covers all of them, and the ray
        // at y = 1.5 runs through their centres; init(2) makes it list every hit. The replacement
        // bodies start at x = 20, outside both, and the guard of 20 rounds ends the loop even if
        // the results never empty.
        eval(R"JS(
            var query, ray, others = [];
            function explosionSite() {
                makeWorld();
                for (var i = 0; i < 5; ++i) dynamicBox(world, i * 1.5, 1.5);
                query = new qf.PhysicsAABBQueryCallback();
                query.init();
                world.QueryAABB(query, {lowerBound: {x: -1, y: 0.8}, upperBound: {x: 10, y: 3}});
                ray = new qf.PhysicsRayCastCallback();
                ray.init(2);
                world.RayCast(ray, {x: -2, y: 1.5}, {x: 10, y: 1.5});
            }
            // Destroys the first body the results name until they name none; what it destroyed, or
            // the first body it was handed that the query never found.
            function destroyWhatTheExplosionTouched(results) {
                var found = results().map(function(f) { return f.GetBody(); });
                var destroyed = [];
                for (var guard = 0; guard < 20 && results().length; ++guard) {
                    var body = results()[0].GetBody();
                    if (found.indexOf(body) < 0) return 'a body the query never found';
                    world.DestroyBody(body);
                    destroyed.push(found.indexOf(body));
                    // A new body may take the freed memory; the results must not name it.
                    dynamicBox(world, 20 + guard, 1.5);
                }
                return destroyed.sort();
            }
        )JS");
    }
};

TEST_F(QueryResultsLifetime, ADestroyedBodyLeavesTheResultsThatFoundIt)
{
    eval("explosionSite();");
    EXPECT_EQ(json("[query.getFixtures().length, ray.getFixtures().length]"), "[5,5]");
    // The sorted indexes show that each body found was destroyed exactly once, and that the
    // results never named a replacement.
    EXPECT_EQ(json("destroyWhatTheExplosionTouched(function() { return query.getFixtures(); })"), "[0,1,2,3,4]");
    EXPECT_EQ(json("[query.getFixtures(), query.getFixture()]"), "[[],null]");
    // The ray's lists empty too, although only the query's results were read while destroying.
    EXPECT_EQ(json("[ray.getFixtures(), ray.getPoints(), ray.getNormals(), ray.getFractions()]"), "[[],[],[],[]]");

    // A fresh site, this time destroyed by way of the ray's results, with the query as the
    // bystander.
    eval("explosionSite();");
    EXPECT_EQ(json("destroyWhatTheExplosionTouched(function() { return ray.getFixtures(); })"), "[0,1,2,3,4]");
    EXPECT_EQ(json("query.getFixtures().length"), "0");
}

TEST_F(QueryResultsLifetime, ResultsOfACollectedWorldAreEmpty)
{
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        int released = 0;
        // Counts only bodies that go because their world is deleted. It captures nothing and gets
        // the counter through the context pointer.
        const auto count = [](void* context, void* /*object*/, b2ObjectType type, bool worldDeleted) {
            if (worldDeleted && type == b2ObjectType_body) {
                ++*static_cast<int*>(context);
            }
        };
        box2d::addDestroyObserver(count, &released);
        // Drops the world alone; query and ray stay reachable as globals.
        eval("explosionSite(); world = undefined; undefined;");
        // Optimised script code may hold the world through a collection or two.
        for (int round = 0; round < 20 && released == 0; ++round) {
            // Throwaway objects give the collector work before each try.
            eval("(function() { var junk = []; for (var i = 0; i < 5000; ++i) junk.push({i: i}); })();");
            collectAndDrain();
        }
        // Must come before the ASSERT below, which returns on failure and would leave the observer
        // holding the address of a dead local.
        box2d::removeDestroyObserver(count, &released);
        // The ground and the five boxes, all freed with the one world.
        ASSERT_EQ(released, 6);
        // Other worlds now take the freed memory.
        eval("var other = new b2.World({x: 0, y: -10}); others.push(other);"
             " for (var i = 0; i < 20; ++i) dynamicBox(other, i, 0);");
        // The new world is kept in others, so its twenty bodies still occupy their memory while
        // the old results are read.
        EXPECT_EQ(json("[query.getFixtures(), query.getFixture()]"), "[[],null]");
        EXPECT_EQ(json("[ray.getFixtures(), ray.getPoints(), ray.getNormals(), ray.getFractions()]"),
                  "[[],[],[],[]]");
    }
}

} // namespace
} // namespace qf::test
