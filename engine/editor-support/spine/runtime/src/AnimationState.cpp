// Animation state: tracks of entries that are queued, mixed and applied to a skeleton, with
// listener notifications queued in order and delivered at the end of each public call.
#include "Timelines.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace spine_internal;

// Durations are keyed by the ordered pair of animation addresses, so a mix from walk to run says
// nothing about run to walk. The map needs its constructor and destructor, hence new and delete
// instead of the runtime allocator.
struct _spMixTable {
    std::map<std::pair<const spAnimation*, const spAnimation*>, float> durations;
};

namespace {

// Limits how far one index can grow the track vector, which gets a slot for each lower index too.
// The highest usable track is 65535.
constexpr int MAX_TRACKS = 65536;

// The entry is a plain pointer that has to stay alive until its END or DISPOSE is handled. The
// event is set for SP_ANIMATION_EVENT and null otherwise.
struct Notification {
    spEventType type;
    spTrackEntry* entry;
    spEvent* event;
};

}  // namespace

// Holds the C++ containers that the zero-allocated public record cannot construct; the record
// itself just mirrors the track pointer and count.
struct _spAnimationStateImpl {
    std::vector<spTrackEntry*> tracks;
    std::vector<Notification> queue;
    std::vector<spAnimationStateListener> listeners;
    // Buffer that the event timelines fill while one entry is applied; eventsCount tells how much
    // is in use, and queueEvents sets it back to 0 for the next entry.
    std::vector<spEvent*> events;
    int eventsCount = 0;
    std::unordered_set<int> propertyIds;
    // Raised when a START or END is queued. The next apply then works out again which timelines
    // start from the setup pose.
    bool animationsChanged = false;
    // True while notifications are being delivered. Calls that touch several tracks also raise it,
    // so that the calls inside them only queue.
    bool draining = false;
    // The entry a public call hands back once its notifications are delivered; null once a listener
    // has freed it meanwhile.
    spTrackEntry* handedBack = nullptr;
    spAnimation* emptyAnimation = nullptr;
};

// Mix table

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData) {
    // Zeroed memory leaves defaultMix at 0, so animations switch without a mix until one is set.
    auto* self = static_cast<spAnimationStateData*>(_spCalloc(1, sizeof(spAnimationStateData)));
    self->skeletonData = skeletonData;
    self->entries = new _spMixTable();
    return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self) {
    if (!self) return;
    delete self->entries;
    _spFree(self);
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration) {
    spAnimation* from = spSkeletonData_findAnimation(self->skeletonData, fromName);
    spAnimation* to = spSkeletonData_findAnimation(self->skeletonData, toName);
    // If either name is unknown, the call changes nothing.
    if (from && to) spAnimationStateData_setMix(self, from, to, duration);
}

void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration) {
    self->entries->durations[{from, to}] = duration;
}

// The default is read at lookup time, so changing it affects later entries; those already created
// keep the duration copied into them.
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to) {
    auto found = self->entries->durations.find({from, to});
    return found == self->entries->durations.end() ? self->defaultMix : found->second;
}

