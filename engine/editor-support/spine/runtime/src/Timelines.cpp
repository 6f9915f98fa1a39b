// Timelines: keyed values sampled at a time and blended into a skeleton, one apply function per
// timeline type in the order of spTimelineType.
#include "Timelines.h"

#include <cfloat>

using namespace spine_internal;

namespace {

// One curve takes a type slot followed by nine x, y pairs: 1 + 9 * 2 = 19 floats.
constexpr int BEZIER_SIZE = 19;
constexpr float CURVE_LINEAR = 0, CURVE_STEPPED = 1, CURVE_BEZIER = 2;

// Floats per key, with the time first, indexed by spTimelineType in the same order as applyByType.
// Deform has 1 because its vertices live in separate arrays. The 0 entries belong to attachment,
// event and draw order timelines, which have their own structs and keep one time per key.
const int entriesByType[] = {2, 3, 3, 3, 0, 5, 1, 0, 0, 3, 5, 2, 2, 3};

using ApplyFunction = void (*)(const spTimeline*, spSkeleton*, float, float, spEvent**, int*, float, bool, bool);

// A time that is not a number counts as before the first key everywhere below.
// Samples key values of a curve timeline at `time` (between its first and last key) into `values`.
void sampleCurve(const spCurveTimeline* self, float time, float* values) {
    const int entries = entriesByType[self->super.type];
    const float* frames = self->frames;
    // The result is the key that ends the current span, so time must lie at or after the first key
    // and before the last. Otherwise frame - 1 or frame would fall outside the array.
    int frame = nextFrameIndex(frames, self->framesCount, entries, time);
    const float* previous = frames + (frame - 1) * entries;
    const float* next = frames + frame * entries;
    // This is the share of the span still left, which the next line turns into the share elapsed.
    // With keys at 1 and 3 and time 1.5 it is (1.5 - 3) / (1 - 3) = 0.75, so the curve is asked
    // for 0.25.
    float percent = (time - next[0]) / (previous[0] - next[0]);
    percent = spCurveTimeline_getCurvePercent(self, frame - 1, 1 - percent);
    for (int i = 1; i < entries; ++i) values[i - 1] = previous[i] + (next[i] - previous[i]) * percent;
}

// Values at `time` of a curve timeline; false before the first key.
bool sample(const spCurveTimeline* self, float time, float* values) {
    const int entries = entriesByType[self->super.type];
    const float* frames = self->frames;
    if (!(time >= frames[0])) return false;
    const float* last = frames + (self->framesCount - 1) * entries;
    // From the last key on, its values are held. Handling this here also keeps sampleCurve away
    // from a span that does not exist, including for a timeline with a single key.
    if (time >= last[0]) {
        for (int i = 1; i < entries; ++i) values[i - 1] = last[i];
        return true;
    }
    sampleCurve(self, time, values);
    return true;
}

// Keys are offsets from the setup rotation. This interpolates by itself instead of calling sample
// because the difference between two angles has to be wrapped first, so that the bone turns the
// short way round.
void applyRotate(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                 bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spBone* bone = skeleton->bones[self->index];
    const float* frames = self->frames;
    const float setup = bone->data->rotation;
    if (!(time >= frames[0])) {
        if (setupPose) bone->rotation = setup;
        return;
    }
    const int last = (self->framesCount - 1) * 2;
    if (time >= frames[last]) {
        float keyed = frames[last + 1];
        // With setupPose the current rotation is discarded and the result starts from setup.
        // Without it the bone moves from where it stands by the alpha share of the remaining turn:
        // at 10, with setup 0, key 50 and alpha 0.5, it ends at 10 + 40 * 0.5 = 30.
        if (setupPose)
            bone->rotation = setup + keyed * alpha;
        else
            bone->rotation += wrap180(setup + keyed - bone->rotation) * alpha;
        return;
    }
    int frame = nextFrameIndex(frames, self->framesCount, 2, time);
    float previousAngle = frames[(frame - 1) * 2 + 1], nextAngle = frames[frame * 2 + 1];
    float frameTime = frames[frame * 2];
    float percent = 1 - (time - frameTime) / (frames[(frame - 1) * 2] - frameTime);
    percent = spCurveTimeline_getCurvePercent(self, frame - 1, percent);
    // Keys at 170 and -170 differ by -340, which wraps to 20, so halfway gives 180 instead of
    // swinging back through 0.
    float keyed = previousAngle + wrap180(nextAngle - previousAngle) * percent;
    if (setupPose)
        bone->rotation = setup + wrap180(keyed) * alpha;
    else
        bone->rotation += wrap180(setup + keyed - bone->rotation) * alpha;
}

// Keys are offsets added to the setup position. With setup x 10, key 4 and alpha 0.5, setupPose
// gives 10 + 4 * 0.5 = 12, while a bone now at 20 moves to 20 + (14 - 20) * 0.5 = 17.
void applyTranslate(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*,
                    float alpha, bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spBone* bone = skeleton->bones[self->index];
    const spBoneData* data = bone->data;
    float keyed[2];
    if (!sample(self, time, keyed)) {
        // Without setupPose the bone is left alone before the first key, which preserves whatever
        // was applied to it earlier.
        if (setupPose) bone->x = data->x, bone->y = data->y;
        return;
    }
    if (setupPose) {
        bone->x = data->x + keyed[0] * alpha;
        bone->y = data->y + keyed[1] * alpha;
    } else {
        bone->x += (data->x + keyed[0] - bone->x) * alpha;
        bone->y += (data->y + keyed[1] - bone->y) * alpha;
    }
}

// Keys multiply the setup scale instead of adding to it, so a key of 1 means the setup size. The
// signs need care because a negative scale is a flip.
void applyScale(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                bool setupPose, bool mixingOut) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spBone* bone = skeleton->bones[self->index];
    const spBoneData* data = bone->data;
    float keyed[2];
    if (!sample(self, time, keyed)) {
        if (setupPose) bone->scaleX = data->scaleX, bone->scaleY = data->scaleY;
        return;
    }
    float x = keyed[0] * data->scaleX, y = keyed[1] * data->scaleY;
    // At full alpha the base has no influence, so the keyed value is taken with its own sign and
    // the sign matching below is skipped.
    if (alpha == 1) {
        bone->scaleX = x;
        bone->scaleY = y;
        return;
    }
    float baseX = setupPose ? data->scaleX : bone->scaleX, baseY = setupPose ? data->scaleY : bone->scaleY;
    // Both ends of the blend get the same sign, so a flip does not shrink the bone through zero.
    // Mixing out keeps the sign of the base, otherwise the key decides. With base -1, key 2 and
    // alpha 0.5, mixing out gives -1.5 and mixing in gives 1.5.
    if (mixingOut) {
        x = std::fabs(x) * signum(baseX);
        y = std::fabs(y) * signum(baseY);
    } else {
        baseX = std::fabs(baseX) * signum(x);
        baseY = std::fabs(baseY) * signum(y);
    }
    bone->scaleX = baseX + (x - baseX) * alpha;
    bone->scaleY = baseY + (y - baseY) * alpha;
}

