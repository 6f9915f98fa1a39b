/*
 * Turns linear progress inside a keyframe into eased progress, resets pooled keyframes, timelines
 * and animations for reuse, and looks up timelines by name. ease() chooses between holding, a
 * numeric easing and a Bézier curve; the curve path goes through sampleCurve() and selectSegment()
 * and normally keeps its samples in the keyframe. Clearing runs from the outside in: an animation
 * returns its timelines, a timeline its keyframes, and an event keyframe its actions and events.
 * Pointers to bones, slots and displays are only dropped, never returned from here.
 */
#include "dragonBones/runtime/model/AnimationData.h"

#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {

// Eased progress of a numeric tweenEasing e (strength blend between the line and a base curve).
float easeNumeric(float q, float e)
{
    // Both ends are exact, and the early returns keep the acos argument below inside [-1, 1].
    if (q <= 0.f) {
        return 0.f;
    }
    if (q >= 1.f) {
        return 1.f;
    }
    float base = 0.f, strength = 0.f;
    // The sign and size of e choose the base curve: (1, 2] is slow at both ends, (0, 1] starts
    // fast, [-1, 0) starts slow and [-2, -1) is fast at both ends. With e = 0.5 and q = 0.5 the
    // base is 0.75 and the result 0.5 + 0.5 × 0.25 = 0.625.
    if (e > 1.f && e <= 2.f) {
        base = (1.f - std::cos(Transform::PI * q)) * 0.5f;
        strength = e - 1.f;
    } else if (e > 0.f && e <= 1.f) {
        base = 1.f - (1.f - q) * (1.f - q);
        strength = e;
    } else if (e >= -1.f && e < 0.f) {
        base = q * q;
        strength = -e;
    } else if (e >= -2.f && e < -1.f) {
        base = std::acos(1.f - 2.f * q) / Transform::PI;
        strength = -e - 1.f;
    } else {
        // An e of exactly 0 or beyond ±2 leaves the progress linear.
        return q;
    }
    return q + strength * (base - q);
}

struct CurvePoint {
    double x;
    double y;
};

// The Bézier segment of a (possibly multi-segment) curve array that holds x.
void selectSegment(const std::vector<float>& curve, double x, CurvePoint points[4])
{
    // The array repeats two control points and a knot, six numbers per step. j is the index of the
    // segment's start knot, so -2 stands for the implied start that is not stored. With four
    // numbers j stays -2, the control points are curve[0..1] and curve[2..3], and the ends are (0,
    // 0) and (1, 1).
    const long length = long(curve.size());
    long j = -2;
    while ((j + 6 < length ? curve[j + 6] : 1.f) < x && j + 6 < length) {
        j += 6;
    }
    const bool inner = j >= 0 && j + 6 < length && j + 7 < length;
    points[0] = inner ? CurvePoint{curve[j], curve[j + 1]} : CurvePoint{0.0, 0.0};
    // An array that is too short gets the control points (0, 0) and (1, 1) instead of a read past
    // its end.
    points[1] = {j + 3 < length ? curve[j + 2] : 0.0, j + 3 < length ? curve[j + 3] : 0.0};
    points[2] = {j + 5 < length ? curve[j + 4] : 1.0, j + 5 < length ? curve[j + 5] : 1.0};
    points[3] = inner ? CurvePoint{curve[j + 6], curve[j + 7]} : CurvePoint{1.0, 1.0};
}

// Sample at x by the 7-step bisection on the curve parameter.
double sampleCurve(const std::vector<float>& curve, double x)
{
    CurvePoint p[4];
    selectSegment(curve, x, p);
    double low = 0.0, high = 1.0, y = 0.0;
    // The span halves from 1 down to 1/128, the first value not above 0.01, hence seven steps. The
    // search relies on x growing with s along the segment. The returned y belongs to the last
    // midpoint tried.
    while (high - low > 0.01) {
        const double s = (low + high) * 0.5;
        const double t = 1.0 - s;
        const double bx = 3.0 * s * t * t * p[1].x + 3.0 * s * s * t * p[2].x + s * s * s * p[3].x + t * t * t * p[0].x;
        y = 3.0 * s * t * t * p[1].y + 3.0 * s * s * t * p[2].y + s * s * s * p[3].y + t * t * t * p[0].y;
        if (x - bx > 0.0) {
            low = s;
        } else {
            high = s;
        }
    }
    return y;
}

} // namespace

void ActionData::_onClear()
{
    type = ActionType::Play;
    animationName.clear();
    bone = nullptr;
    slot = nullptr;
}

void EventData::_onClear()
{
    type = EventType::Frame;
    name.clear();
    bone = nullptr;
    slot = nullptr;
}

void FrameData::_onClear()
{
    position = 0.f;
    duration = 0.f;
    startFrame = 0;
    frameCount = 1;
    prev = nullptr;
    next = nullptr;
}

void TweenFrameData::_onClear()
{
    FrameData::_onClear();
    tweenEasing = NO_TWEEN;
    curve.clear();
    // Must go with the curve: ease() judges the cache by its size alone, so a recycled keyframe
    // with the same frameCount would otherwise play the old curve.
    _samples.clear();
}

