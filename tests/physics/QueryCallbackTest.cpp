/*
 * Checks which fixtures the area, point and ray callbacks collect, in what form, and how long they
 * keep them. Each test places bodies in a world without gravity that is never stepped, so they
 * stay where they were put. The callbacks are driven in two ways: by the world's own QueryAABB and
 * RayCast, and by calling ReportFixture directly, which shows the value that tells Box2D to go on,
 * clip or stop. The later tests free fixtures by each route and look at the results again.
 */
#include "PhysicsTestSupport.h"

#include "editor/physics/PhysicsAABBQueryCallback.h"
#include "editor/physics/PhysicsRayCastCallback.h"
#include "editor-support/box2d/BodyOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qf::test {
namespace {

using editor::PhysicsAABBQueryCallback;
using editor::PhysicsRayCastCallback;

// The corners go in unsorted, so x0 must not exceed x1, nor y0 exceed y1.
b2AABB box(float x0, float y0, float x1, float y1)
{
    b2AABB aabb;
    aabb.lowerBound.Set(x0, y0);
    aabb.upperBound.Set(x1, y1);
    return aabb;
}

class QueryCallbackTest : public ::testing::Test {
protected:
    // Held by pointer so that a test can destroy the world midway with reset() and then look at
    // callbacks that outlive it.
    std::unique_ptr<box2d::World> world = std::make_unique<box2d::World>(b2Vec2(0.0f, 0.0f));
};

TEST_F(QueryCallbackTest, APointQueryFindsOnlyADynamicFixtureHoldingThePoint)
{
    // The wall and the kinematic box both cover the point as well, so nothing but their body type
    // can keep them out of the results.
    b2Fixture* wall = addBox(makeBody(*world, b2_staticBody, {0.0f, 0.0f}), 2.0f, 2.0f);
    b2Fixture* kinematic = addBox(makeBody(*world, b2_kinematicBody, {0.0f, 0.0f}), 2.0f, 2.0f);
    b2Fixture* crate = addBox(makeBody(*world, b2_dynamicBody, {0.5f, 0.0f}), 1.0f, 1.0f);
    PhysicsAABBQueryCallback query;
    query.init(b2Vec2(0.2f, 0.1f));
    // The world is given only a small box around the point; the exact test against the point is
    // the callback's own work.
    world->QueryAABB(&query, box(0.19f, 0.09f, 0.21f, 0.11f));
    EXPECT_EQ(query.getFixtures(), std::vector<b2Fixture*>{crate});
    EXPECT_EQ(query.getFixture(), crate);
    // True tells Box2D to carry on: a fixture that is passed over must not end the query before
    // the crate is reached.
    EXPECT_TRUE(query.ReportFixture(wall));
    EXPECT_TRUE(query.ReportFixture(kinematic));
}

TEST_F(QueryCallbackTest, APointQueryStopsAtTheFixtureThatHoldsThePoint)
{
    // Both circles' boxes cover the point; only the second circle covers the point itself.
    b2Fixture* near = addCircle(makeBody(*world, b2_dynamicBody, {0.0f, 0.0f}), 1.0f);
    // The point (0.85, 0.85) lies about 1.20 from near's centre, beyond its radius of 1, and 0.65
    // * sqrt(2), about 0.92, from this one's centre, so inside it.
    b2Fixture* holder = addCircle(makeBody(*world, b2_dynamicBody, {1.5f, 1.5f}), 1.0f);
    const b2Vec2 point(0.85f, 0.85f); // in near's box corner, outside near, inside holder
    PhysicsAABBQueryCallback query;
    query.init(point);
    EXPECT_TRUE(query.ReportFixture(near));
    EXPECT_FALSE(query.ReportFixture(holder)) << "the query is told to stop";
    EXPECT_EQ(query.getFixtures(), std::vector<b2Fixture*>{holder});

    // The same question through the world, after init has emptied the list. The answer must not
    // depend on which circle the world reports first.
    query.init(point);
    world->QueryAABB(&query, box(0.84f, 0.84f, 0.86f, 0.86f));
    EXPECT_EQ(query.getFixtures(), std::vector<b2Fixture*>{holder});
}

TEST_F(QueryCallbackTest, AnAreaQueryListsEveryDynamicFixtureWhoseBoxOverlaps)
{
    // The area's corner nearest this circle's centre is (0.9, 0.45), about 1.006 away. That is
    // just outside the radius of 1, yet within the circle's bounding box, so an area query goes by
    // boxes and not by shapes.
    b2Fixture* circle = addCircle(makeBody(*world, b2_dynamicBody, {0.0f, 0.0f}), 1.0f);
    b2Fixture* sensor = addBox(makeBody(*world, b2_dynamicBody, {3.0f, 0.0f}), 0.5f, 0.5f);
    // Being a sensor does not keep a fixture out of an area query.
    sensor->SetSensor(true);
    // This box spans x from 1 to 2 and so overlaps the area, but its body is static. The next one
    // is dynamic but far outside.
    addBox(makeBody(*world, b2_staticBody, {1.5f, 0.0f}), 0.5f, 0.5f);
    addBox(makeBody(*world, b2_dynamicBody, {30.0f, 0.0f}), 0.5f, 0.5f);
    PhysicsAABBQueryCallback query;
    query.init();
    // The area touches only the circle's box corner, outside the circle itself.
    world->QueryAABB(&query, box(0.9f, 0.45f, 3.0f, 0.95f));
    std::vector<b2Fixture*> found = query.getFixtures();
    // The world promises no order of reporting, so both lists are sorted by address before they
    // are compared.
    std::sort(found.begin(), found.end());
    std::vector<b2Fixture*> expected = {circle, sensor};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(query.isPointQuery());
}

TEST_F(QueryCallbackTest, ResultsStayUntilTheNextInit)
{
    b2Fixture* first = addCircle(makeBody(*world, b2_dynamicBody, {0.0f, 0.0f}), 0.5f);
    b2Fixture* second = addCircle(makeBody(*world, b2_dynamicBody, {5.0f, 0.0f}), 0.5f);
    PhysicsAABBQueryCallback query;
    query.init();
    world->QueryAABB(&query, box(10.0f, 10.0f, 11.0f, 11.0f));
    // With nothing found, getFixture gives null.
    EXPECT_EQ(query.getFixture(), nullptr);

    // A second query without init adds to the first one's results.
    world->QueryAABB(&query, box(-0.1f, -0.1f, 0.1f, 0.1f));
    world->QueryAABB(&query, box(4.9f, -0.1f, 5.1f, 0.1f));
    EXPECT_EQ(query.getFixtures(), (std::vector<b2Fixture*>{first, second}));
    // With several results, getFixture gives the one that was found first.
    EXPECT_EQ(query.getFixture(), first);

    query.init(b2Vec2(5.0f, 0.0f));
    // It is init that empties the results, before any new query has run.
    EXPECT_TRUE(query.getFixtures().empty());
    world->QueryAABB(&query, box(4.9f, -0.1f, 5.1f, 0.1f));
    EXPECT_EQ(query.getFixture(), second);
    query.init();
    EXPECT_EQ(query.getFixture(), nullptr);
}

TEST_F(QueryCallbackTest, EveryFixtureFoundIsAnnouncedBeforeItIsFreedWhateverFreesIt)
{
    // Records from before the bodies are made until after the world is gone, so no notice is
    // missed.
    NoticeRecorder recorder;
    b2Body* first = makeBody(*world, b2_dynamicBody, {0.0f, 0.0f});
    b2Body* second = makeBody(*world, b2_dynamicBody, {2.0f, 0.0f});
    b2Body* third = makeBody(*world, b2_dynamicBody, {4.0f, 0.0f});
    for (b2Body* body : {first, second, third}) {
        addCircle(body, 0.5f);
    }
    PhysicsAABBQueryCallback query;
    query.init();
    world->QueryAABB(&query, box(-1.0f, -1.0f, 5.0f, 1.0f));
    ASSERT_EQ(query.getFixtures().size(), 3u);
    // A copy, because the callback drops fixtures as they are freed. From here on these pointers
    // are compared as addresses and not followed.
    const std::vector<b2Fixture*> found = query.getFixtures();
    // Counts plain destroy notices for one fixture. World-release notices are left out, so even a
    // fixture that goes with its world needs an ordinary notice.
    const auto announced = [&](b2Fixture* fixture) {
        return std::count_if(recorder.notices.begin(), recorder.notices.end(), [&](const Notice& notice) {
            return notice.object == fixture && notice.kind == b2ObjectType_fixture && !notice.worldRelease;
        });
    };
    // Three ways to lose a fixture, one for each body: on its own, with its body, and with the
    // whole world.
    box2d::destroyFixture(first, first->GetFixtureList());
    world->DestroyBody(second);
    world.reset();
    for (b2Fixture* fixture : found) {
        // Exactly one: none would leave a stale pointer somewhere, and two would mean that it was
        // announced twice.
        EXPECT_EQ(announced(fixture), 1);
    }
}

TEST_F(QueryCallbackTest, AFixtureLeavesTheResultsWhenItIsFreedWhateverFreesIt)
{
    b2Body* first = makeBody(*world, b2_dynamicBody, {0.0f, 0.0f});
    b2Body* second = makeBody(*world, b2_dynamicBody, {2.0f, 0.0f});
    b2Body* third = makeBody(*world, b2_dynamicBody, {4.0f, 0.0f});
    for (b2Body* body : {first, second, third}) {
        addCircle(body, 0.5f);
    }
    // Fetched while all three still live; it is the only fixture that neither of the calls below
    // frees.
    b2Fixture* kept = third->GetFixtureList();
    PhysicsAABBQueryCallback query;
    // A second callback holding the same fixtures shows that a freed fixture leaves every list
    // that names it, not just one.
    PhysicsAABBQueryCallback other;
    for (PhysicsAABBQueryCallback* q : {&query, &other}) {
        q->init();
        world->QueryAABB(q, box(-1.0f, -1.0f, 5.0f, 1.0f));
        ASSERT_EQ(q->getFixtures().size(), 3u);
    }
    box2d::destroyFixture(first, first->GetFixtureList());
    world->DestroyBody(second);
    for (PhysicsAABBQueryCallback* q : {&query, &other}) {
        EXPECT_EQ(q->getFixtures(), std::vector<b2Fixture*>{kept});
    }
    // Both callbacks outlive the world here, so their lists must already be empty when they are
    // read.
    world.reset();
    EXPECT_TRUE(query.getFixtures().empty());
    EXPECT_EQ(other.getFixture(), nullptr);
}

// A ray along x through boxes at 2, 5 and 7 metres (each 0.2 wide), and a static wall at 9.
class RayCastTest : public QueryCallbackTest {
protected:
    void SetUp() override
    {
        // Made out of order on purpose: boxes[0] stands at 7, boxes[1] at 2 and boxes[2] at 5, so
        // the nearest box is neither the first nor the last one made.
        for (float x : {7.0f, 2.0f, 5.0f}) {
            boxes.push_back(addBox(makeBody(*world, b2_dynamicBody, {x, 0.0f}), 0.1f, 0.5f));
        }
        wall = addBox(makeBody(*world, b2_staticBody, {9.0f, 0.0f}), 0.1f, 0.5f);
    }