namespace {

_spAnimationStateImpl* impl(spAnimationState* self) { return self->impl; }

// Must follow every change of the vector's size, as its storage may move. Writing to an existing
// slot needs no sync because both sides see the same memory.
void syncTracks(spAnimationState* self) {
    self->tracks = impl(self)->tracks.data();
    self->tracksCount = static_cast<int>(impl(self)->tracks.size());
}

// Makes the index usable, filling any gap with null: index 3 on an empty state gives four slots.
// When it answers false, nothing has changed.
bool expandToIndex(spAnimationState* self, int index) {
    if (index < 0 || index >= MAX_TRACKS) return false;
    auto& tracks = impl(self)->tracks;
    if (static_cast<size_t>(index) >= tracks.size()) {
        tracks.resize(static_cast<size_t>(index) + 1, nullptr);
        syncTracks(self);
    }
    return true;
}

void queueNotification(spAnimationState* self, spEventType type, spTrackEntry* entry, spEvent* event = nullptr) {
    impl(self)->queue.push_back({type, entry, event});
    // Only these two change which entries take part, so the other types leave the cached flags
    // valid.
    if (type == SP_ANIMATION_START || type == SP_ANIMATION_END) impl(self)->animationsChanged = true;
}

// Order is the entry's own listener, then the state's, then the added ones in the order they were
// added.
void notify(spAnimationState* self, spEventType type, spTrackEntry* entry, spEvent* event) {
    if (entry->listener) entry->listener(self, type, entry, event);
    if (self->listener) self->listener(self, type, entry, event);
    // Listeners may be added while notifying: index, not iterators.
    for (size_t i = 0; i < impl(self)->listeners.size(); ++i) impl(self)->listeners[i](self, type, entry, event);
}

// Must run before the entry is freed for good, so that drainHandingBack answers null instead of a
// dangling pointer.
void releaseEntry(spAnimationState* self, spTrackEntry* entry) {
    if (impl(self)->handedBack == entry) impl(self)->handedBack = nullptr;
    freeTrackEntry(entry);
}

// A nested call returns at once. The loop rereads the queue size on each pass, so whatever a
// listener's call queued is delivered by the outer run, after what was already waiting.
void drain(spAnimationState* self) {
    _spAnimationStateImpl* state = impl(self);
    if (state->draining) return;
    state->draining = true;
    for (size_t i = 0; i < state->queue.size(); ++i) {
        // Copied, because a listener may queue more and make the vector move its storage.
        Notification notification = state->queue[i];
        switch (notification.type) {
        // END also stands for DISPOSE and frees the entry. Any other notification about the same
        // entry must therefore be queued before its END, and END must not be queued twice.
        case SP_ANIMATION_END:
            notify(self, SP_ANIMATION_END, notification.entry, nullptr);
            notify(self, SP_ANIMATION_DISPOSE, notification.entry, nullptr);
            releaseEntry(self, notification.entry);
            break;
        case SP_ANIMATION_DISPOSE:
            notify(self, SP_ANIMATION_DISPOSE, notification.entry, nullptr);
            releaseEntry(self, notification.entry);
            break;
        default:
            notify(self, notification.type, notification.entry, notification.event);
            break;
        }
    }
    state->queue.clear();
    state->draining = false;
}

// Delivers what entry's call queued and answers entry, or null when a listener's call (clearing
// the track, replacing the entry) freed it meanwhile. A call made by a listener delivers nothing
// itself (the delivery under way goes on with it), so its entry is still alive when it returns.
spTrackEntry* drainHandingBack(spAnimationState* self, spTrackEntry* entry) {
    _spAnimationStateImpl* state = impl(self);
    if (!entry || state->draining) return entry;
    // One field is enough: nested calls have already returned above without touching it.
    state->handedBack = entry;
    drain(self);
    entry = state->handedBack;
    state->handedBack = nullptr;
    return entry;
}

// Queued entries that never became current get DISPOSE without START or END. Only the head link is
// cut here; the entries are freed one by one as the queue is delivered.
void disposeNext(spAnimationState* self, spTrackEntry* entry) {
    for (spTrackEntry* next = entry->next; next; next = next->next) queueNotification(self, SP_ANIMATION_DISPOSE, next);
    entry->next = nullptr;
}

// The animation must not be null. The entry is returned unlinked; last is used just to look up the
// mix duration.
spTrackEntry* createEntry(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                          spTrackEntry* last) {
    auto* entry = static_cast<spTrackEntry*>(_spCalloc(1, sizeof(spTrackEntry)));
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    // In nextTrackLast, -1 means "never applied", which replaceCurrent tests. The first apply
    // overwrites it.
    entry->animationLast = entry->nextAnimationLast = -1;
    entry->trackLast = entry->nextTrackLast = -1;
    // A looping entry practically never reaches its track end, while a plain one is removed by
    // update once its duration has been applied.
    entry->trackEnd = loop ? FLT_MAX : animation->duration;
    entry->timeScale = 1;
    entry->alpha = 1;
    entry->mixAlpha = 1;
    entry->mixDuration = last ? spAnimationStateData_getMix(self->data, last->animation, animation) : 0;
    return entry;
}

// The old entry is not dropped but hangs on the new one as mixingFrom. Quick changes thus build a
// chain, newest first, that fades out over time.
void setCurrent(spAnimationState* self, int index, spTrackEntry* current, bool interrupt) {
    spTrackEntry* from = impl(self)->tracks[static_cast<size_t>(index)];
    impl(self)->tracks[static_cast<size_t>(index)] = current;
    if (from) {
        if (interrupt) queueNotification(self, SP_ANIMATION_INTERRUPT, from);
        current->mixingFrom = from;
        current->mixTime = 0;
        if (from->mixingFrom) {
            // The old entry was still mixing in itself, so its share is scaled down to avoid a
            // jump. At 0.1 of a 0.4 mix the ratio is 0.25, and mixAlpha goes from 1 to 0.25. A
            // zero-length mix counts as complete, which also avoids dividing by zero.
            float ratio = from->mixDuration == 0 ? 1 : std::min(from->mixTime / from->mixDuration, 1.0f);
            current->mixAlpha *= ratio;
        }
    }
    queueNotification(self, SP_ANIMATION_START, current);
}

// Advances the chain of outgoing entries below entry, one link per recursion, and ends a link
// whose mix is over.
void updateMixingFrom(spAnimationState* self, spTrackEntry* entry, float delta, bool canEnd) {
    spTrackEntry* from = entry->mixingFrom;
    if (!from) return;
    // The test for mixTime above 0 keeps a zero-length mix in place until some time has passed
    // since the switch.
    if (canEnd && entry->mixTime >= entry->mixDuration && entry->mixTime > 0) {
        queueNotification(self, SP_ANIMATION_END, from);
        // The finished link is taken out and the older one moves up with its own timing. With C
        // mixing from B and B from A, B leaves and C goes on mixing from A with B's mixTime and
        // mixDuration.
        entry->mixingFrom = from->mixingFrom;
        from->mixingFrom = nullptr;
        if (!entry->mixingFrom) return;
        entry->mixTime = from->mixTime;
        entry->mixDuration = from->mixDuration;
        from = entry->mixingFrom;
    }
    // What the last apply recorded becomes the start of the next interval; this must happen before
    // the time advances.
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    float fromDelta = delta * from->timeScale;
    from->trackTime += fromDelta;
    // The mix runs at the outgoing entry's speed: a delta of 0.1 with a timeScale of 2 moves it by
    // 0.2.
    entry->mixTime += fromDelta;
    // Older links may end only while this one has full alpha; otherwise they stay attached and
    // just advance.
    updateMixingFrom(self, from, delta, canEnd && from->alpha == 1);
}

// Keeps the array while the timeline count matches, so flags set by the last animationsChanged
// pass survive until apply reads them.
void ensureTimelineArrays(spTrackEntry* entry) {
    int count = entry->animation->timelinesCount;
    if (entry->timelinesFirstCount != count) {
        _spFree(entry->timelinesFirst);
        entry->timelinesFirst = newArray<int>(count);
        entry->timelinesFirstCount = count;
    }
}

bool addPropertyId(spAnimationState* self, int id) { return impl(self)->propertyIds.insert(id).second; }

// Flags a timeline 1 when no earlier one has claimed its property. Such a timeline starts from the
// setup pose; the others blend onto what is already there.
void markFirst(spAnimationState* self, spTrackEntry* entry) {
    ensureTimelineArrays(entry);
    for (int j = 0; j < entry->animation->timelinesCount; ++j)
        entry->timelinesFirst[j] = addPropertyId(self, spTimeline_getPropertyId(entry->animation->timelines[j]));
}

// Recurses into the outgoing entry first because apply also runs the chain oldest first, and the
// flags depend on that order.
void checkFirst(spAnimationState* self, spTrackEntry* entry) {
    if (entry->mixingFrom) checkFirst(self, entry->mixingFrom);
    markFirst(self, entry);
}

// For the oldest entry of the lowest used track, each timeline is flagged 1, even if two share a
// property id; markFirst would give the second one 0.
void setFirst(spAnimationState* self, spTrackEntry* entry) {
    if (entry->mixingFrom) {
        setFirst(self, entry->mixingFrom);
        markFirst(self, entry);
        return;
    }
    ensureTimelineArrays(entry);
    for (int j = 0; j < entry->animation->timelinesCount; ++j) {
        addPropertyId(self, spTimeline_getPropertyId(entry->animation->timelines[j]));
        entry->timelinesFirst[j] = 1;
    }
}

// Walks the tracks from low to high, as apply does, sharing one set of ids. If tracks 0 and 1 both
// key the same property, track 0 gets 1 and track 1 gets 0.
void animationsChanged(spAnimationState* self) {
    impl(self)->animationsChanged = false;
    impl(self)->propertyIds.clear();
    bool first = true;
    for (spTrackEntry* entry : impl(self)->tracks) {
        if (!entry) continue;
        if (first)
            setFirst(self, entry);
        else
            checkFirst(self, entry);
        first = false;
    }
}

// Mixes a rotation without letting it flip sides when the gap between the two angles passes 180
// degrees. The turn so far is kept in memory[i] and the last difference in memory[i + 1], so the
// caller passes an even i.
void applyRotateTimeline(const spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, bool setupPose,
                         float* memory, int i, bool firstFrame) {
    if (alpha == 1) {
        spTimeline_apply(timeline, skeleton, 0, time, nullptr, nullptr, 1, setupPose, 0);
        return;
    }
    const spCurveTimeline* rotate = reinterpret_cast<const spCurveTimeline*>(timeline);
    const float* frames = rotate->frames;
    spBone* bone = skeleton->bones[rotate->index];
    const float setup = bone->data->rotation;
    // Written as a negation so that a NaN time also ends here. Before the first key the bone is
    // left alone or put back to setup.
    if (!(time >= frames[0])) {
        if (setupPose) bone->rotation = setup;
        return;
    }
    float target;
    // Frames are pairs of time and angle, so the last pair starts at (framesCount - 1) * 2.
    const int last = (rotate->framesCount - 1) * 2;
    if (time >= frames[last]) {
        target = setup + frames[last + 1];
    } else {
        int frame = nextFrameIndex(frames, rotate->framesCount, 2, time);
        float previousAngle = frames[(frame - 1) * 2 + 1], frameTime = frames[frame * 2];
        // Linear position between two keys before the curve bends it. Keys at 1 and 3 with time
        // 1.5 give 1 - (-1.5 / -2) = 0.25.
        float percent = spCurveTimeline_getCurvePercent(
            rotate, frame - 1, 1 - (time - frameTime) / (frames[(frame - 1) * 2] - frameTime));
        // Wrapping the difference takes the short way between keys: from 170 to -170 the step is
        // 20 instead of -340, so a quarter of the way is 175.
        target = wrap180(previousAngle + wrap180(frames[frame * 2 + 1] - previousAngle) * percent + setup);
    }
    float start = setupPose ? setup : bone->rotation;
    float total, diff = target - start;
    // No difference gives no direction, so the stored turn is reused, or 0 on the first frame.
    if (diff == 0) {
        if (firstFrame) {
            memory[i] = 0;
            total = 0;
        } else {
            total = memory[i];
        }
    } else {
        diff = wrap180(diff);
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = memory[i];
            lastDiff = memory[i + 1];
        }
        bool current = diff > 0, direction = lastTotal >= 0;
        // A sign change after a small difference means the angle went through 0, so the new
        // direction counts. After a large one it went through 180, and the old direction is kept.
        if (signum(lastDiff) != signum(diff) && std::fabs(lastDiff) <= 90) {
            // Keeps whole turns when passing 0: with a stored turn of 350, a last difference of
            // -10 and a new one of 5, the result is 365 and not 5.
            if (std::fabs(lastTotal) > 180) lastTotal += 360 * signum(lastTotal);
            direction = current;
        }
        total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
        // Puts the turn back on its old side. A stored turn of 170 with the difference going from
        // 170 to -170 gives -170 + 360 = 190.
        if (direction != current) total += 360 * signum(lastTotal);
        memory[i] = total;
    }
    memory[i + 1] = diff;
    // The full turn is scaled before wrapping: 190 at half alpha adds 95, where the short way of
    // -170 would have jumped to -85.
    bone->rotation = wrap180(start + total * alpha);
}

