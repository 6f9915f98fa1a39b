// The draw node's primitives: each appends its vertices to the buffer of its GL primitive kind.
// Texture coordinates carry shape for the triangle program, which drops fragments whose coordinates
// are longer than 1 (dots and segment ends become round); (0, 0) means no shaping.

#include "scene/draw/DrawNode.h"

#include "core/base/Log.h"
#include "scene/actions/PointArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace qf {

namespace {

constexpr float kTwoPi = 6.2831855f;

V2F_C4B_T2F vertex(const Vec2& position, const Color4B& color, const Vec2& texCoords = Vec2::ZERO)
{
    return V2F_C4B_T2F{position, color, Tex2F(texCoords.x, texCoords.y)};
}

// Curves and circles of more segments would not fit the line buffer anyway: refused before any work.
bool segmentsFit(unsigned int segments)
{
    // The largest user is drawCircle with a line to the centre: segments + 2 points, closed, take
    // 2 × (segments + 2) vertices. Halving the vertex limit and taking off 2 makes exactly that
    // fit. With a 20-byte vertex the limit is 53687089 segments.
    constexpr unsigned int kMaxSegments = INT32_MAX / sizeof(V2F_C4B_T2F) / 2 - 2;
    if (segments > kMaxSegments) {
        log("DrawNode: %u segments are too many", segments);
        return false;
    }
    return true;
}

// A point array for one call; null (logged) when it cannot be allocated.
std::unique_ptr<Vec2[]> pointList(size_t count)
{
    // The non-throwing form returns null on failure, so callers can drop the primitive.
    std::unique_ptr<Vec2[]> points(new (std::nothrow) Vec2[count]);
    if (!points) {
        log("DrawNode: no memory for %zu points", count);
    }
    return points;
}

// The points of a circle at angle + i × 2π / segments, for i from 0 to last.
void circlePoints(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX, float scaleY,
                  unsigned int last, Vec2* points)
{
    // Segments must not be 0, and points needs room for last + 1 entries. With 4 segments, angle 0
    // and radius 10 around the origin the points are (10, 0), (0, 10), (-10, 0) and (0, -10); a
    // last of 4 adds (10, 0) again. The scale applies along the axes after the angle, so the angle
    // moves the starting point and does not turn an ellipse.
    const float step = kTwoPi / static_cast<float>(segments);
    for (unsigned int i = 0; i <= last; ++i) {
        const float at = angle + step * static_cast<float>(i);
        points[i] = Vec2(center.x + radius * std::cos(at) * scaleX, center.y + radius * std::sin(at) * scaleY);
    }
}

} // namespace

// Points and lines

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4F& color)
{
    // The point size travels in the x texture coordinate, so points of different sizes share one
    // buffer and one draw call.
    if (V2F_C4B_T2F* point = append(_points, 1)) {
        *point = vertex(position, Color4B(color), Vec2(pointSize, 0.0f));
    }
}

void DrawNode::drawPoints(const Vec2* positions, unsigned int numberOfPoints, const Color4F& color)
{
    drawPoints(positions, numberOfPoints, 1.0f, color);
}

void DrawNode::drawPoints(const Vec2* positions, unsigned int numberOfPoints, float pointSize, const Color4F& color)
{
    // A larger number would turn negative in the cast to int below. Zero points pass and add
    // nothing.
    if (!positions || numberOfPoints > static_cast<unsigned int>(INT32_MAX)) {
        return;
    }
    V2F_C4B_T2F* points = append(_points, static_cast<int>(numberOfPoints));
    if (!points) {
        return;
    }
    const Color4B color4B(color);
    for (unsigned int i = 0; i < numberOfPoints; ++i) {
        points[i] = vertex(positions[i], color4B, Vec2(pointSize, 0.0f));
    }
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // GL_LINES takes vertices in pairs, so lines are not joined and each append to this buffer
    // must add an even number.
    if (V2F_C4B_T2F* line = append(_lines, 2)) {
        const Color4B color4B(color);
        line[0] = vertex(origin, color4B);
        line[1] = vertex(destination, color4B);
    }
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // Corners go round the rectangle: (0, 0) and (4, 3) give (0, 0), (4, 0), (4, 3), (0, 3).
    drawRect(origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y), color);
}

void DrawNode::drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color)
{
    // Four separate appends of 2 vertices: if memory runs out part way, the sides already stored
    // stay.
    drawLine(p1, p2, color);
    drawLine(p2, p3, color);
    drawLine(p3, p4, color);
    drawLine(p4, p1, color);
}

