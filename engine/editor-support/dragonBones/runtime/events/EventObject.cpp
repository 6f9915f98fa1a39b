/*
 * Defines the event type names, a check of a string against them, and the reset of a pooled event.
 * An event points at objects that others own, so clearing it drops the pointers and releases
 * nothing.
 */
#include "dragonBones/runtime/events/EventObject.h"

namespace dragonBones {

const char* const EventObject::START = "start";
const char* const EventObject::LOOP_COMPLETE = "loopComplete";
const char* const EventObject::COMPLETE = "complete";
const char* const EventObject::FADE_IN = "fadeIn";
const char* const EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char* const EventObject::FADE_OUT = "fadeOut";
const char* const EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char* const EventObject::FRAME_EVENT = "frameEvent";
const char* const EventObject::SOUND_EVENT = "soundEvent";
const char* const EventObject::TYPES[9] = {START,    LOOP_COMPLETE,     COMPLETE,    FADE_IN,    FADE_IN_COMPLETE,
                                           FADE_OUT, FADE_OUT_COMPLETE, FRAME_EVENT, SOUND_EVENT};

bool EventObject::isType(const std::string& type)
{
    for (const char* known : TYPES) {
        // Compares the characters, not the addresses, so a name built at run time matches too. The
        // match is exact and case sensitive: "Start" is refused.
        if (type == known) {
            return true;
        }
    }
    return false;
}

void EventObject::_onClear()
{
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    frame = nullptr;
    data = nullptr;
    userData = nullptr;
}

} // namespace dragonBones