// Queues the events collected for this entry with COMPLETE in its right place among them. With a
// loop of 2, trackLast 1.8 and trackTime 2.1, an event at 1.9 comes first, then COMPLETE, then one
// at 0.05.
void queueEvents(spAnimationState* self, spTrackEntry* entry, float animationTime) {
    _spAnimationStateImpl* state = impl(self);
    float animationStart = entry->animationStart, animationEnd = entry->animationEnd;
    float duration = animationEnd - animationStart;
    float trackLastWrapped = std::fmod(entry->trackLast, duration);
    int i = 0, count = state->eventsCount;
    for (; i < count; ++i) {
        spEvent* event = state->events[static_cast<size_t>(i)];
        // An event earlier than the last position belongs to the new pass of the loop, so it is
        // left for the second loop below.
        if (event->time < trackLastWrapped) break;
        if (event->time > animationEnd) continue;
        queueNotification(self, SP_ANIMATION_EVENT, entry, event);
    }
    // A looping entry completes whenever its wrapped time falls back. A plain one completes once,
    // since animationLast equals the end from then on.
    bool complete = entry->loop ? trackLastWrapped > std::fmod(entry->trackTime, duration)
                                : animationTime >= animationEnd && entry->animationLast < animationEnd;
    if (complete) queueNotification(self, SP_ANIMATION_COMPLETE, entry);
    for (; i < count; ++i) {
        spEvent* event = state->events[static_cast<size_t>(i)];
        if (event->time < animationStart) continue;
        queueNotification(self, SP_ANIMATION_EVENT, entry, event);
    }
    state->eventsCount = 0;
}

