/*
 * Copies Spine records into script values field by field, and hands out track entries as bound
 * objects instead of copies. The record conversions call one another: an event brings its data, a
 * slot its bone, attachment and data, a bone its chain of parents, so one call can build a whole
 * tree of new objects. Script that writes to such a copy changes nothing in the runtime. Track
 * entries go by native pointer: the first conversion ties the object to that of the node in
 * userData, and spTrackEntry_untieFromNode undoes this while the entry can still be read.
 */
#include "scripting/js-bindings/manual/SpineConversions.h"

#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/NativeConversions.h"

#include <cstring>

using conversion::converted;
using conversion::recordToSeval;

namespace {

// Runtime strings that are null become null.
se::Value text(const char* value)
{
    return value ? se::Value(value) : se::Value::Null;
}

bool isRoot(const char* name)
{
    // The null test comes first because strcmp must not be given a null pointer; a bone without a
    // name counts as not being the root.
    return name && std::strcmp(name, "root") == 0;
}

// The script object of the node an entry plays on (the node marks its entries), if it has one.
se::Object* nodeObjectOf(const spTrackEntry* entry)
{
    // The pointer comes back without being rooted, so a caller that may run script roots it first.
    return entry->userData ? native_conversion::findMappedObject(entry->userData) : nullptr;
}

} // namespace

bool spEventData_to_seval(const spEventData* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    return recordToSeval({{"name", text(v->name)},
                          {"intValue", se::Value(static_cast<int32_t>(v->intValue))},
                          {"floatValue", se::Value(v->floatValue)},
                          {"stringValue", text(v->stringValue)}},
                         ret);
}

bool spEvent_to_seval(const spEvent* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // The event's own time and values stand beside those of its data, which hold the defaults from
    // setup, so script can read both.
    return recordToSeval({{"data", converted(static_cast<const spEventData*>(v->data), spEventData_to_seval)},
                          {"time", se::Value(v->time)},
                          {"intValue", se::Value(static_cast<int32_t>(v->intValue))},
                          {"floatValue", se::Value(v->floatValue)},
                          {"stringValue", text(v->stringValue)}},
                         ret);
}

bool spBoneData_to_seval(const spBoneData* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // Walks up to the root by recursion, copying each ancestor on the way. For a chain root, hip,
    // leg, converting leg nests hip, which nests root, and root's parent keeps the value's
    // default. Each call copies the chain afresh, so the cost grows with the bone's depth.
    se::Value parent;
    if (!isRoot(v->name) && v->parent) {
        spBoneData_to_seval(v->parent, &parent);
    }
    return recordToSeval({{"index", se::Value(static_cast<int32_t>(v->index))},
                          {"name", text(v->name)},
                          {"parent", parent},
                          {"length", se::Value(v->length)},
                          {"x", se::Value(v->x)},
                          {"y", se::Value(v->y)},
                          {"rotation", se::Value(v->rotation)},
                          {"scaleX", se::Value(v->scaleX)},
                          {"scaleY", se::Value(v->scaleY)},
                          {"shearX", se::Value(v->shearX)},
                          {"shearY", se::Value(v->shearY)},
                          {"transformMode", se::Value(static_cast<int32_t>(v->transformMode))}},
                         ret);
}

bool spBone_to_seval(const spBone* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // Same walk as in spBoneData_to_seval, but a bone's name is in its data. A bone without data
    // is not taken for the root, and then only a null parent ends the recursion.
    se::Value parent;
    if (!(v->data && isRoot(v->data->name)) && v->parent) {
        spBone_to_seval(v->parent, &parent);
    }
    // The names m00 to m11 give the world matrix row by row: a local point (x, y) lands at (m00 *
    // x + m01 * y + worldX, m10 * x + m11 * y + worldY). With a = 0, b = -1, c = 1, d = 0 the
    // point (2, 0) lands at (worldX, worldY + 2).
    return recordToSeval({{"data", converted(static_cast<const spBoneData*>(v->data), spBoneData_to_seval)},
                          {"parent", parent},
                          {"x", se::Value(v->x)},
                          {"y", se::Value(v->y)},
                          {"rotation", se::Value(v->rotation)},
                          {"scaleX", se::Value(v->scaleX)},
                          {"scaleY", se::Value(v->scaleY)},
                          {"shearX", se::Value(v->shearX)},
                          {"shearY", se::Value(v->shearY)},
                          {"m00", se::Value(v->a)},
                          {"m01", se::Value(v->b)},
                          {"m10", se::Value(v->c)},
                          {"m11", se::Value(v->d)},
                          {"worldX", se::Value(v->worldX)},
                          {"worldY", se::Value(v->worldY)}},
                         ret);
}

