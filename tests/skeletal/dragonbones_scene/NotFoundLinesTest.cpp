// What a script names that the factory, an animation or a display does not have gives its usual
// result and one line naming it; what it has gives no line.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include <string>

namespace qf::test {
namespace {

struct NamedCall {
    const char* expression; // with `display` built from "hero" of the data "T"
    const char* result;     // as JSON
    const char* line;       // the line logged, or null for none
};

const NamedCall kCalls[] = {
    {"factory.buildArmatureDisplay('nobody')", "null", "dragonBones: Armature not found: nobody\n"},
    {"factory.buildArmatureDisplay('nobody', 'T')", "null",
     "dragonBones: Armature not found: nobody (in DragonBones data T)\n"},
    {"factory.buildArmatureDisplay('hero', 'nope')", "null", "dragonBones: DragonBones data not found: nope\n"},
    {"factory.buildArmature('nobody')", "null", "dragonBones: Armature not found: nobody\n"},
    {"display.getAnimation().play('nope')", "null", "dragonBones: Animation not found: nope\n"},
    {"display.getAnimation().gotoAndStopByProgress('nope', 0.5)", "null", "dragonBones: Animation not found: nope\n"},
    {"display.addEventListener('finished', function () {})", "undefined",
     "dragonBones: Unknown event type: finished (a listener for it never runs; the types are start, loopComplete, "
     "complete, fadeIn, fadeInComplete, fadeOut, fadeOutComplete, frameEvent, soundEvent)\n"},
    {"(function () { var built = factory.buildArmatureDisplay('hero', 'T'); built.dispose(); return built.getName(); })()",
     "\"\"", nullptr},
    {"display.getAnimation().play('move') !== null", "true", nullptr},
    {"display.addEventListener('soundEvent', function () {})", "undefined", nullptr},
};

using NotFoundLines = DragonBonesSceneTest;

TEST_F(NotFoundLines, WhatAScriptNamesAndIsNotThereIsNamedInALine)
{
    buildHero();
    for (const NamedCall& call : kCalls) {
        SCOPED_TRACE(call.expression);
        std::string result;
        const std::string text = output([&] { result = json(call.expression); });
        EXPECT_EQ(result, call.result);
        if (call.line != nullptr) {
            EXPECT_TRUE(contains(text, call.line)) << text;
        } else {
            EXPECT_FALSE(contains(text, "dragonBones:")) << text;
        }
    }
}

} // namespace
} // namespace qf::test
