#include "renderer/VisibleArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qf {

bool sidesShown(const Mat4& clip, float zLow, float zHigh, HalfPlane sides[4])
{
    const float* m = clip.m;
    // The plane's map to (x, y, w) is the 3 × 3 matrix of columns x, y and 1 (at the middle z).
    const double zMiddle = (static_cast<double>(zLow) + zHigh) / 2;
    const double h[3][3] = {{m[0], m[4], m[8] * zMiddle + m[12]},
                            {m[1], m[5], m[9] * zMiddle + m[13]},
                            {m[3], m[7], m[11] * zMiddle + m[15]}};
    const double determinant = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                               h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                               h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
    double columnLengths = 1;
    for (int column = 0; column < 3; ++column) {
        columnLengths *= std::hypot(h[0][column], h[1][column], h[2][column]);
    }
    if (!(std::fabs(determinant) > 1e-9 * columnLengths)) {
        return false;
    }
    // Clip x is row 0 (m[0], m[4], m[8], m[12]), clip y row 1, w row 3.
    int side = 0;
    for (int axis = 0; axis < 2; ++axis) {
        for (const double sign : {1.0, -1.0}) {
            const double zTerm = m[11] + sign * m[8 + axis];
            sides[side++] = {m[3] + sign * m[axis], m[7] + sign * m[4 + axis],
                             m[15] + sign * m[12 + axis] + std::max(zTerm * zLow, zTerm * zHigh)};
        }
    }
    return true;
}

void clipPolygon(PlanePolygon* polygon, const HalfPlane& side)
{
    // A corner more than a convex polygon can have comes only from rounding along a nearly flat one,
    // and is left out rather than written past the array.
    constexpr int kCapacity = static_cast<int>(std::size(PlanePolygon{}.points));
    PlanePolygon kept{{}, 0};
    const auto keep = [&kept](const PlanePoint& point) {
        if (kept.count < kCapacity) {
            kept.points[kept.count++] = point;
        }
    };
    for (int i = 0; i < polygon->count; ++i) {
        const PlanePoint& from = polygon->points[i];
        const PlanePoint& to = polygon->points[(i + 1) % polygon->count];
        const double fromValue = side.a * from.x + side.b * from.y + side.c;
        const double toValue = side.a * to.x + side.b * to.y + side.c;
        if (fromValue >= 0) {
            keep(from);
        }
        if ((fromValue >= 0) != (toValue >= 0)) {
            const double t = fromValue / (fromValue - toValue);
            keep({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
        }
    }
    *polygon = kept;
}

namespace {

// rectShown where w does not change over the plane (every orthographic view, and a perspective one of
// a node lying flat in it): the rectangle's box in clip space against the square |x|, |y| < w. Exact
// for a rectangle that stays upright; a turned one may count as shown when its box only is.
bool affineRectShown(const float* m, const Rect& rect)
{
    const double area = static_cast<double>(m[0]) * m[5] - static_cast<double>(m[1]) * m[4];
    const double w = m[15];
    if (!(area != 0 && w > 0)) {
        return false;
    }
    const double halfWidth = rect.size.width / 2.0;
    const double halfHeight = rect.size.height / 2.0;
    const double centreX = rect.origin.x + halfWidth;
    const double centreY = rect.origin.y + halfHeight;
    const double x = m[0] * centreX + m[4] * centreY + m[12];
    const double y = m[1] * centreX + m[5] * centreY + m[13];
    const double extentX = std::fabs(m[0] * halfWidth) + std::fabs(m[4] * halfHeight);
    const double extentY = std::fabs(m[1] * halfWidth) + std::fabs(m[5] * halfHeight);
    return std::fabs(x) - extentX < w && std::fabs(y) - extentY < w;
}

} // namespace

PlaneWindow planeWindowOf(const Mat4& view)
{
    // Clip x = m0·x + m12 and clip y = m5·y + m13 over the plane, with w = m15: the plane shows where
    // |m0·x + m12| < w and |m5·y + m13| < w, an upright window about (−m12 / m0, −m13 / m5).
    const float* m = view.m;
    PlaneWindow window;
    if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[0] == 0 || m[5] == 0 || !(m[15] > 0)) {
        return window;
    }
    window.valid = true;
    window.centreX = -m[12] / m[0];
    window.centreY = -m[13] / m[5];
    window.halfWidth = m[15] / std::fabs(m[0]);
    window.halfHeight = m[15] / std::fabs(m[5]);
    return window;
}

bool rectShown(const Mat4& clip, const Rect& rect)
{
    if (clip.m[3] == 0 && clip.m[7] == 0) {
        return affineRectShown(clip.m, rect);
    }
    HalfPlane sides[4];
    if (!sidesShown(clip, 0.0f, 0.0f, sides)) {
        return false;
    }
    const double left = rect.getMinX();
    const double right = rect.getMaxX();
    const double bottom = rect.getMinY();
    const double top = rect.getMaxY();
    PlanePolygon shown{{{left, bottom}, {right, bottom}, {right, top}, {left, top}}, 4};
    for (const HalfPlane& side : sides) {
        clipPolygon(&shown, side);
    }
    if (shown.count == 0) {
        return false;
    }
    // The mean of the corners lies inside a polygon with an area, and on the side it touches for one
    // that only touches a side.
    PlanePoint mean{0, 0};
    for (int i = 0; i < shown.count; ++i) {
        mean.x += shown.points[i].x / shown.count;
        mean.y += shown.points[i].y / shown.count;
    }
    return std::all_of(std::begin(sides), std::end(sides), [&mean](const HalfPlane& side) {
        return side.a * mean.x + side.b * mean.y + side.c > 0;
    });
}

} // namespace qf
