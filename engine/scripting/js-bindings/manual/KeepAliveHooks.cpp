#include "scripting/js-bindings/manual/KeepAliveHooks.h"

#include "jsb_qf_auto.hpp"

#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListener.h"
#include "core/events/EventListenerCustom.h"
#include "core/events/EventMouse.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/ScriptHooks.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <unordered_map>
#include <vector>

namespace {

// The event objects held for the gesture in progress, one reference and one root each.
struct HeldEvents {
    std::vector<se::Object*> touch;
    std::vector<se::Object*> mouse;
    int touchesInProgress = 0;
    bool mouseButtonHeld = false;
    bool cleanupHookAdded = false;
};

HeldEvents s_held;

void releaseHeld(std::vector<se::Object*>* objects)
{
    for (se::Object* object : *objects) {
        object->unroot();
        object->decRef();
    }
    objects->clear();
}

void releaseAllHeld()
{
    releaseHeld(&s_held.touch);
    releaseHeld(&s_held.mouse);
    s_held.touchesInProgress = 0;
    s_held.mouseButtonHeld = false;
    s_held.cleanupHookAdded = false;
}

void onTouchEventBeforeDispatch(qf::Event* event)
{
    auto* touchEvent = static_cast<qf::EventTouch*>(event);
    if (event->getType() != qf::Event::Type::TOUCH || touchEvent->getEventCode() != qf::EventTouch::EventCode::BEGAN) {
        return;
    }
    for (qf::Touch* touch : touchEvent->getTouches()) {
        se::Value value;
        if (native_ptr_to_seval(touch, jsb_Touch_class, &value) && value.isObject()) {
            value.toObject()->root();
            ++s_held.touchesInProgress;
        }
    }
}

void onTouchEventAfterDispatch(qf::Event* event)
{
    if (event->getType() != qf::Event::Type::TOUCH) {
        return;
    }
    auto* touchEvent = static_cast<qf::EventTouch*>(event);
    const auto code = touchEvent->getEventCode();
    if (code == qf::EventTouch::EventCode::ENDED || code == qf::EventTouch::EventCode::CANCELLED) {
        for (qf::Touch* touch : touchEvent->getTouches()) {
            if (se::Object* object = native_conversion::findMappedObject(touch)) {
                object->unroot();
                if (s_held.touchesInProgress > 0) {
                    --s_held.touchesInProgress;
                }
            }
        }
    }
    if (s_held.touchesInProgress == 0) {
        releaseHeld(&s_held.touch);
    }
}

void onMouseEventAfterDispatch(qf::Event* event)
{
    if (event->getType() != qf::Event::Type::MOUSE) {
        return;
    }
    const auto type = static_cast<qf::EventMouse*>(event)->getMouseEventType();
    if (type == qf::EventMouse::MouseEventType::DOWN) {
        s_held.mouseButtonHeld = true;
    } else if (type == qf::EventMouse::MouseEventType::UP) {
        s_held.mouseButtonHeld = false;
    }
    if (!s_held.mouseButtonHeld) {
        releaseHeld(&s_held.mouse);
    }
}

// A cached texture's script object, once script has one, lives as long as the cache's: the cache
// holds every texture the engine loads, so none is made for it here.
void onTextureCacheTextureAdded(qf::TextureCache* cache, qf::Texture2D* texture)
{
    qf::keepScriptObjects(cache, texture);
}

void onTextureCacheTextureRemoved(qf::TextureCache* cache, qf::Texture2D* texture)
{
    qf::untieScriptObjects(cache, texture);
}

// The script objects of registered listeners: rooted, or (for a listener under a node that has a
// script object) attached to the node's script object, so that a node's listeners go with it.
// One reference each.
struct ListenerHold {
    se::Object* object;
    qf::Node* node;
};

struct HeldListeners {
    std::unordered_map<qf::EventListener*, ListenerHold> holds;
    uint32_t vmId = 0;
};

HeldListeners s_listeners;

void releaseHeldListeners()
{
    for (auto& entry : s_listeners.holds) {
        if (!entry.second.node) {
            entry.second.object->unroot();
        }
        entry.second.object->decRef();
    }
    s_listeners.holds.clear();
    s_listeners.vmId = 0;
}

void onListenerRegistration(qf::EventListener* listener, bool registered)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup()) {
        return;
    }
    if (s_listeners.vmId != engine->getVMId()) {
        s_listeners.holds.clear();
        s_listeners.vmId = engine->getVMId();
        engine->addBeforeCleanupHook(releaseHeldListeners);
    }
    if (!registered) {
        auto it = s_listeners.holds.find(listener);
        if (it == s_listeners.holds.end()) {
            return;
        }
        const ListenerHold hold = it->second;
        s_listeners.holds.erase(it);
        if (!hold.node) {
            hold.object->unroot();
        } else if (se::Object* nodeObject = native_conversion::findMappedObject(hold.node)) {
            nodeObject->detachObject(hold.object);
        }
        hold.object->decRef();
        return;
    }
    se::Object* object = native_conversion::findMappedObject(listener);
    if (!object || s_listeners.holds.count(listener)) {
        return;
    }
    qf::Node* node = listener->getAssociatedNode();
    se::Object* nodeObject = node ? native_conversion::findMappedObject(node) : nullptr;
    if (nodeObject) {
        nodeObject->attachObject(object);
    } else {
        object->root();
    }
    object->incRef();
    s_listeners.holds.emplace(listener, ListenerHold{object, nodeObject ? node : nullptr});
}

} // namespace

void installKeepAliveHooks()
{
    qf::EventListener::setRegistrationHook(onListenerRegistration);
    qf::Director* director = qf::Director::getInstance();
    qf::EventDispatcher* dispatcher = director->getEventDispatcher();
    if (dispatcher) {
        dispatcher->setBeforeDispatchHook(qf::Event::Type::TOUCH, onTouchEventBeforeDispatch);
        dispatcher->setAfterDispatchHook(qf::Event::Type::TOUCH, onTouchEventAfterDispatch);
        dispatcher->setAfterDispatchHook(qf::Event::Type::MOUSE, onMouseEventAfterDispatch);
    }
    if (qf::TextureCache* cache = director->getTextureCache()) {
        cache->setTextureAddedHook(onTextureCacheTextureAdded);
        cache->setTextureRemovedHook(onTextureCacheTextureRemoved);
    }
}

void holdEventForGesture(qf::Event* event, se::Object* object)
{
    std::vector<se::Object*>* held = nullptr;
    if (event->getType() == qf::Event::Type::TOUCH) {
        held = &s_held.touch;
    } else if (event->getType() == qf::Event::Type::MOUSE) {
        held = &s_held.mouse;
    } else {
        return;
    }
    if (!s_held.cleanupHookAdded) {
        s_held.cleanupHookAdded = true;
        se::ScriptEngine::getInstance()->addBeforeCleanupHook(releaseAllHeld);
    }
    object->incRef();
    object->root();
    held->push_back(object);
}

qf::EventListenerCustom* addCustomListenerForScript(qf::EventDispatcher* dispatcher, const std::string& eventName,
                                                   const std::function<void(qf::EventCustom*)>& callback)
{
    qf::EventListenerCustom* listener = qf::EventListenerCustom::create(eventName, callback);
    if (!listener) {
        return nullptr;
    }
    se::Value object;
    native_ptr_to_seval(listener, jsb_EventListenerCustom_class, &object);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    return listener;
}
