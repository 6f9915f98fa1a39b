// The bodies of the event classes that do more than convert and forward.

#include "jsb_qf_auto.hpp"

#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scripting/js-bindings/frame/BindingCalls.h"

#include <algorithm>
#include <vector>

// An element that carries no touch is refused: the engine reads every touch of an event.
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
    event->setTouches(touches);
    return true;
}
