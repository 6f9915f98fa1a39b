#pragma once

// The animation controller of one armature: starts, cross-fades, seeks and stops its animations
// and advances the running states. Owns its states (returned to their pools when they finish).
#include "dragonBones/runtime/core/BaseObject.h"
#include "dragonBones/runtime/core/DragonBones.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationData;
class AnimationState;
class Armature;

class Animation : public BaseObject {
    BIND_CLASS_TYPE(Animation)
public:
    float timeScale = 1.f;

    Animation() { Animation::_onClear(); }
    ~Animation() override { Animation::_onClear(); }

    // Every state goes back to its pool; the controller stops.
    void reset();
    // An empty name pauses the controller; otherwise the state of that name stops.
    void stop(const std::string& animationName = "");
    // play, fadeIn and the goto forms give null, with a line naming it, for an animation the
    // armature does not have.
    AnimationState* play(const std::string& animationName = "", int playTimes = -1);
    AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.f, int playTimes = -1,
                           int layer = 0, const std::string& group = "",
                           AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::SameLayerAndGroup,
                           bool additiveBlending = false, bool displayControl = true, bool pauseFadeOut = true,
                           bool pauseFadeIn = true);
    // General form: duration > 0 makes one play last that many seconds.
    AnimationState* gotoAndPlay(const std::string& animationName, float fadeInTime = -1.f, float duration = -1.f,
                                int playTimes = -1, int layer = 0, const std::string& group = "",
                                AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::SameLayerAndGroup,
                                bool pauseFadeOut = true, bool pauseFadeIn = true);
    // Start at a time, at a frame's share of the duration or at progress x duration (a negative time
    // or progress as 0), taken as given: past the duration, the plays passed count, and a finite
    // animation started at or past its last play's end is complete at once.
    AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.f, int playTimes = -1);
    AnimationState* gotoAndPlayByFrame(const std::string& animationName, unsigned frame = 0, int playTimes = -1);
    AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.f, int playTimes = -1);
    AnimationState* gotoAndStopByTime(const std::string& animationName, float time = 0.f);
    AnimationState* gotoAndStopByFrame(const std::string& animationName, unsigned frame = 0);
    AnimationState* gotoAndStopByProgress(const std::string& animationName, float progress = 0.f);

    AnimationState* getState(const std::string& animationName) const;
    bool hasAnimation(const std::string& animationName) const;
    bool isPlaying() const;
    bool isCompleted() const;
    const std::string& getLastAnimationName() const;
    AnimationState* getLastAnimationState() const { return _lastAnimationState; }
    const std::vector<AnimationState*>& getStates() const { return _animationStates; }
    // Names in ascending byte order.
    const std::vector<std::string>& getAnimationNames() const { return _animationNames; }
    const std::map<std::string, AnimationData*>& getAnimations() const { return _animations; }
    void setAnimations(const std::map<std::string, AnimationData*>& value);

    void _init(Armature* armature);
    void _advanceTime(float passedTime);

protected:
    void _onClear() override;

private:
    void _removeFinishedStates();
    void _removeState(std::size_t index);

    bool _isPlaying = false;
    float _startPosition = 0.f;
    Armature* _armature = nullptr;
    AnimationState* _lastAnimationState = nullptr;
    std::vector<AnimationState*> _animationStates;
    std::map<std::string, AnimationData*> _animations;
    std::vector<std::string> _animationNames;
};

} // namespace dragonBones
