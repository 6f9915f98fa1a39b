#pragma once

#include "core/base/Ref.h"
#include "core/math/Vec2.h"
#include "scene/Clonable.h"

#include <cstddef>
#include <vector>

namespace qf {

// An ordered list of control points, held by value. The spline actions and the draw node read curves
// through it. Main thread only.
class PointArray : public Ref, public Clonable {
public:
    // Autoreleased, with room reserved for capacity points; null when allocation fails.
    static PointArray* create(std::ptrdiff_t capacity);

    PointArray() = default;
    bool initWithCapacity(std::ptrdiff_t capacity);

    void addControlPoint(const Vec2& point);
    // Inserts before the point at index; an index past the end (or below 0) appends (or prepends).
    void insertControlPoint(const Vec2& point, std::ptrdiff_t index);
    // The point at index clamped into the array: below 0 the first, past the end the last; (0, 0) for
    // an empty array.
    Vec2 getControlPointAtIndex(std::ptrdiff_t index) const;
    // An index outside the array changes nothing.
    void replaceControlPoint(const Vec2& point, std::ptrdiff_t index);
    void removeControlPointAtIndex(std::ptrdiff_t index);
    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(_controlPoints.size()); }

    // New autoreleased arrays: the points in reverse order / in the same order.
    PointArray* reverse() const;
    PointArray* clone() const override;

    const std::vector<Vec2>& getControlPoints() const { return _controlPoints; }
    void setControlPoints(std::vector<Vec2> controlPoints) { _controlPoints = std::move(controlPoints); }

private:
    std::vector<Vec2> _controlPoints;
};

// The point of the cardinal spline through p1 (t = 0) and p2 (t = 1), with p0 and p3 shaping the
// tangents: tension 0 gives a Catmull-Rom-like curve of tangent scale 0.5, tension 1 the straight
// segment. The four weights always sum to 1.
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

} // namespace qf
