/*
 * Builds one AnimationData from a JSON animation object. readAnimation registers the animation
 * with its armature, fixes the frame count and rate, and then runs the timeline readers, which
 * depend on both values and on the armature's bones, slots and skins being present already. The
 * main, bone and slot readers append sounds, events and actions to one shared item list, and
 * mergeMainFrames runs last to turn that list into main keyframes. Each borrowed object is
 * attached to its owner before any further parsing that may throw, so a failure releases it with
 * the rest.
 */
#include "dragonBones/runtime/parser/SkeletonReader.h"

#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dragonBones {

using namespace json;

void readColor(const Value& owner, ColorTransform& color);

// Result i belongs to frames[i], so callers index both with the same number. Durations 5, 0 and 3
// in a 10-frame animation give starts 0, 5 and 6. The first keyframe starts at 0 and is never
// dropped, so the result is empty only when the array is.
std::vector<FramePlacement> placeFrames(const Value& frames, unsigned frameCount)
{
    std::vector<FramePlacement> placements;
    // Wider than unsigned, so adding a full int duration to a start near the limit cannot wrap and
    // slip past the check below.
    unsigned long long start = 0;
    for (SizeType i = 0; i < frames.Size(); ++i) {
        // A start equal to frameCount is kept, which allows a closing keyframe right at the end.
        // As each step advances by at least one frame, at most frameCount + 1 placements come out,
        // however long the array is.
        if (start > frameCount) {
            break; // keyframes past the end are dropped
        }
        const Value& frame = objectAt(frames, i, "keyframe");
        const int written = integer(frame, "duration", 1);
        if (written < 0) {
            note("a keyframe's duration " + std::to_string(written) + " is negative; 0 is used");
        }
        const int duration = std::max(written, 0);
        placements.push_back({unsigned(start), duration});
        // Zero-length keyframes still take one frame, so start frames strictly increase and no two
        // keyframes of a timeline share one.
        start += unsigned(std::max(duration, 1));
    }
    return placements;
}

// Leaves the keyframe in one of three states: an easing value, a sampled curve with tweenEasing at
// NO_TWEEN, or neither, which means hold. An easing value wins over a curve when both are written.
void SkeletonReader::readTween(const Value& object, TweenFrameData& frame, int writtenDuration)
{
    frame.tweenEasing = TweenFrameData::NO_TWEEN;
    frame.curve.clear();
    if (writtenDuration == 0) {
        return; // zero-length keyframes always hold
    }
    const Value* easing = find(object, "tweenEasing");
    // A missing, null or "NaN" easing does not end the method: the curve is still looked at below.
    const bool holds = easing == nullptr || easing->IsNull() ||
                       (easing->IsString() && std::string(easing->GetString(), easing->GetStringLength()) == "NaN");
    if (!holds) {
        frame.tweenEasing = float(toNumber(*easing));
        return;
    }
    const Value* curve = optionalArray(object, "curve", "keyframe");
    // Accepts 4, 10, 16 and so on values; 8 fails because (8 - 4) % 6 is 4. A curve of another
    // length is ignored without a message and the keyframe holds. The size test comes first
    // because Size() is unsigned and subtracting 4 from less would wrap.
    if (curve != nullptr && curve->Size() >= 4 && (curve->Size() - 4) % 6 == 0) {
        spend(curve->Size());
        for (SizeType i = 0; i < curve->Size(); ++i) {
            frame.curve.push_back(float(toNumber((*curve)[i])));
        }
    }
}

// Queues items instead of creating events directly, because the main keyframe they belong to may
// not exist yet. Slot keyframes pass withEvents as false and so contribute only actions.
void SkeletonReader::collectItems(const Value& frame, unsigned startFrame, BoneData* bone, SlotData* slot,
                                  bool withEvents, std::vector<MergeItem>& items)
{
    if (withEvents) {
        if (const Value* sound = find(frame, "sound"); sound != nullptr && !sound->IsNull()) {
            items.push_back({startFrame, 0, toString(*sound), bone, nullptr});
        }
        if (const Value* event = find(frame, "event"); event != nullptr && !event->IsNull()) {
            items.push_back({startFrame, 1, toString(*event), bone, nullptr});
        }
    }
    // An object-valued action carries no animation name.
    if (const Value* action = find(frame, "action"); action != nullptr && action->IsString()) {
        items.push_back({startFrame, 2, toString(*action), bone, slot});
    }
}