void DrawNode::drawPoly(const Vec2* points, unsigned int numberOfPoints, bool closePolygon, const Color4F& color)
{
    // The upper limit keeps segments × 2 within an int.
    if (!points || numberOfPoints < 2 || numberOfPoints > static_cast<unsigned int>(INT32_MAX / 2)) {
        return;
    }
    const int count = static_cast<int>(numberOfPoints);
    // Four points make 4 lines (8 vertices) when closed and 3 lines (6 vertices) when open.
    const int segments = closePolygon ? count : count - 1;
    V2F_C4B_T2F* lines = append(_lines, segments * 2);
    if (!lines) {
        return;
    }
    const Color4B color4B(color);
    for (int i = 0; i < segments; ++i) {
        lines[i * 2] = vertex(points[i], color4B);
        // The remainder matters only for the last line of a closed polygon, which leads back to
        // point 0.
        lines[i * 2 + 1] = vertex(points[(i + 1) % count], color4B);
    }
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          float scaleX, float scaleY, const Color4F& color)
{
    if (segments == 0 || !segmentsFit(segments)) {
        return;
    }
    // Room for segments + 1 points on the circle and one for the centre.
    const std::unique_ptr<Vec2[]> points = pointList(static_cast<size_t>(segments) + 2);
    if (!points) {
        return;
    }
    // The last index is segments, so the final point repeats the first up to rounding.
    circlePoints(center, radius, angle, segments, scaleX, scaleY, segments, points.get());
    points[segments + 1] = center;
    // The centre is always stored but only counted when asked for. With 4 segments it makes 6
    // points and 6 closed lines: 4 around the circle, one in to the centre and one back out along
    // the same radius. Without it, the closing line has practically no length.
    drawPoly(points.get(), drawLineToCenter ? segments + 2 : segments + 1, true, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          const Color4F& color)
{
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                              const Color4F& color)
{
    drawCurve(segments, destination, color, [&](float t) {
        const float u = 1.0f - t;
        // The weights add up to 1 for every t; at t = 0.5 they are 0.25, 0.5 and 0.25.
        return origin * (u * u) + control * (2.0f * t * u) + destination * (t * t);
    });
}

void DrawNode::drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2,
                               const Vec2& destination, unsigned int segments, const Color4F& color)
{
    drawCurve(segments, destination, color, [&](float t) {
        const float u = 1.0f - t;
        // At t = 0.5 the four weights are 0.125, 0.375, 0.375 and 0.125.
        return origin * (u * u * u) + control1 * (3.0f * t * u * u) + control2 * (3.0f * t * t * u) +
               destination * (t * t * t);
    });
}

void DrawNode::drawCardinalSpline(PointArray* config, float tension, unsigned int segments, const Color4F& color)
{
    if (!config || config->count() == 0) {
        log("DrawNode::drawCardinalSpline: no control points");
        return;
    }
    // Zero segments would divide 0 by 0 when s is computed.
    if (segments == 0 || !segmentsFit(segments)) {
        return;
    }
    const std::unique_ptr<Vec2[]> points = pointList(static_cast<size_t>(segments) + 1);
    if (!points) {
        return;
    }
    const std::ptrdiff_t count = config->count();
    // The range 0 to 1 is split into count equal spans, one per control point. With 4 control
    // points and 8 segments, i = 3 gives s = 0.375, so p = 1 and localT = 0.5: halfway through the
    // second span.
    const float delta = 1.0f / static_cast<float>(count);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float s = static_cast<float>(i) / static_cast<float>(segments);
        std::ptrdiff_t p = count - 1;
        float localT = 1.0f;
        // At the end the division would give p = count, one span too far, so the last point is
        // taken as the end of the last span instead.
        if (s != 1.0f) {
            p = static_cast<std::ptrdiff_t>(s / delta);
            localT = (s - delta * static_cast<float>(p)) / delta;
        }
        // Asks for indices from -1 (before the first point) to count + 1 (after the last), so
        // getControlPointAtIndex has to accept indices outside the array.
        points[i] = cardinalSplineAt(config->getControlPointAtIndex(p - 1), config->getControlPointAtIndex(p),
                                     config->getControlPointAtIndex(p + 1), config->getControlPointAtIndex(p + 2),
                                     tension, localT);
    }
    drawPoly(points.get(), segments + 1, false, color);
}

void DrawNode::drawCatmullRom(PointArray* points, unsigned int segments, const Color4F& color)
{
    drawCardinalSpline(points, 0.5f, segments, color);
}

