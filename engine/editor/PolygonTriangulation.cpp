/*
 * Cuts a polygon into triangles by removing one convex corner at a time. triangulatePolygon keeps
 * a list of the original point numbers, put into counter-clockwise order by the sign of
 * polygonArea, and moves a window of three neighbours u, v, w around it. snipEar judges each
 * window and asks insideTriangle about the other remaining points; an accepted corner v is emitted
 * and leaves the list. No state survives a call.
 */
#include "editor/PolygonTriangulation.h"

#include <algorithm>

namespace editor {

namespace {

struct Point {
    float x, y;
};

Point pointAt(const float* coordinates, size_t stride, int index)
{
    // stride counts floats, not bytes: tightly packed (x, y) pairs use 2.
    const float* at = coordinates + static_cast<size_t>(index) * stride;
    return {at[0], at[1]};
}

// Whether the corner (u, v, w) of the working list is an ear: convex, with no other point inside.
bool snipEar(const float* coordinates, size_t stride, const std::vector<int>& working, int nv, int u, int v, int w)
{
    const Point a = pointAt(coordinates, stride, working[u]);
    const Point b = pointAt(coordinates, stride, working[v]);
    const Point d = pointAt(coordinates, stride, working[w]);
    // Twice the signed area: (0,0), (1,0), (1,1) gives 1. Reflex and collinear corners fall below
    // the threshold, which holds only while the list runs counter-clockwise.
    if ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x) < 1e-10f) {
        return false;
    }
    // Points outside the triangle's bounding box cannot lie in it: a cheap test first.
    const float left = std::min({a.x, b.x, d.x});
    const float right = std::max({a.x, b.x, d.x});
    const float bottom = std::min({a.y, b.y, d.y});
    const float top = std::max({a.y, b.y, d.y});
    for (int p = 0; p < nv; ++p) {
        if (p == u || p == v || p == w) {
            continue;
        }
        const Point point = pointAt(coordinates, stride, working[p]);
        if (point.x < left || point.x > right || point.y < bottom || point.y > top) {
            continue;
        }
        if (insideTriangle(a.x, a.y, b.x, b.y, d.x, d.y, point.x, point.y)) {
            return false;
        }
    }
    return true;
}

} // namespace

float polygonArea(const float* coordinates, int count, size_t stride)
{
    float area = 0;
    // previous starts at the last point, so the closing edge is summed too.
    for (int previous = count - 1, i = 0; i < count; previous = i++) {
        const Point p = pointAt(coordinates, stride, previous);
        const Point q = pointAt(coordinates, stride, i);
        area += p.x * q.y - q.x * p.y;
    }
    return area * 0.5f;
}

bool insideTriangle(float ax, float ay, float bx, float by, float dx, float dy, float px, float py)
{
    const auto cross = [](float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; };
    return cross(dx - bx, dy - by, px - bx, py - by) >= 0 && cross(ax - dx, ay - dy, px - dx, py - dy) >= 0 &&
           cross(bx - ax, by - ay, px - ax, py - ay) >= 0;
}

bool triangulatePolygon(const float* coordinates, int count, size_t stride, std::vector<uint32_t>* indices)
{
    if (count < 3) {
        return false;
    }
    std::vector<int> working(static_cast<size_t>(count));
    const bool counterClockwise = polygonArea(coordinates, count, stride) > 0;
    for (int i = 0; i < count; ++i) {
        // A clockwise square becomes 3, 2, 1, 0; the entries keep the caller's numbering.
        working[static_cast<size_t>(i)] = counterClockwise ? i : count - 1 - i;
    }
    int nv = count;
    // Two rounds without an ear end the search; every cut renews the budget.
    int tries = 2 * nv;
    // Makes the first window u = nv - 1, v = 0, w = 1.
    int v = nv - 1;
    while (nv > 2) {
        if (tries <= 0) {
            return false;
        }
        int u = v < nv ? v : 0;
        v = u + 1 < nv ? u + 1 : 0;
        const int w = v + 1 < nv ? v + 1 : 0;
        if (snipEar(coordinates, stride, working, nv, u, v, w)) {
            indices->push_back(static_cast<uint32_t>(working[u]));
            indices->push_back(static_cast<uint32_t>(working[v]));
            indices->push_back(static_cast<uint32_t>(working[w]));
            // The old w slides into position v, or is at 0 after a wrap, and becomes the next u.
            working.erase(working.begin() + v);
            --nv;
            tries = 2 * nv;
        } else {
            --tries;
        }
    }
    return true;
}

} // namespace editor
