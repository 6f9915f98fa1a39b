// The filled rendering type: horizontal and vertical bars and the radial sweep.
#include "editor/Scale9SpriteV2.h"

#include "core/base/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace editor {

using qf::Tex2F;
using qf::V3F_C4B_T2F_Quad;
using qf::Vec2;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;

// A fill start that is not a finite number counts as 0.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Holds a fraction in [0, 1]; an infinite input ends at the nearer bound.
float clampUnit(float value)
{
    return std::max(std::min(value, 1.0f), 0.0f);
}

Tex2F lerp(const Tex2F& from, const Tex2F& to, float fraction)
{
    return Tex2F(from.u + (to.u - from.u) * fraction, from.v + (to.v - from.v) * fraction);
}

// Counter-clockwise angle of point as seen from center, in [-π/2, 3π/2).
float angleOfPoint(const Vec2& center, const Vec2& point)
{
    const float dx = point.x - center.x;
    const float dy = point.y - center.y;
    if (dx == 0 && dy == 0) {
        // No direction exists here. A corner equal to the centre belongs only to edges that
        // generateRadialFill omits, so this value never enters its angle windows.
        return FLT_MAX;
    }
    if (dx != 0) {
        // atan covers only the right half-plane, so points left of the centre get π added: from
        // (50, 50), the point (0, 0) gives atan(1) + π = 5π/4.
        const float angle = std::atan(dy / dx);
        return dx < 0 ? angle + kPi : angle;
    }
    return dy > 0 ? kPi / 2 : 3 * kPi / 2;
}

} // namespace

void Scale9SpriteV2::generateFillQuads(const qf::Color4B& color)
{
    float start = finiteOrZero(_fillStart);
    // An infinite range is the largest one: a full turn, or the whole bar.
    float range = std::isnan(_fillRange) ? 0.0f : std::max(-FLT_MAX, std::min(_fillRange, FLT_MAX));
    // A backward span becomes the same span run forward: start 0.75 with range -0.5 turns into
    // start 0.25 with range 0.5.
    if (range < 0) {
        start += range;
        range = -range;
    }
    if (_fillType == RADIAL) {
        // makeFillTriangle fills three of a record's four slots, so readers must know to leave out
        // the fourth.
        _quadsAreTriangles = true;
        generateRadialFill(color, start, range);
        return;
    }
    // Both ends are clamped, not the length, so whatever lies outside the bar is lost: start -0.25
    // with range 0.5 fills 0 to 0.25.
    const float barStart = clampUnit(start);
    const float barEnd = clampUnit(start + range);
    generateBarFill(color, barStart, barEnd - barStart);
}

// Crops the frame instead of squeezing it, by cutting positions and texture coordinates at the
// same two fractions. On a width of 200, a horizontal fill from 0.25 to 0.75 spans x 50 to 150.
void Scale9SpriteV2::generateBarFill(const qf::Color4B& color, float start, float range)
{
    const qf::Size size = geometrySize();
    const FrameUVs uvs = computeFrameUVs();
    V3F_C4B_T2F_Quad quad{};
    const float x0 = 0;
    const float x1 = size.width;
    const float y0 = 0;
    const float y1 = size.height;
    const float from = clampUnit(start);
    const float to = std::min(from + std::max(range, 0.0f), 1.0f);
    quad.bl.position = qf::Vec3(x0, y0, 0);
    quad.br.position = qf::Vec3(x1, y0, 0);
    quad.tl.position = qf::Vec3(x0, y1, 0);
    quad.tr.position = qf::Vec3(x1, y1, 0);
    quad.tl.color = quad.bl.color = quad.tr.color = quad.br.color = color;
    if (_fillType == HORIZONTAL) {
        quad.bl.position.x = quad.tl.position.x = x0 + from * (x1 - x0);
        quad.br.position.x = quad.tr.position.x = x0 + to * (x1 - x0);
        quad.bl.texCoords = lerp(uvs.bottomLeft, uvs.bottomRight, from);
        quad.tl.texCoords = lerp(uvs.topLeft, uvs.topRight, from);
        quad.br.texCoords = lerp(uvs.bottomLeft, uvs.bottomRight, to);
        quad.tr.texCoords = lerp(uvs.topLeft, uvs.topRight, to);
    } else if (_fillType == VERTICAL) {
        quad.bl.position.y = quad.br.position.y = y0 + from * (y1 - y0);
        quad.tl.position.y = quad.tr.position.y = y0 + to * (y1 - y0);
        quad.bl.texCoords = lerp(uvs.bottomLeft, uvs.topLeft, from);
        quad.br.texCoords = lerp(uvs.bottomRight, uvs.topRight, from);
        quad.tl.texCoords = lerp(uvs.bottomLeft, uvs.topLeft, to);
        quad.tr.texCoords = lerp(uvs.bottomRight, uvs.topRight, to);
    } else {
        qf::log("Unrecognized fill type in bar fill");
    }
    // An empty span still leaves one record, with no area.
    _quads.assign(1, quad);
}

