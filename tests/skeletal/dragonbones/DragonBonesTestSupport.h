/*
 * Turns JSON text into a live armature and gives a test access to its animation, bones and slots.
 * skeleton() supplies the outer JSON and Rig parses and builds it with a factory of its own. A
 * test has to check ok() first, because the other accessors go through the armature pointer. It
 * then starts an animation, moves time on with tick() and collects what the listener has recorded
 * with takeEvents(). Angles in the runtime are radians, so expectations go through degrees() and
 * sameAngle().
 */
#pragma once

// Builds armatures from skeleton text written by a test, through the headless factory, and
// records the events they dispatch.
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/animation/AnimationState.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/headless/HeadlessFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

constexpr float kRadToDeg = 180.f / 3.14159265358979323846f;

inline float degrees(float radians)
{
    return radians * kRadToDeg;
}

// An angle in degrees compared modulo 360.
inline ::testing::AssertionResult sameAngle(float actualDegrees, float expectedDegrees, float tolerance = 2e-3f)
{
    // The remainder lies between -180 and 180, so -200 against 160 leaves 0. A NaN fails the
    // comparison below and is reported as a mismatch.
    const float difference = std::remainder(actualDegrees - expectedDegrees, 360.f);
    if (std::fabs(difference) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actualDegrees << " is not " << expectedDegrees << " (mod 360)";
}

// A skeleton with one armature "a" (frame rate 10 unless given) around the given armature keys.
inline std::string skeleton(const std::string& armatureKeys, int frameRate = 10)
{
    // The keys are pasted behind the name inside the armature object, so they come without outer
    // braces and without a trailing comma.
    return R"({"name":"T","version":"4.5","frameRate":)" + std::to_string(frameRate) +
           R"(,"armature":[{"name":"a",)" + armatureKeys + "}]}";
}

// Owns the factory and one armature. The listener captures this, which is why a rig can be neither
// copied nor moved.
class Rig {
public:
    // Parses skeleton (and atlas, when given), builds armatureName (or the first armature).
    explicit Rig(const std::string& skeletonText, const std::string& armatureName = "a",
                 const std::string& atlasText = "", float dataScale = 1.f, float atlasScale = 0.f)
    {
        if (!atlasText.empty()) {
            factory.parseTextureAtlasData(atlasText.c_str(), nullptr, "T", atlasScale);
        }
        data = factory.parseDragonBonesData(skeletonText.c_str(), "T", dataScale);
        // A fatal assertion cannot be used in a constructor. The failure is recorded, armature
        // stays null, and the test's check of ok() ends it.
        if (data == nullptr) {
            ADD_FAILURE() << "skeleton did not parse: " << factory.getLastError();
            return;
        }
        armature = factory.buildArmature(armatureName, "T");
        if (armature == nullptr) {
            ADD_FAILURE() << "armature did not build";
            return;
        }
        // Entries read "type name @bone (state)", with absent parts left out, for example
        // "soundEvent snd3 @b". Text is stored instead of the event pointer because event objects
        // return to their pool after dispatch.
        display()->listener = [this](dragonBones::EventObject* event) {
            std::string entry = event->type;
            if (!event->name.empty()) {
                entry += " " + event->name;
            }
            if (event->bone != nullptr) {
                entry += " @" + event->bone->name;
            }
            // State names are opt-in, so tests with a single animation can keep their expected
            // lists short.
            if (event->animationState != nullptr && withStateNames) {
                entry += " (" + event->animationState->getName() + ")";
            }
            events.push_back(entry);
        };
    }
    ~Rig()
    {
        // Null when parsing or building failed. The body runs before the members are destroyed, so
        // the factory still exists while the armature is disposed.
        if (armature != nullptr) {
            armature->dispose();
        }
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return armature != nullptr; }
    dragonBones::HeadlessArmatureDisplay* display() const
    {
        // The cast holds because the armature comes from the headless factory.
        return static_cast<dragonBones::HeadlessArmatureDisplay*>(armature->getDisplay());
    }
    dragonBones::Animation& animation() const { return *armature->getAnimation(); }
    dragonBones::Bone& bone(const std::string& name) const
    {
        dragonBones::Bone* found = armature->getBone(name);
        if (found == nullptr) {
            // Throwing turns a misspelt name into a failed test instead of a null dereference.
            throw std::runtime_error("no bone " + name);
        }
        return *found;
    }
    dragonBones::Slot& slot(const std::string& name) const
    {
        dragonBones::Slot* found = armature->getSlot(name);
        if (found == nullptr) {
            throw std::runtime_error("no slot " + name);
        }
        return *found;
    }
    // Events dispatched since the last call.
    std::vector<std::string> takeEvents()
    {
        std::vector<std::string> taken;
        // The swap leaves events empty, so each call returns just the entries since the one
        // before.
        taken.swap(events);
        return taken;
    }
    void tick(float seconds) { armature->advanceTime(seconds); }

    dragonBones::HeadlessFactory factory;
    dragonBones::DragonBonesData* data = nullptr;
    dragonBones::Armature* armature = nullptr;
    std::vector<std::string> events;
    bool withStateNames = false;
};

using Events = std::vector<std::string>;

} // namespace dbtest