void SkeletonReader::readAnimation(const Value& object, ArmatureData& armature)
{
    AnimationData* animation = BaseObject::borrowObject<AnimationData>();
    animation->name = string(object, "name");
    if (animation->name.empty()) {
        // Two unnamed animations in one armature therefore collide and are rejected as a duplicate
        // name.
        animation->name = "__default";
    }
    if (!armature.addAnimation(animation)) {
        // On a refused add the animation still belongs to this method, so it goes back to the pool
        // before fail throws. The name is copied first because the message needs it after the
        // object is given up.
        const std::string name = animation->name;
        animation->returnToPool();
        fail("armature \"" + armature.name + "\": animation name \"" + name + "\" is used twice");
    }
    const int frameCount = integer(object, "duration", 1);
    if (frameCount < 0) {
        note("animation \"" + animation->name + "\": the duration " + std::to_string(frameCount) +
             " is negative; 1 frame is used");
    }
    // At least 1 from here on, which the timeline readers use as the end of their last keyframe. A
    // written 0 becomes 1 without a note.
    animation->frameCount = frameCount < 1 ? 1u : unsigned(frameCount);
    animation->frameRate = float(armature.frameRate);
    // In seconds: 30 frames at a rate of 24 last 1.25.
    animation->duration = float(animation->frameCount) / animation->frameRate;
    animation->playTimes = unsigned(std::max(integer(object, "playTimes", 1), 0));
    animation->fadeInTime = std::max(float(number(object, "fadeInTime", 0.0)), 0.f);
    animation->animationScale = float(number(object, "scale", 1.0));

    std::vector<MergeItem> items;
    readMainFrames(object, *animation, items);
    readBoneTimelines(object, *animation, armature, items);
    readSlotTimelines(object, *animation, armature, items);
    readFFDTimelines(object, *animation, armature);
    readZOrderTimeline(object, *animation, armature);
    // Must follow the readers above, since it consumes their items and only then gives the main
    // keyframes their final order, positions and links.
    mergeMainFrames(*animation, items);
}

// Creates the keyframes with a start frame only. Their timing is left to mergeMainFrames, because
// items from bones and slots can still add keyframes between them.
void SkeletonReader::readMainFrames(const Value& object, AnimationData& animation, std::vector<MergeItem>& items)
{
    const Value* frames = optionalArray(object, "frame", "animation \"" + animation.name + "\"");
    if (frames == nullptr) {
        return;
    }
    const std::vector<FramePlacement> placements = placeFrames(*frames, animation.frameCount);
    spend(placements.size() * 8);
    for (SizeType i = 0; i < placements.size(); ++i) {
        // Plain indexing is enough here, as placeFrames has already fetched each of these entries
        // through objectAt.
        const Value& frame = (*frames)[i];
        AnimationFrameData* keyframe = BaseObject::borrowObject<AnimationFrameData>();
        keyframe->startFrame = placements[i].startFrame;
        animation.frames.push_back(keyframe);
        collectItems(frame, keyframe->startFrame, nullptr, nullptr, true, items);
        // Entries of this array are queued after the keyframe's own sound, event and action, and
        // carry no bone.
        if (const Value* events = optionalArray(frame, "events", "keyframe")) {
            for (SizeType j = 0; j < events->Size(); ++j) {
                const Value& event = objectAt(*events, j, "event");
                items.push_back({keyframe->startFrame, 1, string(event, "name"), nullptr, nullptr});
            }
        }
    }
}

