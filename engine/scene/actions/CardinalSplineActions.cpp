/*
 * Moves a node along a curve by working out, at each update, the path point for the normalised
 * time and handing it to the virtual updatePosition. startWithTarget has to run first, since it
 * sets the time share per segment and the position from which outside moves are measured. The
 * relative variants add the start position when a point is placed and rebuild their points when
 * reversed. Creation, cloning and reversal all pass through the same validating init, so a null or
 * empty point array ends as a null action.
 */
#include "scene/actions/CardinalSplineActions.h"

#include "core/base/Log.h"
#include "scene/Node.h"

namespace qf {

namespace {

// Gives cardinalSplineAt a tangent scale of (1 − 0.5) × 0.5 = 0.25.
constexpr float kCatmullRomTension = 0.5f;

template <class Spline>
Spline* createSpline(float duration, PointArray* points, float tension)
{
    // The call is qualified because the two-argument initWithDuration of the Catmull-Rom classes
    // hides the three-argument one.
    return createAutoreleased<Spline>(
        [&](Spline* made) { return made->CardinalSplineTo::initWithDuration(duration, points, tension); });
}

// The path of relative points walked back from its end, relative to the end: (0, 0), A, B gives
// (0, 0), A − B, −B. Null for an empty array.
PointArray* reversedRelativePath(const PointArray* points)
{
    std::vector<Vec2> path = points->getControlPoints();
    if (path.empty()) {
        return nullptr;
    }
    // Absolute points to the differences between neighbours, in reverse order.
    Vec2 previous = path.front();
    for (size_t index = 1; index < path.size(); ++index) {
        // Kept before path[index] is overwritten, because the next difference needs the original
        // point.
        const Vec2 current = path[index];
        path[index] = current - previous;
        previous = current;
    }
    std::vector<Vec2> reversed(path.rbegin(), path.rend());
    // The first point moves to the front, negated, and the negated differences add up from there.
    Vec2 position = -reversed.back();
    reversed.pop_back();
    reversed.insert(reversed.begin(), position);
    // For (0, 0), (10, 0), (10, 5) the array now holds (0, 0), (0, 5), (10, 0), and the sums turn
    // it into (0, 0), (0, −5), (−10, −5).
    for (size_t index = 1; index < reversed.size(); ++index) {
        position = -reversed[index] + position;
        reversed[index] = position;
    }
    PointArray* result = PointArray::create(0);
    if (result) {
        result->setControlPoints(std::move(reversed));
    }
    return result;
}

} // namespace

// CardinalSplineTo

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension)
{
    return createSpline<CardinalSplineTo>(duration, points, tension);
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension)
{
    // All checks come before the first assignment, so a refused call leaves the action as it was.
    if (!points || points->count() == 0) {
        log("CardinalSplineTo::initWithDuration error: the spline needs at least one control point");
        return false;
    }
    if (!finiteArguments("CardinalSplineTo::initWithDuration", {tension})) {
        return false;
    }
    for (std::ptrdiff_t index = 0; index < points->count(); ++index) {
        const Vec2 point = points->getControlPointAtIndex(index);
        if (!finiteArguments("CardinalSplineTo::initWithDuration", {point.x, point.y})) {
            return false;
        }
    }
    ActionInterval::initWithDuration(duration);
    // The array is shared, not copied: later edits to it also change the path of this action.
    _points = points;
    _tension = tension;
    return true;
}

CardinalSplineTo::CardinalSplineTo() : _points(PointArray::create(0)) {}

CardinalSplineTo* CardinalSplineTo::clone() const
{
    // The clone gets its own copy of the points. An action without points clones to null, because
    // the init refuses the empty array.
    return create(_duration, _points->clone(), _tension);
}

CardinalSplineTo* CardinalSplineTo::reverse() const
{
    return create(_duration, _points->reverse(), _tension);
}

void CardinalSplineTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Five points give 0.25. A single point gives infinity, which update never reads, as it uses
    // the share only for two or more points.
    _deltaT = 1.0f / static_cast<float>(_points->count() - 1);
    _previousPosition = target ? target->getPosition() : Vec2::ZERO;
    _accumulatedDiff = Vec2::ZERO;
}

void CardinalSplineTo::update(float time)
{
    const std::ptrdiff_t count = _points->count();
    if (!_target || count == 0) {
        return;
    }
    std::ptrdiff_t segment = 0;
    float localTime = 0.0f;
    // Taken apart so the path ends exactly on the last point: segment and segment + 1 both clamp
    // to it, and local time 1 selects the latter.
    if (time == 1.0f) {
        segment = count - 1;
        localTime = 1.0f;
    } else if (count > 1) {
        // With a share of 0.25, time 0.6 gives segment 2 and local time (0.6 − 0.5) / 0.25 = 0.4,
        // between points 2 and 3.
        segment = static_cast<std::ptrdiff_t>(time / _deltaT);
        localTime = (time - _deltaT * static_cast<float>(segment)) / _deltaT;
    }

    Vec2 position = cardinalSplineAt(
        _points->getControlPointAtIndex(segment - 1), _points->getControlPointAtIndex(segment),
        _points->getControlPointAtIndex(segment + 1), _points->getControlPointAtIndex(segment + 2), _tension,
        localTime);

    // A difference from the last placed position is an outside move. One of (3, 0) shifts this and
    // all later positions by 3 in x, until the next start clears the sum.
    const Vec2 moved = _target->getPosition() - _previousPosition;
    if (moved.x != 0.0f || moved.y != 0.0f) {
        _accumulatedDiff += moved;
    }
    position += _accumulatedDiff;
    updatePosition(position);
}

void CardinalSplineTo::updatePosition(const Vec2& position)
{
    _target->setPosition(position);
    _previousPosition = position;
}

// CardinalSplineBy

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension)
{
    return createSpline<CardinalSplineBy>(duration, points, tension);
}

CardinalSplineBy* CardinalSplineBy::clone() const
{
    return create(_duration, _points->clone(), _tension);
}

CardinalSplineBy* CardinalSplineBy::reverse() const
{
    // Merely reversing the order would begin the path at the old end's offset instead of at the
    // target.
    return create(_duration, reversedRelativePath(_points), _tension);
}

void CardinalSplineBy::startWithTarget(Node* target)
{
    CardinalSplineTo::startWithTarget(target);
    _startPosition = target ? target->getPosition() : Vec2::ZERO;
}

void CardinalSplineBy::updatePosition(const Vec2& position)
{
    const Vec2 placed = position + _startPosition;
    _target->setPosition(placed);
    // The remembered position includes the start; without it the next update would take the start
    // offset for an outside move and add it again.
    _previousPosition = placed;
}

// CatmullRomTo, CatmullRomBy

CatmullRomTo* CatmullRomTo::create(float duration, PointArray* points)
{
    return createSpline<CatmullRomTo>(duration, points, kCatmullRomTension);
}

bool CatmullRomTo::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, kCatmullRomTension);
}

CatmullRomTo* CatmullRomTo::clone() const
{
    // Overridden to keep the copy's type; create supplies the fixed tension.
    return create(_duration, _points->clone());
}

CatmullRomTo* CatmullRomTo::reverse() const
{
    return create(_duration, _points->reverse());
}

CatmullRomBy* CatmullRomBy::create(float duration, PointArray* points)
{
    return createSpline<CatmullRomBy>(duration, points, kCatmullRomTension);
}

bool CatmullRomBy::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, kCatmullRomTension);
}

CatmullRomBy* CatmullRomBy::clone() const
{
    return create(_duration, _points->clone());
}

CatmullRomBy* CatmullRomBy::reverse() const
{
    return create(_duration, reversedRelativePath(_points));
}

} // namespace qf
