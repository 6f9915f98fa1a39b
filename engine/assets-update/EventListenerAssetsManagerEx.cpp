/*
 * Narrows a custom-event listener to one update manager by listening under the name that
 * eventNameFor gives for it. init stores the manager and the function, then hands the base class a
 * wrapper that casts each event and calls the function.
 */
#include "assets-update/EventListenerAssetsManagerEx.h"

#include "assets-update/AssetsManagerEx.h"
#include "assets-update/EventAssetsManagerEx.h"
#include "core/base/ScriptTies.h"
#include "core/events/EventListenerCreate.h"

namespace qf {
namespace extension {

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(const AssetsManagerEx* manager,
                                                                   const Callback& callback)
{
    return createEventListener<EventListenerAssetsManagerEx>(manager, callback);
}

EventListenerAssetsManagerEx::EventListenerAssetsManagerEx() = default;

EventListenerAssetsManagerEx::~EventListenerAssetsManagerEx() = default;

bool EventListenerAssetsManagerEx::init(const AssetsManagerEx* manager, const Callback& callback)
{
    _manager = manager;
    _eventCallback = callback;
    return EventListenerCustom::init(AssetsManagerEx::eventNameFor(manager), [this](EventCustom* event) {
        if (_eventCallback) {
            _eventCallback(dynamic_cast<EventAssetsManagerEx*>(event));
        }
    });
}

bool EventListenerAssetsManagerEx::checkAvailable()
{
    return EventListenerCustom::checkAvailable() && _manager && _eventCallback;
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone()
{
    CallbackCopy copying;
    // Goes through create again instead of copying the base listener: the wrapper made in init
    // captures this, so the clone needs one bound to itself.
    return copying.into(create(_manager, _eventCallback));
}

} // namespace extension
} // namespace qf
