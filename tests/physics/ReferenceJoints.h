#pragma once

// The joints of the scenes in fixtures/box2d-2.3-joints (its README.md gives the format): made from
// their "J" lines, changed by their "A" lines and read as Box2D 2.3's getters read them, each through
// the Box2D layer as the script bindings go through it.

#include "ReferenceScenes.h"

#include <box2d/box2d.h>

#include <string>
#include <vector>

namespace qf::test {

// An "A" line: before each step from..to, call action with its arguments.
struct ReferenceAction {
    int from = 0;
    int to = 0;
    std::string action;
    std::vector<std::string> arguments;
};

std::vector<ReferenceAction> referenceActions(const ReferenceScene& scene);

// Makes the joint of a "J" line (its text after "J ") into built.joints; false when the layer refused it.
bool makeReferenceJoint(BuiltScene& built, const std::string& line);

// Runs the actions due before the given step (steps count from 1).
void actBeforeStep(BuiltScene& built, const std::vector<ReferenceAction>& actions, int step);

// What 2.3's getters read of the joint, in the order of a result line: GetReactionForce(60),
// GetReactionTorque(60), then the kind's own readings.
std::vector<float> jointReadings(b2Joint* joint);

} // namespace qf::test
