#pragma once

// Timeline states: how one animation state writes one bone, slot, mesh or the draw order.
// Plain values kept by their AnimationState.
#include "dragonBones/runtime/geom/ColorTransform.h"
#include "dragonBones/runtime/geom/Transform.h"

#include <vector>

namespace dragonBones {

class AnimationState;
class Bone;
class BoneFrameData;
class BoneTimelineData;
class ExtensionFrameData;
class FFDTimelineData;
class Slot;
class SlotData;
class SlotFrameData;
class SlotTimelineData;
class ZOrderFrameData;
class ZOrderTimelineData;

// A play time mapped onto one play of the animation.
struct PlayPosition {
    float position = 0.f;
    double loops = 0.0; // plays completed
    bool completed = false;
};

// Maps time t onto an animation of duration D played playTimes times (0 = forever).
PlayPosition mapPlayTime(double time, float duration, unsigned playTimes);

// The position a timeline with its own scale and offset sees at the state's time.
PlayPosition timelinePosition(const AnimationState& state, float timelineScale, float timelineOffset);

// Whether a keyframe tweens towards its successor at this loop count.
bool keyframeTweens(bool hasTween, bool nextIsFirst, std::size_t frameCount, unsigned playTimes, double loops);

struct BoneTimelineState {
    Bone* bone = nullptr;
    BoneTimelineData* timeline = nullptr; // null: hold the setup pose
    void update(const AnimationState& state, float weight);
};

struct SlotTimelineState {
    Slot* slot = nullptr;
    SlotData* slotData = nullptr;
    SlotTimelineData* timeline = nullptr; // null: the slot's setup display and colour
    const void* currentFrame = nullptr;
    bool entered = false;
    void update(const AnimationState& state);
};

struct FFDTimelineState {
    Slot* slot = nullptr;
    FFDTimelineData* timeline = nullptr;
    const ExtensionFrameData* currentFrame = nullptr;
    std::vector<float> values;
    void update(const AnimationState& state);
};

struct ZOrderTimelineState {
    ZOrderTimelineData* timeline = nullptr;
    const ZOrderFrameData* currentFrame = nullptr;
    void update(const AnimationState& state);
};

} // namespace dragonBones
