/*
 * Checks how a physics world is drawn for debugging, from the calls the world makes to the pixels
 * they leave. RecordingDraw stands in as the world's drawer and keeps the order of the operations
 * it receives. PhysicsDebugDraw is then called directly, or by a world, and the tests read the
 * paths, colours and draw records it leaves in its GraphicsNode. World metres become 32 pixels
 * each in that node. For a picture on screen the order is SetDebugDraw and SetFlags, DrawDebugData
 * to fill the drawer, then drawFrame before pixels are read.
 */
#include "PhysicsTestSupport.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/Draw.h"
#include "editor/GraphicsNode.h"
#include "editor/physics/PhysicsDebugDraw.h"
#include "scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qf::test {
namespace {

using editor::GraphicsNode;
using editor::PhysicsDebugDraw;

// Records which drawing operations Box2D calls.
class RecordingDraw : public box2d::Draw {
public:
    // The arguments are dropped here and in the overrides below: the tests with this drawer ask
    // which operations run and in what order, not with what values.
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override { calls.push_back("polygon"); }
    void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override { calls.push_back("solid polygon"); }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override { calls.push_back("circle"); }
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override
    {
        calls.push_back("solid circle");
    }
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override { calls.push_back("segment"); }
    void DrawTransform(const b2Transform&) override { calls.push_back("transform"); }
    void ClearDraw() override { calls.push_back("clear"); }

    // One entry per call in call order, so a test can compare a whole frame; it grows until a test
    // clears it.
    std::vector<std::string> calls;
};

// Three frames of one world are compared: without a drawer, with a drawer whose flags are unset,
// and with two flags set. The clear has to come even when nothing will be drawn, or the last
// picture would stay after the flags are switched off.
TEST(WorldDebugDrawTest, DrawDebugDataClearsFirstEvenWithNoFlags)
{
    box2d::World world(b2Vec2(0.0f, -10.0f));
    addBox(makeBody(world, b2_dynamicBody, {0.0f, 0.0f}), 0.5f, 0.5f);
    RecordingDraw draw;
    world.DrawDebugData(); // no debug draw: nothing happens
    world.SetDebugDraw(&draw);
    world.DrawDebugData();
    EXPECT_EQ(draw.calls, std::vector<std::string>{"clear"});
    // Emptied so that the next comparison holds the second recorded frame alone.
    draw.calls.clear();
    // One box gives one "solid polygon" for its shape and one "transform" for its centre of mass,
    // in that order after the clear.
    draw.SetFlags(b2Draw::e_shapeBit | b2Draw::e_centerOfMassBit);
    world.DrawDebugData();
    EXPECT_EQ(draw.calls, (std::vector<std::string>{"clear", "solid polygon", "transform"}));
    EXPECT_EQ(world.GetDebugDraw(), &draw);
}

TEST(WorldDebugDrawTest, JointsDrawTheirPointsThroughDrawPoint)
{
    box2d::World world(b2Vec2(0.0f, -10.0f));
    b2Body* a = makeBody(world, b2_staticBody, {0.0f, 5.0f});
    b2Body* b = makeBody(world, b2_dynamicBody, {0.0f, 2.0f});
    // This circle is not drawn, because the shape bit stays off below. A "solid circle" in the log
    // can therefore come only from the joint's points.
    addCircle(b, 0.25f);
    b2DistanceJointDef def;
    // The anchors are the two body positions in world coordinates, so the joint's length is 5 - 2
    // = 3 metres.
    def.Initialize(a, b, a->GetPosition(), b->GetPosition());
    ASSERT_NE(world.CreateJoint(&def), nullptr);
    RecordingDraw draw;
    draw.SetFlags(b2Draw::e_jointBit);
    world.SetDebugDraw(&draw);
    world.DrawDebugData();
    ASSERT_FALSE(draw.calls.empty());
    EXPECT_EQ(draw.calls.front(), "clear");
    EXPECT_NE(std::find(draw.calls.begin(), draw.calls.end(), "segment"), draw.calls.end());
    EXPECT_NE(std::find(draw.calls.begin(), draw.calls.end(), "solid circle"), draw.calls.end());
}

// RecordingDraw does not override DrawPoint, so the call runs the inherited one, which must end in
// DrawSolidCircle.
TEST(WorldDebugDrawTest, DrawPointDefaultsToASolidCircle)
{
    RecordingDraw draw;
    draw.DrawPoint(b2Vec2(1.0f, 1.0f), 4.0f, b2Color(1, 1, 1));
    EXPECT_EQ(draw.calls, std::vector<std::string>{"solid circle"});
}

// The debug draw is made after the base set-up and released before the base tear-down, so it lives
// wholly within the scene environment. Keep that order when adding to either method.
class PhysicsDebugDrawTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        debugDraw = std::make_unique<PhysicsDebugDraw>();
        ASSERT_NE(debugDraw->getDrawer(), nullptr);
    }

    void TearDown() override
    {
        debugDraw.reset();
        SceneDrawTest::TearDown();
    }

    GraphicsNode* drawer() const { return debugDraw->getDrawer(); }

    // Copies the stored path points into plain Vec2 values, in path order, so that tests can
    // compare positions in pixels.
    std::vector<Vec2> pointsOf(int path) const
    {
        std::vector<Vec2> points;
        for (const GraphicsNode::PathPoint* point : drawer()->getPath(path).points) {
            points.emplace_back(point->x, point->y);
        }
        return points;
    }

    std::unique_ptr<PhysicsDebugDraw> debugDraw;
};

