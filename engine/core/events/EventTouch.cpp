#include "core/events/EventTouch.h"

#include "core/base/ScriptTies.h"
#include "core/events/Touch.h"

#include <algorithm>

namespace qf {

EventTouch::EventTouch()
    : Event(Type::TOUCH)
{
    _touches.reserve(MAX_TOUCHES);
}

EventTouch::~EventTouch()
{
    clearTouches();
}

void EventTouch::setTouches(const std::vector<Touch*>& touches)
{
    // Taken before the old ones go: a touch in both lists must not be freed or untied in between.
    std::vector<Touch*> previous;
    previous.swap(_touches);
    _touches.reserve(std::max(touches.size(), static_cast<size_t>(MAX_TOUCHES)));
    for (Touch* touch : touches) {
        if (touch) {
            touch->retain();
            _touches.push_back(touch);
            keepScriptObjects(this, touch, TieReason::Touch);
        }
    }
    for (Touch* touch : previous) {
        if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) {
            untieScriptObjects(this, touch, TieReason::Touch);
        }
        touch->release();
    }
}

void EventTouch::clearTouches()
{
    setTouches({});
}

} // namespace qf
