/*
 * Advances one playing animation: each _advanceTime steps the fade, moves the play head, queues
 * the events of the keys it passed and then lets the timeline states write into the armature.
 * _init has to run first, because the timelines are built from its armature and animation data; a
 * mask change builds the bone, slot and mesh timelines again. _time is never wrapped, and
 * position, play count and completion are all derived from it. _keysPassedTo follows behind it and
 * marks how far keys have been sent. Events and actions are not run here but buffered on the
 * armature.
 */
#include "dragonBones/runtime/animation/AnimationState.h"

#include "dragonBones/runtime/animation/KeyframeCrossing.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/events/EventObject.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {
constexpr float MinimumProgress = 0.000001f;
} // namespace

// _init leaves weight, autoFadeOutTime, _fadeTime, the playing and completion flags and the bone
// mask alone, so a state reused from the pool would carry over its previous run's values if they
// were not reset here.
void AnimationState::_onClear()
{
    displayControl = true;
    additiveBlending = false;
    playTimes = 1;
    timeScale = 1.f;
    weight = 1.f;
    // Negative turns the automatic fade-out off; 0 already asks for one, which ends on the next
    // advance after completion.
    autoFadeOutTime = -1.f;
    fadeTotalTime = 0.f;
    _armature = nullptr;
    _playheadStarted = false;
    _time = 0.0;
    _isPlaying = true;
    _isPausePlayhead = true;
    _isCompleted = false;
    _isFadeOutComplete = false;
    _fadeStarted = false;
    _fadeState = 1;
    _fadeTime = 0.f;
    _fadeProgress = 0.f;
    _layer = 0;
    _name.clear();
    _group.clear();
    _animationData = nullptr;
    _boneMask.clear();
    _keysPassedTo = 0.0;
    _keysFromStart = true;
    _boneTimelines.clear();
    _slotTimelines.clear();
    _ffdTimelines.clear();
    _zOrderTimeline = ZOrderTimelineState();
}

void AnimationState::_init(Armature* armature, AnimationData* animationData, const StartParameters& parameters)
{
    _armature = armature;
    _animationData = animationData;
    _name = animationData->name;
    _group = parameters.group;
    _layer = parameters.layer;
    playTimes = parameters.playTimes;
    timeScale = parameters.timeScale;
    additiveBlending = parameters.additiveBlending;
    displayControl = parameters.displayControl;
    fadeTotalTime = std::max(parameters.fadeInTime, 0.f);
    _fadeState = 1;
    // Without a fade-in the progress starts just below 1, so a fadeOut called before the first
    // advance still has something to fade from; starting at 0 it would end at once. The first
    // _advanceFade raises it to 1.
    _fadeProgress = fadeTotalTime > 0.f ? 0.f : 0.999999f;
    _isPausePlayhead = parameters.pauseFadeIn;
    // The start time as given: a start past the duration counts the plays it passed.
    _time = std::isnan(parameters.position) ? 0.f : std::max(parameters.position, 0.f);
    // Clamped to the end of the last play: with duration 1, playTimes 2 and a start at 2.5 this is
    // 2.0, while _time keeps 2.5. _updateMainTimeline compares it with another playheadTime
    // result, so both must be clamped alike or a finished head would seem to move.
    _keysPassedTo = playheadTime(_time, animationData->duration, playTimes);
    _keysFromStart = true;
    _zOrderTimeline.timeline = animationData->zOrderTimeline;
    _updateTimelineStates();
}

