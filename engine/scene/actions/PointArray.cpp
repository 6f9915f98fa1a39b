/*
 * Stores control points and evaluates one segment of a curve through them. Reads and inserts clamp
 * their index, while replacing and removing ignore one outside the array. The clamped read lets a
 * spline ask for the neighbours of its end segments: index −1 gives the first point, and count()
 * the last.
 */
#include "scene/actions/PointArray.h"

#include "core/base/RefPtr.h"

#include <algorithm>
#include <utility>

namespace qf {

namespace {

// Only an initial reserve; a clone of more points grows beyond it.
constexpr std::ptrdiff_t kCloneCapacity = 10;

} // namespace

PointArray* PointArray::create(std::ptrdiff_t capacity)
{
    return createAutoreleased<PointArray>([capacity](PointArray* made) { return made->initWithCapacity(capacity); });
}

bool PointArray::initWithCapacity(std::ptrdiff_t capacity)
{
    // A negative capacity cast to size_t would become a huge request, so values below 1 reserve
    // nothing.
    if (capacity >= 1) {
        _controlPoints.reserve(static_cast<size_t>(capacity));
    }
    return true;
}

void PointArray::addControlPoint(const Vec2& point)
{
    _controlPoints.push_back(point);
}

void PointArray::insertControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    // count() itself is allowed and means the end: with three points, 7 becomes 3 and −2 becomes
    // 0.
    const std::ptrdiff_t position = std::clamp<std::ptrdiff_t>(index, 0, count());
    _controlPoints.insert(_controlPoints.begin() + position, point);
}

Vec2 PointArray::getControlPointAtIndex(std::ptrdiff_t index) const
{
    // Needed before the clamp, whose upper bound would be −1, below its lower bound.
    if (_controlPoints.empty()) {
        return Vec2::ZERO;
    }
    return _controlPoints[static_cast<size_t>(std::clamp<std::ptrdiff_t>(index, 0, count() - 1))];
}

void PointArray::replaceControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    if (index >= 0 && index < count()) {
        _controlPoints[static_cast<size_t>(index)] = point;
    }
}

void PointArray::removeControlPointAtIndex(std::ptrdiff_t index)
{
    if (index >= 0 && index < count()) {
        _controlPoints.erase(_controlPoints.begin() + index);
    }
}

PointArray* PointArray::reverse() const
{
    PointArray* reversed = create(0);
    if (reversed) {
        reversed->_controlPoints.assign(_controlPoints.rbegin(), _controlPoints.rend());
    }
    return reversed;
}

PointArray* PointArray::clone() const
{
    PointArray* copy = create(kCloneCapacity);
    if (copy) {
        copy->_controlPoints.insert(copy->_controlPoints.end(), _controlPoints.begin(), _controlPoints.end());
    }
    return copy;
}

Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Scales the tangents. At tension 0.5 and t = 0.5 it is 0.25, and the weights are −0.03125,
    // 0.53125, 0.53125 and −0.03125.
    const float s = (1.0f - tension) * 0.5f;
    const float b1 = s * ((2.0f * t2 - t3) - t);
    const float b2 = s * (t2 - t3) + (2.0f * t3 - 3.0f * t2 + 1.0f);
    const float b3 = s * (t3 - 2.0f * t2 + t) + (3.0f * t2 - 2.0f * t3);
    const float b4 = s * (t3 - t2);
    return Vec2(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

} // namespace qf
