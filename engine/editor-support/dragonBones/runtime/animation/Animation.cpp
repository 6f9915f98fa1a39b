/*
 * Keeps the list of animation states of one armature, sorted by layer, and moves them forward in
 * time. The play and goto forms all lead to fadeIn, which fades out the states the mode selects,
 * borrows and sets up a new one, and passes the start on to child armatures. The goto forms hand
 * over their start through _startPosition, which fadeIn uses once and sets back to 0. _advanceTime
 * first drops states whose fade-out is complete, then steps the rest. State pointers given to
 * callers are valid only until the state returns to its pool.
 */
#include "dragonBones/runtime/animation/Animation.h"

#include "dragonBones/runtime/animation/AnimationState.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

void Animation::_onClear()
{
    for (AnimationState* state : _animationStates) {
        state->returnToPool();
    }
    _animationStates.clear();
    timeScale = 1.f;
    _isPlaying = false;
    _startPosition = 0.f;
    _armature = nullptr;
    _lastAnimationState = nullptr;
    _animations.clear();
    _animationNames.clear();
}

void Animation::_init(Armature* armature)
{
    _armature = armature;
    // Fills the list only when it is empty, so animations set beforehand are kept.
    if (armature != nullptr && armature->getArmatureData() != nullptr && _animations.empty()) {
        setAnimations(armature->getArmatureData()->animations);
    }
}

void Animation::setAnimations(const std::map<std::string, AnimationData*>& value)
{
    // Copies the pointers, not the animation data, which this class does not free.
    _animations = value;
    _animationNames.clear();
    for (const auto& entry : _animations) {
        _animationNames.push_back(entry.first);
    }
}

void Animation::reset()
{
    for (AnimationState* state : _animationStates) {
        state->returnToPool();
    }
    _animationStates.clear();
    // Must be cleared with the list, or it would point at a state already back in the pool.
    _lastAnimationState = nullptr;
    _isPlaying = false;
}

void Animation::stop(const std::string& animationName)
{
    if (animationName.empty()) {
        _isPlaying = false;
        return;
    }
    if (AnimationState* state = getState(animationName)) {
        state->stop();
    }
}

AnimationState* Animation::play(const std::string& animationName, int playTimes)
{
    if (!animationName.empty()) {
        return fadeIn(animationName, 0.f, playTimes, 0, "", AnimationFadeOutMode::All);
    }
    if (_lastAnimationState == nullptr) {
        const AnimationData* defaultAnimation =
            _armature != nullptr && _armature->getArmatureData() != nullptr
                ? _armature->getArmatureData()->getDefaultAnimation()
                : nullptr;
        return defaultAnimation != nullptr
                   ? fadeIn(defaultAnimation->name, 0.f, playTimes, 0, "", AnimationFadeOutMode::All)
                   : nullptr;
    }
    // With no name given, a running animation is restarted from its beginning, while a stopped or
    // completed one falls through and is resumed.
    if (_isPlaying && _lastAnimationState->isPlaying() && !_lastAnimationState->isCompleted()) {
        // A copy, because fadeIn can return the state that owns the name to the pool while the
        // name is still in use.
        const std::string name = _lastAnimationState->getName();
        return fadeIn(name, 0.f, playTimes, 0, "", AnimationFadeOutMode::All);
    }
    _isPlaying = true;
    _lastAnimationState->play();
    // Null here does not mean failure: the last state was resumed, no new one was made, and
    // playTimes was not used.
    return nullptr;
}