void ensureRotationMemory(spTrackEntry* entry, bool* firstFrame) {
    *firstFrame = entry->timelinesRotationCount == 0;
    if (*firstFrame) {
        entry->timelinesRotationCount = entry->animation->timelinesCount * 2;
        entry->timelinesRotation = newArray<float>(entry->timelinesRotationCount);
    }
}

// Applies the outgoing entries, oldest first, and returns how far the mix has come, by which the
// caller multiplies the incoming entry's alpha. At 0.1 of a 0.4 mix it returns 0.25, and the
// outgoing entry runs at 0.75 of its alpha times mixAlpha.
float applyMixingFrom(spAnimationState* self, spTrackEntry* entry, spSkeleton* skeleton) {
    spTrackEntry* from = entry->mixingFrom;
    if (from->mixingFrom) applyMixingFrom(self, from, skeleton);
    float mix = entry->mixDuration == 0 ? 1 : std::min(1.0f, entry->mixTime / entry->mixDuration);
    _spAnimationStateImpl* state = impl(self);
    // New entries have thresholds of 0, and no mix is below that, so an outgoing entry's events
    // are dropped unless the host raises its threshold.
    spEvent** events = mix < from->eventThreshold ? state->events.data() : nullptr;
    bool attachments = mix < from->attachmentThreshold, drawOrder = mix < from->drawOrderThreshold;
    float animationLast = from->animationLast, animationTime = spTrackEntry_getAnimationTime(from);
    float alpha = from->alpha * entry->mixAlpha * (1 - mix);
    bool firstFrame;
    ensureRotationMemory(from, &firstFrame);
    ensureTimelineArrays(from);
    const spAnimation* animation = from->animation;
    for (int j = 0; j < animation->timelinesCount; ++j) {
        const spTimeline* timeline = animation->timelines[j];
        bool setupPose = from->timelinesFirst[j] != 0;
        if (timeline->type == SP_TIMELINE_ROTATE) {
            applyRotateTimeline(timeline, skeleton, animationTime, alpha, setupPose, from->timelinesRotation, j << 1,
                                firstFrame);
            continue;
        }
        // Past their thresholds, attachment and draw order timelines are skipped, except those
        // flagged first on their property, which still run with setupPose set.
        if (!setupPose) {
            if (!attachments && timeline->type == SP_TIMELINE_ATTACHMENT) continue;
            if (!drawOrder && timeline->type == SP_TIMELINE_DRAWORDER) continue;
        }
        spTimeline_apply(timeline, skeleton, animationLast, animationTime, events, &state->eventsCount, alpha,
                         setupPose, 1);
    }
    // Needed even without events, as it also queues COMPLETE and empties the shared buffer.
    queueEvents(self, from, animationTime);
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

}  // namespace

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
    if (!data) return nullptr;
    auto* self = static_cast<spAnimationState*>(_spCalloc(1, sizeof(spAnimationState)));
    self->data = data;
    self->timeScale = 1;
    self->impl = new _spAnimationStateImpl();
    self->impl->emptyAnimation = spAnimation_create("<empty>", 0);
    // spTimeline_apply gets the buffer without its capacity, so it is sized up front for the
    // largest count among the animations, and at least 1.
    int eventCapacity = 1;
    if (const spSkeletonData* skeletonData = data->skeletonData)
        for (int i = 0; i < skeletonData->animationsCount; ++i)
            eventCapacity = std::max(eventCapacity, eventTimelineFrames(skeletonData->animations[i]));
    self->impl->events.resize(static_cast<size_t>(eventCapacity), nullptr);
    return self;
}

