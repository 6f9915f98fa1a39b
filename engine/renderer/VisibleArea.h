#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"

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

} // namespace qf
