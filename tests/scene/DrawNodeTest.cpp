/*
 * Checks a drawing node in two ways: by the vertex counts that its draw calls leave behind, and by
 * the pixels and batches that come out once it is shown. The counting tests read the node directly
 * after drawing, with no rendering. The pixel tests first collect shapes in a node, then pass it
 * to show(), and after that sample pixel(), so the order draw, show, read matters. Shapes stay in
 * the node between calls to show() until clear() empties it, which lets one test add to a node
 * step by step.
 */
#include "SceneFixture.h"

#include "scene/actions/PointArray.h"
#include "scene/draw/DrawNode.h"

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

// Draw calls take these float colours from 0 to 1, while the pixel checks compare channels from 0
// to 255, as in {128, 0, 0, 255}.
const Color4F kRedF(1, 0, 0, 1);
const Color4F kGreenF(0, 1, 0, 1);
const Color4F kBlueF(0, 0, 1, 1);

class DrawNodeTest : public SceneDrawTest {
protected:
    // Covers columns fromX up to but not including toX, so 0 to 64 looks at 64 pixels. A channel
    // must exceed 128 to count.
    int litPixelsInRow(int y, int fromX, int toX) const
    {
        int lit = 0;
        for (int x = fromX; x < toX; ++x) {
            // The || chain is evaluated before +=, so a pixel adds 0 or 1 however many of its
            // channels are bright.
            lit += pixel(x, y)[0] > 128 || pixel(x, y)[1] > 128 || pixel(x, y)[2] > 128;
        }
        return lit;
    }
};

// Holds one draw call and the three vertex totals it must leave on a fresh node. The totals are
// vertices, not shapes: two triangles are 6 and one line is 2.
struct CountCase {
    const char* name;
    std::function<void(DrawNode*)> draw;
    int triangles;
    int points;
    int lines;
};

// Named in test listings by the case's name.
void PrintTo(const CountCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class DrawNodeCountTest : public DrawNodeTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DrawNodeCountTest, EachPrimitiveAddsItsVertices)
{
    // A new node for each case starts its counts at zero, so the totals belong to this one
    // primitive.
    DrawNode* node = DrawNode::create();
    GetParam().draw(node);
    // Checking all three counts also catches vertices that land in the wrong kind.
    EXPECT_EQ(node->getTriangleVertexCount(), GetParam().triangles);
    EXPECT_EQ(node->getPointVertexCount(), GetParam().points);
    EXPECT_EQ(node->getLineVertexCount(), GetParam().lines);
}

const Vec2 kTriangle[3] = {Vec2(0, 0), Vec2(10, 0), Vec2(0, 10)};

// An empty list yields a real array without points, which is a different case from the null array
// that one row passes.
PointArray* arrayOf(std::vector<Vec2> points)
{
    PointArray* array = PointArray::create(0);
    array->setControlPoints(std::move(points));
    return array;
}
const Vec2 kSquare[4] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10), Vec2(0, 10)};

