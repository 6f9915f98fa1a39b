#pragma once

// The Spine runtime's records as script values: each conversion copies the record's fields into a
// new plain object (a null record gives null), and track entries become their "TrackEntry" script
// objects, one per entry. Also the binding frame's result conversions for these records, so that
// generated bindings and script callbacks hand them to script. Main thread only.

#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/Value.h"
#include "spine/spine.h"

bool spEventData_to_seval(const spEventData* v, se::Value* ret);
bool spEvent_to_seval(const spEvent* v, se::Value* ret);
bool spBoneData_to_seval(const spBoneData* v, se::Value* ret);
bool spBone_to_seval(const spBone* v, se::Value* ret);
bool spSkeleton_to_seval(const spSkeleton* v, se::Value* ret);
bool spAttachment_to_seval(const spAttachment* v, se::Value* ret);
bool spSlotData_to_seval(const spSlotData* v, se::Value* ret);
bool spSlot_to_seval(const spSlot* v, se::Value* ret);
bool spTimeline_to_seval(const spTimeline* v, se::Value* ret);
bool spAnimationState_to_seval(const spAnimationState* v, se::Value* ret);
bool spAnimation_to_seval(const spAnimation* v, se::Value* ret);
// The entry's "TrackEntry" object (found, or made); null for no entry. A new one is tied both ways to
// its node's script object (the engine's tie book), which the collector sees through: it lives while
// the node's object does or script holds it, keeps the node's object alive meanwhile, and goes with
// it once script reaches neither. The value roots the object while it holds it.
bool spTrackEntry_to_seval(spTrackEntry* v, se::Value* ret);
// Undoes that tie, for an entry the runtime is about to free.
void spTrackEntry_untieFromNode(const spTrackEntry* entry, se::Object* entryObject);

namespace jsb {

#define QF_SPINE_RESULT(Type, function)                                                            \
    template <>                                                                                    \
    struct ResultConverter<Type*> {                                                                \
        static bool convert(Type* v, se::Value* out) { return function(v, out); }                  \
    }

QF_SPINE_RESULT(spEvent, spEvent_to_seval);
QF_SPINE_RESULT(spBone, spBone_to_seval);
QF_SPINE_RESULT(spSkeleton, spSkeleton_to_seval);
QF_SPINE_RESULT(spAttachment, spAttachment_to_seval);
QF_SPINE_RESULT(spSlot, spSlot_to_seval);
QF_SPINE_RESULT(spAnimationState, spAnimationState_to_seval);
QF_SPINE_RESULT(spAnimation, spAnimation_to_seval);
QF_SPINE_RESULT(spTrackEntry, spTrackEntry_to_seval);

#undef QF_SPINE_RESULT

} // namespace jsb
