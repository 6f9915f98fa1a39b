#pragma once

#include "core/base/Ref.h"
#include "core/math/Vec2.h"

#include <cstdint>

namespace qf {

// One finger on the screen, created and updated by the GL view; touch events only point to it.
// Points are kept in view coordinates; the getLocation family converts them to GL coordinates through
// the director. Main thread only.
class Touch : public Ref {
public:
    Touch();
    ~Touch() override;

    // The previous point becomes the old point and the point becomes (x, y); the first call also
    // makes (x, y) the start and previous point. Forces become 0.
    void setTouchInfo(int32_t id, float x, float y);
    // As above, storing the two forces.
    void setTouchInfo(int32_t id, float x, float y, float force, float maxForce);

    int32_t getID() const { return _id; }
    float getCurrentForce() const { return _currentForce; }
    float getMaxForce() const { return _maxForce; }

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // getLocation() minus getPreviousLocation().
    Vec2 getDelta() const;

private:
    int32_t _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    float _currentForce = 0.0f;
    float _maxForce = 0.0f;
};

} // namespace qf