// Lines cost two vertices per piece, so a rectangle has 4 * 2 = 8. The circle of 10 segments
// expects 22, which is 11 pieces, and joining it to the centre adds one more for 24. A filled
// polygon of n corners takes n - 2 triangles: 12 corners give 10 * 3 = 30. The bordered square is
// 6 for the fill plus 6 for each of 4 edges, again 30, and a border of zero alpha leaves just the
// 6.
INSTANTIATE_TEST_SUITE_P(
    Primitives, DrawNodeCountTest,
    ::testing::Values(
        CountCase{"Dot", [](DrawNode* n) { n->drawDot(Vec2(5, 5), 3, kRedF); }, 6, 0, 0},
        CountCase{"Point", [](DrawNode* n) { n->drawPoint(Vec2(5, 5), 4, kRedF); }, 0, 1, 0},
        CountCase{"Points", [](DrawNode* n) { n->drawPoints(kSquare, 4, kRedF); }, 0, 4, 0},
        CountCase{"Line", [](DrawNode* n) { n->drawLine(Vec2(), Vec2(5, 5), kRedF); }, 0, 0, 2},
        CountCase{"Rect", [](DrawNode* n) { n->drawRect(Vec2(), Vec2(5, 5), kRedF); }, 0, 0, 8},
        CountCase{"ClosedPoly", [](DrawNode* n) { n->drawPoly(kTriangle, 3, true, kRedF); }, 0, 0, 6},
        CountCase{"OpenPoly", [](DrawNode* n) { n->drawPoly(kTriangle, 3, false, kRedF); }, 0, 0, 4},
        CountCase{"CircleToCenter",
                  [](DrawNode* n) { n->drawCircle(Vec2(20, 20), 5, 0, 10, true, kRedF); }, 0, 0, 24},
        CountCase{"Circle", [](DrawNode* n) { n->drawCircle(Vec2(20, 20), 5, 0, 10, false, kRedF); }, 0, 0, 22},
        CountCase{"QuadBezier",
                  [](DrawNode* n) { n->drawQuadBezier(Vec2(), Vec2(5, 10), Vec2(10, 0), 8, kRedF); }, 0, 0, 16},
        CountCase{"QuadBezierWithoutSegments",
                  [](DrawNode* n) { n->drawQuadBezier(Vec2(), Vec2(5, 10), Vec2(10, 0), 0, kRedF); }, 0, 0, 0},
        CountCase{"CubicBezier",
                  [](DrawNode* n) { n->drawCubicBezier(Vec2(), Vec2(0, 10), Vec2(10, 10), Vec2(10, 0), 5, kRedF); },
                  0, 0, 10},
        CountCase{"CardinalSpline",
                  [](DrawNode* n) { n->drawCardinalSpline(arrayOf({Vec2(), Vec2(5, 5), Vec2(10, 0)}), 0.2f, 8, kRedF); },
                  0, 0, 16},
        CountCase{"CatmullRomOfOnePoint", [](DrawNode* n) { n->drawCatmullRom(arrayOf({Vec2(3, 3)}), 4, kRedF); },
                  0, 0, 8},
        CountCase{"SplineWithoutPoints", [](DrawNode* n) { n->drawCatmullRom(arrayOf({}), 4, kRedF); }, 0, 0, 0},
        CountCase{"SplineOfNullArray", [](DrawNode* n) { n->drawCatmullRom(nullptr, 4, kRedF); }, 0, 0, 0},
        CountCase{"SplineWithoutSegments",
                  [](DrawNode* n) { n->drawCatmullRom(arrayOf({Vec2(), Vec2(5, 5)}), 0, kRedF); }, 0, 0, 0},
        CountCase{"SolidSquare", [](DrawNode* n) { n->drawSolidPoly(kSquare, 4, kRedF); }, 6, 0, 0},
        CountCase{"BorderedSquare", [](DrawNode* n) { n->drawPolygon(kSquare, 4, kRedF, 1, kGreenF); }, 30, 0, 0},
        CountCase{"InvisibleBorder",
                  [](DrawNode* n) { n->drawPolygon(kSquare, 4, kRedF, 1, Color4F(0, 1, 0, 0)); }, 6, 0, 0},
        CountCase{"SolidRect", [](DrawNode* n) { n->drawSolidRect(Vec2(), Vec2(5, 5), kRedF); }, 6, 0, 0},
        CountCase{"SolidCircle", [](DrawNode* n) { n->drawSolidCircle(Vec2(20, 20), 5, 0, 12, kRedF); }, 30, 0, 0},
        CountCase{"Segment", [](DrawNode* n) { n->drawSegment(Vec2(), Vec2(10, 0), 2, kRedF); }, 18, 0, 0},
        CountCase{"Triangle", [](DrawNode* n) { n->drawTriangle(Vec2(), Vec2(1, 0), Vec2(0, 1), kRedF); }, 3, 0, 0},
        // Shapes of too few points draw nothing rather than a negative count.
        CountCase{"PolygonOfOnePoint", [](DrawNode* n) { n->drawPolygon(kSquare, 1, kRedF, 1, kGreenF); }, 0, 0, 0},
        CountCase{"PolygonOfNoPoint", [](DrawNode* n) { n->drawPolygon(kSquare, 0, kRedF, 0, kGreenF); }, 0, 0, 0},
        CountCase{"SolidCircleOfTwoSegments",
                  [](DrawNode* n) { n->drawSolidCircle(Vec2(20, 20), 5, 0, 2, kRedF); }, 0, 0, 0},
        CountCase{"NullPoints", [](DrawNode* n) { n->drawPoints(nullptr, 3, kRedF); }, 0, 0, 0},
        CountCase{"AbsurdSegmentCount",
                  [](DrawNode* n) { n->drawCircle(Vec2(), 5, 0, 0xFFFFFFFFu, true, kRedF); }, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(DrawNodeTest, BuffersGrowAndClearKeepsThem)
{
    // The 2 given here is the line width expected back after clear(), although 5 was set in
    // between.
    DrawNode* node = DrawNode::create(2);
    for (int i = 0; i < 300; ++i) {
        node->drawDot(Vec2(10, 10), 1, kRedF);
    }
    // 300 dots of 6 vertices each make 1800.
    EXPECT_EQ(node->getTriangleVertexCount(), 1800);
    node->drawLine(Vec2(), Vec2(1, 1), kRedF);
    node->setLineWidth(5);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 5.0f);
    node->clear();
    EXPECT_EQ(node->getTriangleVertexCount(), 0);
    EXPECT_EQ(node->getLineVertexCount(), 0);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 2.0f);
    // Drawing after clear() must count from zero again: 2 vertices, not 4.
    node->drawLine(Vec2(), Vec2(1, 1), kRedF);
    EXPECT_EQ(node->getLineVertexCount(), 2);
}

TEST_F(DrawNodeTest, AnEmptyNodeQueuesNothingAndEachKindIsOneDrawCall)
{
    DrawNode* node = DrawNode::create();
    show(node);
    // Nothing has been drawn into the node yet, so showing it must cost no batch.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);

    node->drawDot(Vec2(10, 10), 4, kRedF);
    node->drawSolidRect(Vec2(30, 30), Vec2(40, 40), kGreenF);
    show(node);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u) << "the triangles only";

    // The triangles from before are still in the node, so the next show() draws three kinds. The
    // expected 3 is for that show() alone; a running total would be 4.
    node->drawPoint(Vec2(50, 50), 4, kBlueF);
    node->drawLine(Vec2(0, 60), Vec2(63, 60), kBlueF);
    show(node);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3u);
    // The dot and the rectangle have 6 vertices each, hence 12, then 1 for the point and 2 for the
    // line.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 12u + 1u + 2u);
}