// Works like applyTranslate: keys are offsets from the setup shear.
void applyShear(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spBone* bone = skeleton->bones[self->index];
    const spBoneData* data = bone->data;
    float keyed[2];
    if (!sample(self, time, keyed)) {
        if (setupPose) bone->shearX = data->shearX, bone->shearY = data->shearY;
        return;
    }
    if (setupPose) {
        bone->shearX = data->shearX + keyed[0] * alpha;
        bone->shearY = data->shearY + keyed[1] * alpha;
    } else {
        bone->shearX += (data->shearX + keyed[0] - bone->shearX) * alpha;
        bone->shearY += (data->shearY + keyed[1] - bone->shearY) * alpha;
    }
}

// Index of the key in force at time, for timelines that step from key to key. The time must not be
// before the first key. With keys at 0, 1 and 2, time 1.5 finds 2 as the next key and returns 1.
int keyIndex(const float* frames, int framesCount, float time) {
    if (time >= frames[framesCount - 1]) return framesCount - 1;
    return nextFrameIndex(frames, framesCount, 1, time) - 1;
}

// A slot whose data names no attachment is emptied.
void setSetupAttachment(spSkeleton* skeleton, spSlot* slot) {
    const char* name = slot->data->attachmentName;
    spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name) : nullptr);
}

