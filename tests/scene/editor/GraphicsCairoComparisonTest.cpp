// The graphics node's fills and strokes against the same paths rasterised by Cairo: white on black,
// compared pixel by pixel, with room for the two anti-aliasing methods along the edges.
#include "scene/SceneFixture.h"

#include "editor/GraphicsNode.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

namespace qf::test {
namespace {

using editor::GraphicsNode;

// Draws each path twice, once with the graphics node and once with Cairo, and measures how far the
// two pictures lie apart. A ShapeCase carries the path for both sides together with the line
// style; drawWithNode and drawWithCairo apply that style, run their callback and then fill or
// stroke. Both return one coverage value per pixel in the same row order, so compare can walk them
// by a single index, and MatchesCairo sets the limits. The canvas size here fixes the scene, the
// Cairo surface and the buffers alike.
constexpr int kCanvas = 128;
constexpr float kPi = 3.14159265f;

struct Comparison {
    // Pixels away from any edge whose coverage differs by more than a quarter.
    int hardMismatches = 0;
    // Mean difference over the pixels along the edges, 0 to 255.
    double edgeMeanDifference = 0;
    // Total coverage of the node relative to Cairo's.
    double coverageRatio = 0;
};

// Both callbacks only build a path, and it has to be the same path; the fixture does the filling
// or stroking. Cap and join hold the node's values and also serve as indexes into the Cairo
// tables, so even a fill needs valid ones.
struct ShapeCase {
    const char* name;
    bool fill;
    float lineWidth;
    uint32_t cap;
    uint32_t join;
    std::function<void(GraphicsNode*)> graphics;
    std::function<void(cairo_t*)> cairo;
};

// GoogleTest finds this overload through the namespace of ShapeCase and prints the name for a
// failing parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const ShapeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// The order of the entries follows the node's numeric values, since those are the index.
const cairo_line_cap_t kCairoCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
// Cairo numbers its own joins miter, round, bevel, so casting the node's value instead of looking
// it up here would swap bevel and miter.
const cairo_line_join_t kCairoJoins[] = {CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_MITER};

class GraphicsCairoComparisonTest : public SceneDrawTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    GraphicsCairoComparisonTest() : SceneDrawTest(kCanvas, kCanvas) {}

    // Coverage 0 to 255 per pixel, rows from the bottom.
    std::vector<int> drawWithNode()
    {
        const ShapeCase& shape = GetParam();
        GraphicsNode* node = GraphicsNode::create();
        node->setLineWidth(shape.lineWidth);
        node->setLineCap(shape.cap);
        node->setLineJoin(shape.join);
        // Fill and stroke are both white on a black background, so any colour channel of a pixel
        // equals its coverage.
        node->setFillColor(Color4F(1, 1, 1, 1));
        node->setStrokeColor(Color4F(1, 1, 1, 1));
        shape.graphics(node);
        if (shape.fill) {
            node->fill();
        } else {
            node->stroke();
        }
        director->setClearColor(Color4F(0, 0, 0, 1));
        show(node);
        const std::vector<uint8_t> pixels = context.readPixels();
        std::vector<int> coverage(kCanvas * kCanvas);
        for (size_t i = 0; i < coverage.size(); ++i) {
            // Pixels take four bytes each, and the first one, red, stands for the coverage.
            coverage[i] = pixels[4 * i];
        }
        return coverage;
    }

    std::vector<int> drawWithCairo()
    {
        const ShapeCase& shape = GetParam();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvas, kCanvas);
        cairo_t* cairo = cairo_create(surface);
        cairo_set_source_rgb(cairo, 0, 0, 0);
        cairo_paint(cairo);
        // y up, as in the scene.
        cairo_translate(cairo, 0, kCanvas);
        // Together with the translation this maps y to 128 - y: scene y = 0 falls on the bottom
        // edge of the surface. With y up, cairo_arc, which follows growing angles, runs
        // counter-clockwise.
        cairo_scale(cairo, 1, -1);
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_set_line_width(cairo, shape.lineWidth);
        cairo_set_line_cap(cairo, kCairoCaps[shape.cap]);
        cairo_set_line_join(cairo, kCairoJoins[shape.join]);
        // The limit is the ratio of miter length to line width. The sharpest corner of kZigzag,
        // about 46 degrees, reaches about 2.5, so its miter joins stay pointed and are not cut to
        // bevels.
        cairo_set_miter_limit(cairo, 10);
        shape.cairo(cairo);
        if (shape.fill) {
            cairo_fill(cairo);
        } else {
            cairo_stroke(cairo);
        }
        // Cairo asks for a flush before the memory of a surface is read directly, as drawing may
        // still be pending.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // The stride counts bytes and may exceed 4 × width, so rows are stepped on the byte
        // pointer before the cast to 32-bit pixels.
        const int stride = cairo_image_surface_get_stride(surface);
        std::vector<int> coverage(kCanvas * kCanvas);
        for (int row = 0; row < kCanvas; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(data + row * stride);
            for (int x = 0; x < kCanvas; ++x) {
                // Cairo's row 0 is the top one and goes to row 127, which gives the bottom-up
                // order of drawWithNode. In ARGB32, red sits in bits 16 to 23 of the native 32-bit
                // value, whatever the byte order of the machine.
                coverage[(kCanvas - 1 - row) * kCanvas + x] = static_cast<int>((line[x] >> 16) & 0xff);
            }
        }
        // The data pointer belongs to the surface, so nothing may read it from here on; the
        // coverage has been copied out by now.
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return coverage;
    }

