#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Vec2.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PointArray.h"

namespace qf {

// Moves the target along the cardinal spline through the control points (absolute positions), one equal
// share of the time per segment. Moves made by anything else while it runs stay added to the path. The
// points (retained) must not be empty; a single point keeps the target on it.
class CardinalSplineTo : public ActionInterval {
public:
    // Autoreleased; null for a null or empty point array (logged) or when allocation fails.
    static CardinalSplineTo* create(float duration, PointArray* points, float tension);

    // Without control points until initialised: it then runs without moving its target.
    CardinalSplineTo();
    bool initWithDuration(float duration, PointArray* points, float tension);

    PointArray* getPoints() const { return _points; }
    float getTension() const { return _tension; }

    CardinalSplineTo* clone() const override;
    CardinalSplineTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;
    // Places the target at a point of the path.
    virtual void updatePosition(const Vec2& position);

protected:
    RefPtr<PointArray> _points;
    // Normalised time per segment.
    float _deltaT = 0.0f;
    float _tension = 0.0f;
    Vec2 _previousPosition;
    Vec2 _accumulatedDiff;
};

// The same with points relative to the target's position at start.
class CardinalSplineBy : public CardinalSplineTo {
public:
    static CardinalSplineBy* create(float duration, PointArray* points, float tension);

    CardinalSplineBy() = default;

    CardinalSplineBy* clone() const override;
    // The same path walked back from its end, relative to the end.
    CardinalSplineBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void updatePosition(const Vec2& position) override;

protected:
    Vec2 _startPosition;
};

// A cardinal spline of tension 0.5 through absolute points.
class CatmullRomTo : public CardinalSplineTo {
public:
    static CatmullRomTo* create(float duration, PointArray* points);

    CatmullRomTo() = default;
    bool initWithDuration(float duration, PointArray* points);

    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;
};

// A cardinal spline of tension 0.5 through points relative to the start.
class CatmullRomBy : public CardinalSplineBy {
public:
    static CatmullRomBy* create(float duration, PointArray* points);

    CatmullRomBy() = default;
    bool initWithDuration(float duration, PointArray* points);

    CatmullRomBy* clone() const override;
    CatmullRomBy* reverse() const override;
};

} // namespace qf
