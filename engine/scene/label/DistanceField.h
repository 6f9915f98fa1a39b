#pragma once

#include <vector>

namespace qf {

// The signed distance field of a glyph's 8-bit coverage (width × height, rows from the top), made with
// the anti-aliased Euclidean distance transform: (width + 2 × spread) × (height + 2 × spread) bytes, the
// glyph placed spread columns from the left and in the top rows. 128 lies on the glyph's edge, larger
// values inside, smaller outside, 16 levels a pixel (0 and 255 eight pixels away).
std::vector<unsigned char> makeDistanceField(const unsigned char* coverage, int width, int height, int spread);

} // namespace qf
