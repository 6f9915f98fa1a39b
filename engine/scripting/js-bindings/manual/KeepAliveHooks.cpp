/*
 * Keeps script objects alive while the engine still uses the native objects behind them, through
 * callbacks that installKeepAliveHooks places on event dispatch, the texture cache and listener
 * registration. Touches, held events and listeners are rooted, and s_held and s_listeners record
 * what must be given back; textures are tied to their cache's script object instead. Both records
 * are emptied by a hook that runs before the script engine cleans up, and the first use after that
 * adds the hook again.
 */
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
    // Counts the touches rooted in onTouchEventBeforeDispatch, not the entries of the lists above;
    // the touch events are let go when it returns to 0.
    int touchesInProgress = 0;
    bool mouseButtonHeld = false;
    bool cleanupHookAdded = false;
};

HeldEvents s_held;

void releaseHeld(std::vector<se::Object*>* objects)
{
    // The root goes before the reference, so that the object is still held while unroot runs on
    // it.
    for (se::Object* object : *objects) {
        object->unroot();
        object->decRef();
    }
    objects->clear();
}

// A cleanup can cut a gesture short, so the count and the button flag are reset too; otherwise a
// touch whose end never comes would hold the events of later gestures. Clearing cleanupHookAdded
// makes holdEventForGesture add the hook again.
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
    // The type is tested first, so getEventCode is called on touch events only.
    if (event->getType() != qf::Event::Type::TOUCH || touchEvent->getEventCode() != qf::EventTouch::EventCode::BEGAN) {
        return;
    }
    for (qf::Touch* touch : touchEvent->getTouches()) {
        se::Value value;
        if (native_ptr_to_seval(touch, jsb_Touch_class, &value) && value.isObject()) {
            // Takes a root but no reference, and keeps no pointer: the end of the touch finds the
            // object again through the native touch. Doing this before dispatch gives the
            // listeners one and the same object from the start.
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
    // Runs after dispatch, so the listeners of the ending event still receive the rooted object.
    if (code == qf::EventTouch::EventCode::ENDED || code == qf::EventTouch::EventCode::CANCELLED) {
        for (qf::Touch* touch : touchEvent->getTouches()) {
            if (se::Object* object = native_conversion::findMappedObject(touch)) {
                object->unroot();
                // A touch that began before a cleanup reset the count may end after it; the count
                // must not drop below 0.
                if (s_held.touchesInProgress > 0) {
                    --s_held.touchesInProgress;
                }
            }
        }
    }
    // With two fingers down the count is 2; lifting one leaves 1 and the events stay held, lifting
    // the other gives 0 and releases them.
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
    // Moves and scrolls leave the flag as it is: with a button down their events pile up until it
    // is released, without one they go right after their own dispatch.
    if (!s_held.mouseButtonHeld) {
        releaseHeld(&s_held.mouse);
    }
}

// A cached texture's script object, once script has one, lives as long as the cache's: the cache
// holds every texture the engine loads, so none is made for it here.
void onTextureCacheTextureAdded(qf::TextureCache* cache, qf::Texture2D* texture)
{
    qf::keepScriptObjects(cache, texture, qf::TieReason::Record);
}

void onTextureCacheTextureRemoved(qf::TextureCache* cache, qf::Texture2D* texture)
{
    qf::untieScriptObjects(cache, texture, qf::TieReason::Record);
}

// The script objects of registered listeners that no script object traces: a fixed-priority
// listener's (its dispatcher's script object, which keeps it, may not exist) and a scene-graph
// listener's whose node has none. A scene-graph listener under a node with a script object is kept
// by the node's (the dispatcher's tie), never rooted: a node whose listeners name it stays
// collectable. One reference and one root each.
struct RootedListeners {
    std::unordered_map<qf::EventListener*, se::Object*> objects;
    // The script engine run that the recorded pointers belong to; 0 when nothing is recorded.
    uint32_t vmId = 0;
};

RootedListeners s_listeners;

void releaseRootedListeners()
{
    for (auto& entry : s_listeners.objects) {
        entry.second->unroot();
        entry.second->decRef();
    }
    s_listeners.objects.clear();
    s_listeners.vmId = 0;
}

bool isTracedThroughItsNode(qf::EventListener* listener)
{
    qf::Node* node = listener->getAssociatedNode();
    return node && native_conversion::findMappedObject(node);
}

void onListenerRegistration(qf::EventListener* listener, bool registered)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // While no engine runs or it is cleaning up, nothing is rooted or released here; what is still
    // recorded is left to releaseRootedListeners.
    if (!engine->isValid() || engine->isInCleanup()) {
        return;
    }
    if (s_listeners.vmId != engine->getVMId()) {
        // Entries of another run are dropped without unroot or decRef, since their objects
        // belonged to that run.
        s_listeners.objects.clear();
        s_listeners.vmId = engine->getVMId();
        engine->addBeforeCleanupHook(releaseRootedListeners);
    }
    auto held = s_listeners.objects.find(listener);
    if (!registered) {
        if (held != s_listeners.objects.end()) {
            se::Object* object = held->second;
            // The entry is erased before the object is released, so the map never holds a pointer
            // whose reference is already given back.
            s_listeners.objects.erase(held);
            object->unroot();
            object->decRef();
        }
        return;
    }
    se::Object* object = native_conversion::findMappedObject(listener);
    // A listener already recorded is skipped because removal gives back just one root and one
    // reference; a second pair would never be released.
    if (!object || held != s_listeners.objects.end() || isTracedThroughItsNode(listener)) {
        return;
    }
    object->root();
    object->incRef();
    s_listeners.objects.emplace(listener, object);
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
    // Added once per engine run, on the first event held, however many follow.
    if (!s_held.cleanupHookAdded) {
        s_held.cleanupHookAdded = true;
        se::ScriptEngine::getInstance()->addBeforeCleanupHook(releaseAllHeld);
    }
    // An object passed in twice is stored twice with a reference and a root for each entry, which
    // releaseHeld gives back entry by entry.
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
    // Called for its effect: it maps a script object to the listener, which onListenerRegistration
    // looks up during the registration below. In the other order it would find none and root
    // nothing.
    native_ptr_to_seval(listener, jsb_EventListenerCustom_class, &object);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    return listener;
}
