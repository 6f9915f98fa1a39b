#pragma once

// The scene node of one DragonBones armature. The armature holds it as its display (one reference,
// taken by the factory, given back in _onClear); the slots' nodes are its children. It advances its
// armature every frame while advanceTimeBySelf(true) holds and it is in a running scene (also when
// it comes back after a removal with cleanup), and delivers the armature's events,
// synchronously inside the armature's update, first to its event callback and then as custom events
// (named after the event type, the event object as user data) of its own event dispatcher, which
// is also the node's dispatcher while the armature lives. The event object is live only during the
// delivery. Main thread only.

#include "dragonBones/runtime/armature/IArmatureDisplay.h"
#include "scene/Node.h"

#include <functional>
#include <string>

namespace qf {
class EventDispatcher;
}

namespace dragonBones {

class QFArmatureDisplay : public qf::Node, public IArmatureDisplay {
public:
    using EventCallback = std::function<void(EventObject*)>;

    // Autoreleased; null when allocation or init fails.
    static QFArmatureDisplay* create();

    QFArmatureDisplay();
    ~QFArmatureDisplay() override;

    // The armature was cleared or pooled: back to the director's dispatcher, no callback, no
    // armature, and the armature's reference goes.
    void _onClear() override;
    void dispatchEvent(EventObject* event) override;
    // Every type is wanted while a callback is set or the own dispatcher is enabled.
    bool hasEvent(const std::string& type) const override;
    // Pools the armature (at once, or after the update in progress); a second call does nothing, and
    // so does a call on the display of a nested armature, which goes with its slot.
    void dispose() override;
    void advanceTimeBySelf(bool on) override;
    Armature* getArmature() const override { return _armature; }
    // The armature's animation. Without an armature (after clear or dispose) an idle animation that
    // belongs to no armature, so that callers never reach freed or null memory.
    Animation& getAnimation() const override;
    // The armature's animation, or null without an armature.
    Animation* getAnimationOrNull() const;

    // Adds a listener of the own dispatcher for type; several listeners of one type all run. A type
    // the runtime never sends is logged (and its listener kept, never to run).
    void addEvent(const std::string& type, const EventCallback& callback);
    // Removes every listener of type added with addEvent.
    void removeEvent(const std::string& type);

    void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }
    void clearEventCallback() { _eventCallback = nullptr; }
    bool hasEventCallback() const { return static_cast<bool>(_eventCallback); }

    void update(float dt) override;
    // A cleanup (removeFromParent, a scene going) drops the update: entering again brings it back.
    void onEnter() override;

    // The factory gives the display its armature.
    void _setArmature(Armature* armature);
    // Disposes the armature of every display that still has one and belongs to no slot (nested
    // ones, shown or not, go with theirs): at the engine's end, an armature nobody disposed is held
    // by nothing but holds its display.
    static void disposeAll();

    // Not owned (the armature owns this display); null before _setArmature and after the clear.
    Armature* _armature = nullptr;

private:
    qf::RefPtr<qf::EventDispatcher> _dispatcher;
    EventCallback _eventCallback;
    bool _advancesBySelf = false;
};

} // namespace dragonBones