// One metre along an axis must come out as 32 pixels, so (1, 0) becomes (32, 0). A colour given
// with alpha 1 must arrive with alpha 0.5, both as the node's current colour and in the draw
// record.
TEST_F(PhysicsDebugDrawTest, PolygonsAreClosedPathsInPixelsWithHalfAlpha)
{
    const b2Vec2 triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    debugDraw->DrawPolygon(triangle, 3, b2Color(1, 0, 0, 1));
    ASSERT_EQ(drawer()->getPathCount(), 1);
    EXPECT_TRUE(drawer()->getPath(0).closed);
    const std::vector<Vec2> points = pointsOf(0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0].equals(Vec2(0, 0)));
    EXPECT_TRUE(points[1].equals(Vec2(32, 0)));
    EXPECT_TRUE(points[2].equals(Vec2(0, 32)));
    ASSERT_EQ(drawer()->getDrawRecordCount(), 1);
    EXPECT_EQ(drawer()->getStrokeColor(), Color4F(1, 0, 0, 0.5f));
    EXPECT_EQ(drawer()->getDrawRecord(0).color, Color4F(1, 0, 0, 0.5f));

    debugDraw->DrawSolidPolygon(triangle, 3, b2Color(0, 0, 1, 1));
    EXPECT_EQ(drawer()->getFillColor(), Color4F(0, 0, 1, 0.5f));
    // The last record is read because the outline drawn earlier may still be in the drawer.
    EXPECT_EQ(drawer()->getDrawRecord(drawer()->getDrawRecordCount() - 1).color, Color4F(0, 0, 1, 0.5f));
}

// The centre (1, 1) becomes (32, 32) and the radius 0.5 becomes 16 pixels. An axis line would add
// a second path, or a point at the centre with distance 0, and either would fail here.
TEST_F(PhysicsDebugDrawTest, SolidCirclesAreFilledWithoutTheAxis)
{
    debugDraw->DrawSolidCircle(b2Vec2(1, 1), 0.5f, b2Vec2(1, 0), b2Color(0, 1, 0));
    ASSERT_EQ(drawer()->getPathCount(), 1);
    for (const Vec2& point : pointsOf(0)) {
        EXPECT_NEAR(point.distance(Vec2(32, 32)), 16.0f, 0.05f);
    }
    EXPECT_EQ(drawer()->getFillColor(), Color4F(0, 1, 0, 0.5f));

    debugDraw->DrawCircle(b2Vec2(0, 0), 1.0f, b2Color(0, 1, 0));
    EXPECT_EQ(drawer()->getStrokeColor(), Color4F(0, 1, 0, 0.5f));
    debugDraw->DrawSegment(b2Vec2(0, 0), b2Vec2(1, 2), b2Color(1, 1, 0));
    // The newest path is the segment; the circles before it were not cleared.
    const std::vector<Vec2> segment = pointsOf(drawer()->getPathCount() - 1);
    ASSERT_EQ(segment.size(), 2u);
    EXPECT_TRUE(segment[1].equals(Vec2(32, 64)));
}