void DrawNode::drawCurve(unsigned int segments, const Vec2& destination, const Color4F& color,
                         const std::function<Vec2(float t)>& pointAt)
{
    // Zero segments need no check of their own: the loop does not run, the single point is the
    // destination, and drawPoly refuses fewer than 2 points.
    if (!segmentsFit(segments)) {
        return;
    }
    const std::unique_ptr<Vec2[]> points = pointList(static_cast<size_t>(segments) + 1);
    if (!points) {
        return;
    }
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        points[i] = pointAt(t);
        // Adding steps gathers rounding error, so t is not relied on to reach 1. The end is set to
        // the exact destination after the loop: 4 segments evaluate t at 0, 0.25, 0.5 and 0.75
        // only.
        t += 1.0f / static_cast<float>(segments);
    }
    points[segments] = destination;
    drawPoly(points.get(), segments + 1, false, color);
}

// Filled shapes

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color)
{
    V2F_C4B_T2F* triangles = append(_triangles, 6);
    if (!triangles) {
        return;
    }
    const Color4B color4B(color);
    // A square of side 2 × radius whose texture coordinates run from -1 to 1. Their length is 1 at
    // the middle of each side and about 1.41 at the corners, so dropping lengths above 1 leaves a
    // circle of the given radius.
    const V2F_C4B_T2F a = vertex(Vec2(position.x - radius, position.y - radius), color4B, Vec2(-1.0f, -1.0f));
    const V2F_C4B_T2F b = vertex(Vec2(position.x - radius, position.y + radius), color4B, Vec2(-1.0f, 1.0f));
    const V2F_C4B_T2F c = vertex(Vec2(position.x + radius, position.y + radius), color4B, Vec2(1.0f, 1.0f));
    const V2F_C4B_T2F d = vertex(Vec2(position.x + radius, position.y - radius), color4B, Vec2(1.0f, -1.0f));
    // Two triangles sharing the diagonal from a to c.
    const V2F_C4B_T2F square[6] = {a, b, c, a, c, d};
    std::copy(square, square + 6, triangles);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color)
{
    V2F_C4B_T2F* triangles = append(_triangles, 18);
    if (!triangles) {
        return;
    }
    const Color4B color4B(color);
    const Vec2& a = from;
    const Vec2& b = to;
    // The unit normal n points across the segment. Its own perpendicular t points from b back to
    // a, as two quarter turns reverse the direction.
    const Vec2 n = (b - a).getPerp().getNormalized();
    const Vec2 t = n.getPerp();
    const Vec2 nw = n * radius;
    const Vec2 tw = t * radius;
    // Subtracting tw moves past b and adding it, as in v6 and v7, moves past a. From (0, 0) to
    // (10, 0) with radius 2 the shape runs from x = -2 to x = 12. The cap corners get coordinates
    // about 1.41 long and are cut away, while along the body the length stays within 1.
    const Vec2 v0 = b - (nw + tw);
    const Vec2 v1 = b + (nw - tw);
    const Vec2 v2 = b - nw;
    const Vec2 v3 = b + nw;
    const Vec2 v4 = a - nw;
    const Vec2 v5 = a + nw;
    const Vec2 v6 = a - (nw - tw);
    const Vec2 v7 = a + (nw + tw);
    // The end caps (1-2 and 5-6) around the body (3-4); the program rounds the caps.
    const V2F_C4B_T2F segment[18] = {
        vertex(v0, color4B, -(n + t)), vertex(v1, color4B, n - t), vertex(v2, color4B, -n),
        vertex(v3, color4B, n),        vertex(v1, color4B, n - t), vertex(v2, color4B, -n),
        vertex(v3, color4B, n),        vertex(v4, color4B, -n),    vertex(v2, color4B, -n),
        vertex(v3, color4B, n),        vertex(v4, color4B, -n),    vertex(v5, color4B, n),
        vertex(v6, color4B, t - n),    vertex(v4, color4B, -n),    vertex(v5, color4B, n),
        vertex(v6, color4B, t - n),    vertex(v7, color4B, n + t), vertex(v5, color4B, n),
    };
    std::copy(segment, segment + 18, triangles);
}

