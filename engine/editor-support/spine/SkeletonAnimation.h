#pragma once

#include "editor-support/spine/SkeletonRenderer.h"

#include <functional>
#include <string>

namespace spine {

// The skeleton node with animation playback: an animation state over the skeleton, numbered tracks
// of queued and mixed animations advanced and applied every frame, and six listeners for the
// state's events. Listeners run synchronously inside update and the track calls. Every entry the
// node plays carries the node in its userData from before any listener hears of it, so that what is
// handed an entry can find its node. Main thread only.
class SkeletonAnimation : public SkeletonRenderer {
public:
    using StartListener = std::function<void(spTrackEntry*)>;
    using EventListener = std::function<void(spTrackEntry*, spEvent*)>;

    // Six listeners of one track entry, in the node's order.
    struct TrackEntryListeners {
        StartListener startListener;
        StartListener interruptListener;
        StartListener endListener;
        StartListener disposeListener;
        StartListener completeListener;
        EventListener eventListener;
    };

    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, const std::string& atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                   const std::string& atlasFile, float scale = 1);

    SkeletonAnimation();
    SkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonAnimation() override;

    void update(float deltaTime) override;
    void initialize() override;

    spTrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    spTrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    spAnimation* findAnimation(const std::string& name) const;
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);
    spTrackEntry* getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    spAnimationState* getState() const { return _state; }

    void setStartListener(const StartListener& listener) { _startListener = listener; }
    void setInterruptListener(const StartListener& listener) { _interruptListener = listener; }
    void setEndListener(const StartListener& listener) { _endListener = listener; }
    void setDisposeListener(const StartListener& listener) { _disposeListener = listener; }
    void setCompleteListener(const StartListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }

    // The animation state's listener: forwards to the node in the state's renderer object.
    static void animationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);

    virtual void onAnimationStateEvent(spTrackEntry* entry, spEventType type, spEvent* event);
    virtual void onTrackEntryEvent(spTrackEntry* entry, spEventType type, spEvent* event);

protected:
    // The state goes before the skeleton data its entries play.
    void disposeSkeleton() override;
    bool refusesReinitialisation() const override;
    void disposeState();
    // The animation of that name, for setAnimation and addAnimation; null, with the lines that say
    // why, when there is none to play.
    spAnimation* animationToPlay(const std::string& name) const;
    // Marks entry (may be null) as played by this node; answers it.
    spTrackEntry* playedHere(spTrackEntry* entry);

    // Counts the state calls in progress (listeners run inside them).
    class StateCall {
    public:
        explicit StateCall(SkeletonAnimation* node) : _node(node) { ++_node->_stateCalls; }
        ~StateCall() { --_node->_stateCalls; }
        StateCall(const StateCall&) = delete;
        StateCall& operator=(const StateCall&) = delete;

    private:
        SkeletonAnimation* _node;
    };

    spAnimationState* _state = nullptr;
    bool _ownsAnimationStateData = false;
    StartListener _startListener;
    StartListener _interruptListener;
    StartListener _endListener;
    StartListener _disposeListener;
    StartListener _completeListener;
    EventListener _eventListener;
    int _stateCalls = 0;
};

} // namespace spine
