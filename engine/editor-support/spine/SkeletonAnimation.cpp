/*
 * Plays animations on a skeleton node by driving the runtime's animation state. initialize builds
 * the state over the loaded skeleton, the track calls queue entries on it, and update advances it
 * and poses the skeleton. Events come back from the runtime through animationCallback, which marks
 * the entry and hands it to the node's listeners. Because listeners run inside state calls, those
 * calls are counted, and the state is not rebuilt while the count is above zero. Without a
 * skeleton there is no state, and the playback methods do nothing or return null.
 */
#include "editor-support/spine/SkeletonAnimation.h"

#include "core/base/Log.h"

#include <new>

namespace spine {

namespace {

// The listener a state event calls, by event type.
template <typename Listeners>
void dispatch(const Listeners& listeners, spTrackEntry* entry, spEventType type, spEvent* event)
{
    // Calling an empty std::function throws, so each listener is tested first. Only
    // SP_ANIMATION_EVENT passes the spEvent on; unknown types are ignored.
    switch (type) {
    case SP_ANIMATION_START:
        if (listeners.startListener) listeners.startListener(entry);
        break;
    case SP_ANIMATION_INTERRUPT:
        if (listeners.interruptListener) listeners.interruptListener(entry);
        break;
    case SP_ANIMATION_END:
        if (listeners.endListener) listeners.endListener(entry);
        break;
    case SP_ANIMATION_COMPLETE:
        if (listeners.completeListener) listeners.completeListener(entry);
        break;
    case SP_ANIMATION_DISPOSE:
        if (listeners.disposeListener) listeners.disposeListener(entry);
        break;
    case SP_ANIMATION_EVENT:
        if (listeners.eventListener) listeners.eventListener(entry, event);
        break;
    default:
        break;
    }
}

} // namespace

SkeletonAnimation* SkeletonAnimation::create()
{
    auto* node = new (std::nothrow) SkeletonAnimation();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// The node is returned whether or not the skeleton loaded, so a non-null result does not mean
// there is a state to play on. It is autoreleased: a caller that keeps it must retain it.
SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile,
                                                         const std::string& atlasFile, float scale)
{
    auto* node = new SkeletonAnimation();
    node->initWithJsonFile(skeletonJsonFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                           const std::string& atlasFile, float scale)
{
    auto* node = new SkeletonAnimation();
    node->initWithBinaryFile(skeletonBinaryFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation::SkeletonAnimation() = default;

SkeletonAnimation::SkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonAnimation::~SkeletonAnimation()
{
    // Once the base destructor runs, virtual calls no longer reach this class's disposeSkeleton,
    // so the state has to go here, while the skeleton data is still there.
    disposeState();
}

void SkeletonAnimation::disposeState()
{
    if (!_state) {
        return;
    }
    // Fetched before the state is freed, since the state data is a separate object that outlives
    // it and is disposed below only when owned.
    spAnimationStateData* data = _state->data;
    // Entries freed by the disposal reach no listener of this node.
    _state->listener = nullptr;
    _state->rendererObject = nullptr;
    spAnimationState_dispose(_state);
    _state = nullptr;
    if (_ownsAnimationStateData) {
        spAnimationStateData_dispose(data);
    }
}

void SkeletonAnimation::disposeSkeleton()
{
    disposeState();
    SkeletonRenderer::disposeSkeleton();
}

bool SkeletonAnimation::refusesReinitialisation() const
{
    // Replacing the state now would free it under the runtime code that is still using it further
    // up the stack. Calls nest: update raises the count to 1, a listener's setAnimation to 2, and
    // the return from that call leaves 1, so initialisation is still refused.
    if (_stateCalls > 0) {
        qf::log("Spine: a skeleton cannot be initialised again while its animations are being played");
        return true;
    }
    return false;
}

void SkeletonAnimation::initialize()
{
    // Tested before the base class runs, so a refused call leaves both skeleton and state as they
    // were.
    if (refusesReinitialisation()) {
        return;
    }
    SkeletonRenderer::initialize();
    // A second initialisation replaces the state of the first.
    disposeState();
    // Leaves _state null, which the other methods test before they touch the runtime.
    if (!_skeleton) {
        return;
    }
    _ownsAnimationStateData = true;
    _state = spAnimationState_create(spAnimationStateData_create(_skeleton->data));
    _state->rendererObject = this;
    _state->listener = animationCallback;
}

void SkeletonAnimation::update(float deltaTime)
{
    SkeletonRenderer::update(deltaTime);
    if (!_state || !_skeleton) {
        return;
    }
    // Only the animations are scaled; the base class has already had the unscaled time. With a
    // time scale of 0.5, a frame of 0.02 s advances the tracks by 0.01 s.
    deltaTime *= _timeScale;
    // A listener may release this node mid-update; it stays alive until the update is over.
    retain();
    {
        // The inner block ends the count before release() below, which may free the node that the
        // StateCall destructor writes to.
        const StateCall call(this);
        spAnimationState_update(_state, deltaTime);
        // Applying sets the bones' local poses, so the world transforms must be computed after it.
        spAnimationState_apply(_state, _skeleton);
        spSkeleton_updateWorldTransform(_skeleton);
    }
    release();
}

spAnimation* SkeletonAnimation::animationToPlay(const std::string& name) const
{
    spAnimation* animation = _state ? findAnimation(name) : nullptr;
    if (!animation) {
        qf::log("Spine: Animation not found: %s", name.c_str());
        if (!_state) {
            // Else the line above points at the name, where the skeleton's load is what failed.
            qf::log("Spine: the node has no skeleton (none was given, or it did not load), so it has no animations");
        }
    }
    return animation;
}

spTrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    spAnimation* animation = animationToPlay(name);
    // A non-null animation also proves that _state exists, so it is used below without another
    // test.
    if (!animation) {
        return nullptr;
    }
    const StateCall call(this);
    return playedHere(spAnimationState_setAnimation(_state, trackIndex, animation, loop));
}

spTrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    spAnimation* animation = animationToPlay(name);
    if (!animation) {
        return nullptr;
    }
    const StateCall call(this);
    // An entry that waits in the queue has raised no event yet, so it is marked here and not by
    // the callback.
    return playedHere(spAnimationState_addAnimation(_state, trackIndex, animation, loop, delay));
}

spTrackEntry* SkeletonAnimation::playedHere(spTrackEntry* entry)
{
    if (entry) {
        entry->userData = this;
    }
    return entry;
}

spAnimation* SkeletonAnimation::findAnimation(const std::string& name) const
{
    return _skeleton ? spSkeletonData_findAnimation(_skeleton->data, name.c_str()) : nullptr;
}

// Mix times live in the state data, which initialize creates anew: times set before there is a
// state are dropped, and a second initialisation loses those set earlier.
void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration)
{
    if (_state) {
        spAnimationStateData_setMixByName(_state->data, fromAnimation.c_str(), toAnimation.c_str(), duration);
    }
}

spTrackEntry* SkeletonAnimation::getCurrent(int trackIndex)
{
    return _state ? spAnimationState_getCurrent(_state, trackIndex) : nullptr;
}

void SkeletonAnimation::clearTracks()
{
    if (_state) {
        // Clearing raises end and dispose events, so listeners run in here too.
        const StateCall call(this);
        spAnimationState_clearTracks(_state);
    }
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    if (_state) {
        const StateCall call(this);
        spAnimationState_clearTrack(_state, trackIndex);
    }
}

void SkeletonAnimation::animationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event)
{
    // disposeState clears this pointer, and events without a node are dropped.
    if (auto* node = static_cast<SkeletonAnimation*>(state->rendererObject)) {
        // Before any listener hears of it (a start is heard inside setAnimation).
        node->playedHere(entry);
        node->onAnimationStateEvent(entry, type, event);
    }
}

void SkeletonAnimation::onAnimationStateEvent(spTrackEntry* entry, spEventType type, spEvent* event)
{
    // Copies: a listener may replace itself while it runs.
    const TrackEntryListeners listeners{_startListener,   _interruptListener, _endListener,
                                        _disposeListener, _completeListener,  _eventListener};
    dispatch(listeners, entry, type, event);
}

// Calls the listeners kept in the entry's own rendererObject, which must point to a
// TrackEntryListeners or be null. They are called in place, not copied as the node's are, so the
// set must outlive the call.
void SkeletonAnimation::onTrackEntryEvent(spTrackEntry* entry, spEventType type, spEvent* event)
{
    if (entry && entry->rendererObject) {
        dispatch(*static_cast<TrackEntryListeners*>(entry->rendererObject), entry, type, event);
    }
}

} // namespace spine
