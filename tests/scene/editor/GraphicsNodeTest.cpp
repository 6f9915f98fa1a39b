/*
 * Exercises a canvas-style path node at three depths: the points that path calls record, the
 * vertices and indices that fill and stroke build from them, and the pixels left after drawing. A
 * test gets a fresh node from SetUp, adds paths, and calls fill, stroke or fillRect, which append
 * to a draw record that points into a render buffer. Path, record and buffer are then read back
 * through the getters, or the node is drawn with show and sampled. Tests that build several shapes
 * in turn call clear(false) between them, so that path 0 and record 0 belong to the newest one.
 */
#include "scene/SceneFixture.h"

#include "editor/GraphicsNode.h"
#include "scene/sprites/Sprite.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using editor::GraphicsNode;

// As a float this lies slightly above a quarter turn, so the cosine of the end angle is a tiny
// negative number. The arc checks therefore allow -1e-4 instead of demanding zero or more.
constexpr float kHalfPi = 1.5707964f;

// Graphics nodes need a GL context (each compiles its program).
class GraphicsNodeTest : public SceneDrawTest {
protected:
    // Replaced by SetUp for each test. The fixture keeps a plain pointer and does not release the
    // node itself.
    GraphicsNode* node = nullptr;

    void SetUp() override
    {
        // The base set-up has to come before create(), because creating the node compiles a
        // program and needs the context.
        SceneDrawTest::SetUp();
        node = GraphicsNode::create();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use node
        // without checking it.
        ASSERT_NE(node, nullptr);
    }

    // Copies the coordinates out, so the result stays valid after clear(false) or further path
    // calls. The path index counts from 0 in the order the paths were started.
    std::vector<Vec2> pointsOf(int path) const
    {
        std::vector<Vec2> points;
        for (const GraphicsNode::PathPoint* point : node->getPath(path).points) {
            points.emplace_back(point->x, point->y);
        }
        return points;
    }

    // The index counts from the start of the first buffer, not from the start of a record, so it
    // matches a record's own numbering only while that record begins at vertex 0. at(0) throws if
    // no buffer exists yet; the vertex index itself is not checked here.
    const GraphicsNode::Vertex& vertex(int index) const { return node->getRenderBuffers().at(0)->vertices[index]; }
};

// Paths

TEST_F(GraphicsNodeTest, ALoneMoveIsReplacedByTheNextOne)
{
    node->moveTo(0, 0);
    // The path holds nothing but its start, so this move overwrites (0, 0) and the path count
    // stays at 1.
    node->moveTo(5, 5);
    node->lineTo(10, 5);
    // Repeats the current point. It must not be stored again, or the stroke would get a segment
    // without a direction; hence two points, not three.
    node->lineTo(10, 5);
    ASSERT_EQ(node->getPathCount(), 1);
    const std::vector<Vec2> points = pointsOf(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0].equals(Vec2(5, 5)));
    EXPECT_TRUE(points[1].equals(Vec2(10, 5)));
}

TEST_F(GraphicsNodeTest, ArcsRunTheChosenWay)
{
    // With true the sweep runs counter-clockwise from (10, 0) to (0, 10), a quarter turn that
    // stays in the first quadrant.
    node->arc(0, 0, 10, 0, kHalfPi, true);
    std::vector<Vec2> points = pointsOf(0);
    ASSERT_GE(points.size(), 3u);
    EXPECT_TRUE(points.front().equals(Vec2(10, 0)));
    EXPECT_NEAR(points.back().x, 0, 1e-4);
    EXPECT_NEAR(points.back().y, 10, 1e-4);
    for (const Vec2& point : points) {
        EXPECT_GE(point.x, -1e-4f);
        EXPECT_GE(point.y, -1e-4f);
        // The flattened points must lie on the circle itself; only the chords between them cut
        // inside it.
        EXPECT_NEAR(point.length(), 10, 0.05);
    }

    // Clockwise the long way round: through the third quadrant.
    node->clear(false);
    node->arc(0, 0, 10, 0, kHalfPi, false);
    points = pointsOf(0);
    bool thirdQuadrant = false;
    for (const Vec2& point : points) {
        // Both coordinates are below -5 only between 210 and 240 degrees, so one flattened point
        // has to fall in that 30 degree window. The middle of it is about (-7.07, -7.07).
        thirdQuadrant = thirdQuadrant || (point.x < -5 && point.y < -5);
    }
    EXPECT_TRUE(thirdQuadrant);
    EXPECT_NEAR(points.back().y, 10, 1e-3);
}

