#include "editor-support/dragonBones/QFArmatureDisplay.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"

#include <new>
#include <set>

namespace dragonBones {

namespace {

// The displays that have an armature: from the factory's _setArmature to the armature's clear.
std::set<QFArmatureDisplay*>& displaysWithArmature()
{
    static std::set<QFArmatureDisplay*> displays;
    return displays;
}

// Whether the event still goes out: nothing of an armature disposed by a listener reaches anyone
// after that, not even the other listeners of the event in progress. A custom event that script
// dispatched itself carries no event object.
bool stillSent(const EventObject* event)
{
    return event == nullptr || event->armature == nullptr || !event->armature->_isDisposing();
}

} // namespace

QFArmatureDisplay* QFArmatureDisplay::create()
{
    auto* display = new (std::nothrow) QFArmatureDisplay();
    if (display && display->init()) {
        display->autorelease();
        return display;
    }
    delete display;
    return nullptr;
}

QFArmatureDisplay::QFArmatureDisplay()
{
    auto* dispatcher = new (std::nothrow) qf::EventDispatcher();
    if (dispatcher != nullptr) {
        _dispatcher = dispatcher;
        dispatcher->release(); // the member keeps the one reference
        setEventDispatcher(dispatcher);
        dispatcher->setEnabled(true);
    }
}

QFArmatureDisplay::~QFArmatureDisplay() = default;

void QFArmatureDisplay::_setArmature(Armature* armature)
{
    _armature = armature;
    displaysWithArmature().insert(this);
}

void QFArmatureDisplay::disposeAll()
{
    // A copy: each disposal clears the displays of the armatures nested in it as well. A nested
    // armature, shown or not, is left to the slot that holds it, whatever the order of the walk.
    const std::set<QFArmatureDisplay*> displays = displaysWithArmature();
    for (QFArmatureDisplay* display : displays) {
        if (displaysWithArmature().count(display) != 0) {
            display->dispose();
        }
    }
}

void QFArmatureDisplay::_onClear()
{
    displaysWithArmature().erase(this);
    setEventDispatcher(qf::Director::getInstance()->getEventDispatcher());
    _eventCallback = nullptr;
    _armature = nullptr;
    // The slots' nodes went with the slots: an empty node stays.
    removeAllChildrenWithCleanup(true);
    release();
}

void QFArmatureDisplay::dispatchEvent(EventObject* event)
{
    if (_eventCallback) {
        // A copy: the callback may replace or clear itself.
        const EventCallback callback = _eventCallback;
        callback(event);
    }
    if (_dispatcher && _dispatcher->isEnabled() && stillSent(event)) {
        _dispatcher->dispatchCustomEvent(event->type, event);
    }
}

bool QFArmatureDisplay::hasEvent(const std::string& /*type*/) const
{
    return hasEventCallback() || (_dispatcher && _dispatcher->isEnabled());
}

void QFArmatureDisplay::addEvent(const std::string& type, const EventCallback& callback)
{
    if (!EventObject::isType(type)) {
        std::string types;
        for (const char* known : EventObject::TYPES) {
            types += (types.empty() ? "" : ", ") + std::string(known);
        }
        qf::log("dragonBones: Unknown event type: %s (a listener for it never runs; the types are %s)", type.c_str(),
                types.c_str());
    }
    if (!_dispatcher) {
        return;
    }
    _dispatcher->addCustomEventListener(type, [callback](qf::EventCustom* custom) {
        auto* event = static_cast<EventObject*>(custom->getUserData());
        if (callback && stillSent(event)) {
            callback(event);
        }
    });
}

void QFArmatureDisplay::removeEvent(const std::string& type)
{
    if (_dispatcher) {
        _dispatcher->removeCustomEventListeners(type);
    }
}

void QFArmatureDisplay::dispose()
{
    // A nested armature goes with the slot that holds it.
    if (_armature == nullptr || _armature->getOwnerSlot() != nullptr) {
        return;
    }
    advanceTimeBySelf(false);
    // The armature's clear reaches _onClear, which may drop the last reference of this display.
    Armature* armature = _armature;
    _armature = nullptr;
    retain();
    armature->dispose();
    release();
}

void QFArmatureDisplay::advanceTimeBySelf(bool on)
{
    _advancesBySelf = on;
    if (on) {
        scheduleUpdate();
    } else {
        unscheduleUpdate();
    }
}

void QFArmatureDisplay::onEnter()
{
    qf::Node::onEnter();
    // Registering the update again keeps a registered one where it is: never two a frame.
    if (_advancesBySelf) {
        scheduleUpdate();
    }
}

void QFArmatureDisplay::update(float dt)
{
    if (_armature != nullptr) {
        _armature->advanceTime(dt);
    }
}

Animation& QFArmatureDisplay::getAnimation() const
{
    if (Animation* animation = getAnimationOrNull()) {
        return *animation;
    }
    // Belongs to no armature and holds no animation: every start gives null, nothing is touched.
    static Animation idle;
    return idle;
}

Animation* QFArmatureDisplay::getAnimationOrNull() const
{
    return _armature != nullptr ? _armature->getAnimation() : nullptr;
}

} // namespace dragonBones
