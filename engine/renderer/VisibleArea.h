#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qf {

// What a target shows of a node's plane, for the nodes that skip what cannot be seen. "clip" is the
// matrix from the node's own space to the clip space of the target being drawn into (the target's
// projection times the node's transform), where a point shows when |x| and |y| are at most w.

// The points p of the node's plane with a·p.x + b·p.y + c ≥ 0.
struct HalfPlane {
    double a;
    double b;
    double c;
};

struct PlanePoint {
    double x;
    double y;
};

// A convex polygon of the plane: a rectangle cut by up to four half-planes has at most eight corners.
struct PlanePolygon {
    PlanePoint points[8];
    int count;
};

// What clip shows of the plane z = zLow … zHigh: the four sides -w ≤ x, x ≤ w, -w ≤ y, y ≤ w of clip
// space, each loosened to hold wherever it holds for some z in the range. False when clip flattens the
// plane, which then shows nothing.
bool sidesShown(const Mat4& clip, float zLow, float zHigh, HalfPlane sides[4]);

// The part of polygon on the side's non-negative side (one step of clipping a convex polygon).
void clipPolygon(PlanePolygon* polygon, const HalfPlane& side);

// Whether some point of rect, in the plane z = 0, lies strictly inside what clip shows: a rectangle
// that only touches the target's edge, or one flattened to a line, shows nothing. Where clip keeps w
// the same over the plane (orthographic views, flat nodes under a perspective one) a turned rectangle
// counts as shown when its bounding box is.
bool rectShown(const Mat4& clip, const Rect& rect);

// What a view shows of the plane z = 0 when it maps that plane to clip space without turning,
// shearing or tilting it (every screen view, and a camera or render texture that does not turn):
// an upright window of the plane, centre and half extents in the plane's own units. Not valid
// for any other view, nor for one that shows nothing.
struct PlaneWindow {
    bool valid = false;
    float centreX = 0;
    float centreY = 0;
    float halfWidth = 0;
    float halfHeight = 0;
};

PlaneWindow planeWindowOf(const Mat4& view);

// A projection culling tests against, with its key and what it shows of the plane when upright.
struct VisibleView {
    Mat4 projection;
    uint64_t key;
    PlaneWindow window;
};

// Whether transform keeps the plane z = 0 flat and in place: its rows z and w take nothing from x
// and y, and it moves nothing off z = 0 or off w = 1. Signs of zero do not count.
inline bool keepsPlaneFlat(const Mat4& transform)
{
    const auto bits = [&transform](int index) {
        uint32_t value;
        std::memcpy(&value, &transform.m[index], sizeof value);
        return value;
    };
    return ((bits(2) | bits(3) | bits(6) | bits(7) | bits(14)) << 1) == 0 && transform.m[15] == 1.0f;
}

// rectShown(view × transform, rect), with the window of the view (planeWindowOf): where the window is
// valid and the transform keeps the plane flat, the rectangle's bounding box under the transform is
// held against the window in the plane, with no clip-space matrix made.
inline bool rectShown(const Mat4& view, const PlaneWindow& window, const Mat4& transform, const Rect& rect)
{
    if (!window.valid || !keepsPlaneFlat(transform)) {
        return rectShown(view * transform, rect);
    }
    const float* m = transform.m;
    if (m[0] * m[5] - m[1] * m[4] == 0) {
        return false;
    }
    const float halfWidth = rect.size.width / 2;
    const float halfHeight = rect.size.height / 2;
    const float centreX = rect.origin.x + halfWidth;
    const float centreY = rect.origin.y + halfHeight;
    const float x = m[0] * centreX + m[4] * centreY + m[12] - window.centreX;
    const float y = m[1] * centreX + m[5] * centreY + m[13] - window.centreY;
    const float extentX = std::fabs(m[0] * halfWidth) + std::fabs(m[4] * halfHeight);
    const float extentY = std::fabs(m[1] * halfWidth) + std::fabs(m[5] * halfHeight);
    return std::fabs(x) - extentX < window.halfWidth && std::fabs(y) - extentY < window.halfHeight;
}

} // namespace qf