TEST_F(GraphicsNodeTest, ArcToRoundsTheCornerBetweenTwoLines)
{
    node->moveTo(0, 0);
    // The lines meet at a right angle in (10, 0). With radius 2 the tangent points lie 2 before
    // and 2 after the corner, at (8, 0) and (10, 2), and the arc's centre is (8, 2).
    node->arcTo(10, 0, 10, 10, 2);
    // Reads the newest path. Its first point is expected at (8, 0), so the (0, 0) of the move does
    // not precede the arc there.
    const std::vector<Vec2> points = pointsOf(node->getPathCount() - 1);
    ASSERT_GE(points.size(), 2u);
    EXPECT_NEAR(points.front().x, 8, 1e-4);
    EXPECT_NEAR(points.front().y, 0, 1e-4);
    EXPECT_NEAR(points.back().x, 10, 1e-4);
    EXPECT_NEAR(points.back().y, 2, 1e-4);
    for (const Vec2& point : points) {
        EXPECT_NEAR(point.distance(Vec2(8, 2)), 2, 0.02);
    }

    // Collinear points and a radius below the tolerance become a line to the corner.
    for (const auto& arcTo : std::vector<std::function<void()>>{[this] { node->arcTo(10, 0, 20, 0, 2); },
                                                                 [this] { node->arcTo(10, 0, 10, 10, 0.001f); }}) {
        node->clear(false);
        node->moveTo(0, 0);
        arcTo();
        // Just the corner is reached: neither (20, 0) nor (10, 10), the second control points, may
        // appear. The comparison is exact because no trigonometry should take part.
        EXPECT_EQ(pointsOf(0), (std::vector<Vec2>{Vec2(0, 0), Vec2(10, 0)}));
    }
}

TEST_F(GraphicsNodeTest, ShapesAreClosedConvexPaths)
{
    node->roundRect(0, 0, 20, 10, 0.05f);
    EXPECT_EQ(pointsOf(0).size(), 4u) << "a small radius is a plain rectangle";
    // The box spans x from -20 to 0. The corner radius has to follow the sign of the width,
    // otherwise the curves would bulge out past x = 0.
    node->roundRect(0, 0, -20, 10, 3);
    for (const Vec2& point : pointsOf(1)) {
        EXPECT_LE(point.x, 0.0f) << "a negative width points the corners left";
    }
    node->circle(0, 0, 10);
    // The exact count pins the flattening of a radius 10 circle at the default device ratio, so a
    // changed tolerance shows up here.
    EXPECT_EQ(pointsOf(2).size(), 15u);
    node->ellipse(0, 0, 10, 5);
    // Paths 0 to 3 are the four shapes in call order, since each shape call starts a path of its
    // own.
    for (int path = 0; path < 4; ++path) {
        EXPECT_TRUE(node->getPath(path).closed);
        EXPECT_FALSE(node->getPath(path).complex);
    }
}

TEST_F(GraphicsNodeTest, AHigherDeviceRatioFlattensCurvesFiner)
{
    const auto curvePoints = [this] {
        node->clear(false);
        node->circle(0, 0, 10);
        return pointsOf(0).size();
    };
    const size_t atOne = curvePoints();
    node->setDeviceRatio(2);
    EXPECT_GT(curvePoints(), atOne);
    node->setDeviceRatio(0);
    // NaN compares false with everything, so a plain test for values at or below zero would let it
    // through; it is tried separately from 0 for that reason.
    node->setDeviceRatio(NAN);
    EXPECT_EQ(node->getDeviceRatio(), 2) << "ratios that are not positive numbers are ignored";
}

// Tessellation

TEST_F(GraphicsNodeTest, ATwoPointButtStrokeIsTwoCapsOfFourVertices)
{
    node->moveTo(0, 10);
    node->lineTo(20, 10);
    node->stroke();
    ASSERT_EQ(node->getDrawRecordCount(), 1);
    const GraphicsNode::DrawRecord& record = node->getDrawRecord(0);
    EXPECT_EQ(record.vertexCount, 8);
    // The vertices form a strip: 8 of them make 8 - 2 = 6 triangles, which is 18 indices.
    EXPECT_EQ(record.indexCount, 18);
    // A cap is two pairs of vertices. The start cap is 0 to 3 with its outer pair first, the end
    // cap is 4 to 7 with its outer pair last, so v is 0 at both far ends and 1 inside.
    for (int outer : {0, 1, 6, 7}) {
        EXPECT_EQ(vertex(outer).v, 0) << "outer cap edge " << outer;
    }
    EXPECT_EQ(vertex(2).v, 1);
}