// Attachments cannot be blended, so alpha is ignored and the key in force is applied in full.
void applyAttachment(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float,
                     bool setupPose, bool mixingOut) {
    const spAttachmentTimeline* self = reinterpret_cast<const spAttachmentTimeline*>(timeline);
    spSlot* slot = skeleton->slots[self->slotIndex];
    // When mixing out from the setup pose, the setup attachment comes back at once instead of at
    // the end of the mix. Mixing out without setupPose still applies the key.
    if ((mixingOut && setupPose) || !(time >= self->frames[0])) {
        if (setupPose) setSetupAttachment(skeleton, slot);
        return;
    }
    // A null name is a valid key that leaves the slot empty from that time on.
    const char* name = self->attachmentNames[keyIndex(self->frames, self->framesCount, time)];
    spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(skeleton, self->slotIndex, name) : nullptr);
}

float clamp01(float value) { return clampf(value, 0, 1); }

// Keys are absolute colors, not offsets from the setup color, so the setup values matter only as
// the base of a blend.
void applyColor(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spSlot* slot = skeleton->slots[self->index];
    const spSlotData* data = slot->data;
    float keyed[4];
    if (!sample(self, time, keyed)) {
        if (setupPose) slot->r = data->r, slot->g = data->g, slot->b = data->b, slot->a = data->a;
        return;
    }
    if (alpha == 1) {
        slot->r = clamp01(keyed[0]), slot->g = clamp01(keyed[1]);
        slot->b = clamp01(keyed[2]), slot->a = clamp01(keyed[3]);
        return;
    }
    // Loading the setup color first lets the lines below serve both modes: they always mix from
    // what the slot holds at that point.
    if (setupPose) slot->r = data->r, slot->g = data->g, slot->b = data->b, slot->a = data->a;
    slot->r = clamp01(slot->r + (keyed[0] - slot->r) * alpha);
    slot->g = clamp01(slot->g + (keyed[1] - slot->g) * alpha);
    slot->b = clamp01(slot->b + (keyed[2] - slot->b) * alpha);
    slot->a = clamp01(slot->a + (keyed[3] - slot->a) * alpha);
}

// Tells whether vertices keyed for one attachment may be applied to the one the slot shows now. An
// empty slot never accepts them.
bool acceptsDeform(const spAttachment* current, const spAttachment* keyed) {
    if (!current) return false;
    if (current == keyed) return current->type != SP_ATTACHMENT_REGION;
    if (current->type != SP_ATTACHMENT_MESH && current->type != SP_ATTACHMENT_LINKED_MESH) return false;
    const spMeshAttachment* mesh = reinterpret_cast<const spMeshAttachment*>(current);
    // A linked mesh that inherits deform also takes keys made for its parent. Only the direct
    // parent is compared, by the address of the attachment embedded in it.
    return mesh->inheritDeform && mesh->parentMesh && &mesh->parentMesh->super.super == keyed;
}

void applyDeform(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                 bool setupPose, bool) {
    const spDeformTimeline* self = reinterpret_cast<const spDeformTimeline*>(timeline);
    spSlot* slot = skeleton->slots[self->super.index];
    if (!acceptsDeform(slot->attachment, self->attachment)) return;
    const float* frames = self->super.frames;
    if (!(time >= frames[0])) {
        // A count of zero drops the deform. It also makes the next keyed apply with a nonzero
        // count start at full alpha, through the count check below.
        if (setupPose) slot->attachmentVerticesCount = 0;
        return;
    }
    const int count = self->frameVerticesCount;
    // A different count means the slot holds no deform of this shape to blend from, so the key is
    // applied in full. The comparison has to come before the count is updated on the next line.
    if (slot->attachmentVerticesCount != count) alpha = 1;
    spSlot_setAttachmentVerticesCount(slot, count);
    // Read the pointer only after the count has been set, since that call may replace the buffer.
    float* deform = slot->attachmentVertices;
    const int framesCount = self->super.framesCount;
    const float* keyed;
    float percent = 0;
    // Stays null from the last key on, which tells the loop below to use the keyed vertices
    // without interpolation.
    const float* nextVertices = nullptr;
    if (time >= frames[framesCount - 1]) {
        keyed = self->frameVertices[framesCount - 1];
    } else {
        int frame = nextFrameIndex(frames, framesCount, 1, time);
        keyed = self->frameVertices[frame - 1];
        nextVertices = self->frameVertices[frame];
        float frameTime = frames[frame];
        percent = spCurveTimeline_getCurvePercent(&self->super, frame - 1,
                                                  1 - (time - frameTime) / (frames[frame - 1] - frameTime));
    }
    // The setup vertices come from the keyed attachment, which for an inheriting linked mesh is
    // the parent and not the mesh in the slot.
    const spVertexAttachment* vertexAttachment = reinterpret_cast<const spVertexAttachment*>(self->attachment);
    for (int i = 0; i < count; ++i) {
        float value = nextVertices ? keyed[i] + (nextVertices[i] - keyed[i]) * percent : keyed[i];
        // With bones the values are offsets whose setup is zero, so scaling by alpha is enough: 4
        // at alpha 0.5 gives 2. Without bones they are positions and must be mixed from the setup
        // vertex: vertex 10 and value 14 give 12.
        if (alpha == 1)
            deform[i] = value;
        else if (setupPose)
            deform[i] = vertexAttachment->bones ? value * alpha
                                                : vertexAttachment->vertices[i] +
                                                      (value - vertexAttachment->vertices[i]) * alpha;
        else
            deform[i] += (value - deform[i]) * alpha;
    }
}

