#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace editor {

// Ear clipping of a simple polygon of count points, read as (x, y) at coordinates[i · stride]: appends
// the triangles' indices (relative to the first point) to indices. Either winding works. Returns false
// for fewer than 3 points and when no further ear can be found (a self-intersecting or degenerate
// polygon); the triangles found until then stay appended. Always ends: each ear search is bounded.
bool triangulatePolygon(const float* coordinates, int count, size_t stride, std::vector<uint32_t>* indices);

// Signed area: positive for counter-clockwise points.
float polygonArea(const float* coordinates, int count, size_t stride);

// Whether (px, py) lies in the triangle (a, b, d) given counter-clockwise; points on an edge count as
// inside.
bool insideTriangle(float ax, float ay, float bx, float by, float dx, float dy, float px, float py);

} // namespace editor
