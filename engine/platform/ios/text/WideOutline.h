#pragma once

#include "platform/ios/text/DeviceTextLayout.h"

#include <cairo.h>

namespace qf {

// Paints, in the cairo context's source, every pixel within outlineWidth pixels of the glyphs of the
// layout's measured lines, placed as DeviceTextLayout::draw places them from (x, y) in boxWidth: the
// outline a stroke twice as wide would draw, found from the glyphs' coverage by a distance transform,
// so that it costs what the part of the picture painted holds (device pixels from left, top, width by
// height), however wide the outline and however many the glyphs. False, with a line in the log, when
// there is no memory for it. Main thread only.
bool paintWideOutline(cairo_t* cairo, const DeviceTextLayout& layout, float x, float y, float boxWidth,
                      TextHorizontalAlign align, float outlineWidth, int left, int top, int width, int height);

} // namespace qf
