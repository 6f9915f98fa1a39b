// Animations: lists of timelines sampled at a time and blended into a skeleton.
#pragma once

#include "SkeletonData.h"

struct spSkeleton;

// The type is also the high byte of the timeline's property id.
enum spTimelineType {
    SP_TIMELINE_ROTATE,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_SHEAR,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_COLOR,
    SP_TIMELINE_DEFORM,
    SP_TIMELINE_EVENT,
    SP_TIMELINE_DRAWORDER,
    SP_TIMELINE_IKCONSTRAINT,
    SP_TIMELINE_TRANSFORMCONSTRAINT,
    SP_TIMELINE_PATHCONSTRAINTPOSITION,
    SP_TIMELINE_PATHCONSTRAINTSPACING,
    SP_TIMELINE_PATHCONSTRAINTMIX
};

struct spEvent {
    spEventData* data;
    float time;
    int intValue;
    float floatValue;
    char* stringValue;
};

struct spTimeline {
    spTimelineType type;
};

// Curve timelines: 19 floats per segment (type, then 9 Bézier samples).
struct spCurveTimeline {
    spTimeline super;
    int framesCount;  // number of keys
    float* curves;    // (framesCount - 1) * 19
    float* frames;    // framesCount * entries
    int index;        // bone, slot or constraint index
};

struct spDeformTimeline {
    spCurveTimeline super;
    int frameVerticesCount;
    float** frameVertices;
    spAttachment* attachment;
};

struct spAttachmentTimeline {
    spTimeline super;
    int framesCount;
    float* frames;
    char** attachmentNames;
    int slotIndex;
};

struct spEventTimeline {
    spTimeline super;
    int framesCount;
    float* frames;
    spEvent** events;
};

struct spDrawOrderTimeline {
    spTimeline super;
    int framesCount;
    float* frames;
    int** drawOrders;  // null entry = setup order
    int slotsCount;
};

struct spAnimation {
    char* name;
    float duration;
    int timelinesCount;
    spTimeline** timelines;
};

void spTimeline_dispose(spTimeline* self);
void spTimeline_apply(const spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEvent** firedEvents,
                      int* eventsCount, float alpha, int setupPose, int mixingOut);
int spTimeline_getPropertyId(const spTimeline* self);

void spCurveTimeline_setLinear(spCurveTimeline* self, int frameIndex);
void spCurveTimeline_setStepped(spCurveTimeline* self, int frameIndex);
void spCurveTimeline_setCurve(spCurveTimeline* self, int frameIndex, float cx1, float cy1, float cx2, float cy2);
float spCurveTimeline_getCurvePercent(const spCurveTimeline* self, int frameIndex, float percent);

spAnimation* spAnimation_create(const char* name, int timelinesCount);
void spAnimation_dispose(spAnimation* self);
// firedEvents must hold room for every event key of the animation (or be null).
void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** firedEvents, int* eventsCount, float alpha, int setupPose, int mixingOut);
