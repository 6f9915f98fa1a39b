#pragma once

#include "core/math/MathUtil.h"
#include "core/math/Vec2.h"

#include <cmath>
#include <string>
#include <vector>

namespace qf {

// Width and height: plain value, trivially copyable.
struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float widthValue, float heightValue) : width(widthValue), height(heightValue) {}

    static const Size ZERO;

    void setSize(float widthValue, float heightValue)
    {
        width = widthValue;
        height = heightValue;
    }

    // Equal within the single-precision epsilon per component.
    bool equals(const Size& other) const
    {
        return std::fabs(width - other.width) < kFloatEpsilon &&
               std::fabs(height - other.height) < kFloatEpsilon;
    }

    Size operator*(float scale) const { return Size(width * scale, height * scale); }
    // A zero divisor gives infinities, as in plain float arithmetic.
    Size operator/(float divisor) const { return Size(width / divisor, height / divisor); }
    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
    bool operator!=(const Size& other) const { return !(*this == other); }
};

// An axis-aligned rectangle: origin then size. Negative sizes are kept as they are, so the
// "minimum" x is always origin.x and the "maximum" x origin.x + width (likewise in y).
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& originValue, const Size& sizeValue) : origin(originValue), size(sizeValue) {}

    static const Rect ZERO;

    void setRect(float x, float y, float width, float height)
    {
        origin.set(x, y);
        size.setSize(width, height);
    }

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Origins equal as Vec2::equals, sizes as Size::equals.
    bool equals(const Rect& other) const { return origin.equals(other.origin) && size.equals(other.size); }
    // All four edges belong to the rectangle.
    bool containsPoint(const Vec2& point) const
    {
        return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() &&
               point.y <= getMaxY();
    }
    // Touching edges count as intersecting.
    bool intersectsRect(const Rect& other) const
    {
        return !(getMaxX() < other.getMinX() || other.getMaxX() < getMinX() ||
                 getMaxY() < other.getMinY() || other.getMaxY() < getMinY());
    }
};

// Text forms of property lists: "{x,y}" for points and sizes, "{{x,y},{w,h}}" for rectangles.
// Text before the first '{' and after the matching '}' is ignored; each parser gives the zero
// value when the text does not parse.

// Splits the text between the first '{' and the first '}' at its ',' into exactly two non-empty
// pieces and stores them in parts. Texts without such braces fail leaving parts alone; a wrong
// number of pieces, or an empty one, clears parts.
bool splitWithForm(const std::string& text, std::vector<std::string>& parts);
Vec2 PointFromString(const std::string& text);
Size SizeFromString(const std::string& text);
Rect RectFromString(const std::string& text);

} // namespace qf
