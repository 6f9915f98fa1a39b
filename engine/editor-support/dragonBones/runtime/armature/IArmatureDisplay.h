#pragma once

// What the runtime needs of an armature's display: events, disposal, self-driven time.
#include "dragonBones/runtime/events/EventObject.h"

namespace dragonBones {

class Armature;
class Animation;

class IArmatureDisplay : public IEventDispatcher {
public:
    virtual void dispose() = 0;
    virtual void advanceTimeBySelf(bool on) = 0;
    virtual Armature* getArmature() const = 0;
    virtual Animation& getAnimation() const = 0;
};

} // namespace dragonBones