// The rebuilt slot and mesh states remember no current key, so their next update treats the key
// under the head as newly entered. _zOrderTimeline is left as it is, since the draw order does not
// depend on the bone mask.
void AnimationState::_updateTimelineStates()
{
    _boneTimelines.clear();
    _slotTimelines.clear();
    _ffdTimelines.clear();
    if (_armature == nullptr || _animationData == nullptr) {
        return;
    }
    for (Bone* bone : _armature->getBones()) {
        if (containsBoneMask(bone->name)) {
            // A bone whose timeline is null still gets an entry: it blends in the setup pose and
            // uses up its share of the weight, which lower layers then do not receive.
            _boneTimelines.push_back({bone, _animationData->getBoneTimeline(bone->name)});
        }
    }
    const std::string skinName =
        _armature->getSkinData() != nullptr ? _armature->getSkinData()->name : std::string();
    for (Slot* slot : _armature->getSlots()) {
        // A slot follows the mask of its parent bone; a slot without a parent is kept whatever the
        // mask holds.
        if (slot->getParent() != nullptr && !containsBoneMask(slot->getParent()->name)) {
            continue;
        }
        SlotData* slotData = _armature->getArmatureData()->getSlot(slot->name);
        if (slotData == nullptr) {
            continue;
        }
        SlotTimelineState slotState;
        slotState.slot = slot;
        slotState.slotData = slotData;
        slotState.timeline = _animationData->getSlotTimeline(slot->name);
        _slotTimelines.push_back(slotState);
        for (FFDTimelineData* timeline : _animationData->ffdTimelines) {
            if (timeline->slot == slotData && timeline->skin == skinName) {
                FFDTimelineState ffdState;
                ffdState.slot = slot;
                ffdState.timeline = timeline;
                _ffdTimelines.push_back(ffdState);
            }
        }
    }
}

void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead)
{
    // The negated test also catches NaN, which fails every comparison, and turns it into 0 like a
    // negative time.
    if (!(fadeOutTime >= 0.f)) {
        fadeOutTime = 0.f;
    }
    if (pausePlayhead) {
        _isPausePlayhead = true;
    }
    // A fade-out that has advanced or finished cannot be restarted. One begun at full progress and
    // not yet advanced has _fadeTime 0, so a second call may still replace its length.
    if (_fadeState < 0 && (_fadeTime > 0.f || _isFadeOutComplete)) {
        return;
    }
    _fadeState = -1;
    _fadeStarted = false;
    if (fadeOutTime <= 0.f || _fadeProgress <= 0.f) {
        _fadeProgress = MinimumProgress;
    }
    // From here on the state no longer steers slots, meshes, draw order or frame actions; its
    // bones keep blending while the weight falls.
    displayControl = false;
    // The fade is laid out as if it had begun at full progress, so that the remainder lasts
    // fadeOutTime. At progress 0.5 and a fadeOutTime of 1 the total is 2 and _fadeTime starts at
    // 1: one second is left and the progress continues from 0.5 without a jump.
    fadeTotalTime = _fadeProgress > MinimumProgress ? fadeOutTime / _fadeProgress : 0.f;
    _fadeTime = fadeTotalTime * (1.f - _fadeProgress);
}

void AnimationState::_queueEvent(const char* type)
{
    if (_armature == nullptr) {
        return;
    }
    EventObject* event = BaseObject::borrowObject<EventObject>();
    if (event == nullptr) {
        return;
    }
    event->type = type;
    event->armature = _armature;
    event->animationState = this;
    _armature->_bufferEvent(event);
}

void AnimationState::_advanceFade(float passedTime)
{
    if (_fadeState == 0 || _isFadeOutComplete) {
        return;
    }
    const bool fadingIn = _fadeState > 0;
    if (!_fadeStarted) {
        _fadeStarted = true;
        _queueEvent(fadingIn ? EventObject::FADE_IN : EventObject::FADE_OUT);
    }
    // The absolute value lets a fade go on while time is stepped backward. timeScale plays no
    // part, so slowing the animation does not stretch its fades.
    _fadeTime += std::fabs(passedTime);
    // A total of 0 passes this test on the first call, so the start and the complete event are
    // queued in the same step.
    if (_fadeTime >= fadeTotalTime) {
        if (fadingIn) {
            _fadeProgress = 1.f;
            _fadeState = 0;
            // _advanceTime reads this flag after the fade step, so the head moves by the whole
            // passedTime in the very step that ends the fade-in.
            _isPausePlayhead = false;
            _queueEvent(EventObject::FADE_IN_COMPLETE);
        } else {
            _fadeProgress = 0.f;
            _isFadeOutComplete = true;
            _queueEvent(EventObject::FADE_OUT_COMPLETE);
        }
    } else if (_fadeTime > 0.f) {
        _fadeProgress = fadingIn ? _fadeTime / fadeTotalTime : 1.f - _fadeTime / fadeTotalTime;
    }
}