// Appends the events keyed after lastTime and up to and including time, adding to *eventsCount
// without resetting it. The two ranges of a wrapped call do not overlap, so one call adds at most
// framesCount events. The caller must provide that much room in firedEvents.
void applyEvent(const spTimeline* timeline, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                int* eventsCount, float alpha, bool setupPose, bool mixingOut) {
    const spEventTimeline* self = reinterpret_cast<const spEventTimeline*>(timeline);
    if (!firedEvents) return;
    const float* frames = self->frames;
    const int framesCount = self->framesCount;
    // Time ran backwards, which means the animation looped. The rest of the old pass is fired
    // first, then the new pass from its start. With keys at 0.2 and 0.9, lastTime 0.8 and time
    // 0.3, the order is 0.9, then 0.2.
    if (lastTime > time) {
        applyEvent(timeline, skeleton, lastTime, FLT_MAX, firedEvents, eventsCount, alpha, setupPose, mixingOut);
        // Any value below zero works here, so that a key at time 0 fires again in the new pass.
        lastTime = -1;
    } else if (lastTime >= frames[framesCount - 1]) {
        return;
    }
    if (!(time >= frames[0])) return;
    int frame;
    // Nothing has been passed yet, so start at the first key. A single key is handled here too,
    // which avoids searching for a following one.
    if (!(lastTime >= frames[0]) || framesCount == 1) {
        frame = 0;
    } else {
        // Start at the key following lastTime, then step back over keys that share its time, so
        // that events placed at the same moment all fire and do so in array order.
        frame = nextFrameIndex(frames, framesCount, 1, lastTime);
        float frameTime = frames[frame];
        while (frame > 0 && frames[frame - 1] == frameTime) --frame;
    }
    for (; frame < framesCount && time >= frames[frame]; ++frame) firedEvents[(*eventsCount)++] = self->events[frame];
}

// The setup draw order is simply the order of the slots array.
void setSetupDrawOrder(spSkeleton* skeleton) {
    for (int i = 0; i < skeleton->slotsCount; ++i) skeleton->drawOrder[i] = skeleton->slots[i];
}

void applyDrawOrder(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float,
                    bool setupPose, bool mixingOut) {
    const spDrawOrderTimeline* self = reinterpret_cast<const spDrawOrderTimeline*>(timeline);
    // As with attachments, mixing out from the setup pose restores the order at once, because an
    // order has no halfway state.
    if ((mixingOut && setupPose) || !(time >= self->frames[0])) {
        if (setupPose) setSetupDrawOrder(skeleton);
        return;
    }
    // A null entry is a key that asks for the setup order.
    const int* order = self->drawOrders[keyIndex(self->frames, self->framesCount, time)];
    if (!order) {
        setSetupDrawOrder(skeleton);
        return;
    }
    // Entry i holds the index of the slot drawn at position i, so {2, 0, 1} puts slot 2 first.
    // Each array needs an entry for every slot of the skeleton.
    for (int i = 0; i < skeleton->slotsCount; ++i) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

// Keys hold the time, the mix and the bend direction. The mix is interpolated, but the bend
// direction only steps from key to key.
void applyIk(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
             bool setupPose, bool mixingOut) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spIkConstraint* constraint = skeleton->ikConstraints[self->index];
    const spIkConstraintData* data = constraint->data;
    const float* frames = self->frames;
    if (!(time >= frames[0])) {
        if (setupPose) constraint->mix = data->mix, constraint->bendDirection = data->bendDirection;
        return;
    }
    float mix;
    int bend;
    const int last = (self->framesCount - 1) * 3;
    if (time >= frames[last]) {
        mix = frames[last + 1];
        bend = static_cast<int>(frames[last + 2]);
    } else {
        float values[2];
        sampleCurve(self, time, values);
        mix = values[0];
        // The sampled second value is ignored because blending a direction is meaningless: halfway
        // from 1 to -1 would be 0. The key that starts the span supplies it instead.
        bend = static_cast<int>(frames[(nextFrameIndex(frames, self->framesCount, 3, time) - 1) * 3 + 2]);
    }
    if (setupPose) {
        constraint->mix = data->mix + (mix - data->mix) * alpha;
        // While mixing out the bend direction is not keyed any more: it returns to setup here, or
        // stays as it is in the other branch, while the mix still fades.
        constraint->bendDirection = mixingOut ? data->bendDirection : bend;
    } else {
        constraint->mix += (mix - constraint->mix) * alpha;
        if (!mixingOut) constraint->bendDirection = bend;
    }
}

