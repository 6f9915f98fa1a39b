// Reading arbitrary text as a DragonBones skeleton must fail cleanly or give data that builds,
// plays and poses without fault: every armature is built (headless), each animation played,
// faded and advanced over loops, then everything goes back to the pools.
#include "FuzzScratch.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/headless/HeadlessFactory.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One factory per input takes the same text twice, as an atlas and as a skeleton, beside this
// fixed atlas. Each armature name the skeleton lists then goes through exercise(), which builds,
// animates, poses and disposes of it. A refused skeleton ends the run early but must have left an
// error message.
const char* const kAtlas = R"({"name":"F","imagePath":"f.png","SubTexture":[
  {"name":"a","x":0,"y":0,"width":10,"height":10},{"name":"b","x":10,"y":0,"width":8,"height":6,"rotated":true},
  {"name":"m","x":0,"y":10,"width":20,"height":20,"frameX":-1,"frameY":-2,"frameWidth":22,"frameHeight":24}]})";

// The armature is looked up under "fuzz", so the skeleton must already have been parsed under that
// name. A null armature is an acceptable outcome and just ends the call.
void exercise(dragonBones::HeadlessFactory& factory, const std::string& armatureName)
{
    dragonBones::Armature* armature = factory.buildArmature(armatureName, "fuzz");
    if (armature == nullptr) {
        return;
    }
    std::vector<float> vertices;
    const auto pose = [&]() {
        for (dragonBones::Bone* bone : armature->getBones()) {
            require(bone->globalTransformMatrix != nullptr);
        }
        for (dragonBones::Slot* slot : armature->getSlots()) {
            slot->computeMeshVertices(vertices);
        }
    };
    dragonBones::Animation* animation = armature->getAnimation();
    const std::vector<std::string> names = animation->getAnimationNames();
    for (const std::string& name : names) {
        animation->play(name);
        armature->advanceTime(0.1f);
        animation->fadeIn(name, 0.2f, 2, 1, "g");
        // The six ticks add 0.78 s to the 0.1 s played above. The 0.2 s fade is crossed in the
        // second tick, at 0.26 s, so steps run both during the fade and after it.
        for (int tick = 0; tick < 6; ++tick) {
            armature->advanceTime(0.13f);
        }
        pose();
    }
    // front() needs a non-empty list; an armature without animations goes straight to the final
    // pose.
    if (!names.empty()) {
        animation->gotoAndStopByProgress(names.front(), 0.5f);
        armature->advanceTime(0.05f);
    }
    pose();
    armature->dispose();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    dragonBones::setLogHandler([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    dragonBones::HeadlessFactory factory;
    factory.parseTextureAtlasData(kAtlas, nullptr, "fuzz");
    // The same text as an atlas must not fault either.
    factory.parseTextureAtlasData(text.c_str(), nullptr, "other");
    dragonBones::DragonBonesData* skeleton = factory.parseDragonBonesData(text.c_str(), "fuzz", 1.f);
    if (skeleton == nullptr) {
        require(!factory.getLastError().empty());
        return 0;
    }
    // The loop walks its own copy of the names, so nothing done while building and disposing of
    // armatures can disturb it.
    for (const std::string& name : std::vector<std::string>(skeleton->getArmatureNames())) {
        exercise(factory, name);
    }
    return 0;
}
