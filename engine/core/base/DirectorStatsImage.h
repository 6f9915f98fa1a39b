#pragma once

#include <cstddef>

namespace qf {

// The glyphs of the statistics display: a PNG holding one row of 12 × 32-pixel cells for consecutive
// character codes, the first cell holding '.'.
extern const unsigned char qf_fps_images_png[];
size_t qf_fps_images_len();

} // namespace qf