void SkeletonReader::readBoneTimelines(const Value& object, AnimationData& animation, ArmatureData& armature,
                                       std::vector<MergeItem>& items)
{
    const Value* timelines = optionalArray(object, "bone", "animation \"" + animation.name + "\"");
    for (SizeType t = 0; timelines != nullptr && t < timelines->Size(); ++t) {
        const Value& entry = objectAt(*timelines, t, "bone timeline");
        const std::string boneName = requiredString(entry, "name", "bone timeline");
        BoneData* bone = armature.getBone(boneName);
        if (bone == nullptr) {
            fail("animation \"" + animation.name + "\" animates unknown bone \"" + boneName + "\"");
        }
        if (animation.boneTimelines.count(boneName) != 0) {
            fail("animation \"" + animation.name + "\" animates bone \"" + boneName + "\" twice");
        }
        BoneTimelineData* timeline = BaseObject::borrowObject<BoneTimelineData>();
        // Stored before its keyframes are read, so the animation owns the timeline if a later step
        // fails. The entry also makes the duplicate check above work for the next timelines.
        animation.boneTimelines[boneName] = timeline;
        timeline->bone = bone;
        timeline->scale = float(number(entry, "scale", 1.0));
        timeline->offset = float(number(entry, "offset", 0.0));
        const Value& frames = requiredArray(entry, "frame", "bone timeline \"" + boneName + "\"");
        const std::vector<FramePlacement> placements = placeFrames(frames, animation.frameCount);
        // The origin below is taken from frames.front(), which needs at least one keyframe.
        if (placements.empty()) {
            fail("bone timeline \"" + boneName + "\" has no keyframe");
        }
        spend(placements.size() * 16);
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const Value& frame = frames[SizeType(i)];
            BoneFrameData* keyframe = BaseObject::borrowObject<BoneFrameData>();
            timeline->frames.push_back(keyframe);
            keyframe->startFrame = placements[i].startFrame;
            readTween(frame, *keyframe, placements[i].writtenDuration);
            keyframe->tweenRotate = integer(frame, "tweenRotate", 0);
            keyframe->tweenScale = boolean(frame, "tweenScale", true);
            Transform& transform = keyframe->transform;
            if (const Value* value = optionalObject(frame, "transform", "keyframe")) {
                // Only translation takes the reader's scale; angles go from degrees to radians and
                // scale factors stay as written.
                transform.x = float(number(*value, "x", 0.0)) * _scale;
                transform.y = float(number(*value, "y", 0.0)) * _scale;
                transform.skewX = float(number(*value, "skX", 0.0)) * Transform::DEG_RAD;
                transform.skewY = float(number(*value, "skY", 0.0)) * Transform::DEG_RAD;
                transform.scaleX = float(number(*value, "scX", 1.0));
                transform.scaleY = float(number(*value, "scY", 1.0));
            }
            collectItems(frame, keyframe->startFrame, bone, nullptr, true, items);
        }
        finishFrames(timeline->frames, animation.frameCount, animation.frameRate);
        // Keyframes relative to the first one, which becomes the timeline's origin.
        Transform& origin = timeline->originTransform;
        // With x at 10 and 25 the origin is 10 and the keyframes become 0 and 15; with scaleX at 2
        // and 3 the origin is 2 and they become 1 and 1.5. Translation and skew are differences,
        // scale is a ratio, so whoever applies a keyframe has to combine it with the origin the
        // same way.
        origin = timeline->frames.front()->transform;
        // Keeps the divisions below finite. A first scale of 0 followed by 1 is stored as 0 and
        // 1000, which multiplied by 0.001 gives back 0 and 1.
        if (origin.scaleX == 0.f) {
            origin.scaleX = 0.001f;
        }
        if (origin.scaleY == 0.f) {
            origin.scaleY = 0.001f;
        }
        // This loop changes the first keyframe too, which is why the origin had to be copied out
        // beforehand.
        for (BoneFrameData* keyframe : timeline->frames) {
            Transform& value = keyframe->transform;
            value.x -= origin.x;
            value.y -= origin.y;
            value.skewX = Transform::normalizeRadian(value.skewX - origin.skewX);
            value.skewY = Transform::normalizeRadian(value.skewY - origin.skewY);
            value.scaleX /= origin.scaleX;
            value.scaleY /= origin.scaleY;
        }
    }
}