// Moves a value toward an absolute key, from setup or from its current state. With setup 1,
// current 0, key 0.5 and alpha 0.5 the results are 0.75 and 0.25.
void blend(float* value, float setup, float keyed, float alpha, bool setupPose) {
    if (setupPose)
        *value = setup + (keyed - setup) * alpha;
    else
        *value += (keyed - *value) * alpha;
}

// The four mixes are keyed as absolute values in the order rotate, translate, scale, shear, which
// must match the order given to setCurveFrame.
void applyTransformConstraint(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*,
                              float alpha, bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spTransformConstraint* constraint = skeleton->transformConstraints[self->index];
    const spTransformConstraintData* data = constraint->data;
    float keyed[4];
    if (!sample(self, time, keyed)) {
        if (setupPose) {
            constraint->rotateMix = data->rotateMix;
            constraint->translateMix = data->translateMix;
            constraint->scaleMix = data->scaleMix;
            constraint->shearMix = data->shearMix;
        }
        return;
    }
    blend(&constraint->rotateMix, data->rotateMix, keyed[0], alpha, setupPose);
    blend(&constraint->translateMix, data->translateMix, keyed[1], alpha, setupPose);
    blend(&constraint->scaleMix, data->scaleMix, keyed[2], alpha, setupPose);
    blend(&constraint->shearMix, data->shearMix, keyed[3], alpha, setupPose);
}

void applyPathPosition(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*,
                       float alpha, bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spPathConstraint* constraint = skeleton->pathConstraints[self->index];
    float keyed[1];
    if (!sample(self, time, keyed)) {
        if (setupPose) constraint->position = constraint->data->position;
        return;
    }
    blend(&constraint->position, constraint->data->position, keyed[0], alpha, setupPose);
}

void applyPathSpacing(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*,
                      float alpha, bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spPathConstraint* constraint = skeleton->pathConstraints[self->index];
    float keyed[1];
    if (!sample(self, time, keyed)) {
        if (setupPose) constraint->spacing = constraint->data->spacing;
        return;
    }
    blend(&constraint->spacing, constraint->data->spacing, keyed[0], alpha, setupPose);
}

void applyPathMix(const spTimeline* timeline, spSkeleton* skeleton, float, float time, spEvent**, int*, float alpha,
                  bool setupPose, bool) {
    const spCurveTimeline* self = reinterpret_cast<const spCurveTimeline*>(timeline);
    spPathConstraint* constraint = skeleton->pathConstraints[self->index];
    const spPathConstraintData* data = constraint->data;
    float keyed[2];
    if (!sample(self, time, keyed)) {
        if (setupPose) constraint->rotateMix = data->rotateMix, constraint->translateMix = data->translateMix;
        return;
    }
    blend(&constraint->rotateMix, data->rotateMix, keyed[0], alpha, setupPose);
    blend(&constraint->translateMix, data->translateMix, keyed[1], alpha, setupPose);
}

// Indexed by the timeline type without a range check, so a new type needs its entry at the same
// position here and in entriesByType.
const ApplyFunction applyByType[] = {
    applyRotate,   applyTranslate, applyScale, applyShear,           applyAttachment,
    applyColor,    applyDeform,    applyEvent, applyDrawOrder,       applyIk,
    applyTransformConstraint, applyPathPosition, applyPathSpacing, applyPathMix,
};

}  // namespace