AnimationState* Animation::fadeIn(const std::string& animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string& group, AnimationFadeOutMode fadeOutMode, bool additiveBlending,
                                  bool displayControl, bool pauseFadeOut, bool pauseFadeIn)
{
    const auto found = _animations.find(animationName);
    if (found == _animations.end() || _armature == nullptr) {
        if (found == _animations.end()) {
            logError("Animation not found: " + animationName);
        }
        // Cleared on failure too, so that a failed goto does not shift the start of the next
        // animation.
        _startPosition = 0.f;
        return nullptr;
    }
    // A listener of this start may dispose the armature: it goes once the start is over.
    const Armature::DisposeHold hold(*_armature);
    AnimationData* data = found->second;
    _isPlaying = true;
    // Written as a negation so that NaN is caught along with negative values. Passing -1 for data
    // with a fade of 0.3 gives 0.3, or 0 when there is no last state to fade from.
    if (!(fadeInTime >= 0.f)) {
        fadeInTime = _lastAnimationState != nullptr ? data->fadeInTime : 0.f;
    }
    // Runs before the new state joins the list, so even the All mode cannot fade out the state
    // being started.
    for (AnimationState* state : _animationStates) {
        bool selected = false;
        switch (fadeOutMode) {
        case AnimationFadeOutMode::SameLayer: selected = state->getLayer() == layer; break;
        case AnimationFadeOutMode::SameGroup: selected = state->getGroup() == group; break;
        case AnimationFadeOutMode::SameLayerAndGroup:
            selected = state->getLayer() == layer && state->getGroup() == group;
            break;
        case AnimationFadeOutMode::All: selected = true; break;
        case AnimationFadeOutMode::None: break;
        }
        if (selected) {
            state->fadeOut(fadeInTime, pauseFadeOut);
        }
    }

    AnimationState* state = BaseObject::borrowObject<AnimationState>();
    if (state == nullptr) {
        _startPosition = 0.f;
        return nullptr;
    }
    AnimationState::StartParameters parameters;
    parameters.position = _startPosition;
    parameters.fadeInTime = fadeInTime;
    parameters.playTimes = playTimes < 0 ? data->playTimes : unsigned(playTimes);
    // The data's scale stretches the duration, so the speed is its inverse: 2 plays at 0.5.
    parameters.timeScale = data->animationScale != 0.f ? 1.f / data->animationScale : 1.f;
    parameters.layer = layer;
    parameters.group = group;
    parameters.additiveBlending = additiveBlending;
    parameters.displayControl = displayControl;
    parameters.pauseFadeIn = pauseFadeIn;
    _startPosition = 0.f;
    state->_init(_armature, data, parameters);
    _animationStates.push_back(state);
    // Higher layers come first, and the stable sort keeps starting order within a layer: layers 0,
    // 1, 0 become 1, 0, 0 with the two zeros in their old order.
    std::stable_sort(_animationStates.begin(), _animationStates.end(),
                     [](const AnimationState* left, const AnimationState* right) {
                         return left->getLayer() > right->getLayer();
                     });
    _lastAnimationState = state;

    // Walks a copy of the slot list, so changes to the armature's slots during a start cannot
    // invalidate the loop. A child that already has a state of this name is left alone rather than
    // restarted.
    for (Slot* slot : std::vector<Slot*>(_armature->getSlots())) {
        Armature* child = slot->getChildArmature();
        if (slot->inheritAnimation && child != nullptr && child->getAnimation() != nullptr &&
            child->getAnimation()->hasAnimation(animationName) &&
            child->getAnimation()->getState(animationName) == nullptr) {
            child->getAnimation()->fadeIn(animationName);
        }
    }
    if (fadeInTime <= 0.f) {
        // Without a fade, a zero step applies the start at once instead of on the next update.
        _armature->advanceTime(0.f);
        // While the armature is locked its states may be in the middle of being stepped, and
        // erasing would shift the list. _advanceTime makes the same sweep at its next start.
        if (!_armature->_isLocked()) {
            // Replaced states have reported their fade-out: back to the pool at once.
            _removeFinishedStates();
        }
    }
    // Disposed by a listener: the state goes back to the pool with the armature.
    return _armature->_isDisposing() ? nullptr : state;
}

AnimationState* Animation::gotoAndPlay(const std::string& animationName, float fadeInTime, float duration,
                                       int playTimes, int layer, const std::string& group,
                                       AnimationFadeOutMode fadeOutMode, bool pauseFadeOut, bool pauseFadeIn)
{
    AnimationState* state = fadeIn(animationName, fadeInTime, playTimes, layer, group, fadeOutMode, false, true,
                                   pauseFadeOut, pauseFadeIn);
    if (state != nullptr && duration > 0.f && state->getTotalTime() > 0.f) {
        // Replaces the speed taken from the data: a total time of 2 with a duration of 0.5 gives
        // 4.
        state->timeScale = state->getTotalTime() / duration;
    }
    return state;
}

AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes)
{
    _startPosition = std::isnan(time) ? 0.f : time;
    return fadeIn(animationName, 0.f, playTimes, 0, "", AnimationFadeOutMode::All);
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, unsigned frame, int playTimes)
{
    const auto found = _animations.find(animationName);
    // Frame 15 of 30 in a 2 second animation starts at 1 second. With no frames the start stays 0,
    // and an unknown name is left for fadeIn to report.
    if (found != _animations.end() && found->second->frameCount > 0) {
        _startPosition = found->second->duration * float(frame) / float(found->second->frameCount);
    }
    return fadeIn(animationName, 0.f, playTimes, 0, "", AnimationFadeOutMode::All);
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes)
{
    const auto found = _animations.find(animationName);
    if (found != _animations.end()) {
        // NaN fails the comparison and counts as 0, as negative progress does.
        _startPosition = found->second->duration * (progress > 0.f ? progress : 0.f);
    }
    return fadeIn(animationName, 0.f, playTimes, 0, "", AnimationFadeOutMode::All);
}

AnimationState* Animation::gotoAndStopByTime(const std::string& animationName, float time)
{
    // The zero-length fade has already run one step of 0, so the start position is applied before
    // the state is stopped.
    AnimationState* state = gotoAndPlayByTime(animationName, time, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::gotoAndStopByFrame(const std::string& animationName, unsigned frame)
{
    AnimationState* state = gotoAndPlayByFrame(animationName, frame, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::gotoAndStopByProgress(const std::string& animationName, float progress)
{
    AnimationState* state = gotoAndPlayByProgress(animationName, progress, 1);
    if (state != nullptr) {
        state->stop();
    }
    return state;
}

AnimationState* Animation::getState(const std::string& animationName) const
{
    // The first match wins: the highest layer, then the earliest start. While an older state of
    // the same name is still fading out on that layer, it is the one returned.
    for (AnimationState* state : _animationStates) {
        if (state->getName() == animationName) {
            return state;
        }
    }
    return nullptr;
}

bool Animation::hasAnimation(const std::string& animationName) const
{
    return _animations.count(animationName) != 0;
}

bool Animation::isPlaying() const
{
    // With several states, playback lasts until all have completed; a single state answers for
    // itself, and with none only the controller's flag counts.
    if (_animationStates.size() > 1) {
        return _isPlaying && !isCompleted();
    }
    if (_animationStates.size() == 1) {
        return _isPlaying && _animationStates.front()->isPlaying();
    }
    return _isPlaying;
}

bool Animation::isCompleted() const
{
    // Needed because all_of is true for an empty list, which would make an idle controller look
    // completed.
    if (_lastAnimationState == nullptr) {
        return false;
    }
    return std::all_of(_animationStates.begin(), _animationStates.end(),
                       [](const AnimationState* state) { return state->isCompleted(); });
}

const std::string& Animation::getLastAnimationName() const
{
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    return _lastAnimationState != nullptr ? _lastAnimationState->getName() : none;
}

void Animation::_removeState(std::size_t index)
{
    AnimationState* state = _animationStates[index];
    _animationStates.erase(_animationStates.begin() + long(index));
    if (state == _lastAnimationState) {
        // The neighbour before it in layer order takes over. Removing the first entry leaves null,
        // after which play without a name starts the default animation.
        _lastAnimationState = index > 0 ? _animationStates[index - 1] : nullptr;
    }
    state->returnToPool();
}

void Animation::_removeFinishedStates()
{
    // Goes backwards, so erasing an entry does not move those still to be checked.
    for (std::size_t i = _animationStates.size(); i-- > 0;) {
        if (_animationStates[i]->_isFadeOutCompleted()) {
            _removeState(i);
        }
    }
}

void Animation::_advanceTime(float passedTime)
{
    if (!_isPlaying) {
        return;
    }
    _removeFinishedStates();
    // The sign of the passed time is dropped, but that of timeScale is kept: -0.1 at timeScale 2
    // steps by 0.2.
    const float step = std::fabs(passedTime) * timeScale;
    // Uses an index and reads the size again on each turn, since a state started during a step
    // grows the vector and would invalidate iterators.
    for (std::size_t i = 0; i < _animationStates.size(); ++i) {
        _animationStates[i]->_advanceTime(step);
    }
}

} // namespace dragonBones
