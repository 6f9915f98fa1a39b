#pragma once

#include "core/math/Vec2.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Interval actions that move the target along a path: straight (MoveBy, MoveTo), in parabolic jumps
// (JumpBy, JumpTo) or along a cubic Bezier curve (BezierBy, BezierTo). They stack: each update first adds
// to its start whatever moved the target since it last placed it (another action, a direct move), so
// several running together add their offsets.

// Moves the target by a delta.
class MoveBy : public ActionInterval {
public:
    // Autoreleased; null when allocation fails (as every create below unless noted).
    static MoveBy* create(float duration, const Vec2& deltaPosition);

    MoveBy() = default;
    bool initWithDuration(float duration, const Vec2& deltaPosition);

    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    Vec2 _positionDelta;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Moves the target to a position; the delta is taken at every start.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);

    MoveTo() = default;
    bool initWithDuration(float duration, const Vec2& position);

    MoveTo* clone() const override;
    // Null: a move to a point has no reverse.
    MoveTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    Vec2 _endPosition;
};

// Moves the target by a delta in jumps of a height, each an equal share of the time.
class JumpBy : public ActionInterval {
public:
    // Null for a negative jump count (logged).
    static JumpBy* create(float duration, const Vec2& position, float height, int jumps);

    JumpBy() = default;
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    // Stores the jump after the count was checked.
    void setJump(float duration, const Vec2& delta, float height, int jumps);

    Vec2 _startPosition;
    Vec2 _delta;
    float _height = 0.0f;
    int _jumps = 0;
    Vec2 _previousPosition;
};

// Jumps the target to a position; the delta is taken at every start.
class JumpTo : public JumpBy {
public:
    // Null for a negative jump count (logged).
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);

    JumpTo() = default;
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpTo* clone() const override;
    // Null.
    JumpTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    Vec2 _endPosition;
};

// A cubic Bezier path: its end and its two control points.
struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

// Moves the target along a Bezier path whose points are relative to the start.
class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& config);

    BezierBy() = default;
    bool initWithDuration(float duration, const BezierConfig& config);

    BezierBy* clone() const override;
    // The same curve walked back from its end.
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    BezierConfig _config;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Moves the target along a Bezier path of absolute points.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& config);

    BezierTo() = default;
    bool initWithDuration(float duration, const BezierConfig& config);

    BezierTo* clone() const override;
    // Null.
    BezierTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    BezierConfig _toConfig;
};

} // namespace qf
