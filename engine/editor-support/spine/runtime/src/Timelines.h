// Construction of timelines for the skeleton readers.
#pragma once

#include "Internal.h"

namespace spine_internal {

// Floats per key of each curve timeline type (0 for timelines that are not curve timelines).
int timelineEntries(spTimelineType type);

spCurveTimeline* createCurveTimeline(spTimelineType type, int framesCount, int index);
void setCurveFrame(spCurveTimeline* timeline, int frameIndex, float time, const float* values);
spDeformTimeline* createDeformTimeline(int framesCount, int frameVerticesCount, int slotIndex,
                                       spAttachment* attachment);
spAttachmentTimeline* createAttachmentTimeline(int framesCount, int slotIndex);
spEventTimeline* createEventTimeline(int framesCount);
spDrawOrderTimeline* createDrawOrderTimeline(int framesCount, int slotsCount);
// Time of the timeline's last key (0 without keys).
float timelineDuration(const spTimeline* timeline);
int eventTimelineFrames(const spAnimation* animation);

}  // namespace spine_internal