void SkeletonReader::readSlotTimelines(const Value& object, AnimationData& animation, ArmatureData& armature,
                                       std::vector<MergeItem>& items)
{
    const Value* timelines = optionalArray(object, "slot", "animation \"" + animation.name + "\"");
    for (SizeType t = 0; timelines != nullptr && t < timelines->Size(); ++t) {
        const Value& entry = objectAt(*timelines, t, "slot timeline");
        const std::string slotName = requiredString(entry, "name", "slot timeline");
        SlotData* slot = armature.getSlot(slotName);
        if (slot == nullptr) {
            fail("animation \"" + animation.name + "\" animates unknown slot \"" + slotName + "\"");
        }
        if (animation.slotTimelines.count(slotName) != 0) {
            fail("animation \"" + animation.name + "\" animates slot \"" + slotName + "\" twice");
        }
        SlotTimelineData* timeline = BaseObject::borrowObject<SlotTimelineData>();
        animation.slotTimelines[slotName] = timeline;
        timeline->slot = slot;
        timeline->scale = float(number(entry, "scale", 1.0));
        timeline->offset = float(number(entry, "offset", 0.0));
        const Value& frames = requiredArray(entry, "frame", "slot timeline \"" + slotName + "\"");
        const std::vector<FramePlacement> placements = placeFrames(frames, animation.frameCount);
        if (placements.empty()) {
            fail("slot timeline \"" + slotName + "\" has no keyframe");
        }
        // Display indexes are checked against the default skin's displays for this slot; without a
        // skin or a set for the slot the count is 0.
        const SkinData* skin = armature.getDefaultSkin();
        const SlotDisplayDataSet* displays = skin != nullptr ? skin->getSlot(slotName) : nullptr;
        const std::size_t displayCount = displays != nullptr ? displays->displays.size() : 0;
        spend(placements.size() * 16);
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const Value& frame = frames[SizeType(i)];
            SlotFrameData* keyframe = BaseObject::borrowObject<SlotFrameData>();
            timeline->frames.push_back(keyframe);
            keyframe->startFrame = placements[i].startFrame;
            readTween(frame, *keyframe, placements[i].writtenDuration);
            keyframe->displayIndex = integer(frame, "displayIndex", 0);
            // The index is passed by reference, so the keyframe's value may differ from the
            // written one afterwards.
            checkDisplayIndex(keyframe->displayIndex, displayCount,
                              "animation \"" + animation.name + "\", slot \"" + slotName + "\"");
            readColor(frame, keyframe->color);
            collectItems(frame, keyframe->startFrame, nullptr, slot, false, items);
        }
        finishFrames(timeline->frames, animation.frameCount, animation.frameRate);
    }
}