    static Comparison compare(const std::vector<int>& node, const std::vector<int>& reference)
    {
        Comparison result;
        long edgeDifference = 0;
        long edgePixels = 0;
        long nodeTotal = 0;
        long referenceTotal = 0;
        for (int y = 0; y < kCanvas; ++y) {
            for (int x = 0; x < kCanvas; ++x) {
                // An edge pixel has partial coverage, or a neighbour on the other side, in Cairo's picture.
                int lowest = 255;
                int highest = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // At the border the clamp repeats the outermost pixel, so the edge of the
                        // canvas doesn't itself count as an edge of the shape.
                        const int nx = std::clamp(x + dx, 0, kCanvas - 1);
                        const int ny = std::clamp(y + dy, 0, kCanvas - 1);
                        lowest = std::min(lowest, reference[ny * kCanvas + nx]);
                        highest = std::max(highest, reference[ny * kCanvas + nx]);
                    }
                }
                const int index = y * kCanvas + x;
                const int difference = std::abs(node[index] - reference[index]);
                nodeTotal += node[index];
                referenceTotal += reference[index];
                // The 3 × 3 surroundings decide: all 255 or all 0 is flat, while a 255 with a 0
                // beside it is an edge even though neither is partial. Edge pixels only enter the
                // mean. A stroke the node draws two pixels off the reference falls on flat ground
                // and counts as a hard mismatch.
                if (lowest < 250 && highest > 5) {
                    edgeDifference += difference;
                    ++edgePixels;
                } else if (difference > 64) {
                    ++result.hardMismatches;
                }
            }
        }
        result.edgeMeanDifference = edgePixels ? static_cast<double>(edgeDifference) / edgePixels : 0;
        // A blank reference gives 0 instead of a division by zero, and 0 then fails the check for
        // a ratio near 1.
        result.coverageRatio = referenceTotal ? static_cast<double>(nodeTotal) / referenceTotal : 0;
        return result;
    }
};

TEST_P(GraphicsCairoComparisonTest, MatchesCairo)
{
    const std::vector<int> reference = drawWithCairo();
    const std::vector<int> drawn = drawWithNode();
    const Comparison comparison = compare(drawn, reference);
    // The three limits catch different errors. No flat pixel may differ by more than 64, which
    // finds missing or misplaced parts; edges may differ by 48 of 255 on average, about 19
    // percent; and the total must stay within 6 percent, which finds strokes that are slightly too
    // wide or too thin all along.
    EXPECT_EQ(comparison.hardMismatches, 0);
    EXPECT_LT(comparison.edgeMeanDifference, 48);
    EXPECT_NEAR(comparison.coverageRatio, 1.0, 0.06);
}

// Canvas-like path helpers for the Cairo side.
void cairoPolyline(cairo_t* cairo, const std::vector<std::array<float, 2>>& points)
{
    // Needs at least one point and leaves the path open, so a stroke gets caps at both ends; the
    // polygon cases close the path themselves.
    cairo_move_to(cairo, points[0][0], points[0][1]);
    for (size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cairo, points[i][0], points[i][1]);
    }
}

void nodePolyline(GraphicsNode* node, const std::vector<std::array<float, 2>>& points)
{
    node->moveTo(points[0][0], points[0][1]);
    for (size_t i = 1; i < points.size(); ++i) {
        node->lineTo(points[i][0], points[i][1]);
    }
}

