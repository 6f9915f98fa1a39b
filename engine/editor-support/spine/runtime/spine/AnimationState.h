// Animation state: tracks of queued and mixed animations applied to a skeleton, with listeners.
#pragma once

#include "Skeleton.h"

enum spEventType {
    SP_ANIMATION_START,
    SP_ANIMATION_INTERRUPT,
    SP_ANIMATION_END,
    SP_ANIMATION_COMPLETE,
    SP_ANIMATION_DISPOSE,
    SP_ANIMATION_EVENT
};

struct spAnimationState;
struct spTrackEntry;

// Called during the state's calls named in AnimationState.cpp (set, add, clear, update, apply).
// After SP_ANIMATION_DISPOSE the entry is freed: do not keep the pointer.
typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                         spEvent* event);

struct _spMixTable;

struct spAnimationStateData {
    spSkeletonData* skeletonData;
    float defaultMix;
    _spMixTable* entries;
};

struct spTrackEntry {
    spAnimation* animation;
    spTrackEntry* next;
    spTrackEntry* mixingFrom;
    spAnimationStateListener listener;
    int trackIndex;
    int loop;
    float eventThreshold, attachmentThreshold, drawOrderThreshold;
    float animationStart, animationEnd, animationLast, nextAnimationLast;
    float delay, trackTime, trackLast, nextTrackLast, trackEnd, timeScale;
    float alpha, mixTime, mixDuration, mixAlpha;
    int* timelinesFirst;
    int timelinesFirstCount;
    float* timelinesRotation;
    int timelinesRotationCount;
    // Both the host's: the runtime never reads them.
    void* rendererObject;
    void* userData;
};

struct _spAnimationStateImpl;

struct spAnimationState {
    spAnimationStateData* data;
    int tracksCount;
    spTrackEntry** tracks;
    spAnimationStateListener listener;
    float timeScale;
    void* rendererObject;
    _spAnimationStateImpl* impl;
};

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration);
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to);

// The state does not own its data. Disposing frees every remaining entry without notifications.
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
void spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
void spAnimationState_clearTracks(spAnimationState* self);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
// Null when the animation is not found / null or the track index is negative or unreasonably large,
// and when a listener these calls ran freed the new entry before the call returned (it cleared or
// replaced the track).
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay);
spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration,
                                                 float delay);
void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration);
spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex);
void spAnimationState_clearListenerNotifications(spAnimationState* self);
// Adds a listener called after the entry's own listener and the state's `listener` field, in order.
void spAnimationState_addListener(spAnimationState* self, spAnimationStateListener listener);

float spTrackEntry_getAnimationTime(spTrackEntry* entry);
int spTrackEntry_isComplete(spTrackEntry* entry);
void spTrackEntry_resetRotationDirections(spTrackEntry* entry);