namespace spine_internal {

int timelineEntries(spTimelineType type) { return entriesByType[type]; }

// For types that use the plain spCurveTimeline layout. The index selects a bone, slot or
// constraint, depending on the type.
spCurveTimeline* createCurveTimeline(spTimelineType type, int framesCount, int index) {
    spCurveTimeline* self = static_cast<spCurveTimeline*>(_spCalloc(1, sizeof(spCurveTimeline)));
    self->super.type = type;
    self->framesCount = framesCount;
    self->index = index;
    self->frames = newArray<float>(framesCount * entriesByType[type]);
    // Curves belong to the spans between keys, so the last key has none. Three color keys need 3 *
    // 5 = 15 floats of frames and 2 * 19 = 38 of curves.
    self->curves = newArray<float>((framesCount - 1) * BEZIER_SIZE);
    return self;
}

// Expects one value fewer than the entries of the type, in the order its apply function reads
// them. Key times must ascend with frameIndex, since sampling searches them and treats the last
// key as the end.
void setCurveFrame(spCurveTimeline* timeline, int frameIndex, float time, const float* values) {
    const int entries = entriesByType[timeline->super.type];
    float* frame = timeline->frames + frameIndex * entries;
    frame[0] = time;
    for (int i = 1; i < entries; ++i) frame[i] = values[i - 1];
}

// The caller fills frameVertices with one array of frameVerticesCount floats per key.
// spTimeline_dispose frees those arrays but not the attachment, which is only referenced.
spDeformTimeline* createDeformTimeline(int framesCount, int frameVerticesCount, int slotIndex,
                                       spAttachment* attachment) {
    spDeformTimeline* self = static_cast<spDeformTimeline*>(_spCalloc(1, sizeof(spDeformTimeline)));
    self->super.super.type = SP_TIMELINE_DEFORM;
    self->super.framesCount = framesCount;
    self->super.index = slotIndex;
    self->super.frames = newArray<float>(framesCount);
    self->super.curves = newArray<float>((framesCount - 1) * BEZIER_SIZE);
    self->frameVertices = newArray<float*>(framesCount);
    self->frameVerticesCount = frameVerticesCount;
    self->attachment = attachment;
    return self;
}

// The names stored later are freed with the timeline, so each needs its own allocation.
spAttachmentTimeline* createAttachmentTimeline(int framesCount, int slotIndex) {
    auto* self = static_cast<spAttachmentTimeline*>(_spCalloc(1, sizeof(spAttachmentTimeline)));
    self->super.type = SP_TIMELINE_ATTACHMENT;
    self->framesCount = framesCount;
    self->frames = newArray<float>(framesCount);
    self->attachmentNames = newArray<char*>(framesCount);
    self->slotIndex = slotIndex;
    return self;
}

// The timeline owns the events put into it, along with their stringValue.
spEventTimeline* createEventTimeline(int framesCount) {
    auto* self = static_cast<spEventTimeline*>(_spCalloc(1, sizeof(spEventTimeline)));
    self->super.type = SP_TIMELINE_EVENT;
    self->framesCount = framesCount;
    self->frames = newArray<float>(framesCount);
    self->events = newArray<spEvent*>(framesCount);
    return self;
}

spDrawOrderTimeline* createDrawOrderTimeline(int framesCount, int slotsCount) {
    auto* self = static_cast<spDrawOrderTimeline*>(_spCalloc(1, sizeof(spDrawOrderTimeline)));
    self->super.type = SP_TIMELINE_DRAWORDER;
    self->framesCount = framesCount;
    self->frames = newArray<float>(framesCount);
    self->drawOrders = newArray<int*>(framesCount);
    self->slotsCount = slotsCount;
    return self;
}

// The time of the last key, or 0 without keys. Curve timelines interleave times with values, so
// the stride matters: with four translate keys the last time is at frames[3 * 3].
float timelineDuration(const spTimeline* timeline) {
    switch (timeline->type) {
    case SP_TIMELINE_ATTACHMENT: {
        auto* self = reinterpret_cast<const spAttachmentTimeline*>(timeline);
        return self->framesCount ? self->frames[self->framesCount - 1] : 0;
    }
    case SP_TIMELINE_EVENT: {
        auto* self = reinterpret_cast<const spEventTimeline*>(timeline);
        return self->framesCount ? self->frames[self->framesCount - 1] : 0;
    }
    case SP_TIMELINE_DRAWORDER: {
        auto* self = reinterpret_cast<const spDrawOrderTimeline*>(timeline);
        return self->framesCount ? self->frames[self->framesCount - 1] : 0;
    }
    default: {
        auto* self = reinterpret_cast<const spCurveTimeline*>(timeline);
        int entries = entriesByType[timeline->type];
        return self->framesCount ? self->frames[(self->framesCount - 1) * entries] : 0;
    }
    }
}

// This total is also the most events that one spAnimation_apply can append, as each event timeline
// adds its own keys at most once per call.
int eventTimelineFrames(const spAnimation* animation) {
    int count = 0;
    for (int i = 0; i < animation->timelinesCount; ++i)
        if (animation->timelines[i]->type == SP_TIMELINE_EVENT)
            count += reinterpret_cast<const spEventTimeline*>(animation->timelines[i])->framesCount;
    return count;
}

}  // namespace spine_internal