namespace {

// Follows next in the loop and mixingFrom by recursion, reading both links before the entry is
// freed.
void freeChain(spTrackEntry* entry) {
    while (entry) {
        spTrackEntry* next = entry->next;
        spTrackEntry* from = entry->mixingFrom;
        freeTrackEntry(entry);
        freeChain(from);
        entry = next;
    }
}

}  // namespace

// Listeners get no END or DISPOSE from here, and the state data is left to its owner.
void spAnimationState_dispose(spAnimationState* self) {
    if (!self) return;
    for (spTrackEntry* entry : impl(self)->tracks) freeChain(entry);
    // Comes after the entries, since some of them may point at this animation.
    spAnimation_dispose(impl(self)->emptyAnimation);
    delete self->impl;
    _spFree(self);
}

// Moves time and switches entries but does not touch a skeleton; apply does that and records the
// times the next update starts from. Notifications are delivered after the loop, so no listener
// can resize the tracks during it.
void spAnimationState_update(spAnimationState* self, float delta) {
    delta *= self->timeScale;
    auto& tracks = impl(self)->tracks;
    for (size_t i = 0; i < tracks.size(); ++i) {
        spTrackEntry* current = tracks[i];
        if (!current) continue;
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        // Time beyond the delay is carried over: with 0.3 left and a step of 0.5, the entry starts
        // with 0.2. Until then its mix does not advance either.
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) continue;
            currentDelta = -current->delay;
            current->delay = 0;
        }
        spTrackEntry* next = current->next;
        if (next) {
            // The next entry's delay counts on the current entry's applied track time. With
            // trackLast 1.1 and a delay of 1, it starts 0.1 in, plus this step.
            float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                next->trackTime = nextTime + delta * next->timeScale;
                current->trackTime += currentDelta;
                current->next = nullptr;
                setCurrent(self, static_cast<int>(i), next, true);
                // This branch skips updateMixingFrom, so each mix in the chain gets its time for
                // the step here.
                for (spTrackEntry* entry = next; entry->mixingFrom; entry = entry->mixingFrom)
                    entry->mixTime += currentDelta;
                continue;
            }
            updateMixingFrom(self, current, delta, true);
        } else {
            updateMixingFrom(self, current, delta, true);
            // Testing the applied time lets the final pose be applied before the entry goes, and
            // an unfinished mix below it keeps it alive.
            if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
                tracks[i] = nullptr;
                queueNotification(self, SP_ANIMATION_END, current);
                disposeNext(self, current);
                continue;
            }
        }
        current->trackTime += currentDelta;
    }
    drain(self);
}

