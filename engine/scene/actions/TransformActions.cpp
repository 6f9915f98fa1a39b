/*
 * Turns, skews and scales a node by linear interpolation: startWithTarget records the start values
 * and the differences, and update writes start + difference × time. The By classes for skew and
 * scale reuse the To classes and replace the differences after the base start has run, so that
 * order matters. Unlike the position actions, these do not stack: each update writes values
 * computed from the recorded start, which overrides changes made to the same property in between.
 */
#include "scene/actions/TransformActions.h"

#include "scene/Node.h"

#include <cmath>

namespace qf {

namespace {

// The start reduced into (−period, period) keeping its sign, so fmodf(−190, −360) stays −190.
float reducedStart(float start, float period)
{
    // The result of fmod takes the sign of its first argument, so 450 with a period of 360 gives
    // 90 and -450 gives -90.
    return start > 0.0f ? std::fmod(start, period) : std::fmod(start, -period);
}

// The difference brought into [−180, 180], first from above and then from below.
float shortestTurn(float difference)
{
    // Going from 10 to 350 is a difference of 340, which becomes -20, a short turn back through
    // zero. Exactly 180 or -180 is left alone, so a half turn keeps its direction.
    if (difference > 180.0f) {
        difference -= 360.0f;
    }
    if (difference < -180.0f) {
        difference += 360.0f;
    }
    return difference;
}

} // namespace

// RotateTo

RotateTo* RotateTo::create(float duration, float dstAngle)
{
    return createIntervalAction<RotateTo>(duration, dstAngle, dstAngle);
}

RotateTo* RotateTo::create(float duration, float dstAngleX, float dstAngleY)
{
    return createIntervalAction<RotateTo>(duration, dstAngleX, dstAngleY);
}

bool RotateTo::initWithDuration(float duration, float dstAngleX, float dstAngleY)
{
    if (!finiteArguments("RotateTo::initWithDuration", {dstAngleX, dstAngleY})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    // The third component is filler: update reads only x and y.
    _dstAngle.set(dstAngleX, dstAngleY, 0.0f);
    return true;
}

RotateTo* RotateTo::clone() const
{
    return create(_duration, _dstAngle.x, _dstAngle.y);
}

RotateTo* RotateTo::reverse() const
{
    return nullptr;
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target) {
        return;
    }
    _startAngle.set(reducedStart(target->getRotationSkewX(), 360.0f), reducedStart(target->getRotationSkewY(), 360.0f),
                    0.0f);
    // From 350 to 10 the difference of -340 becomes 20, so the node finishes at 370: the same
    // direction as 10, but not the same number.
    _diffAngle.set(shortestTurn(_dstAngle.x - _startAngle.x), shortestTurn(_dstAngle.y - _startAngle.y), 0.0f);
}

void RotateTo::update(float time)
{
    if (_target) {
        _target->setRotationSkewX(_startAngle.x + _diffAngle.x * time);
        _target->setRotationSkewY(_startAngle.y + _diffAngle.y * time);
    }
}

// RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    return createIntervalAction<RotateBy>(duration, deltaAngle);
}

RotateBy* RotateBy::create(float duration, float deltaAngleX, float deltaAngleY)
{
    return createIntervalAction<RotateBy>(duration, deltaAngleX, deltaAngleY);
}

bool RotateBy::initWithDuration(float duration, float deltaAngle)
{
    return initWithDuration(duration, deltaAngle, deltaAngle);
}

bool RotateBy::initWithDuration(float duration, float deltaAngleX, float deltaAngleY)
{
    if (!finiteArguments("RotateBy::initWithDuration", {deltaAngleX, deltaAngleY})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _deltaAngle.set(deltaAngleX, deltaAngleY, 0.0f);
    return true;
}

RotateBy* RotateBy::clone() const
{
    return create(_duration, _deltaAngle.x, _deltaAngle.y);
}

RotateBy* RotateBy::reverse() const
{
    // Swings back by the same amounts from wherever the node stands when the reverse is started.
    return create(_duration, -_deltaAngle.x, -_deltaAngle.y);
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        // Neither the start nor the delta is reduced here, so a delta of 720 makes two full turns,
        // where RotateTo would look for the short way.
        _startAngle.set(target->getRotationSkewX(), target->getRotationSkewY(), 0.0f);
    }
}

void RotateBy::update(float time)
{
    if (_target) {
        _target->setRotationSkewX(_startAngle.x + _deltaAngle.x * time);
        _target->setRotationSkewY(_startAngle.y + _deltaAngle.y * time);
    }
}

// SkewTo, SkewBy

SkewTo* SkewTo::create(float duration, float skewX, float skewY)
{
    return createIntervalAction<SkewTo>(duration, skewX, skewY);
}