void SkeletonReader::readFFDTimelines(const Value& object, AnimationData& animation, ArmatureData& armature)
{
    const Value* timelines = optionalArray(object, "ffd", "animation \"" + animation.name + "\"");
    for (SizeType t = 0; timelines != nullptr && t < timelines->Size(); ++t) {
        const Value& entry = objectAt(*timelines, t, "ffd timeline");
        const std::string meshName = requiredString(entry, "name", "ffd timeline");
        const std::string slotName = string(entry, "slot");
        std::string skinName = string(entry, "skin");
        SkinData* skin = armature.getSkin(skinName.empty() ? std::string() : skinName);
        SlotData* slot = armature.getSlot(slotName);
        SlotDisplayDataSet* set = skin != nullptr ? skin->getSlot(slotName) : nullptr;
        DisplayData* display = nullptr;
        // Displays of other types may share the mesh's name, hence the type test. The loop does
        // not stop at a match, so the last matching mesh wins.
        for (std::size_t i = 0; set != nullptr && i < set->displays.size(); ++i) {
            if (set->displays[i]->type == DisplayType::Mesh && set->displays[i]->name == meshName) {
                display = set->displays[i];
            }
        }
        // A display can only be found through a skin, so passing this check also proves that skin
        // is not null for the code below.
        if (slot == nullptr || display == nullptr || display->mesh == nullptr) {
            fail("ffd timeline names unknown mesh \"" + meshName + "\" of slot \"" + slotName + "\"");
        }
        FFDTimelineData* timeline = BaseObject::borrowObject<FFDTimelineData>();
        animation.ffdTimelines.push_back(timeline);
        timeline->skin = skin->name;
        timeline->slot = slot;
        timeline->display = display;
        timeline->scale = float(number(entry, "scale", 1.0));
        timeline->offset = float(number(entry, "offset", 0.0));
        const MeshData& mesh = *display->mesh;
        const std::size_t deformCount = mesh.deformCount();
        const Value& frames = requiredArray(entry, "frame", "ffd timeline \"" + meshName + "\"");
        const std::vector<FramePlacement> placements = placeFrames(frames, animation.frameCount);
        if (placements.empty()) {
            fail("ffd timeline \"" + meshName + "\" has no keyframe");
        }
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const Value& frame = frames[SizeType(i)];
            ExtensionFrameData* keyframe = BaseObject::borrowObject<ExtensionFrameData>();
            timeline->frames.push_back(keyframe);
            keyframe->startFrame = placements[i].startFrame;
            readTween(frame, *keyframe, placements[i].writtenDuration);
            // Charged per keyframe, because each one stores a full set of offsets however few
            // values its JSON lists.
            spend(deformCount + 16);
            // Offsets per vertex in the mesh's own space.
            std::vector<float> offsets(mesh.vertices.size(), 0.f);
            // The written offset counts single floats, not vertices. With offset 4 and two values,
            // entries 4 and 5 are set, which are x and y of vertex 2; the rest stay 0 and leave
            // their vertices undeformed.
            const int start = integer(frame, "offset", 0);
            if (const Value* vertices = optionalArray(frame, "vertices", "ffd keyframe")) {
                for (SizeType k = 0; k < vertices->Size(); ++k) {
                    // Computed in long long so a large start plus k cannot overflow. Values
                    // landing before the first or past the last entry are skipped, so a negative
                    // start drops only the leading ones.
                    const long long index = (long long)start + k;
                    if (index >= 0 && index < (long long)offsets.size()) {
                        offsets[std::size_t(index)] = float(toNumber((*vertices)[k])) * _scale;
                    }
                }
            }
            if (!mesh.skinned) {
                keyframe->tweens = std::move(offsets);
                continue;
            }
            // Skinned: one pair per vertex and influence, in each influencing bone's space.
            keyframe->tweens.reserve(deformCount);
            for (std::size_t vertex = 0; vertex < mesh.boneIndices.size(); ++vertex) {
                float armatureX = 0.f, armatureY = 0.f;
                // The slot pose takes the mesh-space offset into armature space, and the inverse
                // bind pose below takes it on into the bone's space. These are displacements
                // rather than positions, hence the trailing true in both calls.
                mesh.slotPose.transformPoint(offsets[vertex * 2], offsets[vertex * 2 + 1], armatureX, armatureY, true);
                // Pairs are stored vertex by vertex and, within a vertex, in boneIndices order; a
                // vertex with two influences adds four floats. Code that reads tweens has to walk
                // them in this same order.
                for (unsigned short boneIndex : mesh.boneIndices[vertex]) {
                    float x = 0.f, y = 0.f;
                    mesh.inverseBindPose[boneIndex].transformPoint(armatureX, armatureY, x, y, true);
                    keyframe->tweens.push_back(x);
                    keyframe->tweens.push_back(y);
                }
            }
        }
        finishFrames(timeline->frames, animation.frameCount, animation.frameRate);
    }
}

