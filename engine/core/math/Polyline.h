#pragma once

#include "core/math/Vec2.h"

namespace qf {

// Turns a polyline into a triangle strip of two vertices per point, stroke width wide (motion
// streaks). points[0, offset + count) exist; only points from offset on are computed, and their
// vertices (2 per point) written, the earlier ones being read as neighbours.
void qfVertexLineToPolygon(const Vec2* points, float strokeWidth, Vec2* vertices,
                           unsigned int offset, unsigned int count);

// Where the line through R and S crosses the line through P and Q, as the parameter t along PQ
// (0 at P, 1 at Q). False when either pair of points coincides or the lines are parallel.
bool qfVertexLineIntersect(float px, float py, float qx, float qy, float rx, float ry, float sx,
                           float sy, float* t);

} // namespace qf