// Casts a ray from center and stores where it meets the line of each side: 0 left, 1 bottom, 2
// right, 3 top, as generateRadialFill numbers its edges. Hits are not cut to the box: for a size
// of 200 by 100, center (100, 50) and angle π/4, the right hit is (200, 150) and the top hit (150,
// 100). The caller picks the side by its angle window.
void Scale9SpriteV2::intersectEdges(float angle, const Vec2& center, Vec2 points[4]) const
{
    const qf::Size size = geometrySize();
    const float sine = std::sin(angle);
    const float cosine = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        points[i] = Vec2();
    }
    if (cosine != 0) {
        const float tangent = sine / cosine;
        // The product is positive only when the ray heads towards this line; otherwise the slot
        // stays (0, 0).
        if (cosine * (0 - center.x) > 0) {
            points[0] = Vec2(0, center.y + tangent * (0 - center.x));
        }
        if (cosine * (size.width - center.x) > 0) {
            points[2] = Vec2(size.width, center.y + tangent * (size.width - center.x));
        }
    }
    if (sine != 0) {
        const float cotangent = cosine / sine;
        if (sine * (size.height - center.y) > 0) {
            points[3] = Vec2(center.x + cotangent * (size.height - center.y), size.height);
        }
        if (sine * (0 - center.y) > 0) {
            points[1] = Vec2(center.x + cotangent * (0 - center.y), 0);
        }
    }
}

// Blends along x on the top and bottom sides, then along y. Reads _fullQuad, so generateRadialFill
// must set it before making triangles.
Tex2F Scale9SpriteV2::interpolateFullQuadUV(const Vec2& point) const
{
    const qf::Vec3& bottomLeft = _fullQuad.bl.position;
    const qf::Vec3& topRight = _fullQuad.tr.position;
    // A zero-sized box has one texture coordinate per side.
    const float width = topRight.x - bottomLeft.x;
    const float height = topRight.y - bottomLeft.y;
    const float fractionX = width != 0 ? (point.x - bottomLeft.x) / width : 0.0f;
    const float fractionY = height != 0 ? (point.y - bottomLeft.y) / height : 0.0f;
    const Tex2F top = lerp(_fullQuad.tl.texCoords, _fullQuad.tr.texCoords, fractionX);
    const Tex2F bottom = lerp(_fullQuad.bl.texCoords, _fullQuad.br.texCoords, fractionX);
    return lerp(bottom, top, fractionY);
}

V3F_C4B_T2F_Quad Scale9SpriteV2::makeFillTriangle(const Vec2& center, const Vec2& second, const Vec2& third,
                                                  const qf::Color4B& color) const
{
    V3F_C4B_T2F_Quad triangle{};
    const Vec2* points[3] = {&center, &second, &third};
    qf::V3F_C4B_T2F* slots[3] = {&triangle.tl, &triangle.bl, &triangle.tr};
    for (int i = 0; i < 3; ++i) {
        slots[i]->position = qf::Vec3(points[i]->x, points[i]->y, 0);
        slots[i]->color = color;
        slots[i]->texCoords = interpolateFullQuadUV(*points[i]);
    }
    return triangle;
}