TEST_F(GraphicsNodeTest, AClosedMiteredSquareClosesItsStripWithTheFirstPair)
{
    node->rect(0, 0, 10, 10);
    node->stroke();
    const GraphicsNode::DrawRecord& record = node->getDrawRecord(0);
    // Four mitered corners give 2 vertices each, and repeating the first pair closes the strip: 4
    // · 2 + 2 = 10. The assertion must be fatal, because vertices 8 and 9 are read next.
    ASSERT_EQ(record.vertexCount, 10);
    EXPECT_EQ(vertex(8).x, vertex(0).x);
    EXPECT_EQ(vertex(8).y, vertex(0).y);
    EXPECT_EQ(vertex(9).x, vertex(1).x);
    EXPECT_EQ(vertex(9).y, vertex(1).y);
}

// One stroke to build and the vertex count of its first record, with 0 standing for no record. The
// points must not be empty, as the first is read unconditionally. Cap and join are plain integers,
// which lets a case pass a value that no named constant has.
struct StrokeCase {
    const char* name;
    float lineWidth;
    uint32_t cap;
    uint32_t join;
    std::vector<Vec2> points;
    int vertices;
};

// Googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes. It has to stay in the same namespace as the struct.
void PrintTo(const StrokeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class GraphicsNodeStrokeTest : public GraphicsNodeTest, public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(GraphicsNodeStrokeTest, StrokesHaveTheirVertices)
{
    node->setLineWidth(GetParam().lineWidth);
    node->setLineCap(GetParam().cap);
    node->setLineJoin(GetParam().join);
    node->moveTo(GetParam().points[0].x, GetParam().points[0].y);
    for (size_t i = 1; i < GetParam().points.size(); ++i) {
        node->lineTo(GetParam().points[i].x, GetParam().points[i].y);
    }
    node->stroke();
    // A stroke that produces nothing leaves no record to read, so the count is tested before
    // record 0 is fetched.
    const int vertices = node->getDrawRecordCount() ? node->getDrawRecord(0).vertexCount : 0;
    EXPECT_EQ(vertices, GetParam().vertices);
}

// Butt and square caps take 4 vertices each, a mitered corner adds 2 and a bevelled one 4. That
// makes 4 + 2 + 4 = 10 for the right angle and 4 + 4 + 4 = 12 for the sharp corner.
INSTANTIATE_TEST_SUITE_P(
    Strokes, GraphicsNodeStrokeTest,
    ::testing::Values(
        // w = 0.5 + 5 = 5.5 gives 6 cap segments: 2 · 6 + 2 vertices per round cap.
        StrokeCase{"RoundCapsOfWidthTen", 10, GraphicsNode::ROUND_CAP, GraphicsNode::MITER, {{0, 0}, {20, 0}}, 28},
        StrokeCase{"SquareCaps", 2, GraphicsNode::SQUARE, GraphicsNode::MITER, {{0, 0}, {20, 0}}, 8},
        // A sharp corner under the miter join becomes a bevel of four vertices.
        StrokeCase{"SharpCornerBevels", 1, GraphicsNode::BUTT, GraphicsNode::MITER, {{0, 0}, {10, 0}, {0, 1}}, 12},
        StrokeCase{"RightAngleMiters", 1, GraphicsNode::BUTT, GraphicsNode::MITER, {{0, 0}, {10, 0}, {10, 10}}, 10},
        StrokeCase{"UnknownCapAddsNothing", 1, 7, GraphicsNode::MITER, {{0, 0}, {20, 0}}, 0}));

TEST_F(GraphicsNodeTest, ConcavePolygonsAreEarClippedInEitherWinding)
{
    // An L shape whose inner corner is (10, 10). A simple fan from one vertex is not valid for
    // every concave outline, so this needs real ear clipping.
    const std::vector<Vec2> shape = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    for (bool reversed : {false, true}) {
        node->clear(false);
        std::vector<Vec2> points = shape;
        if (reversed) {
            // Same outline walked backwards, which flips the sign of its area. The clipper must
            // find the same number of triangles either way.
            points.assign(shape.rbegin(), shape.rend());
        }
        node->moveTo(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) {
            node->lineTo(points[i].x, points[i].y);
        }
        node->fill();
        // The fill's triangles come first in its record; the fringe strip follows.
        const GraphicsNode::DrawRecord& record = node->getDrawRecord(0);
        const GraphicsNode::RenderBuffer& buffer = *record.buffer;
        // The fringe is a closed strip of 2 · 6 + 2 = 14 vertices, so 12 triangles or 36 indices.
        // What remains belongs to the fill: six points clip into 4 triangles, 12 indices.
        const int fillIndices = record.indexCount - 3 * (12 + 2 - 2);
        EXPECT_EQ(fillIndices, 12) << (reversed ? "clockwise" : "counter-clockwise");
        // The polygon's six vertices are the first in the buffer, so the first fill index must
        // name one of them and not a fringe vertex.
        EXPECT_LT(buffer.indices[0], 6);
    }
}

TEST_F(GraphicsNodeTest, AConvexSinglePathFringesFromTheMiddle)
{
    node->rect(0, 0, 10, 10);
    node->fill();
    // A filled rectangle is 4 polygon vertices followed by 4 · 2 + 2 fringe vertices, so vertex 4
    // is where the fringe starts.
    EXPECT_EQ(vertex(4).u, 0.5f) << "inner fringe vertex of the only path";
    node->clear(false);
    node->rect(0, 0, 10, 10);
    // The first rectangle is unchanged; the second path alone switches the fringe.
    node->rect(20, 0, 10, 10);
    node->fill();
    EXPECT_EQ(vertex(8).u, 0.0f) << "two paths use the wide fringe";
}

TEST_F(GraphicsNodeTest, RecordsMergeForEqualStyleOnly)
{
    node->fillRect(0, 0, 10, 10);
    node->fillRect(20, 0, 10, 10);
    // Two fills of the same style share one record; the stroke below differs in kind and has to
    // open a second.
    EXPECT_EQ(node->getDrawRecordCount(), 1);
    node->rect(0, 20, 10, 10);
    node->stroke();
    EXPECT_EQ(node->getDrawRecordCount(), 2);

    // clear(false) starts again at the first buffer's start.
    node->clear(false);
    node->fillRect(0, 0, 10, 10);
    EXPECT_EQ(node->getDrawRecord(0).vertexStart, 0);
    EXPECT_EQ(node->getDrawRecord(0).buffer, node->getRenderBuffers().at(0));
    EXPECT_EQ(node->getRenderBuffers().size(), 1u);
}

TEST_F(GraphicsNodeTest, AFullBufferContinuesInANewOneAndBothAreDrawn)
{
    node->setFillColor(Color4F(0, 1, 0, 1));
    node->fillRect(2, 2, 12, 12);
    // Each filled rectangle takes 14 vertices: 5000 of them need a second buffer.
    for (int i = 0; i < 5000; ++i) {
        // Far outside the view, so these fill up the buffer without touching the sampled pixels.
        // 5000 · 14 = 70000 vertices exceed what 16-bit indices can address.
        node->fillRect(-100, -100, 1, 1);
    }
    node->setFillColor(Color4F(0, 0, 1, 1));
    node->fillRect(40, 40, 12, 12);
    ASSERT_EQ(node->getRenderBuffers().size(), 2u);
    for (const GraphicsNode::RenderBuffer* buffer : node->getRenderBuffers()) {
        EXPECT_LT(buffer->vertexCount, 65536);
    }
    // The blue rectangle comes last and lies in the second buffer, while the green one was written
    // first. Seeing both colours therefore proves that both buffers are drawn.
    EXPECT_EQ(node->getDrawRecord(node->getDrawRecordCount() - 1).buffer, node->getRenderBuffers()[1]);
    show(node);
    EXPECT_TRUE(pixelNear(pixel(8, 8), kGreen));
    EXPECT_TRUE(pixelNear(pixel(46, 46), kBlue));
}

TEST_F(GraphicsNodeTest, RecordsKeepTheirColourWhateverTheStyleOrOpacity)
{
    node->setFillColor(Color4F(1, 0, 0, 1));
    node->fillRect(8, 8, 20, 20);
    // Set after the fill and followed by no other, so neither the blue nor the zero opacity may
    // reach the red record already built.
    node->setFillColor(Color4F(0, 0, 1, 1));
    node->setOpacity(0);
    show(node);
    EXPECT_TRUE(pixelNear(pixel(16, 16), kRed));
    // Zero opacity must not make the renderer skip the node: its one batch is still drawn.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
}

// The node sets its blend function through the state cache, so a premultiplied sprite drawn after it,
// frame after frame, still gets its own.
TEST_F(GraphicsNodeTest, LaterCommandsKeepTheirBlendFunction)
{
    node->setFillColor(Color4F(0, 1, 0, 1));
    node->fillRect(40, 40, 10, 10);
    Texture2D* halfRed = makeTexture("half-red", 1, 1, texels({{128, 0, 0, 128}}), true);
    Sprite* sprite = Sprite::createWithTexture(halfRed);
    sprite->setPosition(16, 16);
    sprite->setScale(8);
    Scene* scene = Scene::create();
    // Added before the sprite, so it is drawn first and its blend function is the one that could
    // leak.
    scene->addChild(node);
    scene->addChild(sprite);
    for (int frame = 0; frame < 3; ++frame) {
        drawFrame(scene);
        // Premultiplied blending over opaque black leaves red at 128. If the sprite were blended
        // by source alpha instead, red would be multiplied by 128/255 again and come out near 64,
        // well outside the tolerance of 4.
        EXPECT_TRUE(pixelNear(pixel(16, 16), {128, 0, 0, 255}, 4)) << "frame " << frame;
    }
}

// Outside input: finite geometry or none, bounded sizes, no hang.

::testing::AssertionResult allVerticesFinite(const GraphicsNode& node)
{
    for (const GraphicsNode::RenderBuffer* buffer : node.getRenderBuffers()) {
        // Stops at vertexCount, because storage beyond it holds no geometry of the current paths.
        for (int i = 0; i < buffer->vertexCount; ++i) {
            const GraphicsNode::Vertex& vertex = buffer->vertices[i];
            if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.u) ||
                !std::isfinite(vertex.v)) {
                return ::testing::AssertionFailure() << "vertex " << i << " is not finite";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// build receives a node that already has the segment (1, 1) to (5, 1). It runs once per join style
// on the same node, so it must be repeatable, and it may change style or transform as well as the
// path.
struct InputCase {
    const char* name;
    std::function<void(GraphicsNode*)> build;
};

void PrintTo(const InputCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class GraphicsNodeInputTest : public GraphicsNodeTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(GraphicsNodeInputTest, TessellatesToFiniteGeometry)
{
    for (uint32_t join : {GraphicsNode::BEVEL, GraphicsNode::ROUND_JOIN, GraphicsNode::MITER}) {
        node->clear(false);
        node->setLineJoin(join);
        node->setLineCap(GraphicsNode::ROUND_CAP);
        // A valid segment goes in first, so that a case can begin with lineTo or a curve and still
        // have a current point.
        node->moveTo(1, 1);
        node->lineTo(5, 1);
        GetParam().build(node);
        node->fill();
        node->stroke();
        EXPECT_TRUE(allVerticesFinite(*node));
        for (int path = 0; path < node->getPathCount(); ++path) {
            EXPECT_LE(node->getPath(path).points.size(), static_cast<size_t>(GraphicsNode::MAX_PATH_POINTS));
        }
    }
    // No pixel is checked; the case passes if drawing the last geometry returns.
    show(node);
}

INSTANTIATE_TEST_SUITE_P(
    Input, GraphicsNodeInputTest,
    ::testing::Values(
        InputCase{"LineToNotANumber", [](GraphicsNode* n) { n->lineTo(NAN, 3); }},
        InputCase{"MoveToInfinity", [](GraphicsNode* n) { n->moveTo(INFINITY, 0); n->lineTo(3, 3); n->lineTo(0, 3); }},
        InputCase{"CurveThroughNotANumber", [](GraphicsNode* n) { n->bezierCurveTo(1, NAN, 2, 2, 3, 3); }},
        InputCase{"QuadraticToInfinity", [](GraphicsNode* n) { n->quadraticCurveTo(1, 1, -INFINITY, 3); }},
        InputCase{"ArcOfInfiniteRadius", [](GraphicsNode* n) { n->arc(10, 10, INFINITY, 0, 1, true); }},
        InputCase{"ArcOfInfiniteAngle", [](GraphicsNode* n) { n->arc(10, 10, 5, 0, INFINITY, false); }},
        InputCase{"ArcToNotANumber", [](GraphicsNode* n) { n->arcTo(10, 10, NAN, 0, 3); }},
        InputCase{"RectOfInfiniteSize", [](GraphicsNode* n) { n->rect(0, 0, INFINITY, 5); }},
        InputCase{"RoundRectNotANumber", [](GraphicsNode* n) { n->roundRect(0, 0, 10, 10, NAN); }},
        InputCase{"EllipseNotANumber", [](GraphicsNode* n) { n->ellipse(NAN, 0, 3, 3); }},
        InputCase{"CircleOfInfiniteRadius", [](GraphicsNode* n) { n->circle(0, 0, INFINITY); }},
        InputCase{"CircleOfHugeRadius", [](GraphicsNode* n) { n->circle(0, 0, 1e30f); }},
        InputCase{"NegativeRadii",
                  [](GraphicsNode* n) {
                      n->arc(10, 10, -5, 0, 3, true);
                      n->circle(10, 10, -0.25f);
                      n->ellipse(10, 10, -3, 2);
                      n->roundRect(0, 0, 10, 10, -4);
                      n->arcTo(20, 20, 30, 10, -2);
                  }},
        InputCase{"ZeroRadii",
                  [](GraphicsNode* n) {
                      // The points of such a shape coincide, so its edges have zero length and
                      // dividing by that length would give NaN.
                      n->arc(10, 10, 0, 0, 3, true);
                      n->circle(10, 10, 0);
                      n->ellipse(10, 10, 0, 0);
                  }},
        InputCase{"ZeroLengthSegments",
                  [](GraphicsNode* n) {
                      n->moveTo(3, 3);
                      n->lineTo(3, 3);
                      n->bezierCurveTo(3, 3, 3, 3, 3, 3);
                      n->lineTo(3.0000001f, 3);
                      n->close();
                  }},
        InputCase{"CollinearPolygon",
                  [](GraphicsNode* n) {
                      n->moveTo(0, 0);
                      for (int i = 1; i < 8; ++i) {
                          // Eight points on the line y = 2x enclose no area, so no corner is a
                          // proper ear and the clipper has to stop by other means.
                          n->lineTo(static_cast<float>(i), static_cast<float>(2 * i));
                      }
                  }},
        InputCase{"SelfIntersectingPolygon",
                  [](GraphicsNode* n) {
                      // The first four points form a bow tie crossing at (10, 10), where ear
                      // clipping may find no valid ear; the case would hang if the clipper waited
                      // for one.
                      n->moveTo(0, 0);
                      n->lineTo(20, 20);
                      n->lineTo(20, 0);
                      n->lineTo(0, 20);
                      n->lineTo(10, -5);
                      n->close();
                  }},
        InputCase{"HugeLineWidth", [](GraphicsNode* n) { n->setLineWidth(1e30f); }},
        InputCase{"NegativeLineWidth", [](GraphicsNode* n) { n->setLineWidth(-10); }},
        InputCase{"LineWidthNotANumber", [](GraphicsNode* n) { n->setLineWidth(NAN); }},
        InputCase{"HugeNodeScale", [](GraphicsNode* n) { n->setScale(1e30f); }}));

TEST_F(GraphicsNodeTest, PathsAndBuffersStayWithinSixteenBitIndices)
{
    node->moveTo(0, 0);
    for (int i = 1; i < 70000; ++i) {
        // Alternating y between 0 and 1 keeps neighbouring points distinct, so none is dropped as
        // a repeat and the path really reaches its limit.
        node->lineTo(static_cast<float>(i), static_cast<float>(i % 2));
    }
    EXPECT_EQ(node->getPath(0).points.size(), static_cast<size_t>(GraphicsNode::MAX_PATH_POINTS));

    // Too large for one buffer: skipped with a message, nothing written.
    testing::internal::CaptureStdout();
    node->stroke();
    // Capturing ends before the expectations, so that their own failure messages are not
    // swallowed.
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("does not fit into one buffer"), std::string::npos);
    EXPECT_EQ(node->getDrawRecordCount(), 0);
    for (const GraphicsNode::RenderBuffer* buffer : node->getRenderBuffers()) {
        EXPECT_EQ(buffer->vertexCount, 0);
    }

    // A smaller path still fits afterwards.
    node->fillRect(0, 0, 10, 10);
    EXPECT_EQ(node->getDrawRecordCount(), 1);
}

} // namespace
} // namespace qf::test
