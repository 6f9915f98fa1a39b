#pragma once

// Animation data: the main (event) timeline, bone, slot, mesh-deformation and draw-order
// timelines with their keyframes. Positions and durations are in seconds. Keyframes form a ring
// (next of the last is the first). Everything here is owned by its timeline / animation.
#include "dragonBones/runtime/core/BaseObject.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/geom/ColorTransform.h"
#include "dragonBones/runtime/geom/Transform.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class BoneData;
class SlotData;
class MeshData;
class DisplayData;

class ActionData : public BaseObject {
    BIND_CLASS_TYPE(ActionData)
public:
    ActionType type = ActionType::Play;
    std::string animationName;
    BoneData* bone = nullptr; // written on a bone keyframe
    SlotData* slot = nullptr; // written on a slot keyframe

protected:
    void _onClear() override;
};

class EventData : public BaseObject {
    BIND_CLASS_TYPE(EventData)
public:
    EventType type = EventType::Frame;
    std::string name;
    BoneData* bone = nullptr;
    SlotData* slot = nullptr;

protected:
    void _onClear() override;
};

class FrameData : public BaseObject {
public:
    float position = 0.f;
    float duration = 0.f;
    unsigned startFrame = 0;
    unsigned frameCount = 1; // frames this keyframe lasts (at least 1), for curve sampling
    FrameData* prev = nullptr;
    FrameData* next = nullptr;

protected:
    void _onClear() override;
};

class TweenFrameData : public FrameData {
public:
    static constexpr float NO_TWEEN = 100.f; // hold marker

    float tweenEasing = NO_TWEEN;
    std::vector<float> curve; // Bézier easing, used only when tweenEasing holds

    bool hasTween() const { return tweenEasing != NO_TWEEN || !curve.empty(); }
    // Eased progress of linear progress q inside this keyframe.
    float ease(float progress) const;

private:
    // Curve samples every half frame, made on first use for keyframes of reasonable length.
    mutable std::vector<float> _samples;

protected:
    void _onClear() override;
};

class AnimationFrameData : public FrameData {
    BIND_CLASS_TYPE(AnimationFrameData)
public:
    std::vector<ActionData*> actions; // owned
    std::vector<EventData*> events;   // owned, in merge order (sound before event per source)

    ~AnimationFrameData() override { AnimationFrameData::_onClear(); }

protected:
    void _onClear() override;
};

class ZOrderFrameData : public FrameData {
    BIND_CLASS_TYPE(ZOrderFrameData)
public:
    std::vector<int> zOrder; // draw position → setup slot index; empty restores the setup order

protected:
    void _onClear() override;
};

class BoneFrameData : public TweenFrameData {
    BIND_CLASS_TYPE(BoneFrameData)
public:
    bool tweenScale = true;
    int tweenRotate = 0;
    Transform transform; // relative to the timeline's origin transform

protected:
    void _onClear() override;
};

class SlotFrameData : public TweenFrameData {
    BIND_CLASS_TYPE(SlotFrameData)
public:
    int displayIndex = 0;
    ColorTransform color;

protected:
    void _onClear() override;
};

class ExtensionFrameData : public TweenFrameData {
    BIND_CLASS_TYPE(ExtensionFrameData)
public:
    std::vector<float> tweens; // mesh offsets, one number per MeshData::deformCount()

protected:
    void _onClear() override;
};

template <class T>
class TimelineData : public BaseObject {
public:
    float scale = 1.f;
    float offset = 0.f;
    std::vector<T*> frames; // owned, ring-linked

    ~TimelineData() override { clearFrames(); }
    // Keyframe covering the integer frame floor(position × frameRate).
    T* frameAt(float position, float frameRate) const
    {
        if (frames.empty()) {
            return nullptr;
        }
        // Positions are single precision: a point a hair below a frame counts as on it.
        const double frame = std::floor(double(position) * frameRate + 1e-4);
        std::size_t low = 0, high = frames.size();
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            if (double(frames[middle]->startFrame) <= frame) {
                low = middle;
            } else {
                high = middle;
            }
        }
        return frames[low];
    }

protected:
    void clearFrames()
    {
        for (T* frame : frames) {
            frame->returnToPool();
        }
        frames.clear();
        scale = 1.f;
        offset = 0.f;
    }
    void _onClear() override { clearFrames(); }
};

class BoneTimelineData : public TimelineData<BoneFrameData> {
    BIND_CLASS_TYPE(BoneTimelineData)
public:
    BoneData* bone = nullptr;
    Transform originTransform; // the first keyframe's transform (scale 0 replaced by 0.001)

protected:
    void _onClear() override;
};

class SlotTimelineData : public TimelineData<SlotFrameData> {
    BIND_CLASS_TYPE(SlotTimelineData)
public:
    SlotData* slot = nullptr;

protected:
    void _onClear() override;
};

class FFDTimelineData : public TimelineData<ExtensionFrameData> {
    BIND_CLASS_TYPE(FFDTimelineData)
public:
    std::string skin;
    SlotData* slot = nullptr;
    DisplayData* display = nullptr; // the mesh display it deforms

protected:
    void _onClear() override;
};

class ZOrderTimelineData : public TimelineData<ZOrderFrameData> {
    BIND_CLASS_TYPE(ZOrderTimelineData)
};

class AnimationData : public TimelineData<AnimationFrameData> {
    BIND_CLASS_TYPE(AnimationData)
public:
    unsigned frameCount = 1;
    unsigned playTimes = 1;
    float frameRate = 24.f;
    float position = 0.f;
    float duration = 0.f;
    float fadeInTime = 0.f;
    float animationScale = 1.f; // playback-length factor: plays at speed 1 / animationScale
    std::string name;
    std::map<std::string, BoneTimelineData*> boneTimelines;  // owned
    std::map<std::string, SlotTimelineData*> slotTimelines;  // owned
    std::vector<FFDTimelineData*> ffdTimelines;              // owned
    ZOrderTimelineData* zOrderTimeline = nullptr;            // owned, optional

    ~AnimationData() override { AnimationData::_onClear(); }
    BoneTimelineData* getBoneTimeline(const std::string& boneName) const;
    SlotTimelineData* getSlotTimeline(const std::string& slotName) const;
    FFDTimelineData* getFFDTimeline(const std::string& skinName, const std::string& slotName,
                                    const DisplayData* display) const;

protected:
    void _onClear() override;
};

} // namespace dragonBones