bool SkewTo::initWithDuration(float duration, float skewX, float skewY)
{
    if (!finiteArguments("SkewTo::initWithDuration", {skewX, skewY})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endSkewX = skewX;
    _endSkewY = skewY;
    return true;
}

SkewTo* SkewTo::clone() const
{
    return create(_duration, _endSkewX, _endSkewY);
}

SkewTo* SkewTo::reverse() const
{
    return nullptr;
}

void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target) {
        return;
    }
    // The periods differ per axis: a start of 200 is read as 20 for x but stays 200 for y. With an
    // end of 0, x goes back by 20, while the y difference of -200 becomes 160 and finishes at 360.
    _startSkewX = reducedStart(target->getSkewX(), 180.0f);
    _deltaX = shortestTurn(_endSkewX - _startSkewX);
    _startSkewY = reducedStart(target->getSkewY(), 360.0f);
    _deltaY = shortestTurn(_endSkewY - _startSkewY);
}

void SkewTo::update(float time)
{
    if (_target) {
        _target->setSkewX(_startSkewX + _deltaX * time);
        _target->setSkewY(_startSkewY + _deltaY * time);
    }
}

SkewBy* SkewBy::create(float duration, float deltaSkewX, float deltaSkewY)
{
    return createIntervalAction<SkewBy>(duration, deltaSkewX, deltaSkewY);
}

bool SkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY)
{
    // Leaves the amounts in the end fields for the time being; startWithTarget replaces them with
    // real end values.
    if (!SkewTo::initWithDuration(duration, deltaSkewX, deltaSkewY)) {
        return false;
    }
    _skewX = deltaSkewX;
    _skewY = deltaSkewY;
    return true;
}

SkewBy* SkewBy::clone() const
{
    // Uses the stored amounts, since after a start the end fields hold absolute skews of one
    // particular node.
    return create(_duration, _skewX, _skewY);
}

SkewBy* SkewBy::reverse() const
{
    return create(_duration, -_skewX, -_skewY);
}

void SkewBy::startWithTarget(Node* target)
{
    SkewTo::startWithTarget(target);
    // Puts the full amounts in place of the shortest way found by the base call, so a skew by 270
    // really runs through 270 and not -90.
    _deltaX = _skewX;
    _deltaY = _skewY;
    _endSkewX = _startSkewX + _deltaX;
    _endSkewY = _startSkewY + _deltaY;
}

// ScaleTo, ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return createIntervalAction<ScaleTo>(duration, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    return createIntervalAction<ScaleTo>(duration, scaleX, scaleY);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return createIntervalAction<ScaleTo>(duration, scaleX, scaleY, scaleZ);
}

bool ScaleTo::initWithDuration(float duration, float scale)
{
    // One factor covers z too, unlike the two-factor form.
    return initWithDuration(duration, scale, scale, scale);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY)
{
    return initWithDuration(duration, scaleX, scaleY, 1.0f);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY, float scaleZ)
{
    if (!finiteArguments("ScaleTo::initWithDuration", {scaleX, scaleY, scaleZ})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endScale.set(scaleX, scaleY, scaleZ);
    return true;
}

ScaleTo* ScaleTo::clone() const
{
    return create(_duration, _endScale.x, _endScale.y, _endScale.z);
}

ScaleTo* ScaleTo::reverse() const
{
    return nullptr;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target) {
        return;
    }
    _startScale.set(target->getScaleX(), target->getScaleY(), target->getScaleZ());
    // A start of 3 and an end of 2 give a difference of -1; time 0.5 then sets 2.5.
    _deltaScale.set(_endScale.x - _startScale.x, _endScale.y - _startScale.y, _endScale.z - _startScale.z);
}

void ScaleTo::update(float time)
{
    if (_target) {
        _target->setScaleX(_startScale.x + _deltaScale.x * time);
        _target->setScaleY(_startScale.y + _deltaScale.y * time);
        _target->setScaleZ(_startScale.z + _deltaScale.z * time);
    }
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return createIntervalAction<ScaleBy>(duration, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    return createIntervalAction<ScaleBy>(duration, scaleX, scaleY);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return createIntervalAction<ScaleBy>(duration, scaleX, scaleY, scaleZ);
}

ScaleBy* ScaleBy::clone() const
{
    // _endScale holds the factors themselves and a start does not alter it, so a copy taken during
    // a run has the same factors.
    return create(_duration, _endScale.x, _endScale.y, _endScale.z);
}

ScaleBy* ScaleBy::reverse() const
{
    // A factor of 2 becomes 0.5. The infinity from a factor of 0 does not pass the finite check in
    // initWithDuration.
    return create(_duration, 1.0f / _endScale.x, 1.0f / _endScale.y, 1.0f / _endScale.z);
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    // The base call has treated the factors as final scales, so its differences are replaced. A
    // start of 3 with a factor of 2 gives a difference of 3 and ends at 6.
    _deltaScale.set(_startScale.x * _endScale.x - _startScale.x, _startScale.y * _endScale.y - _startScale.y,
                    _startScale.z * _endScale.z - _startScale.z);
}

} // namespace qf
