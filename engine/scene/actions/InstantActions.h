#pragma once

#include "core/math/Vec2.h"
#include "scene/actions/Action.h"

#include <functional>

namespace qf {

// An action that does its whole work in one step and is done from creation on. Its step applies time
// 1 through applyTime (a script update replaces its own). A composition applies it once each time its
// run passes it. Every update acts on the target the action was started on and does
// nothing without one.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override;
    ActionInstant* reverse() const override;
    bool isDone() const override;
    void step(float dt) override;

protected:
    ActionInstant() = default;
};

// Makes the target visible.
class Show : public ActionInstant {
public:
    // Autoreleased; null when allocation fails (as every create below).
    static Show* create();

    Show() = default;
    bool init() { return true; }

    Show* clone() const override;
    ActionInstant* reverse() const override;
    void update(float time) override;
};

// Makes the target invisible.
class Hide : public ActionInstant {
public:
    static Hide* create();

    Hide() = default;
    bool init() { return true; }

    Hide* clone() const override;
    ActionInstant* reverse() const override;
    void update(float time) override;
};

// Turns the target's visibility over.
class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();

    ToggleVisibility() = default;
    bool init() { return true; }

    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
    void update(float time) override;
};

// Removes the target from its parent, cleaning it up when asked.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);

    RemoveSelf() = default;
    bool init(bool cleanup);

    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;
    void update(float time) override;

private:
    bool _cleanup = false;
};

// Flips a sprite target horizontally; any other target is left alone (logged).
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool x);

    FlipX() = default;
    bool initWithFlipX(bool x);

    FlipX* clone() const override;
    FlipX* reverse() const override;
    void update(float time) override;

private:
    bool _flipX = false;
};

// Flips a sprite target vertically; any other target is left alone (logged).
class FlipY : public ActionInstant {
public:
    static FlipY* create(bool y);

    FlipY() = default;
    bool initWithFlipY(bool y);

    FlipY* clone() const override;
    FlipY* reverse() const override;
    void update(float time) override;

private:
    bool _flipY = false;
};

// Puts the target at a position.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);

    Place() = default;
    bool initWithPosition(const Vec2& position);

    Place* clone() const override;
    Place* reverse() const override;
    void update(float time) override;

private:
    Vec2 _position;
};

// Calls a function (a copy of the one given); an empty function does nothing.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& function);

    CallFunc() = default;
    bool initWithFunction(const std::function<void()>& function);

    CallFunc* clone() const override;
    CallFunc* reverse() const override;
    void update(float time) override;
    virtual void execute();

private:
    std::function<void()> _function;
};

// Calls a function with the node the action runs on.
class CallFuncN : public CallFunc {
public:
    static CallFuncN* create(const std::function<void(Node*)>& function);

    CallFuncN() = default;
    bool initWithFunction(const std::function<void(Node*)>& function);

    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;
    void execute() override;

private:
    std::function<void(Node*)> _functionN;
};

} // namespace qf
