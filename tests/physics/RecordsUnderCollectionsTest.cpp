// Box2D records read from script while the collector runs every few allocations (CTest sets
// JSC_slowPathAllocsBetweenGCs for this suite): a box holds two points, a manifold two points and
// an array of point records, a ray cast's results arrays of points. Each nested object is made while
// its siblings wait in native hands; one that was not kept alive comes back freed.

#include "physics/ScriptFixture.h"

namespace qf::test {
namespace {

using Box2DRecordsUnderCollections = Box2DScriptTest;

TEST_F(Box2DRecordsUnderCollections, BoxesManifoldsAndRayResultsStayWhole)
{
    eval(R"JS(
        makeWorld();
        kept = {box: dynamicBox(world, 0, 1.5), ray: new qf.PhysicsRayCastCallback(),
                listener: new qf.PhysicsContactListener(), manifolds: []};
        kept.listener.setPreSolve(function (contact) {
            var m = contact.GetManifold();
            kept.manifolds.push([m.pointCount, m.points.length, typeof m.localNormal.y, typeof m.localPoint.y,
                                 typeof m.points[0].localPoint.y, typeof m.points[m.pointCount - 1].normalImpulse].join());
        });
        kept.listener.registerContactFixture(kept.box.GetFixtureList());
        kept.listener.setBeginContact(function () {});
        world.SetContactListener(kept.listener);
        function read() {
            var box = kept.box.GetFixtureList().GetAABB(0);
            kept.ray.init(2);
            world.RayCast(kept.ray, {x: -5, y: 1.5}, {x: 5, y: 1.5});
            var points = kept.ray.getPoints(), normals = kept.ray.getNormals();
            return [box.lowerBound.x, box.lowerBound.y, box.upperBound.x, box.upperBound.y,
                    points.length, points[0].x, points[0].y, normals[0].x, normals[0].y]
                .map(function (n) { return typeof n === 'number' ? +n.toFixed(2) : n; }).join();
        }
    )JS");
    EXPECT_EQ(json(R"JS((function () {
        var first = read(), differing = [];
        for (var i = 0; i < 400; ++i) {
            var again = read();
            if (again !== first) differing.push(again);
        }
        return [first].concat(differing.slice(0, 3));
    })())JS"),
              R"(["-0.51,0.99,0.51,2.01,1,-0.5,1.5,-1,0"])");
    // Kept awake, the resting box meets the ground in every step.
    eval("for (var i = 0; i < 300; ++i) { kept.box.SetAwake(true); step(1); }");
    EXPECT_EQ(json(R"JS((function () {
        var first = kept.manifolds[0];
        return [kept.manifolds.length >= 300, first,
                kept.manifolds.filter(function (m) { return m !== first; }).length];
    })())JS"),
              R"([true,"2,2,number,number,number,number",0])");
    eval("world.SetContactListener(null);");
}

} // namespace
} // namespace qf::test
