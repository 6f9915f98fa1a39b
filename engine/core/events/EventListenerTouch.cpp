/*
 * Sets up two touch listener kinds, one for single touches and one for batches. Neither routes
 * events itself: init() gives the base class only a type and an id, and the dispatcher, a friend
 * of both classes, calls the public callbacks. clone() builds a fresh listener and copies the
 * callbacks but not the record of ongoing touches.
 */
#include "core/events/EventListenerTouch.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventListenerCreate.h"

namespace qf {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__qf_touch_one_by_one";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    return createEventListener<EventListenerTouchOneByOne>();
}

EventListenerTouchOneByOne::EventListenerTouchOneByOne() = default;

EventListenerTouchOneByOne::~EventListenerTouchOneByOne() = default;

bool EventListenerTouchOneByOne::init()
{
    // The null stands where other kinds pass a lambda; the bool from onTouchBegan tells the
    // dispatcher whether the touch is claimed.
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable()
{
    // Without onTouchBegan no touch can be claimed, so the other three callbacks would never run.
    return static_cast<bool>(onTouchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone()
{
    CallbackCopy copying;
    auto* copy = copying.into(create());
    if (!copy) {
        return nullptr;
    }
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    // Not the claimed touches: the copy began none of them, and an unregistered copy is not told
    // when they end, so it would hear a later gesture made on the same touch object.
    copy->_needSwallow = _needSwallow;
    return copy;
}

const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__qf_touch_all_at_once";

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    return createEventListener<EventListenerTouchAllAtOnce>();
}

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce() = default;

EventListenerTouchAllAtOnce::~EventListenerTouchAllAtOnce() = default;

bool EventListenerTouchAllAtOnce::init()
{
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

bool EventListenerTouchAllAtOnce::checkAvailable()
{
    // One phase is enough, as there is no claim step: a listener with only onTouchesEnded is
    // available.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone()
{
    CallbackCopy copying;
    auto* copy = copying.into(create());
    if (!copy) {
        return nullptr;
    }
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    return copy;
}

} // namespace qf
