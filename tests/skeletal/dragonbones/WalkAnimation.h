#pragma once

// The animations of the tests of what the play head passes, and a counter of one state's events.
#include "DragonBonesTestSupport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dbtest::walk {

// "walk": 30 frames at 30 fps (1 s). Main keys at frame 0, in the middle, on the last frame and at
// the end; a bone's two step keys (with a sound on the first) merge in at frames 7 and 22.
// "bar" has keys at frame 0 and at the end only, "edges" at frame 0 and on the last frame only;
// "idle" loops without keys.
inline const char* const kWalkAnimations = R"({"name":"walk","duration":30,"playTimes":0,
    "frame":[{"duration":15,"event":"first"},{"duration":14,"event":"middle"},{"duration":1,"event":"last"},
             {"duration":0,"event":"end"}],
    "bone":[{"name":"b","frame":[{"duration":7},{"duration":15,"event":"stepL","sound":"foot"},{"duration":8,"event":"stepR"}]}]},
    {"name":"bar","duration":30,"playTimes":0,"frame":[{"duration":30,"event":"first"},{"duration":0,"event":"end"}]},
    {"name":"edges","duration":30,"playTimes":0,"frame":[{"duration":29,"event":"first"},{"duration":1,"event":"last"}]},
    {"name":"idle","duration":30,"playTimes":0})";

inline constexpr double kDuration = 1.0;
// The frame of each key.
inline const std::map<std::string, int> kKeyFrames = {{"first", 0},  {"foot", 7},  {"stepL", 7}, {"middle", 15},
                                                      {"stepR", 22}, {"last", 29}, {"end", 30}};

inline std::string walkSkeleton()
{
    return skeleton(R"("bone":[{"name":"b"}],"slot":[],"skin":[{}],"animation":[)" + std::string(kWalkAnimations) + "]",
                    30);
}

// Counts the key events of one state by name, and its loop and complete events.
struct KeyCounter {
    const dragonBones::AnimationState* state = nullptr;
    std::map<std::string, int> counts;

    void listen(Rig& rig)
    {
        rig.display()->listener = [this](dragonBones::EventObject* event) {
            if (state != nullptr && event->animationState == state) {
                ++counts[event->name.empty() ? event->type : event->name];
            }
        };
    }
    int operator[](const std::string& name) const
    {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }
};

// Ticks the rig by each step and compares the events of each tick.
inline void expectEventsPerTick(Rig& rig, const std::vector<std::pair<float, Events>>& ticks)
{
    for (const auto& [step, expected] : ticks) {
        rig.tick(step);
        EXPECT_EQ(rig.takeEvents(), expected) << "step " << step;
    }
}

} // namespace dbtest::walk