void SkeletonReader::readZOrderTimeline(const Value& object, AnimationData& animation, ArmatureData& armature)
{
    const Value* zOrder = optionalObject(object, "zOrder", "animation \"" + animation.name + "\"");
    if (zOrder == nullptr) {
        return;
    }
    const Value* frames = optionalArray(*zOrder, "frame", "zOrder");
    if (frames == nullptr) {
        return;
    }
    const std::vector<FramePlacement> placements = placeFrames(*frames, animation.frameCount);
    if (placements.empty()) {
        return;
    }
    const int slotCount = int(armature.getSortedSlots().size());
    ZOrderTimelineData* timeline = BaseObject::borrowObject<ZOrderTimelineData>();
    animation.zOrderTimeline = timeline;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Value& frame = (*frames)[SizeType(i)];
        ZOrderFrameData* keyframe = BaseObject::borrowObject<ZOrderFrameData>();
        timeline->frames.push_back(keyframe);
        keyframe->startFrame = placements[i].startFrame;
        const Value* pairs = optionalArray(frame, "zOrder", "zOrder keyframe");
        // Without one complete pair the keyframe gets no order of its own, yet it still takes its
        // place in the timeline.
        if (pairs == nullptr || pairs->Size() < 2) {
            continue;
        }
        spend(std::size_t(slotCount) + 16);
        // Indexed by draw position and holding slot indexes; -1 marks a position nobody has
        // claimed.
        std::vector<int> result(std::size_t(slotCount), -1);
        std::vector<int> unchanged;
        int cursor = 0;
        bool valid = true;
        // Pairs are a slot index and the shift to its new position. With four slots, the pair 0, 2
        // puts slot 0 at position 2, and the untouched slots 1, 2 and 3 fill the gaps, giving 1,
        // 2, 0, 3.
        for (SizeType p = 0; p + 1 < pairs->Size() && valid; p += 2) {
            const double slotIndex = toNumber((*pairs)[p]);
            const double target = slotIndex + toNumber((*pairs)[p + 1]);
            // Slot indexes must ascend without repeats, and two slots may not claim one position.
            // The values stay doubles until they pass, since converting an out-of-range double to
            // int is undefined, and the bounds on target come before the lookup in result.
            valid = slotIndex >= cursor && slotIndex < slotCount && target >= 0 && target < slotCount &&
                    result[std::size_t(target)] < 0;
            if (!valid) {
                break;
            }
            while (cursor < int(slotIndex)) {
                unchanged.push_back(cursor++);
            }
            result[std::size_t(target)] = int(slotIndex);
            cursor = int(slotIndex) + 1;
        }
        while (valid && cursor < slotCount) {
            unchanged.push_back(cursor++);
        }
        // Filling from the last position while taking from the back of unchanged keeps the
        // untouched slots in their relative order.
        for (int position = slotCount - 1; valid && position >= 0; --position) {
            if (result[std::size_t(position)] < 0) {
                if (unchanged.empty()) {
                    valid = false;
                    break;
                }
                result[std::size_t(position)] = unchanged.back();
                unchanged.pop_back();
            }
        }
        if (valid) {
            keyframe->zOrder = std::move(result);
        } else {
            // A bad order is logged rather than thrown, so the keyframe stays with its timing and
            // the rest of the animation still loads.
            logError("animation \"" + animation.name + "\" has a draw-order keyframe that does not fit; it keeps the setup order");
        }
    }
    finishFrames(timeline->frames, animation.frameCount, animation.frameRate);
}

void SkeletonReader::mergeMainFrames(AnimationData& animation, const std::vector<MergeItem>& items)
{
    // animation.frames owns every keyframe at all times (a failure frees them); byStart indexes.
    std::map<unsigned, AnimationFrameData*> byStart;
    for (AnimationFrameData* frame : animation.frames) {
        byStart[frame->startFrame] = frame;
    }
    const auto frameAt = [&animation, &byStart](unsigned start) {
        // The map lookup inserts a null entry for a new start frame, and the reference lets the
        // block below fill that entry in place.
        AnimationFrameData*& frame = byStart[start];
        if (frame == nullptr) {
            frame = BaseObject::borrowObject<AnimationFrameData>();
            frame->startFrame = start;
            animation.frames.push_back(frame);
        }
        return frame;
    };
    // With no main frames written, the items alone would leave the stretch before the first one
    // uncovered. An event at frame 5 of 20 thus yields keyframes at 0, 5 and 20.
    if (animation.frames.empty() && !items.empty() && animation.frameCount > 1) {
        frameAt(0);
        frameAt(animation.frameCount);
    }
    spend(items.size() * 8);
    // Items sharing a frame keep their list order: main frames first, then bones, then slots.
    for (const MergeItem& item : items) {
        AnimationFrameData* frame = frameAt(item.frame);
        if (item.kind == 2) {
            ActionData* action = BaseObject::borrowObject<ActionData>();
            frame->actions.push_back(action);
            action->animationName = item.name;
            action->bone = item.bone;
            action->slot = item.slot;
        } else {
            EventData* event = BaseObject::borrowObject<EventData>();
            frame->events.push_back(event);
            event->type = item.kind == 0 ? EventType::Sound : EventType::Frame;
            event->name = item.name;
            event->bone = item.bone;
        }
    }
    // Keyframes made by frameAt were appended at the end, while finishFrames takes its lengths and
    // links from neighbours. Start frames are unique here, so an unstable sort gives one definite
    // order.
    std::sort(animation.frames.begin(), animation.frames.end(),
              [](const AnimationFrameData* left, const AnimationFrameData* right) {
                  return left->startFrame < right->startFrame;
              });
    if (!animation.frames.empty()) {
        finishFrames(animation.frames, animation.frameCount, animation.frameRate);
    }
}

} // namespace dragonBones