    std::vector<b2Fixture*> boxes;
    b2Fixture* wall = nullptr;
};

TEST_F(RayCastTest, TheClosestCastEndsWithTheNearestHit)
{
    PhysicsRayCastCallback ray;
    ray.init(PhysicsRayCastCallback::CLOSEST);
    world->RayCast(&ray, {0.0f, 0.0f}, {10.0f, 0.0f});
    ASSERT_EQ(ray.getFixtures().size(), 1u);
    EXPECT_EQ(ray.getFixtures()[0], boxes[1]);
    // The box at 2 is 0.1 deep on each side, so the ray enters at x = 1.9, which is 0.19 of its 10
    // metres. The normal points back towards the ray's start.
    EXPECT_NEAR(ray.getFractions()[0], 0.19f, 1e-4);
    EXPECT_NEAR(ray.getPoints()[0].x, 1.9f, 1e-4);
    EXPECT_NEAR(ray.getNormals()[0].x, -1.0f, 1e-4);

    // Reported far to near, the entry is overwritten each time and ends at the nearest.
    ray.init(0);
    // Returning the hit's own fraction makes Box2D clip the ray there, so nothing farther away is
    // reported afterwards.
    EXPECT_FLOAT_EQ(ray.ReportFixture(boxes[0], {6.9f, 0}, {-1, 0}, 0.69f), 0.69f);
    EXPECT_FLOAT_EQ(ray.ReportFixture(boxes[2], {4.9f, 0}, {-1, 0}, 0.49f), 0.49f);
    EXPECT_FLOAT_EQ(ray.ReportFixture(boxes[1], {1.9f, 0}, {-1, 0}, 0.19f), 0.19f);
    ASSERT_EQ(ray.getFractions().size(), 1u);
    EXPECT_FLOAT_EQ(ray.getFractions()[0], 0.19f);
    EXPECT_EQ(ray.getFixtures()[0], boxes[1]);
}

TEST_F(RayCastTest, TheAnyCastStopsAtItsFirstHit)
{
    PhysicsRayCastCallback ray;
    ray.init(PhysicsRayCastCallback::ANY);
    world->RayCast(&ray, {0.0f, 0.0f}, {10.0f, 0.0f});
    // Only the count is checked, since which box comes first is up to the world's traversal.
    EXPECT_EQ(ray.getFixtures().size(), 1u);
    EXPECT_EQ(ray.getPoints().size(), 1u);
    // A returned 0 ends the cast.
    EXPECT_FLOAT_EQ(ray.ReportFixture(boxes[0], {6.9f, 0}, {-1, 0}, 0.69f), 0.0f);
}

TEST_F(RayCastTest, TheAllCastListsEveryHitStaticBodiesIncluded)
{
    // Types outside the named ones, here 7 and -3, also act as ALL, and getType gives them back
    // unchanged.
    for (int type : {PhysicsRayCastCallback::ALL, 7, -3}) {
        SCOPED_TRACE(type);
        PhysicsRayCastCallback ray;
        ray.init(type);
        EXPECT_EQ(ray.getType(), type);
        world->RayCast(&ray, {0.0f, 0.0f}, {10.0f, 0.0f});
        std::vector<b2Fixture*> hit = ray.getFixtures();
        // The three boxes and the static wall; unlike the area query, a ray does not pass over
        // static bodies.
        ASSERT_EQ(hit.size(), 4u);
        EXPECT_EQ(ray.getPoints().size(), 4u);
        EXPECT_EQ(ray.getNormals().size(), 4u);
        EXPECT_EQ(ray.getFractions().size(), 4u);
        EXPECT_NE(std::find(hit.begin(), hit.end(), wall), hit.end());
        for (size_t i = 0; i < hit.size(); ++i) {
            // The ray starts at 0 and is 10 long, so x is ten times the fraction. This also proves
            // that the lists match index by index.
            EXPECT_NEAR(ray.getPoints()[i].x, 10.0f * ray.getFractions()[i], 1e-4);
        }
        // A returned 1 leaves the ray at full length, so the cast goes on to the other fixtures.
        EXPECT_FLOAT_EQ(ray.ReportFixture(wall, {8.9f, 0}, {-1, 0}, 0.89f), 1.0f);
    }
}

TEST_F(RayCastTest, AHitLeavesTheListsWhenItsFixtureIsFreed)
{
    PhysicsRayCastCallback ray;
    ray.init(PhysicsRayCastCallback::ALL);
    world->RayCast(&ray, {0.0f, 0.0f}, {10.0f, 0.0f});
    ASSERT_EQ(ray.getFixtures().size(), 4u);
    // The box at 5 goes with its body and the box at 7 by itself, which leaves hits at 1.9 and
    // 8.9.
    world->DestroyBody(boxes[2]->GetBody());
    box2d::destroyFixture(boxes[0]->GetBody(), boxes[0]);
    std::vector<b2Fixture*> hit = ray.getFixtures();
    std::sort(hit.begin(), hit.end());
    std::vector<b2Fixture*> expected = {boxes[1], wall};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hit, expected);
    // All four lists must shrink together. ASSERT stops the test here, because the loop below
    // indexes each of them.
    ASSERT_EQ(ray.getPoints().size(), 2u);
    ASSERT_EQ(ray.getNormals().size(), 2u);
    ASSERT_EQ(ray.getFractions().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Each point still belongs to its own fixture's hit.
        EXPECT_NEAR(ray.getPoints()[i].x, ray.getFixtures()[i] == wall ? 8.9f : 1.9f, 1e-4);
        EXPECT_NEAR(ray.getPoints()[i].x, 10.0f * ray.getFractions()[i], 1e-4);
    }
    world.reset();
    EXPECT_TRUE(ray.getFixtures().empty());
    EXPECT_TRUE(ray.getPoints().empty());
    EXPECT_TRUE(ray.getNormals().empty());
    EXPECT_TRUE(ray.getFractions().empty());
}

} // namespace
} // namespace qf::test