void DrawNode::drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    // With a border the vertices number 9 × count - 6, so this limit keeps the product below
    // within an int.
    if (!vertices || count < 2 || count > INT32_MAX / 9) {
        return;
    }
    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    // The fan takes count - 2 triangles and the border 2 per edge: a bordered square needs 2 + 8 =
    // 10 triangles, or 30 vertices. Two points without a border give 0 and end here.
    const int triangleCount = outline ? 3 * count - 2 : count - 2;
    if (triangleCount <= 0) {
        return;
    }
    std::unique_ptr<Vec2[]> offsets;
    std::unique_ptr<Vec2[]> normals;
    if (outline) {
        // Allocated before append, which already counts its vertices as drawn: failing after it
        // would leave unwritten vertices in the buffer.
        offsets = pointList(static_cast<size_t>(count));
        normals = pointList(static_cast<size_t>(count));
        if (!offsets || !normals) {
            return;
        }
    }
    V2F_C4B_T2F* triangles = append(_triangles, triangleCount * 3);
    if (!triangles) {
        return;
    }

    const Color4B fill(fillColor);
    // Every triangle starts at vertex 0; four points give (0, 1, 2) and (0, 2, 3). The write
    // pointer moves along, so the border continues right after the fill.
    for (int i = 0; i < count - 2; ++i) {
        *triangles++ = vertex(vertices[0], fill);
        *triangles++ = vertex(vertices[i + 1], fill);
        *triangles++ = vertex(vertices[i + 2], fill);
    }
    if (!outline) {
        return;
    }

    for (int i = 0; i < count; ++i) {
        // Adding count first keeps the index from going negative at i = 0.
        const Vec2& previous = vertices[(i - 1 + count) % count];
        const Vec2& current = vertices[i];
        const Vec2& next = vertices[(i + 1) % count];
        const Vec2 a = (current - previous).getPerp().getNormalized();
        const Vec2 b = (next - current).getPerp().getNormalized();
        // Scales the sum of the two edge normals so that its part along each normal is 1, which
        // gives the border the same width on both edges. Normals (0, 1) and (1, 0) give (1, 1); on
        // a straight run both normals are equal and the offset is that normal.
        offsets[i] = (a + b) * (1.0f / (a.dot(b) + 1.0f));
        // Entry i belongs to the edge from vertex i to the next one, the order in which the border
        // loop reads it.
        normals[i] = b;
    }
    const Color4B border(borderColor);
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        // Neighbouring edges use the same offset at their shared vertex, so their quads meet
        // without a gap. Which side is really the inner one depends on the winding, but the border
        // is symmetric about the edge, so either winding draws the same band.
        const Vec2 inner0 = vertices[i] - offsets[i] * borderWidth;
        const Vec2 inner1 = vertices[j] - offsets[j] * borderWidth;
        const Vec2 outer0 = vertices[i] + offsets[i] * borderWidth;
        const Vec2 outer1 = vertices[j] + offsets[j] * borderWidth;
        const Vec2& normal = normals[i];
        *triangles++ = vertex(inner0, border, -normal);
        *triangles++ = vertex(inner1, border, -normal);
        *triangles++ = vertex(outer1, border, normal);
        *triangles++ = vertex(inner0, border, -normal);
        *triangles++ = vertex(outer0, border, normal);
        *triangles++ = vertex(outer1, border, normal);
    }
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // The corners must follow the outline: in a crossed order the fan would not cover the
    // rectangle.
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawSolidPoly(corners, 4, color);
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned int numberOfPoints, const Color4F& color)
{
    // Checked before the cast to int; null points and fewer than 3 points are turned away by
    // drawPolygon.
    if (numberOfPoints > static_cast<unsigned int>(INT32_MAX)) {
        return;
    }
    // A border width of 0 is enough to leave out the border and its scratch arrays.
    drawPolygon(points, static_cast<int>(numberOfPoints), color, 0.0f, Color4F(0.0f, 0.0f, 0.0f, 0.0f));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                               float scaleY, const Color4F& color)
{
    // Fewer than 3 points enclose no area, and the check also keeps segments - 1 below from
    // wrapping at 0.
    if (segments < 3 || !segmentsFit(segments)) {
        return;
    }
    const std::unique_ptr<Vec2[]> points = pointList(segments);
    if (!points) {
        return;
    }
    // Stops at segments - 1, unlike drawCircle, since the fan needs no repeated first point. Six
    // segments give 6 points and 4 triangles.
    circlePoints(center, radius, angle, segments, scaleX, scaleY, segments - 1, points.get());
    drawSolidPoly(points.get(), segments, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4F& color)
{
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color)
{
    // The corners keep the default (0, 0) texture coordinates, so the triangle is filled to its
    // edges.
    if (V2F_C4B_T2F* triangle = append(_triangles, 3)) {
        const Color4B color4B(color);
        triangle[0] = vertex(p1, color4B);
        triangle[1] = vertex(p2, color4B);
        triangle[2] = vertex(p3, color4B);
    }
}

} // namespace qf
