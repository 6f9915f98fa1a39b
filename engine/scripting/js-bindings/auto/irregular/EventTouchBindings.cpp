// The bodies of the event classes that do more than convert and forward.

#include "jsb_qf_auto.hpp"

#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scripting/js-bindings/frame/BindingCalls.h"

#include <algorithm>
#include <vector>

namespace {

// Ties (or unties) the script objects of the touches to the event's script object.
void tieTouches(se::Object* event, const std::vector<qf::Touch*>& touches, bool tie)
{
    for (qf::Touch* touch : touches) {
        se::Object* touchObject = native_conversion::findMappedObject(touch);
        if (touchObject && tie) {
            event->attachObject(touchObject);
        } else if (touchObject) {
            event->detachObject(touchObject);
        }
    }
}

} // namespace

// The event keeps plain pointers to its touches, so the touches' script objects are tied to the
// event's: a touch cannot be collected (and freed) while the event's script object lists it. An
// element that carries no touch is refused: the engine reads every touch of an event.
bool js_qf_EventTouch_setTouches(se::State& s)
{
    const jsb::Site site{"js_qf_EventTouch_setTouches", __FILE__, __LINE__};
    auto* event = jsb::nativeThis<qf::EventTouch>(s, site, jsb_EventTouch_class);
    if (!event) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    std::vector<qf::Touch*> touches;
    if (!seval_to_std_vector_Touch(s.args()[0], &touches)
        || std::find(touches.begin(), touches.end(), nullptr) != touches.end()) {
        return jsb::reportArgumentError(site);
    }
    tieTouches(s.thisObject(), event->getTouches(), false);
    event->setTouches(touches);
    tieTouches(s.thisObject(), touches, true);
    return true;
}
