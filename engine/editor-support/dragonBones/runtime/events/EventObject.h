#pragma once

// One event of an armature tick, handed to the armature's display (sound events to the shared
// sound event manager when one is set) and returned to its pool right after the dispatch.
#include "dragonBones/runtime/core/BaseObject.h"

#include <string>

namespace dragonBones {

class Armature;
class Bone;
class Slot;
class AnimationState;
class AnimationFrameData;
class EventData;

class EventObject : public BaseObject {
    BIND_CLASS_TYPE(EventObject)
public:
    static const char* const START;
    static const char* const LOOP_COMPLETE;
    static const char* const COMPLETE;
    static const char* const FADE_IN;
    static const char* const FADE_IN_COMPLETE;
    static const char* const FADE_OUT;
    static const char* const FADE_OUT_COMPLETE;
    static const char* const FRAME_EVENT;
    static const char* const SOUND_EVENT;
    // The types above, in that order: the only ones the runtime sends.
    static const char* const TYPES[9];
    static bool isType(const std::string& type);

    std::string type;
    std::string name;
    Armature* armature = nullptr;
    Bone* bone = nullptr;
    Slot* slot = nullptr;
    AnimationState* animationState = nullptr;
    AnimationFrameData* frame = nullptr;
    EventData* data = nullptr;
    void* userData = nullptr;

    EventObject() = default;

protected:
    void _onClear() override;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    // The armature was cleared or returned to its pool.
    virtual void _onClear() = 0;
    virtual void dispatchEvent(EventObject* value) = 0;
    virtual bool hasEvent(const std::string& type) const = 0;
};

} // namespace dragonBones