void AnimationState::_advanceTime(float passedTime)
{
    _advanceFade(passedTime);
    const bool playheadRuns = _isPlaying && !_isPausePlayhead;
    if (playheadRuns) {
        _time += double(passedTime) * timeScale;
    }
    bool completedNow = false;
    const float effectiveWeight = weight * _fadeProgress;
    // At zero weight nothing is written or sent, although _time has already moved. _keysPassedTo
    // stays behind, so the next update with weight sends the keys passed meanwhile, limited to the
    // last MaxPlaysPerMove plays.
    if (effectiveWeight != 0.f && _armature != nullptr) {
        _updateMainTimeline(playheadRuns, completedNow);
        _zOrderTimeline.update(*this);
        for (BoneTimelineState& timeline : _boneTimelines) {
            timeline.update(*this, effectiveWeight);
        }
        for (SlotTimelineState& timeline : _slotTimelines) {
            timeline.update(*this);
        }
        for (FFDTimelineState& timeline : _ffdTimelines) {
            timeline.update(*this);
        }
    }
    // Has to follow the timeline updates: fadeOut clears displayControl, and the slots would then
    // miss the values of the final position.
    if (completedNow && _fadeState == 0 && autoFadeOutTime >= 0.f) {
        fadeOut(autoFadeOutTime);
    }
}

// Removes whatever order an earlier animation left, so one without z-order keys starts from the
// setup order. It must run before _zOrderTimeline.update, whose first key would otherwise be
// overwritten.
void AnimationState::_resetDrawOrder()
{
    const std::vector<SlotData*>& setupOrder = _armature->getArmatureData()->getSortedSlots();
    for (std::size_t index = 0; index < setupOrder.size(); ++index) {
        if (Slot* slot = _armature->getSlot(setupOrder[index]->name)) {
            slot->_zOrder = int(index);
        }
    }
    _armature->_slotsDirty = true;
}

void AnimationState::_updateMainTimeline(bool playheadRuns, bool& completedNow)
{
    if (!_playheadStarted && playheadRuns) {
        _playheadStarted = true;
        _queueEvent(EventObject::START);
        if (displayControl) {
            _resetDrawOrder();
        }
    }
    const double playhead = playheadTime(_time, _animationData->duration, playTimes);
    // _isCompleted lets completion be reported once; setCurrentTime clears it, so a state that was
    // sought back can complete again.
    if (mapPlayTime(_time, _animationData->duration, playTimes).completed && playheadRuns && !_isCompleted) {
        _isCompleted = true;
        completedNow = true;
    }
    if (playhead == _keysPassedTo) {
        return; // keys under a head that has not moved yet wait for its first move
    }
    _passPlayhead(playhead);
    // Queued after _passPlayhead so that it follows the last keys and the last loop complete in
    // the buffer.
    if (completedNow) {
        _queueEvent(EventObject::COMPLETE);
    }
}

// Every keyframe fires once each time the play head passes it, however long the step and whichever
// way it runs, and every play the head runs through to its end (or, backward, to its start) sends
// a loop complete between its keys and the next play's.
void AnimationState::_passPlayhead(double playhead)
{
    // With duration 1, several plays and a move from 0.9 to 1.2, the order is a key at 0.95, the
    // loop complete, then the next play's keys at 0 and 0.1.
    const PlayheadMove move{_keysPassedTo, playhead, _keysFromStart};
    _keysPassedTo = playhead;
    _keysFromStart = false;
    forEachPassedEvent(_animationData->frames, _animationData->duration, playTimes, move,
                       {[this](AnimationFrameData* frame) { _emitFrame(frame); },
                        [this] { _queueEvent(EventObject::LOOP_COMPLETE); }});
}

void AnimationState::_emitFrame(AnimationFrameData* frame)
{
    // Only actions depend on displayControl. The events below are sent regardless, so a state that
    // fades out with a running head still reports them.
    if (displayControl) {
        for (ActionData* action : frame->actions) {
            _armature->_bufferAction(action);
        }
    }
    for (EventData* data : frame->events) {
        EventObject* event = BaseObject::borrowObject<EventObject>();
        if (event == nullptr) {
            continue;
        }
        event->type = data->type == EventType::Sound ? EventObject::SOUND_EVENT : EventObject::FRAME_EVENT;
        event->name = data->name;
        event->armature = _armature;
        event->animationState = this;
        event->frame = frame;
        event->data = data;
        // The event data refers to bones and slots of the shared model; the lookup by name finds
        // this armature's own instances.
        event->bone = data->bone != nullptr ? _armature->getBone(data->bone->name) : nullptr;
        event->slot = data->slot != nullptr ? _armature->getSlot(data->slot->name) : nullptr;
        _armature->_bufferEvent(event);
    }
}

