#pragma once

// Conversions the label's files share. Private to the label.

#include "core/math/Colors.h"
#include "platform/ios/Device.h"

#include <climits>
#include <cmath>

namespace qf {

// The largest font, outline and side a label draws: what a text bitmap can show.
constexpr float kMaxLabelFontSize = static_cast<float>(Device::kMaxTextFontSize);
constexpr float kMaxLabelSide = static_cast<float>(Device::kMaxTextBitmapSide);

inline Color4F toColor4F(const Color4B& color)
{
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

// value truncated toward zero and limited to [low, high]; NaN gives 0. Values from script may lie
// outside any integer range.
inline int truncatedToInt(float value, int low = INT_MIN, int high = INT_MAX)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double truncated = std::trunc(static_cast<double>(value));
    if (truncated <= low) {
        return low;
    }
    if (truncated >= high) {
        return high;
    }
    return static_cast<int>(truncated);
}

// A size from script as one a label can draw, said in a line when it was not: values below lowest
// give lowest, values past largest (infinity too) largest, and NaN 0 (or the nearest end). Clamped before any layout, so
// that no hostile size makes an enormous picture, and setting the same size again changes nothing.
float drawableSize(const char* what, float value, float lowest, float largest);

} // namespace qf