TEST_F(DrawNodeTest, DotsAreDiscsAndSegmentsHaveRoundEnds)
{
    DrawNode* node = DrawNode::create();
    // Pixel centres lie at half coordinates. Pixel (24, 24) is 8.5 away on both axes, about 12
    // from the centre, so it is outside radius 10 but inside the enclosing square.
    node->drawDot(Vec2(16, 16), 10, kRedF);
    // With radius 6 the end at x 50 reaches to x 56. Pixel (54, 48) is about 4.5 past the end and
    // lit, while (55, 53) is 5.5 off on both axes, about 7.8 away, and stays black.
    node->drawSegment(Vec2(30, 48), Vec2(50, 48), 6, kGreenF);
    show(node);

    EXPECT_TRUE(pixelNear(pixel(16, 16), kRed));
    EXPECT_TRUE(pixelNear(pixel(24, 16), kRed)) << "inside the radius";
    EXPECT_TRUE(pixelNear(pixel(24, 24), kBlack)) << "a corner of the square, outside the disc";

    EXPECT_TRUE(pixelNear(pixel(40, 48), kGreen));
    EXPECT_TRUE(pixelNear(pixel(40, 53), kGreen)) << "as wide as twice the radius";
    EXPECT_TRUE(pixelNear(pixel(40, 56), kBlack));
    EXPECT_TRUE(pixelNear(pixel(54, 48), kGreen)) << "the round end reaches past the end point";
    EXPECT_TRUE(pixelNear(pixel(55, 53), kBlack)) << "but not into its corners";
}