void AnimationState::addBoneMask(const std::string& name, bool recursive)
{
    Bone* named = _armature != nullptr ? _armature->getBone(name) : nullptr;
    // An unknown name must not reach the mask: as its first entry it would turn "every bone" into
    // no bone.
    if (named == nullptr) {
        return;
    }
    if (std::find(_boneMask.begin(), _boneMask.end(), name) == _boneMask.end()) {
        _boneMask.push_back(name);
    }
    if (recursive) {
        for (Bone* bone : _armature->getBones()) {
            if (named->contains(bone) && std::find(_boneMask.begin(), _boneMask.end(), bone->name) == _boneMask.end()) {
                _boneMask.push_back(bone->name);
            }
        }
    }
    _updateTimelineStates();
}

void AnimationState::removeBoneMask(const std::string& name, bool recursive)
{
    Bone* named = _armature != nullptr ? _armature->getBone(name) : nullptr;
    const auto remove = [this](const std::string& boneName) {
        _boneMask.erase(std::remove(_boneMask.begin(), _boneMask.end(), boneName), _boneMask.end());
    };
    // For a chain root, arm, hand, removing arm recursively from an empty mask leaves root and arm
    // in it.
    if (_boneMask.empty() && recursive && named != nullptr) {
        // "Every bone" becomes every bone outside the named bone's subtree (the bone itself stays).
        for (Bone* bone : _armature->getBones()) {
            if (!named->contains(bone)) {
                _boneMask.push_back(bone->name);
            }
        }
    } else {
        // Erasing the last name leaves the mask empty, which containsBoneMask reads as every bone
        // again.
        remove(name);
        if (recursive && named != nullptr) {
            for (Bone* bone : _armature->getBones()) {
                if (named->contains(bone)) {
                    remove(bone->name);
                }
            }
        }
    }
    _updateTimelineStates();
}

void AnimationState::removeAllBoneMask()
{
    _boneMask.clear();
    _updateTimelineStates();
}

bool AnimationState::containsBoneMask(const std::string& name) const
{
    return _boneMask.empty() || std::find(_boneMask.begin(), _boneMask.end(), name) != _boneMask.end();
}

unsigned AnimationState::getCurrentPlayTimes() const
{
    if (_animationData == nullptr) {
        return 0;
    }
    const double loops = mapPlayTime(_time, _animationData->duration, playTimes).loops;
    // Converting a double outside the range of unsigned is undefined behaviour, so the count stops
    // at the largest value.
    return loops >= 4294967295.0 ? 4294967295u : unsigned(loops);
}

float AnimationState::getCurrentTime() const
{
    return _animationData != nullptr ? mapPlayTime(_time, _animationData->duration, playTimes).position : 0.f;
}

void AnimationState::setCurrentTime(float value)
{
    if (_animationData == nullptr) {
        return;
    }
    if (!(value >= 0.f)) {
        value = 0.f;
    }
    const float duration = _animationData->duration;
    const PlayPosition now = mapPlayTime(_time, duration, playTimes);
    double loops = now.loops;
    // A completed state counts all its plays as done, so one is taken back to land inside the last
    // play. With duration 2, playTimes 3 and _time 7, loops goes from 3 to 2, and a seek to 0.5
    // sets _time to 4.5.
    if (now.completed && loops > 0.0) {
        loops -= 1.0;
    }
    _time = std::fmod(double(value), double(duration)) + loops * duration;
    _isCompleted = false;
    // A seek moves the head without passing the keys between; a key where it lands fires on its next move.
    _keysPassedTo = playheadTime(_time, duration, playTimes);
    _keysFromStart = true;
}

float AnimationState::getTotalTime() const
{
    return _animationData != nullptr ? _animationData->duration : 0.f;
}

} // namespace dragonBones
