/*
 * Changes a node or calls a function in a single update that ignores its time argument. A step
 * reaches that update through applyTime, and the callback actions go one stage further, to a
 * virtual execute. What an action needs is stored at creation, and the copies and reverses of the
 * concrete actions are built from those values through create, so they carry over no target. No
 * action records the state it replaces, so a reverse is an opposite or repeated action and not an
 * undo.
 */
#include "scene/actions/InstantActions.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"
#include "scene/sprites/Sprite.h"

namespace qf {

namespace {

// The target as a sprite; null (logged) for any other node.
Sprite* spriteTarget(Node* target, const char* action)
{
    // The cast also gives null for a null target, so a flip without a target is logged as well.
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (!sprite) {
        log("%s::update error: the target is not a sprite", action);
    }
    return sprite;
}

} // namespace

// ActionInstant

ActionInstant* ActionInstant::clone() const
{
    // There is nothing to build at this level; concrete actions override both clone and reverse,
    // and a caller holding one that does not gets null.
    return nullptr;
}

ActionInstant* ActionInstant::reverse() const
{
    return nullptr;
}

bool ActionInstant::isDone() const
{
    return true;
}

void ActionInstant::step(float /*dt*/)
{
    // The elapsed time plays no part: even a step of zero applies the whole effect.
    applyTime(this, 1.0f);
}

// Show, Hide, ToggleVisibility

Show* Show::create()
{
    return createAutoreleased<Show>();
}

Show* Show::clone() const
{
    return create();
}

ActionInstant* Show::reverse() const
{
    // Hides the target whatever its visibility was before Show ran: on a node that was already
    // visible, Show and then its reverse leave it hidden.
    return Hide::create();
}

void Show::update(float /*time*/)
{
    if (_target) {
        _target->setVisible(true);
    }
}

Hide* Hide::create()
{
    return createAutoreleased<Hide>();
}

Hide* Hide::clone() const
{
    return create();
}

ActionInstant* Hide::reverse() const
{
    return Show::create();
}

void Hide::update(float /*time*/)
{
    if (_target) {
        _target->setVisible(false);
    }
}

ToggleVisibility* ToggleVisibility::create()
{
    return createAutoreleased<ToggleVisibility>();
}

ToggleVisibility* ToggleVisibility::clone() const
{
    return create();
}

ToggleVisibility* ToggleVisibility::reverse() const
{
    // Toggling twice restores the visibility, so a toggle is its own reverse.
    return create();
}

void ToggleVisibility::update(float /*time*/)
{
    if (_target) {
        _target->setVisible(!_target->isVisible());
    }
}

// RemoveSelf

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    return createAutoreleased<RemoveSelf>([cleanup](RemoveSelf* made) { return made->init(cleanup); });
}

bool RemoveSelf::init(bool cleanup)
{
    _cleanup = cleanup;
    return true;
}

RemoveSelf* RemoveSelf::clone() const
{
    return create(_cleanup);
}

RemoveSelf* RemoveSelf::reverse() const
{
    // The reverse removes the target too, with the same cleanup flag; it cannot put the node back
    // under its parent.
    return create(_cleanup);
}

void RemoveSelf::update(float /*time*/)
{
    if (_target) {
        // This is the last use of the target here; code added after it must not count on the node
        // still being alive.
        _target->removeFromParentAndCleanup(_cleanup);
    }
}

// FlipX, FlipY

FlipX* FlipX::create(bool x)
{
    return createAutoreleased<FlipX>([x](FlipX* made) { return made->initWithFlipX(x); });
}

bool FlipX::initWithFlipX(bool x)
{
    _flipX = x;
    return true;
}

FlipX* FlipX::clone() const
{
    return create(_flipX);
}

FlipX* FlipX::reverse() const
{
    // The opposite flag, not the earlier state: reversing FlipX(true) on a sprite that was already
    // flipped leaves it unflipped.
    return create(!_flipX);
}

void FlipX::update(float /*time*/)
{
    if (Sprite* sprite = spriteTarget(_target, "FlipX")) {
        sprite->setFlippedX(_flipX);
    }
}

FlipY* FlipY::create(bool y)
{
    return createAutoreleased<FlipY>([y](FlipY* made) { return made->initWithFlipY(y); });
}

bool FlipY::initWithFlipY(bool y)
{
    _flipY = y;
    return true;
}

FlipY* FlipY::clone() const
{
    return create(_flipY);
}

FlipY* FlipY::reverse() const
{
    return create(!_flipY);
}

void FlipY::update(float /*time*/)
{
    if (Sprite* sprite = spriteTarget(_target, "FlipY")) {
        sprite->setFlippedY(_flipY);
    }
}

// Place

Place* Place::create(const Vec2& position)
{
    return createAutoreleased<Place>([&position](Place* made) { return made->initWithPosition(position); });
}

bool Place::initWithPosition(const Vec2& position)
{
    // Refusing the position here makes create return null, so a caller has to check the result
    // even when memory is plentiful.
    if (!finiteArguments("Place::initWithPosition", {position.x, position.y})) {
        return false;
    }
    _position = position;
    return true;
}

Place* Place::clone() const
{
    return create(_position);
}

Place* Place::reverse() const
{
    // The position the target had before is not kept, so the reverse places it at the same point
    // again.
    return clone();
}

void Place::update(float /*time*/)
{
    if (_target) {
        _target->setPosition(_position);
    }
}

// CallFunc, CallFuncN

CallFunc* CallFunc::create(const std::function<void()>& function)
{
    return createAutoreleased<CallFunc>([&function](CallFunc* made) { return made->initWithFunction(function); });
}

bool CallFunc::initWithFunction(const std::function<void()>& function)
{
    // Values the function captured are copied with it, while anything captured by reference or
    // pointer must outlive this action and its clones.
    _function = function;
    return true;
}

CallFunc* CallFunc::clone() const
{
    // The CallbackCopy is made before create copies the function and is then handed the result, so
    // keep this order.
    CallbackCopy copying;
    return copying.into(create(_function));
}

CallFunc* CallFunc::reverse() const
{
    return clone();
}

void CallFunc::update(float /*time*/)
{
    execute();
}

void CallFunc::execute()
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (_function) {
        _function();
    }
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function)
{
    return createAutoreleased<CallFuncN>([&function](CallFuncN* made) { return made->initWithFunction(function); });
}

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& function)
{
    // The base class's own function stays empty; the execute override reads only this one.
    _functionN = function;
    return true;
}

CallFuncN* CallFuncN::clone() const
{
    CallbackCopy copying;
    return copying.into(create(_functionN));
}

CallFuncN* CallFuncN::reverse() const
{
    return clone();
}

void CallFuncN::execute()
{
    if (_functionN) {
        // The node is passed as it stands, so the function receives null when the action has no
        // target.
        _functionN(_target);
    }
}

} // namespace qf