TEST_F(DrawNodeTest, PolygonsFillAndCentreTheirBorderOnTheEdges)
{
    DrawNode* node = DrawNode::create();
    const Vec2 square[4] = {Vec2(16, 16), Vec2(48, 16), Vec2(48, 48), Vec2(16, 48)};
    // The border reaches 3 to either side of the edge. Pixel (50, 50) has its centre 2.5 beyond
    // the corner on both axes, about 3.5 away, so a rounded corner would miss it and a mitred one
    // covers it.
    node->drawPolygon(square, 4, kRedF, 3, kBlueF);
    show(node);
    EXPECT_TRUE(pixelNear(pixel(32, 32), kRed));
    EXPECT_TRUE(pixelNear(pixel(32, 17), kBlue)) << "inside the edge";
    EXPECT_TRUE(pixelNear(pixel(32, 14), kBlue)) << "outside the edge";
    EXPECT_TRUE(pixelNear(pixel(32, 11), kBlack));
    EXPECT_TRUE(pixelNear(pixel(50, 50), kBlue)) << "a mitred corner";
}

TEST_F(DrawNodeTest, LinesPointsCurvesAndTrianglesReachThePixels)
{
    DrawNode* node = DrawNode::create(1);
    // A height of 8.5 runs through the pixel centres of row 8, so the thin line falls in one
    // definite row.
    node->drawLine(Vec2(0, 8.5f), Vec2(64, 8.5f), kRedF);
    node->drawPoint(Vec2(32.5f, 32.5f), 5, kGreenF);
    // Halfway along, the height is 0.25 * 40 + 0.5 * 72 + 0.25 * 40 = 56, so row 55 is lit near
    // the middle and row 60 stays dark.
    node->drawQuadBezier(Vec2(4, 40), Vec2(32, 72), Vec2(60, 40), 16, kBlueF);
    node->drawTriangle(Vec2(40, 12), Vec2(60, 12), Vec2(40, 28), kGreenF);
    show(node);

    EXPECT_EQ(litPixelsInRow(8, 0, 64), 64) << "a line across";
    EXPECT_TRUE(pixelNear(pixel(32, 32), kGreen));
    EXPECT_TRUE(pixelNear(pixel(34, 34), kGreen)) << "5 pixels wide";
    EXPECT_TRUE(pixelNear(pixel(36, 36), kBlack));
    EXPECT_GT(litPixelsInRow(55, 20, 44), 0) << "the curve's top is at y 56";
    EXPECT_EQ(litPixelsInRow(60, 0, 64), 0) << "below the control point";
    EXPECT_TRUE(pixelNear(pixel(44, 16), kGreen));
    EXPECT_TRUE(pixelNear(pixel(58, 26), kBlack));
}

TEST_F(DrawNodeTest, ACatmullRomSplinePassesThroughItsControlPoints)
{
    DrawNode* node = DrawNode::create(1);
    // The half coordinates put the control points on the centres of rows 20 and 50, the rows
    // searched below.
    node->drawCatmullRom(arrayOf({Vec2(4, 20.5f), Vec2(32, 50.5f), Vec2(60, 20.5f)}), 60, kRedF);
    show(node);

    EXPECT_GT(litPixelsInRow(50, 28, 37), 0) << "through the middle point";
    EXPECT_EQ(litPixelsInRow(54, 0, 64), 0) << "never far above it";
    EXPECT_GT(litPixelsInRow(20, 0, 9), 0) << "from the first point";
    EXPECT_GT(litPixelsInRow(20, 56, 64), 0) << "to the last point";
}

TEST_F(DrawNodeTest, OpacityFadesEveryKind)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(32, 32), kRedF);
    node->drawPoint(Vec2(48.5f, 48.5f), 6, kRedF);
    // Opacity is set after the shapes were added, so it has to affect vertices already stored.
    // Full red at 128 of 255 over black gives a red channel of 128.
    node->setOpacity(128);
    show(node);
    EXPECT_TRUE(pixelNear(pixel(16, 16), {128, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixel(48, 48), {128, 0, 0, 255}));
}

} // namespace
} // namespace qf::test
