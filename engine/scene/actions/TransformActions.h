#pragma once

#include "core/math/Vec3.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Interval actions that turn, skew or scale the target (angles in degrees). The To classes aim at a final
// value read against the target's value at every start; the By classes change it by an amount.

// Turns the target's rotation skews to destination angles the shortest way (at most 180 degrees).
class RotateTo : public ActionInterval {
public:
    // Autoreleased; null when allocation fails (as every create below).
    static RotateTo* create(float duration, float dstAngle);
    static RotateTo* create(float duration, float dstAngleX, float dstAngleY);

    RotateTo() = default;
    bool initWithDuration(float duration, float dstAngleX, float dstAngleY);

    RotateTo* clone() const override;
    // Null.
    RotateTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    Vec3 _dstAngle;
    Vec3 _startAngle;
    Vec3 _diffAngle;
};

// Turns the target's rotation skews by angles.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleX, float deltaAngleY);

    RotateBy() = default;
    bool initWithDuration(float duration, float deltaAngle);
    bool initWithDuration(float duration, float deltaAngleX, float deltaAngleY);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    Vec3 _deltaAngle;
    Vec3 _startAngle;
};

// Skews the target to angles, the way of at most 180 degrees from the start (read modulo 180 for x and
// modulo 360 for y).
class SkewTo : public ActionInterval {
public:
    static SkewTo* create(float duration, float skewX, float skewY);

    SkewTo() = default;
    bool initWithDuration(float duration, float skewX, float skewY);

    SkewTo* clone() const override;
    // Null.
    SkewTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    // A SkewBy's deltas.
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _startSkewX = 0.0f;
    float _startSkewY = 0.0f;
    float _endSkewX = 0.0f;
    float _endSkewY = 0.0f;
    float _deltaX = 0.0f;
    float _deltaY = 0.0f;
};

// Skews the target by angles.
class SkewBy : public SkewTo {
public:
    static SkewBy* create(float duration, float deltaSkewX, float deltaSkewY);

    SkewBy() = default;
    bool initWithDuration(float duration, float deltaSkewX, float deltaSkewY);

    SkewBy* clone() const override;
    SkewBy* reverse() const override;
    void startWithTarget(Node* target) override;
};

// Scales the target to factors per axis; the two-factor forms aim at z 1.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    static ScaleTo* create(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleTo() = default;
    bool initWithDuration(float duration, float scale);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleTo* clone() const override;
    // Null.
    ScaleTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    Vec3 _startScale;
    Vec3 _endScale;
    Vec3 _deltaScale;
};

// Multiplies the target's scale by factors per axis; its reverse divides (a factor of 0 gives infinity).
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    static ScaleBy* create(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleBy() = default;

    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;
};

} // namespace qf
