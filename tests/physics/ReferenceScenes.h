#pragma once

// Scenes that Box2D 2.3's own code was run on (the folders fixtures/box2d-2.3-*, whose README.md
// gives the format), built through the Box2D layer as a game's script builds them.

#include "editor-support/box2d/World.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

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
};

// The scene's world, bodies and fixtures (its "A" lines are actions, left to the caller).
BuiltScene buildReferenceScene(const ReferenceScene& scene);

} // namespace qf::test