// A point's size is in pixels and is a diameter, unlike a circle's radius in metres: size 6 gives
// a dot of radius 3, while its position (1, 0) is still scaled to (32, 0).
TEST_F(PhysicsDebugDrawTest, TransformsDrawNothingAndPointsAreDots)
{
    debugDraw->DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(0.3f)));
    EXPECT_EQ(drawer()->getPathCount(), 0);
    EXPECT_EQ(drawer()->getDrawRecordCount(), 0);
    debugDraw->DrawPoint(b2Vec2(1, 0), 6.0f, b2Color(1, 1, 1));
    ASSERT_EQ(drawer()->getPathCount(), 1);
    for (const Vec2& point : pointsOf(0)) {
        EXPECT_NEAR(point.distance(Vec2(32, 0)), 3.0f, 0.05f);
    }
}

TEST_F(PhysicsDebugDrawTest, TheDrawerMovesBetweenParentsAndOutlivesTheDebugDraw)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Scene* scene = Scene::create();
    scene->addChild(a);
    scene->addChild(b);
    debugDraw->AddDrawerToNode(a);
    debugDraw->AddDrawerToNode(b);
    EXPECT_EQ(drawer()->getParent(), b);
    EXPECT_TRUE(a->getChildren().empty());
    // Taken before the reset, since drawer() reads through debugDraw. The pointer stays valid
    // afterwards because node b still holds the drawer as its child.
    GraphicsNode* kept = drawer();
    const b2Vec2 triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    debugDraw->DrawSolidPolygon(triangle, 3, b2Color(1, 0, 0));
    debugDraw.reset();
    ASSERT_EQ(b->getChildren().size(), 1u);
    EXPECT_EQ(b->getChildren().at(0), kept);
    EXPECT_EQ(kept->getDrawRecordCount(), 1) << "the last drawing stays";
    debugDraw = std::make_unique<PhysicsDebugDraw>();
}

TEST_F(PhysicsDebugDrawTest, EachWorldFrameReplacesTheLastOnScreen)
{
    box2d::World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = makeBody(world, b2_staticBody, {1.0f, 1.0f});
    addBox(body, 0.5f, 0.5f);
    world.SetDebugDraw(debugDraw.get());
    debugDraw->SetFlags(b2Draw::e_shapeBit);
    Scene* scene = Scene::create();
    debugDraw->AddDrawerToNode(scene);

    world.DrawDebugData();
    // The count of one frame is kept as the measure for the second: if records piled up, the later
    // count would be larger.
    const int recordsPerFrame = drawer()->getDrawRecordCount();
    ASSERT_GT(recordsPerFrame, 0);
    drawFrame(scene);
    // The box covers 16..48 pixels both ways at first, so (4, 60) lies outside it here and after
    // the move, (32, 32) is its centre and (56, 56) is beyond its corner.
    const Pixel background = pixel(4, 60);
    const Pixel inside = pixel(32, 32);
    // A static body is drawn green.
    EXPECT_GT(inside[1], inside[0] + 20);
    EXPECT_GT(inside[1], inside[2] + 20);
    EXPECT_TRUE(pixelNear(pixel(56, 56), background));

    box2d::setTransform(body, {1.25f, 1.25f}, 0.0f); // now 24..56 pixels
    world.DrawDebugData();
    EXPECT_EQ(drawer()->getDrawRecordCount(), recordsPerFrame) << "the first frame is gone";
    drawFrame(scene);
    // The pixel (20, 20) lay in the old box but not in the new one, and (52, 52) the other way
    // round, so the two together show that the picture moved.
    EXPECT_TRUE(pixelNear(pixel(20, 20), background));
    EXPECT_TRUE(pixelNear(pixel(52, 52), inside, 12));
}

} // namespace
} // namespace qf::test
