#pragma once

// One running instance of an animation: time, play count, fades, weight, layer and group, bone
// mask, and the per-bone / per-slot timeline states that write the animation into the armature.
// Owned by its Animation, which returns it to the pool when it has faded out or is replaced.
#include "dragonBones/runtime/animation/TimelineState.h"
#include "dragonBones/runtime/core/BaseObject.h"

#include <string>
#include <vector>

namespace dragonBones {

class AnimationData;
class AnimationFrameData;
class Armature;

class AnimationState : public BaseObject {
    BIND_CLASS_TYPE(AnimationState)
public:
    bool displayControl = true;
    bool additiveBlending = false;
    unsigned playTimes = 1;
    float timeScale = 1.f;
    float weight = 1.f;
    float autoFadeOutTime = -1.f;
    float fadeTotalTime = 0.f;

    AnimationState() { AnimationState::_onClear(); }

    // Starts fading out over fadeOutTime seconds from the current fade progress.
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    void play() { _isPlaying = true; }
    void stop() { _isPlaying = false; }
    bool isPlaying() const { return _isPlaying && !_isCompleted; }
    bool isCompleted() const { return _isCompleted; }
    bool isFadeIn() const { return _fadeState > 0; }
    bool isFadeOut() const { return _fadeState < 0; }
    bool isFadeComplete() const { return _fadeState == 0 || _isFadeOutComplete; }
    bool _isFadeOutCompleted() const { return _isFadeOutComplete; }
    float getFadeProgress() const { return _fadeProgress; }

    void addBoneMask(const std::string& name, bool recursive = true);
    void removeBoneMask(const std::string& name, bool recursive = true);
    void removeAllBoneMask();
    // True when the mask is empty (every bone) or holds the name.
    bool containsBoneMask(const std::string& name) const;
    const std::vector<std::string>& getBoneMask() const { return _boneMask; }

    unsigned getCurrentPlayTimes() const;
    // Position inside the current play, seconds.
    float getCurrentTime() const;
    void setCurrentTime(float value);
    float getTotalTime() const;
    const std::string& getName() const { return _name; }
    const std::string& getGroup() const { return _group; }
    int getLayer() const { return _layer; }
    AnimationData* getAnimationData() const { return _animationData; }

    struct StartParameters {
        float position = 0.f;
        float fadeInTime = 0.f;
        unsigned playTimes = 1;
        float timeScale = 1.f;
        int layer = 0;
        std::string group;
        bool additiveBlending = false;
        bool displayControl = true;
        bool pauseFadeIn = true;
    };
    void _init(Armature* armature, AnimationData* animationData, const StartParameters& parameters);
    void _advanceTime(float passedTime);

    // Read by the timeline states.
    Armature* _armature = nullptr;
    bool _playheadStarted = false;
    double _time = 0.0;

protected:
    void _onClear() override;

private:
    void _updateTimelineStates();
    void _advanceFade(float passedTime);
    void _updateMainTimeline(bool playheadRuns, bool& completedNow);
    void _passPlayhead(double playhead);
    void _emitFrame(AnimationFrameData* frame);
    void _queueEvent(const char* type);
    void _resetDrawOrder();

    bool _isPlaying = true;
    bool _isPausePlayhead = true;
    bool _isCompleted = false;
    bool _isFadeOutComplete = false;
    bool _fadeStarted = false;
    int _fadeState = 1; // 1 fading in, 0 steady, -1 fading out
    float _fadeTime = 0.f;
    float _fadeProgress = 0.f;
    int _layer = 0;
    std::string _name;
    std::string _group;
    AnimationData* _animationData = nullptr;
    std::vector<std::string> _boneMask;
    double _keysPassedTo = 0.0; // unwrapped play-head time up to which keys and play ends have been sent
    bool _keysFromStart = true; // keys exactly at _keysPassedTo still fire: a start or a seek put the head there
    std::vector<BoneTimelineState> _boneTimelines;
    std::vector<SlotTimelineState> _slotTimelines;
    std::vector<FFDTimelineState> _ffdTimelines;
    ZOrderTimelineState _zOrderTimeline;
};

} // namespace dragonBones
