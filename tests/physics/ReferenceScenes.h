#pragma once

// Scenes that Box2D 2.3's own code was run on (the folders fixtures/box2d-2.3-*, whose README.md
// gives the format), built through the Box2D layer as a game's script builds them.

#include "editor-support/box2d/World.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {

struct ReferenceScene {
    std::string name;
    std::vector<std::string> lines; // its lines after the "S" line
};

// gtest names a failing case's parameter by this.
void PrintTo(const ReferenceScene& scene, std::ostream* out);

// The scenes of a folder's scenes.txt.
std::vector<ReferenceScene> readReferenceScenes(const std::string& folder);

// A test's name made of the scene's.
std::string referenceSceneTestName(const ::testing::TestParamInfo<ReferenceScene>& info);

struct BuiltScene {
    std::unique_ptr<box2d::World> world;
    // In the order made; each body's fixtures in the order made.
    std::vector<b2Body*> bodies;
    std::map<const b2Body*, std::vector<b2Fixture*>> fixtures;
    // In the order made (null where the layer refused one).
    std::vector<b2Joint*> joints;
};

// The scene's world, bodies, fixtures and joints (its "A" lines are actions, left to the caller;
// ReferenceJoints.h runs them).
BuiltScene buildReferenceScene(const ReferenceScene& scene);

// The lines "<tag> <scene name>|<step> <index> <words>" of the folder's box2d-2.3.txt: scene name ->
// step -> index -> its numbers, of any count (a word that is not a number, such as a joint's kind,
// is left out).
using ReferenceRows = std::map<std::string, std::map<int, std::map<int, std::vector<float>>>>;
ReferenceRows readReferenceRows(const std::string& folder, char tag);

// The same, for lines of Count numbers each (shorter ones are left out).
template <size_t Count>
using ReferenceNumbers = std::map<std::string, std::map<int, std::map<int, std::array<float, Count>>>>;

template <size_t Count>
ReferenceNumbers<Count> readReferenceNumbers(const std::string& folder, char tag)
{
    ReferenceNumbers<Count> result;
    for (const auto& [scene, steps] : readReferenceRows(folder, tag)) {
        for (const auto& [step, rows] : steps) {
            for (const auto& [index, numbers] : rows) {
                if (numbers.size() >= Count) {
                    std::copy_n(numbers.begin(), Count, result[scene][step][index].begin());
                }
            }
        }
    }
    return result;
}

// The folder's two files hold the same scenes: a file that went missing or lost rows must not pass
// as a shorter table.
template <size_t Count>
void expectNumbersForEveryScene(const std::string& folder, const ReferenceNumbers<Count>& reference)
{
    const std::vector<ReferenceScene> scenes = readReferenceScenes(folder);
    ASSERT_FALSE(scenes.empty());
    for (const ReferenceScene& scene : scenes) {
        EXPECT_EQ(reference.count(scene.name), 1u) << scene.name;
    }
    EXPECT_EQ(reference.size(), scenes.size());
}

} // namespace qf::test