// Tracks run in rising order, so higher ones are applied over the result of lower ones.
void spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton) {
    _spAnimationStateImpl* state = impl(self);
    // Done here rather than at each change, so several changes between two applies cost one pass.
    if (state->animationsChanged) animationsChanged(self);
    for (size_t i = 0; i < state->tracks.size(); ++i) {
        spTrackEntry* current = state->tracks[i];
        if (!current || current->delay > 0) continue;
        float mix = current->alpha;
        // The outgoing entries must be applied before the current one, which is then blended over
        // them.
        if (current->mixingFrom) mix *= applyMixingFrom(self, current, skeleton);
        float animationLast = current->animationLast, animationTime = spTrackEntry_getAnimationTime(current);
        const spAnimation* animation = current->animation;
        spEvent** events = state->events.data();
        // At full strength nothing below shows through, so the first flags and the rotation memory
        // are not needed.
        if (mix == 1) {
            for (int j = 0; j < animation->timelinesCount; ++j)
                spTimeline_apply(animation->timelines[j], skeleton, animationLast, animationTime, events,
                                 &state->eventsCount, 1, 1, 0);
        } else {
            bool firstFrame;
            ensureRotationMemory(current, &firstFrame);
            ensureTimelineArrays(current);
            for (int j = 0; j < animation->timelinesCount; ++j) {
                const spTimeline* timeline = animation->timelines[j];
                bool setupPose = current->timelinesFirst[j] != 0;
                if (timeline->type == SP_TIMELINE_ROTATE)
                    applyRotateTimeline(timeline, skeleton, animationTime, mix, setupPose, current->timelinesRotation,
                                        j << 1, firstFrame);
                else
                    spTimeline_apply(timeline, skeleton, animationLast, animationTime, events, &state->eventsCount,
                                     mix, setupPose, 0);
            }
        }
        queueEvents(self, current, animationTime);
        // From here on nextTrackLast is no longer -1, so replacing this entry mixes it out instead
        // of ending it at once.
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    drain(self);
}

void spAnimationState_clearTracks(spAnimationState* self) {
    // With the flag raised, the calls below only queue, and listeners run once all tracks are
    // empty. The old value is restored because a listener may have made this call while a delivery
    // is under way.
    bool wasDraining = impl(self)->draining;
    impl(self)->draining = true;
    for (int i = 0; i < self->tracksCount; ++i) spAnimationState_clearTrack(self, i);
    impl(self)->tracks.clear();
    syncTracks(self);
    impl(self)->draining = wasDraining;
    drain(self);
}

// The skeleton keeps its last pose. The current and outgoing entries get END, the waiting ones
// DISPOSE.
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex) {
    if (trackIndex < 0 || trackIndex >= self->tracksCount) return;
    spTrackEntry* current = impl(self)->tracks[static_cast<size_t>(trackIndex)];
    if (!current) return;
    queueNotification(self, SP_ANIMATION_END, current);
    disposeNext(self, current);
    spTrackEntry* entry = current;
    // Cuts each link as it goes, so that every entry in the chain is released through its own
    // notification.
    while (spTrackEntry* from = entry->mixingFrom) {
        queueNotification(self, SP_ANIMATION_END, from);
        entry->mixingFrom = nullptr;
        entry = from;
    }
    // Cleared before delivery, so a listener finds the track empty and may start something on it.
    impl(self)->tracks[static_cast<size_t>(trackIndex)] = nullptr;
    drain(self);
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop) {
    // An unknown name gives null, and the call then returns null with the track unchanged.
    spAnimation* animation = spSkeletonData_findAnimation(self->data->skeletonData, animationName);
    return spAnimationState_setAnimation(self, trackIndex, animation, loop);
}