// Two sharp turns in opposite directions, so joins show on both sides of the stroke.
const std::vector<std::array<float, 2>> kZigzag = {{16, 20}, {48, 100}, {80, 30}, {112, 90}};
// Listed counter-clockwise, with one inward corner at (60, 40); a fill that fans out from the
// first point without regard to it could cover area outside the outline.
const std::vector<std::array<float, 2>> kConcave = {{10, 10}, {118, 10}, {118, 60}, {60, 40}, {70, 118}, {10, 100}};
const std::vector<std::array<float, 2>> kHexagon = {{40, 14}, {90, 14}, {116, 64}, {90, 114}, {40, 114}, {14, 64}};
// A single slanted segment has no joins, so the three cap cases differ only at its ends: with
// width 10, square and round caps reach 5 beyond each end point.
const std::vector<std::array<float, 2>> kSegment = {{24, 30}, {104, 98}};

std::vector<std::array<float, 2>> reversed(const std::vector<std::array<float, 2>>& points)
{
    // Reversing the order turns the winding round and leaves the outline the same.
    return {points.rbegin(), points.rend()};
}

ShapeCase polyline(const char* name, float width, uint32_t cap, uint32_t join,
                   const std::vector<std::array<float, 2>>& points)
{
    // The points are captured by value, because the callbacks run long after this call has
    // returned. The name is kept as a bare pointer, so it should be a string literal.
    return {name, false, width, cap, join, [points](GraphicsNode* node) { nodePolyline(node, points); },
            [points](cairo_t* cairo) { cairoPolyline(cairo, points); }};
}

void cairoRoundRect(cairo_t* cairo, float x, float y, float w, float h, float r)
{
    // cairo_arc draws a straight line from the current point to its start, which is how the sides
    // between the corners arise. Starting a new sub-path keeps the first arc from being tied to an
    // earlier point, and closing adds the right side. For (14, 20, 100, 80, 20) the outline begins
    // at (114, 80).
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cairo, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cairo, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_arc(cairo, x + w - r, y + r, r, 3 * kPi / 2, 2 * kPi);
    cairo_close_path(cairo);
}

void cairoEllipse(cairo_t* cairo, float cx, float cy, float rx, float ry)
{
    // The ellipse is a unit circle under a scale. Restoring the matrix before the stroke keeps the
    // path but not the scale; otherwise a line width of 3 with radii 30 and 50 would become 90 by
    // 150.
    cairo_save(cairo);
    cairo_translate(cairo, cx, cy);
    cairo_scale(cairo, rx, ry);
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cairo);
}

