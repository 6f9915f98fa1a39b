#include "core/math/Polyline.h"

#include <algorithm>
#include <cmath>

namespace qf {

// Angles between the two segments at a point, below which the mitre direction is used turned
// (sharp corner) or as it is (wide corner); straighter points use the chord's normal.
static constexpr float kSharpCorner = 1.2217305f;  // 70 degrees
static constexpr float kWideCorner = 2.9670596f;   // 170 degrees

void qfVertexLineToPolygon(const Vec2* points, float strokeWidth, Vec2* vertices,
                           unsigned int offset, unsigned int count)
{
    const unsigned int total = offset + count;
    if (total <= 1)
        return;

    const float half = strokeWidth * 0.5f;
    for (unsigned int i = offset; i < total; ++i) {
        const Vec2 p = points[i];
        Vec2 perpendicular;
        if (i == 0) {
            perpendicular = (p - points[1]).getNormalized().getPerp();
        } else if (i == total - 1) {
            perpendicular = (points[total - 2] - p).getNormalized().getPerp();
        } else {
            const Vec2 u = (points[i + 1] - p).getNormalized();
            const Vec2 v = (points[i - 1] - p).getNormalized();
            // Rounding can push the dot product of two unit vectors just past ±1.
            const float angle = std::acos(std::max(-1.0f, std::min(1.0f, u.dot(v))));
            const Vec2 mitre = ((u + v) * 0.5f).getNormalized();
            if (angle < kSharpCorner)
                perpendicular = mitre.getPerp();
            else if (angle < kWideCorner)
                perpendicular = mitre;
            else
                perpendicular = (points[i + 1] - points[i - 1]).getNormalized().getPerp();
        }
        vertices[2 * i] = p + perpendicular * half;
        vertices[2 * i + 1] = p - perpendicular * half;
    }

    // Where the strip's quad would twist (its long edges crossing outside the segment), swap the
    // later pair.
    for (unsigned int i = offset == 0 ? 0 : offset - 1; i + 1 < total; ++i) {
        const Vec2 p1 = vertices[2 * i];
        const Vec2 p2 = vertices[2 * i + 1];
        const Vec2 p3 = vertices[2 * i + 2];
        const Vec2 p4 = vertices[2 * i + 3];
        float s = 0.0f;
        const bool crosses = qfVertexLineIntersect(p1.x, p1.y, p4.x, p4.y, p2.x, p2.y, p3.x, p3.y, &s);
        if (!crosses || s < 0.0f || s > 1.0f) {
            vertices[2 * i + 2] = p4;
            vertices[2 * i + 3] = p3;
        }
    }
}

bool qfVertexLineIntersect(float px, float py, float qx, float qy, float rx, float ry, float sx,
                           float sy, float* t)
{
    if ((px == qx && py == qy) || (rx == sx && ry == sy))
        return false;

    // Move P to the origin and turn PQ onto the positive x axis.
    qx -= px;
    qy -= py;
    rx -= px;
    ry -= py;
    sx -= px;
    sy -= py;
    const float distance = std::sqrt(qx * qx + qy * qy);
    const float cosine = qx / distance;
    const float sine = qy / distance;

    float turned = rx * cosine + ry * sine;
    ry = ry * cosine - rx * sine;
    rx = turned;
    turned = sx * cosine + sy * sine;
    sy = sy * cosine - sx * sine;
    sx = turned;

    if (ry == sy)
        return false;

    *t = (sx + (rx - sx) * sy / (sy - ry)) / distance;
    return true;
}

} // namespace qf
