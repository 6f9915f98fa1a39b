/*
 * Declares the reader that walks a parsed JSON tree and builds pooled model objects from it, plus
 * the keyframe timing helpers its animation methods share. Those methods follow one flow:
 * placeFrames turns written durations into start frames, the method builds one keyframe per
 * placement, and finishFrames adds seconds and neighbour links. Sounds, events and actions met on
 * the way are gathered as MergeItem values and become main keyframes at the end.
 */
#pragma once

// The skeleton reader behind JSONDataParser (private to the parser folder).
#include "dragonBones/runtime/parser/JsonValue.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationData;
class AnimationFrameData;
class ArmatureData;
class BoneData;
class DisplayData;
class DragonBonesData;
class MeshData;
class SlotData;
class TweenFrameData;
class FrameData;

class SkeletonReader {
public:
    SkeletonReader(float scale, std::size_t inputLength);
    // Throws json::ParseError; whatever it attached to data is released with data.
    void read(const json::Value& root, DragonBonesData& data);

    // Limits that keep a small hostile file from turning into a huge amount of memory or work.
    static constexpr std::size_t MaxBonesPerArmature = 10000;
    static constexpr std::size_t MaxSlotsPerArmature = 10000;
    static constexpr std::size_t MaxMeshVertices = 65535;

private:
    void readArmature(const json::Value& object, DragonBonesData& data);
    void readBones(const json::Value& object, ArmatureData& armature);
    void readIK(const json::Value& object, ArmatureData& armature);
    void readSlots(const json::Value& object, ArmatureData& armature);
    void readSkins(const json::Value& object, ArmatureData& armature);
    void readDisplay(const json::Value& object, DisplayData& display, ArmatureData& armature);
    void readMesh(const json::Value& object, MeshData& mesh, const ArmatureData& armature);
    void readActions(const json::Value& owner, const char* key, std::vector<class ActionData*>& actions);
    unsigned frameRateOf(const json::Value& object, unsigned fallback, const std::string& what);
    void checkDisplayIndices(ArmatureData& armature);
    void checkDisplayIndex(int& index, std::size_t count, const std::string& what);

    // Animations (SkeletonReaderAnimation.cpp).
    struct MergeItem {
        // Counted from the start of the animation, and equal to the start of the keyframe that
        // carried the item.
        unsigned frame;
        int kind; // 0 sound, 1 event, 2 action
        std::string name;
        // Null for items from main and slot keyframes; slot is set only for an action found on a
        // slot keyframe.
        BoneData* bone;
        SlotData* slot;
    };
    void readAnimation(const json::Value& object, ArmatureData& armature);
    void readMainFrames(const json::Value& object, AnimationData& animation, std::vector<MergeItem>& items);
    void readBoneTimelines(const json::Value& object, AnimationData& animation, ArmatureData& armature,
                           std::vector<MergeItem>& items);
    void readSlotTimelines(const json::Value& object, AnimationData& animation, ArmatureData& armature,
                           std::vector<MergeItem>& items);
    void readFFDTimelines(const json::Value& object, AnimationData& animation, ArmatureData& armature);
    void readZOrderTimeline(const json::Value& object, AnimationData& animation, ArmatureData& armature);
    void mergeMainFrames(AnimationData& animation, const std::vector<MergeItem>& items);
    void collectItems(const json::Value& frame, unsigned startFrame, BoneData* bone, SlotData* slot,
                      bool withEvents, std::vector<MergeItem>& items);
    void readTween(const json::Value& object, TweenFrameData& frame, int writtenDuration);
    void spend(std::size_t amount);

    float _scale;
    std::size_t _budget;
};

// Keyframe placement shared by every timeline: start frames, positions, durations, ring links.
struct FramePlacement {
    unsigned startFrame;
    // Stays 0 for a zero-length keyframe, although the next start still moves on by one frame;
    // readTween relies on that 0 to make the keyframe hold.
    int writtenDuration;
};
std::vector<FramePlacement> placeFrames(const json::Value& frames, unsigned frameCount);

// Positions in seconds from start frames; the last keyframe lasts until frame frameCount.
template <class Frame>
void finishFrames(std::vector<Frame*>& frames, unsigned frameCount, float frameRate)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& frame = *frames[i];
        // Needs frames sorted by startFrame. With starts 0 and 5 and frameCount 20, the lengths
        // are 5 and 15.
        const unsigned end = i + 1 < frames.size() ? frames[i + 1]->startFrame : frameCount;
        // A keyframe placed exactly at frameCount gets length 0; the comparison also keeps the
        // unsigned subtraction from wrapping.
        const unsigned length = end > frame.startFrame ? end - frame.startFrame : 0;
        frame.position = float(frame.startFrame) / frameRate;
        frame.duration = float(length) / frameRate;
        // Never 0, even where duration is 0 seconds.
        frame.frameCount = length > 0 ? length : 1;
        // Adding the size before subtracting 1 makes index 0 wrap to the last keyframe. A lone
        // keyframe links to itself in both directions.
        frame.prev = frames[(i + frames.size() - 1) % frames.size()];
        frame.next = frames[(i + 1) % frames.size()];
    }
}

} // namespace dragonBones
