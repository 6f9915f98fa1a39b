/*
 * Computes a node's place on a straight, hopping or curved path as an offset from a start
 * position, afresh on each update. The By classes hold that path as offsets; the To classes keep
 * absolute points and turn them into offsets in startWithTarget, so the update they inherit serves
 * both. Each update ends in placeStacked, which works on the start and previous positions that
 * startWithTarget has set, so a start on the node has to come before the first update.
 */
#include "scene/actions/PositionActions.h"

#include "core/base/Log.h"
#include "scene/Node.h"

#include <cmath>

namespace qf {

namespace {

// Places target at start + offset after adding to start whatever moved the target since previous.
void placeStacked(Node* target, const Vec2& offset, Vec2* start, Vec2* previous)
{
    *start += target->getPosition() - *previous;
    // With a start of 10 and an offset of 5 the target is put at 15. If something else then moves
    // it to 18, the next call raises the start to 13, and an offset of 6 puts it at 19, keeping
    // the foreign 3.
    const Vec2 position = *start + offset;
    target->setPosition(position);
    *previous = position;
}

// Every coordinate enters the curve, so one NaN or infinity would reach the node's position and,
// through placeStacked, the start used by later updates.
bool finiteConfig(const char* who, const BezierConfig& config)
{
    return finiteArguments(who, {config.endPosition.x, config.endPosition.y, config.controlPoint_1.x,
                                 config.controlPoint_1.y, config.controlPoint_2.x, config.controlPoint_2.y});
}

// The cubic Bezier polynomial of one coordinate.
float bezierAt(float a, float b, float c, float d, float t)
{
    // The weights add up to 1: at t = 0 only a counts, at t = 1 only d, and at t = 0.5 they are
    // 0.125, 0.375, 0.375 and 0.125. A t beyond 1 makes u negative, which pow accepts because the
    // exponent is a whole number.
    const float u = 1.0f - t;
    return std::pow(u, 3.0f) * a + 3.0f * t * (u * u) * b + 3.0f * (t * t) * u * c + std::pow(t, 3.0f) * d;
}

} // namespace

// MoveBy, MoveTo

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    return createIntervalAction<MoveBy>(duration, deltaPosition);
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    // Checked before anything is stored, so a refused call leaves the action as it was.
    if (!finiteArguments("MoveBy::initWithDuration", {deltaPosition.x, deltaPosition.y})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const
{
    return create(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const
{
    return create(_duration, -_positionDelta);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        // Both begin equal, so the first update finds no outside movement to add.
        _previousPosition = _startPosition = target->getPosition();
    }
}

void MoveBy::update(float time)
{
    if (_target) {
        // The offset is the whole way from the start, not a step since the last update, so uneven
        // frames do not change where the path leads.
        placeStacked(_target, _positionDelta * time, &_startPosition, &_previousPosition);
    }
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    return createIntervalAction<MoveTo>(duration, position);
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    if (!finiteArguments("MoveTo::initWithDuration", {position.x, position.y})) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const
{
    // Copies the goal and not _positionDelta, which belongs to the node and place of the last
    // start.
    return create(_duration, _endPosition);
}

MoveTo* MoveTo::reverse() const
{
    return nullptr;
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    if (target) {
        // A node at x 30 with a goal of 100 gets a delta of 70. Movement added from outside during
        // the run shifts the end by the same amount.
        _positionDelta = _endPosition - target->getPosition();
    }
}

// JumpBy, JumpTo

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps)
{
    return createIntervalAction<JumpBy>(duration, position, height, jumps);
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    // Zero jumps are allowed: the arc in update then stays at 0 and the move is a straight line.
    if (jumps < 0) {
        log("JumpBy::initWithDuration error: Number of jumps must be >= 0");
        return false;
    }
    if (!finiteArguments("JumpBy::initWithDuration", {position.x, position.y, height})) {
        return false;
    }
    setJump(duration, position, height, jumps);
    return true;
}

void JumpBy::setJump(float duration, const Vec2& delta, float height, int jumps)
{
    ActionInterval::initWithDuration(duration);
    _delta = delta;
    _height = height;
    _jumps = jumps;
}

JumpBy* JumpBy::clone() const
{
    return create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const
{
    // The height keeps its sign, so the way back hops upward as well.
    return create(_duration, -_delta, _height, _jumps);
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _previousPosition = _startPosition = target->getPosition();
    }
}

void JumpBy::update(float time)
{
    if (!_target) {
        return;
    }
    // The fraction runs from 0 to 1 within each jump. With 2 jumps, time 0.25 gives 0.5, where 4 ×
    // 0.5 × 0.5 = 1 yields the full height; at time 1 it is 0 again, so the arc vanishes and the
    // target lands on the delta.
    const float fraction = std::fmod(time * static_cast<float>(_jumps), 1.0f);
    const float y = _height * 4.0f * fraction * (1.0f - fraction) + _delta.y * time;
    const float x = _delta.x * time;
    placeStacked(_target, Vec2(x, y), &_startPosition, &_previousPosition);
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    return createIntervalAction<JumpTo>(duration, position, height, jumps);
}

bool JumpTo::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    if (jumps < 0) {
        log("JumpTo::initWithDuration error:Number of jumps must be >= 0");
        return false;
    }
    if (!finiteArguments("JumpTo::initWithDuration", {position.x, position.y, height})) {
        return false;
    }
    // The delta is unknown until there is a node to measure from, so zero holds its place until
    // startWithTarget.
    setJump(duration, Vec2::ZERO, height, jumps);
    _endPosition = position;
    return true;
}

JumpTo* JumpTo::clone() const
{
    return create(_duration, _endPosition, _height, _jumps);
}

JumpTo* JumpTo::reverse() const
{
    return nullptr;
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    // Relies on the base call having just read _startPosition.
    _delta = _endPosition - _startPosition;
}

// BezierBy, BezierTo

BezierBy* BezierBy::create(float duration, const BezierConfig& config)
{
    return createIntervalAction<BezierBy>(duration, config);
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& config)
{
    if (!finiteConfig("BezierBy::initWithDuration", config)) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _config = config;
    return true;
}

BezierBy* BezierBy::clone() const
{
    return create(_duration, _config);
}

BezierBy* BezierBy::reverse() const
{
    BezierConfig reversed;
    reversed.endPosition = -_config.endPosition;
    // The control points swap places and are measured from the old end. In one coordinate,
    // controls 10 and 60 with end 100 become -40 and -90 with end -100.
    reversed.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    reversed.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    return create(_duration, reversed);
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _previousPosition = _startPosition = target->getPosition();
    }
}

void BezierBy::update(float time)
{
    if (!_target) {
        return;
    }
    // The first point is 0 because the curve is relative to the start.
    const Vec2 offset(bezierAt(0.0f, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, time),
                      bezierAt(0.0f, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, time));
    placeStacked(_target, offset, &_startPosition, &_previousPosition);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    return createIntervalAction<BezierTo>(duration, config);
}

bool BezierTo::initWithDuration(float duration, const BezierConfig& config)
{
    if (!finiteConfig("BezierTo::initWithDuration", config)) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    // Kept apart from _config, which each start overwrites with relative points; clone needs the
    // absolute ones.
    _toConfig = config;
    return true;
}

BezierTo* BezierTo::clone() const
{
    return create(_duration, _toConfig);
}

BezierTo* BezierTo::reverse() const
{
    return nullptr;
}

void BezierTo::startWithTarget(Node* target)
{
    BezierBy::startWithTarget(target);
    // The inherited update expects points relative to the start, so the base call must set
    // _startPosition first. From x 50, an end of 200 becomes 150.
    _config.endPosition = _toConfig.endPosition - _startPosition;
    _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
}

} // namespace qf