// Builds a fan around the centre, cutting the triangle of each box edge to the swept arc. On a 100
// by 100 box with its centre at (50, 50), start 0 and range 0.25 give two: (100, 50) to (100, 100)
// on the right edge, then (100, 100) to (50, 100) on the top.
void Scale9SpriteV2::generateRadialFill(const qf::Color4B& color, float start, float range)
{
    _quads.clear();
    // Wrapped into [0, 1) in one step: repeated subtraction never ends on a large start.
    start -= std::floor(start);
    // A tiny negative start, such as -1e-9, rounds to exactly 1 in the wrap.
    if (start >= 1) {
        start = 0;
    }
    const qf::Size size = geometrySize();
    const float width = size.width;
    const float height = size.height;
    Vec2 center(width * finiteOrZero(_fillCenter.x), height * finiteOrZero(_fillCenter.y));
    center.x = std::max(std::min(center.x, width), 0.0f);
    center.y = std::min(std::max(center.y, 0.0f), height);

    const FrameUVs uvs = computeFrameUVs();
    _fullQuad = V3F_C4B_T2F_Quad{};
    _fullQuad.bl = {qf::Vec3(0, 0, 0), color, uvs.bottomLeft};
    _fullQuad.br = {qf::Vec3(width, 0, 0), color, uvs.bottomRight};
    _fullQuad.tl = {qf::Vec3(0, height, 0), color, uvs.topLeft};
    _fullQuad.tr = {qf::Vec3(width, height, 0), color, uvs.topRight};

    const Vec2 corners[4] = {Vec2(0, 0), Vec2(width, 0), Vec2(width, height), Vec2(0, height)};
    // Edge k runs from corner edgeFrom[k] to corner edgeTo[k]: left, bottom, right, top.
    const int edgeFrom[4] = {3, 0, 1, 2};
    const int edgeTo[4] = {0, 1, 2, 3};
    // A triangle between the centre and an edge it lies on has no area.
    const bool edgeOmitted[4] = {center.x == 0, center.y == 0, center.x == width, center.y == height};

    const float startAngle = start * kTwoPi;
    const float endAngle = startAngle + range * kTwoPi;
    Vec2 startHits[4];
    Vec2 endHits[4];
    intersectEdges(startAngle, center, startHits);
    intersectEdges(endAngle, center, endHits);

    // A full turn needs no cuts, so the hits go unread however large the range is.
    const bool fullTurn = range * kTwoPi >= kTwoPi;
    for (int edge = 0; edge < 4; ++edge) {
        if (edgeOmitted[edge]) {
            continue;
        }
        const Vec2& from = corners[edgeFrom[edge]];
        const Vec2& to = corners[edgeTo[edge]];
        if (fullTurn) {
            _quads.push_back(makeFillTriangle(center, from, to, color));
            continue;
        }
        const float fromAngle = angleOfPoint(center, from);
        float toAngle = angleOfPoint(center, to);
        // Keeps the window increasing. Seen from the middle of a square, the bottom edge runs from
        // 5π/4 to -π/4, which becomes 7π/4.
        if (toAngle < fromAngle) {
            toAngle += kTwoPi;
        }
        // The arc can run past 2π, so each window is also tried a turn away. In a square, start
        // 0.75 with range 0.5 covers 3π/2 to 5π/2 and meets the right edge, -π/4 to π/4, only at
        // 7π/4 to 9π/4. An arc that goes round and ends on its starting edge gives that edge two
        // triangles.
        for (const float shift : {-kTwoPi, 0.0f, kTwoPi}) {
            const float windowStart = fromAngle + shift;
            const float windowEnd = toAngle + shift;
            if (windowStart >= endAngle) {
                continue;
            }
            // The arc covers the edge's first corner; the triangle stops at the end hit if the arc
            // ends within this window.
            if (startAngle <= windowStart) {
                _quads.push_back(makeFillTriangle(center, from, endAngle <= windowEnd ? endHits[edge] : to, color));
            } else if (windowEnd <= startAngle) {
                continue;
            } else if (windowEnd <= endAngle) {
                _quads.push_back(makeFillTriangle(center, startHits[edge], to, color));
            } else {
                _quads.push_back(makeFillTriangle(center, startHits[edge], endHits[edge], color));
            }
        }
    }
}

} // namespace editor