// In the arc entries the node's last argument picks the direction: true goes with cairo_arc, from
// 0.3 up to 2.5, and false with cairo_arc_negative, which runs down from 0.3 to 2.5 - 2π, about
// -3.78, the long way round.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GraphicsCairoComparisonTest,
    ::testing::Values(
        polyline("MiterJoins", 6, GraphicsNode::BUTT, GraphicsNode::MITER, kZigzag),
        polyline("RoundJoins", 6, GraphicsNode::BUTT, GraphicsNode::ROUND_JOIN, kZigzag),
        polyline("BevelJoins", 6, GraphicsNode::BUTT, GraphicsNode::BEVEL, kZigzag),
        polyline("ButtCaps", 10, GraphicsNode::BUTT, GraphicsNode::MITER, kSegment),
        polyline("RoundCaps", 10, GraphicsNode::ROUND_CAP, GraphicsNode::MITER, kSegment),
        polyline("SquareCaps", 10, GraphicsNode::SQUARE, GraphicsNode::MITER, kSegment),
        polyline("HairLine", 1, GraphicsNode::BUTT, GraphicsNode::MITER, kZigzag),
        ShapeCase{"ClosedSquareStroke", false, 4, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->rect(20, 20, 88, 70); },
                  [](cairo_t* c) { cairo_rectangle(c, 20, 20, 88, 70); }},
        ShapeCase{"CounterClockwiseArc", false, 5, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->arc(64, 64, 40, 0.3f, 2.5f, true); },
                  [](cairo_t* c) { cairo_arc(c, 64, 64, 40, 0.3, 2.5); }},
        ShapeCase{"ClockwiseArc", false, 5, GraphicsNode::ROUND_CAP, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->arc(64, 64, 40, 0.3f, 2.5f, false); },
                  [](cairo_t* c) { cairo_arc_negative(c, 64, 64, 40, 0.3, 2.5); }},
        ShapeCase{"ArcToCorner", false, 4, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) {
                      n->moveTo(20, 20);
                      n->lineTo(70, 20);
                      // The corner is at (100, 20) with radius 30, so the arc touches the two
                      // sides at (70, 20) and (100, 50) and its centre is (70, 50). The line
                      // before it already ends at the first of these points.
                      n->arcTo(100, 20, 100, 100, 30);
                  },
                  [](cairo_t* c) {
                      cairo_move_to(c, 20, 20);
                      cairo_line_to(c, 70, 20);
                      cairo_new_sub_path(c);
                      // From -90 to 0 degrees around (70, 50), the arc starts where the line ended
                      // and in the same direction, so the butt ends of the two sub-paths meet
                      // without a gap.
                      cairo_arc(c, 70, 50, 30, -kPi / 2, 0);
                  }},
        ShapeCase{"FilledEllipse", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->ellipse(64, 60, 50, 30); },
                  [](cairo_t* c) { cairoEllipse(c, 64, 60, 50, 30); }},
        ShapeCase{"StrokedEllipse", false, 3, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->ellipse(64, 60, 30, 50); },
                  [](cairo_t* c) { cairoEllipse(c, 64, 60, 30, 50); }},
        ShapeCase{"FilledCircle", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->circle(64, 64, 45); },
                  [](cairo_t* c) { cairo_arc(c, 64, 64, 45, 0, 2 * kPi); }},
        ShapeCase{"FilledRoundRect", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->roundRect(14, 20, 100, 80, 20); },
                  [](cairo_t* c) { cairoRoundRect(c, 14, 20, 100, 80, 20); }},
        ShapeCase{"StrokedRoundRect", false, 4, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { n->roundRect(14, 20, 100, 80, 20); },
                  [](cairo_t* c) { cairoRoundRect(c, 14, 20, 100, 80, 20); }},
        ShapeCase{"CubicBezier", false, 4, GraphicsNode::ROUND_CAP, GraphicsNode::ROUND_JOIN,
                  [](GraphicsNode* n) {
                      n->moveTo(10, 20);
                      // The control points lie above and below the canvas, but the curve itself
                      // stays inside, so nothing of the stroke is clipped.
                      n->bezierCurveTo(30, 140, 100, -20, 118, 100);
                  },
                  [](cairo_t* c) {
                      cairo_move_to(c, 10, 20);
                      cairo_curve_to(c, 30, 140, 100, -20, 118, 100);
                  }},
        ShapeCase{"QuadraticBezier", false, 4, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) {
                      n->moveTo(10, 20);
                      n->quadraticCurveTo(64, 150, 118, 20);
                  },
                  [](cairo_t* c) {
                      // The same quadratic as a cubic: control points two thirds towards (64, 150).
                      cairo_move_to(c, 10, 20);
                      // The control points come to (46, 106.67) and (82, 106.67), and the curve
                      // peaks at (64, 85).
                      cairo_curve_to(c, 10 + 2.0 / 3 * 54, 20 + 2.0 / 3 * 130, 118 - 2.0 / 3 * 54,
                                     20 + 2.0 / 3 * 130, 118, 20);
                  }},
        ShapeCase{"FilledCurveShape", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) {
                      n->moveTo(20, 20);
                      n->bezierCurveTo(60, 140, 90, 140, 110, 20);
                      // The line back to (64, 50) cuts a notch into the bottom, so the fill has to
                      // handle a curved side and an inward corner together.
                      n->lineTo(64, 50);
                      n->close();
                  },
                  [](cairo_t* c) {
                      cairo_move_to(c, 20, 20);
                      cairo_curve_to(c, 60, 140, 90, 140, 110, 20);
                      cairo_line_to(c, 64, 50);
                      cairo_close_path(c);
                  }},
        ShapeCase{"ConcavePolygonCounterClockwise", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { nodePolyline(n, kConcave); },
                  [](cairo_t* c) {
                      cairoPolyline(c, kConcave);
                      // cairo_fill closes open sub-paths by itself, so this covers the same area
                      // as the open path handed to the node.
                      cairo_close_path(c);
                  }},
        ShapeCase{"ConcavePolygonClockwise", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { nodePolyline(n, reversed(kConcave)); },
                  [](cairo_t* c) {
                      // Under Cairo's default winding rule the reversed outline fills the same
                      // area, so the node must give the same picture for either direction.
                      cairoPolyline(c, reversed(kConcave));
                      cairo_close_path(c);
                  }},
        ShapeCase{"ConvexPolygonCounterClockwise", true, 1, GraphicsNode::BUTT, GraphicsNode::MITER,
                  [](GraphicsNode* n) { nodePolyline(n, kHexagon); },
                  [](cairo_t* c) {
                      // The hexagon has no inward corner, so it checks the plain convex fill apart
                      // from the concave cases.
                      cairoPolyline(c, kHexagon);
                      cairo_close_path(c);
                  }}));

} // namespace
} // namespace qf::test