float TweenFrameData::ease(float progress) const
{
    // A numeric easing wins over a curve. With neither, the result stays 0 for the whole keyframe,
    // which is how a hold is expressed.
    if (tweenEasing != NO_TWEEN) {
        return tweenEasing == 0.f ? progress : easeNumeric(progress, tweenEasing);
    }
    if (curve.empty()) {
        return 0.f;
    }
    if (progress <= 0.f) {
        return 0.f;
    }
    if (progress >= 1.f) {
        return 1.f;
    }
    // Samples every half frame (x = (k+1)/m), joined by the established staircase factor (q − i/m).
    const double m = 2.0 * frameCount;
    // Positions are single precision: a point a hair below a grid line counts as on it.
    const double i = std::min(std::floor(progress * m + 1e-4), m - 1.0);
    // Bounded so that many long keyframes cannot turn a small file into a lot of memory.
    constexpr unsigned MaxCachedFrames = 128;
    // Only inner grid points are stored, as the ends are taken as 0 and 1: frameCount 2 gives m =
    // 4 and three samples at x = 0.25, 0.5 and 0.75. A frameCount of 0 would wrap this unsigned
    // subtraction.
    const std::size_t sampleCount = std::size_t(frameCount) * 2 - 1;
    // Fill curve completely before the first call, because later edits that keep frameCount do not
    // refresh the samples. Keyframes above the limit store nothing, and sampleAt() computes each
    // point when asked.
    if (_samples.size() != sampleCount && frameCount <= MaxCachedFrames) {
        _samples.resize(sampleCount);
        for (std::size_t k = 0; k < _samples.size(); ++k) {
            _samples[k] = float(sampleCurve(curve, double(k + 1) / m));
        }
    }
    const auto sampleAt = [this, m, sampleCount](double index) {
        return _samples.size() != sampleCount ? sampleCurve(curve, (index + 1.0) / m)
                                              : double(_samples[std::size_t(index)]);
    };
    // With m = 4 and progress 0.6, i is 2: from is the curve at 0.5, to the curve at 0.75, and the
    // factor is 0.6 - 0.5 = 0.1.
    const double from = i == 0.0 ? 0.0 : sampleAt(i - 1.0);
    const double to = i == m - 1.0 ? 1.0 : sampleAt(i);
    return float(from + (to - from) * (progress - i / m));
}

void AnimationFrameData::_onClear()
{
    FrameData::_onClear();
    // The destructor runs this method too; emptying both lists afterwards keeps a second pass from
    // returning the same objects again.
    for (ActionData* action : actions) {
        action->returnToPool();
    }
    actions.clear();
    for (EventData* event : events) {
        event->returnToPool();
    }
    events.clear();
}

void ZOrderFrameData::_onClear()
{
    FrameData::_onClear();
    zOrder.clear();
}

void BoneFrameData::_onClear()
{
    TweenFrameData::_onClear();
    tweenScale = true;
    tweenRotate = 0;
    transform.identity();
}

void SlotFrameData::_onClear()
{
    TweenFrameData::_onClear();
    displayIndex = 0;
    color = ColorTransform();
}

void ExtensionFrameData::_onClear()
{
    TweenFrameData::_onClear();
    tweens.clear();
}

void BoneTimelineData::_onClear()
{
    TimelineData<BoneFrameData>::_onClear();
    bone = nullptr;
    originTransform.identity();
}

void SlotTimelineData::_onClear()
{
    TimelineData<SlotFrameData>::_onClear();
    slot = nullptr;
}

void FFDTimelineData::_onClear()
{
    TimelineData<ExtensionFrameData>::_onClear();
    skin.clear();
    slot = nullptr;
    display = nullptr;
}

void AnimationData::_onClear()
{
    TimelineData<AnimationFrameData>::_onClear();
    for (auto& entry : boneTimelines) {
        entry.second->returnToPool();
    }
    boneTimelines.clear();
    for (auto& entry : slotTimelines) {
        entry.second->returnToPool();
    }
    slotTimelines.clear();
    for (FFDTimelineData* timeline : ffdTimelines) {
        timeline->returnToPool();
    }
    ffdTimelines.clear();
    if (zOrderTimeline != nullptr) {
        zOrderTimeline->returnToPool();
        zOrderTimeline = nullptr;
    }
    // These match the member initialisers in the header, so a recycled animation starts out like a
    // new one.
    frameCount = 1;
    playTimes = 1;
    frameRate = 24.f;
    position = 0.f;
    duration = 0.f;
    fadeInTime = 0.f;
    animationScale = 1.f;
    name.clear();
}

BoneTimelineData* AnimationData::getBoneTimeline(const std::string& boneName) const
{
    const auto found = boneTimelines.find(boneName);
    return found != boneTimelines.end() ? found->second : nullptr;
}

SlotTimelineData* AnimationData::getSlotTimeline(const std::string& slotName) const
{
    const auto found = slotTimelines.find(slotName);
    return found != slotTimelines.end() ? found->second : nullptr;
}

FFDTimelineData* AnimationData::getFFDTimeline(const std::string& skinName, const std::string& slotName,
                                               const DisplayData* display) const
{
    // The first match wins. The display is compared by identity, and the skin name literally, so
    // an empty name does not stand for the default skin here. A timeline without a slot is passed
    // over before its name is read.
    for (FFDTimelineData* timeline : ffdTimelines) {
        if (timeline->display == display && timeline->skin == skinName && timeline->slot != nullptr &&
            timeline->slot->name == slotName) {
            return timeline;
        }
    }
    return nullptr;
}

} // namespace dragonBones