bool spSkeleton_to_seval(const spSkeleton* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // The flips go out as integers, not booleans, so a strict comparison with true fails in
    // script. Bones and slots are given only as counts.
    return recordToSeval({{"x", se::Value(v->x)},
                          {"y", se::Value(v->y)},
                          {"flipX", se::Value(static_cast<int32_t>(v->flipX))},
                          {"flipY", se::Value(static_cast<int32_t>(v->flipY))},
                          {"time", se::Value(v->time)},
                          {"boneCount", se::Value(static_cast<int32_t>(v->bonesCount))},
                          {"slotCount", se::Value(static_cast<int32_t>(v->slotsCount))}},
                         ret);
}

bool spAttachment_to_seval(const spAttachment* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    return recordToSeval({{"name", text(v->name)}, {"type", se::Value(static_cast<int32_t>(v->type))}}, ret);
}

bool spSlotData_to_seval(const spSlotData* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // The bone data brings its whole chain of parents along.
    return recordToSeval({{"name", text(v->name)},
                          {"attachmentName", text(v->attachmentName)},
                          {"r", se::Value(v->r)},
                          {"g", se::Value(v->g)},
                          {"b", se::Value(v->b)},
                          {"a", se::Value(v->a)},
                          {"blendMode", se::Value(static_cast<int32_t>(v->blendMode))},
                          {"boneData", converted(static_cast<const spBoneData*>(v->boneData), spBoneData_to_seval)}},
                         ret);
}

bool spSlot_to_seval(const spSlot* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // Each nested conversion makes its own objects: bone data reached through both bone and data
    // arrives as two objects, which script can't compare by identity.
    return recordToSeval({{"r", se::Value(v->r)},
                          {"g", se::Value(v->g)},
                          {"b", se::Value(v->b)},
                          {"a", se::Value(v->a)},
                          {"bone", converted(static_cast<const spBone*>(v->bone), spBone_to_seval)},
                          {"attachment", converted(static_cast<const spAttachment*>(v->attachment), spAttachment_to_seval)},
                          {"data", converted(static_cast<const spSlotData*>(v->data), spSlotData_to_seval)}},
                         ret);
}

bool spTimeline_to_seval(const spTimeline* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    return recordToSeval({{"type", se::Value(static_cast<int32_t>(v->type))}}, ret);
}

bool spAnimationState_to_seval(const spAnimationState* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    return recordToSeval({{"timeScale", se::Value(v->timeScale)},
                          {"trackCount", se::Value(static_cast<int32_t>(v->tracksCount))}},
                         ret);
}

bool spAnimation_to_seval(const spAnimation* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // Element 0 is read only when both the count and the array allow it; otherwise this value
    // keeps its default. The record is that of the first timeline, while timelineCount tells how
    // many there are.
    se::Value timelines;
    if (v->timelinesCount > 0 && v->timelines) {
        spTimeline_to_seval(v->timelines[0], &timelines);
    }
    return recordToSeval({{"name", text(v->name)},
                          {"duration", se::Value(v->duration)},
                          {"timelineCount", se::Value(static_cast<int32_t>(v->timelinesCount))},
                          {"timelines", timelines}},
                         ret);
}

bool spTrackEntry_to_seval(spTrackEntry* v, se::Value* ret)
{
    if (!v) {
        ret->setNull();
        return true;
    }
    // Tells a found object from a new one. The tie is made only for a new one, so converting the
    // same entry again doesn't attach the pair twice.
    bool existed = false;
    // Has to succeed before anything below, since the rest takes ret to hold an object.
    if (!native_ptr_to_seval(v, ret, &existed)) {
        return false;
    }
    if (existed) {
        // Rooted by the value like a new one, while other arguments of a call are being made.
        ret->setObject(ret->toObject(), true);
        return true;
    }
    // An entry whose node has no script object is still converted, just without a tie.
    if (se::Object* node = nodeObjectOf(v)) {
        // Tying runs script, which may collect: the node's object stays alive meanwhile.
        const se::Value keptNode(node, true);
        // Each call ties one direction, so both are needed for either object to keep the other.
        // The reason given here has to match the one spTrackEntry_untieFromNode detaches with.
        node->attachObject(ret->toObject(), se::TieReason::TrackEntry);
        ret->toObject()->attachObject(node, se::TieReason::TrackEntry);
    }
    return true;
}

// Finds the node through the entry's userData, so it has to run before the entry is freed or that
// field is cleared. Without a node object there was nothing to tie and nothing happens.
void spTrackEntry_untieFromNode(const spTrackEntry* entry, se::Object* entryObject)
{
    if (se::Object* node = nodeObjectOf(entry)) {
        // The first detach removes a link that may be all that holds the node's object, and the
        // second call still uses it.
        const se::Value keptNode(node, true);
        entryObject->detachObject(node, se::TieReason::TrackEntry);
        node->detachObject(entryObject, se::TieReason::TrackEntry);
    }
}