// frameIndex names the key that starts the span, so it runs up to framesCount - 2. Writing the
// type slot is enough, because the points are read only for Bezier curves.
void spCurveTimeline_setLinear(spCurveTimeline* self, int frameIndex) {
    self->curves[frameIndex * BEZIER_SIZE] = CURVE_LINEAR;
}

void spCurveTimeline_setStepped(spCurveTimeline* self, int frameIndex) {
    self->curves[frameIndex * BEZIER_SIZE] = CURVE_STEPPED;
}

// Tabulates a cubic Bezier from (0, 0) to (1, 1) at nine inner points, in steps of 0.1, using
// forward differences. The factors come from that step: 0.3 is 3 * 0.1, 0.03 is 3 * 0.1 squared
// and 0.006 is 6 * 0.1 cubed. The end points are not stored.
void spCurveTimeline_setCurve(spCurveTimeline* self, int frameIndex, float cx1, float cy1, float cx2, float cy2) {
    float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
    float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
    float x = dfx, y = dfy;
    float* curve = self->curves + frameIndex * BEZIER_SIZE;
    curve[0] = CURVE_BEZIER;
    // Each difference is advanced before the next higher one changes, and swapping these lines
    // would bend the curve. Control points at one third and two thirds make the higher differences
    // zero, which gives evenly spaced points from 0.1 to 0.9.
    for (int i = 1; i < BEZIER_SIZE; i += 2) {
        curve[i] = x;
        curve[i + 1] = y;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// Maps the elapsed share of a span to the share of the value change, by finding the first stored
// point at or beyond percent and interpolating on the line leading to it.
float spCurveTimeline_getCurvePercent(const spCurveTimeline* self, int frameIndex, float percent) {
    percent = clampf(percent, 0, 1);
    const float* curve = self->curves + frameIndex * BEZIER_SIZE;
    float type = curve[0];
    if (type == CURVE_LINEAR) return percent;
    // Zero keeps the values of the starting key until the next key is reached.
    if (type == CURVE_STEPPED) return 0;
    float previousX = 0, previousY = 0;
    for (int i = 1; i < BEZIER_SIZE; i += 2) {
        float x = curve[i];
        if (x >= percent) {
            float y = curve[i + 1];
            // Equal x values would divide by zero below, for example when percent is 0 and the
            // first point also has x 0.
            if (x == previousX) return y;
            // Between points (0.1, 0.04) and (0.2, 0.12), a percent of 0.15 gives 0.08.
            return previousY + (y - previousY) * (percent - previousX) / (x - previousX);
        }
        previousX = x;
        previousY = curve[i + 1];
    }
    // Past the ninth point the line runs to the implied end at (1, 1). From (0.9, 0.8), a percent
    // of 0.95 gives 0.9.
    float y = curve[BEZIER_SIZE - 1];
    if (previousX == 1) return y;
    return y + (1 - y) * (percent - previousX) / (1 - previousX);
}

void spTimeline_apply(const spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                      int* eventsCount, float alpha, int setupPose, int mixingOut) {
    applyByType[self->type](self, skeleton, lastTime, time, firedEvents, eventsCount, alpha, setupPose != 0,
                            mixingOut != 0);
}

// Timelines that drive the same property of the same target get equal ids. The type sits above bit
// 24 and the index below it, so type 1 with index 5 gives 16777221. Deform timelines of one slot
// share an id even when their attachments differ.
int spTimeline_getPropertyId(const spTimeline* self) {
    switch (self->type) {
    case SP_TIMELINE_ATTACHMENT:
        return (SP_TIMELINE_ATTACHMENT << 24) + reinterpret_cast<const spAttachmentTimeline*>(self)->slotIndex;
    case SP_TIMELINE_EVENT:
    case SP_TIMELINE_DRAWORDER:
        // Events and draw order concern the whole skeleton, so there is no index to add.
        return self->type << 24;
    default:
        return (self->type << 24) + reinterpret_cast<const spCurveTimeline*>(self)->index;
    }
}

// Frees what the timeline owns, depending on its layout, and the struct itself last because its
// type and arrays are read through it. Null is accepted.
void spTimeline_dispose(spTimeline* self) {
    if (!self) return;
    switch (self->type) {
    case SP_TIMELINE_ATTACHMENT: {
        auto* timeline = reinterpret_cast<spAttachmentTimeline*>(self);
        for (int i = 0; i < timeline->framesCount; ++i) _spFree(timeline->attachmentNames[i]);
        _spFree(timeline->attachmentNames);
        _spFree(timeline->frames);
        break;
    }
    case SP_TIMELINE_EVENT: {
        auto* timeline = reinterpret_cast<spEventTimeline*>(self);
        for (int i = 0; i < timeline->framesCount; ++i) {
            // Keys that were never filled in are skipped, since stringValue is read through the
            // event.
            if (!timeline->events[i]) continue;
            _spFree(timeline->events[i]->stringValue);
            _spFree(timeline->events[i]);
        }
        _spFree(timeline->events);
        _spFree(timeline->frames);
        break;
    }
    case SP_TIMELINE_DRAWORDER: {
        auto* timeline = reinterpret_cast<spDrawOrderTimeline*>(self);
        for (int i = 0; i < timeline->framesCount; ++i) _spFree(timeline->drawOrders[i]);
        _spFree(timeline->drawOrders);
        _spFree(timeline->frames);
        break;
    }
    case SP_TIMELINE_DEFORM: {
        auto* timeline = reinterpret_cast<spDeformTimeline*>(self);
        for (int i = 0; i < timeline->super.framesCount; ++i) _spFree(timeline->frameVertices[i]);
        _spFree(timeline->frameVertices);
        _spFree(timeline->super.frames);
        _spFree(timeline->super.curves);
        break;
    }
    default: {
        auto* timeline = reinterpret_cast<spCurveTimeline*>(self);
        _spFree(timeline->frames);
        _spFree(timeline->curves);
        break;
    }
    }
    _spFree(self);
}

// Copies the name, and leaves the timelines for the caller to fill in. The duration is not set
// here either, and looping depends on it.
spAnimation* spAnimation_create(const char* name, int timelinesCount) {
    spAnimation* self = static_cast<spAnimation*>(_spCalloc(1, sizeof(spAnimation)));
    self->name = _spStrdup(name);
    self->timelinesCount = timelinesCount;
    self->timelines = newArray<spTimeline*>(timelinesCount);
    return self;
}

// Disposes the timelines too, so a timeline must not be shared between animations.
void spAnimation_dispose(spAnimation* self) {
    if (!self) return;
    for (int i = 0; i < self->timelinesCount; ++i) spTimeline_dispose(self->timelines[i]);
    _spFree(self->timelines);
    _spFree(self->name);
    _spFree(self);
}

void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** firedEvents, int* eventsCount, float alpha, int setupPose, int mixingOut) {
    // A zero duration has to be excluded, because fmod by zero yields a value that is not a
    // number.
    if (loop && self->duration != 0) {
        time = std::fmod(time, self->duration);
        // A negative lastTime is kept, so that events keyed at 0 still fire on the first apply.
        // With duration 2, lastTime 1.8 and time 2.3 become 1.8 and 0.3, which applyEvent
        // recognizes as a loop.
        if (lastTime > 0) lastTime = std::fmod(lastTime, self->duration);
    }
    // Timelines run in array order, so without setupPose a later one blends on top of an earlier
    // one that drives the same property.
    for (int i = 0; i < self->timelinesCount; ++i)
        spTimeline_apply(self->timelines[i], skeleton, lastTime, time, firedEvents, eventsCount, alpha, setupPose,
                         mixingOut);
}