namespace {

// The entry that replaces the track's current one, its notifications queued, not yet delivered.
spTrackEntry* replaceCurrent(spAnimationState* self, int trackIndex, spAnimation* animation, int loop) {
    if (!animation || !expandToIndex(self, trackIndex)) return nullptr;
    bool interrupt = true;
    spTrackEntry* current = impl(self)->tracks[static_cast<size_t>(trackIndex)];
    if (current) {
        if (current->nextTrackLast == -1) {
            // Never applied: it ends at once. What it was mixing from keeps mixing out into the new
            // entry (it was interrupted already), so nothing is left behind unreleased.
            spTrackEntry* from = current->mixingFrom;
            current->mixingFrom = nullptr;
            // setCurrent takes the entry to mix from out of the track slot, so the older one has
            // to be put there first.
            impl(self)->tracks[static_cast<size_t>(trackIndex)] = from;
            queueNotification(self, SP_ANIMATION_INTERRUPT, current);
            queueNotification(self, SP_ANIMATION_END, current);
            disposeNext(self, current);
            current = from;
            interrupt = false;
        } else {
            // An entry that has been applied stays in its slot for setCurrent to mix out; only the
            // ones waiting behind it are dropped.
            disposeNext(self, current);
        }
    }
    spTrackEntry* entry = createEntry(self, trackIndex, animation, loop, current);
    setCurrent(self, trackIndex, entry, interrupt);
    return entry;
}

// The entry queued after the track's last one (current at once on an empty track), its
// notifications not yet delivered.
spTrackEntry* queueAfterLast(spAnimationState* self, int trackIndex, spAnimation* animation, int loop, float delay) {
    if (!animation || !expandToIndex(self, trackIndex)) return nullptr;
    spTrackEntry* last = impl(self)->tracks[static_cast<size_t>(trackIndex)];
    if (last)
        while (last->next) last = last->next;
    spTrackEntry* entry = createEntry(self, trackIndex, animation, loop, last);
    if (!last) {
        setCurrent(self, trackIndex, entry, true);
    } else {
        last->next = entry;
        // A delay of 0 or less counts from the end of the last entry's current pass, less the mix.
        // With duration 2, mix 0.2 and delay 0, the result is 1.8 at track time 0 and 3.8 at track
        // time 3.
        if (delay <= 0) {
            float duration = last->animationEnd - last->animationStart;
            if (duration != 0)
                delay += duration * (1 + std::trunc(last->trackTime / duration)) -
                         spAnimationStateData_getMix(self->data, last->animation, animation);
            else
                delay = 0;
        }
    }
    // Also set on an empty track: the entry is current and its START queued at once, but it is
    // applied only when the delay has run out.
    entry->delay = delay;
    return entry;
}

// An empty entry mixes the track out over mixDuration and then ends.
spTrackEntry* mixingOut(spTrackEntry* entry, float mixDuration) {
    // The entry is null when the track index was refused.
    if (entry) {
        entry->mixDuration = mixDuration;
        entry->trackEnd = mixDuration;
    }
    return entry;
}

}  // namespace

spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop) {
    return drainHandingBack(self, replaceCurrent(self, trackIndex, animation, loop));
}

spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay) {
    spAnimation* animation = spSkeletonData_findAnimation(self->data->skeletonData, animationName);
    return spAnimationState_addAnimation(self, trackIndex, animation, loop, delay);
}

spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay) {
    return drainHandingBack(self, queueAfterLast(self, trackIndex, animation, loop, delay));
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration) {
    spTrackEntry* entry = replaceCurrent(self, trackIndex, impl(self)->emptyAnimation, 0);
    return drainHandingBack(self, mixingOut(entry, mixDuration));
}

spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration,
                                                 float delay) {
    // Starts the fade early enough to finish with the previous entry. With length 2, mixDuration
    // 0.5, delay 0 and no mix set in the data, it begins at 1.5.
    if (delay <= 0) delay -= mixDuration;
    spTrackEntry* entry = queueAfterLast(self, trackIndex, impl(self)->emptyAnimation, 0, delay);
    return drainHandingBack(self, mixingOut(entry, mixDuration));
}

void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration) {
    // Holds delivery back until each used track has its empty entry.
    bool wasDraining = impl(self)->draining;
    impl(self)->draining = true;
    for (int i = 0; i < self->tracksCount; ++i)
        if (impl(self)->tracks[static_cast<size_t>(i)]) spAnimationState_setEmptyAnimation(self, i, mixDuration);
    impl(self)->draining = wasDraining;
    drain(self);
}

// Null for an index out of range or an empty track. The pointer is good only until the entry's END
// or DISPOSE has been delivered.
spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex) {
    if (trackIndex < 0 || trackIndex >= self->tracksCount) return nullptr;
    return impl(self)->tracks[static_cast<size_t>(trackIndex)];
}

void spAnimationState_clearListenerNotifications(spAnimationState* self) {
    // Entries whose end or dispose is dropped are still freed.
    for (const Notification& notification : impl(self)->queue)
        if (notification.type == SP_ANIMATION_END || notification.type == SP_ANIMATION_DISPOSE)
            releaseEntry(self, notification.entry);
    impl(self)->queue.clear();
}

void spAnimationState_addListener(spAnimationState* self, spAnimationStateListener listener) {
    // Duplicates are not filtered: a listener added twice is called twice.
    if (listener) impl(self)->listeners.push_back(listener);
}

// Turns track time into a time within the animation. Looping with start 0.5, end 2.5 and track
// time 5 gives 1 + 0.5 = 1.5; without a loop the time stops at the end.
float spTrackEntry_getAnimationTime(spTrackEntry* entry) {
    if (entry->loop) {
        float duration = entry->animationEnd - entry->animationStart;
        if (duration == 0) return entry->animationStart;
        return std::fmod(entry->trackTime, duration) + entry->animationStart;
    }
    return std::min(entry->trackTime + entry->animationStart, entry->animationEnd);
}

int spTrackEntry_isComplete(spTrackEntry* entry) {
    // For a looping entry this stays true from the end of the first pass on, unless its track time
    // is set back.
    return entry->trackTime >= entry->animationEnd - entry->animationStart;
}

void spTrackEntry_resetRotationDirections(spTrackEntry* entry) {
    _spFree(entry->timelinesRotation);
    entry->timelinesRotation = nullptr;
    // A count of 0 makes the next mixed apply allocate fresh memory and treat it as a first frame,
    // so rotations choose the short way again.
    entry->timelinesRotationCount = 0;
}
