#pragma once

// Box2D definitions read from plain script objects. Keys are read in a fixed order; a required key
// that is missing, of another type, or a number that is not finite fails the whole definition, and
// a key with a default takes it when missing or of another type. A getter that throws counts as a
// missing key. A refusal puts into problem (when given) a sentence naming the key and what it must
// be. Main thread only.

#include "scripting/script-engine/Value.h"

#include <box2d/box2d.h>

namespace qf::box2d {
class World;
}

#include <memory>
#include <string>

bool seval_to_b2BodyDef(const se::Value& value, b2BodyDef* out, std::string* problem = nullptr);
bool seval_to_b2FixtureDef(const se::Value& value, b2FixtureDef* out, std::string* problem = nullptr);

namespace jsb::box2d {

// The definition of a joint type (1 to 11, rope included) with Box2D's defaults, as the Box2D layer
// takes it (JointCompat.h: 2.3's definitions of the rope and the joints with a spring); null for any
// other type.
using JointDefPtr = std::unique_ptr<b2JointDef, void (*)(b2JointDef*)>;
JointDefPtr makeJointDef(int type);
// For a definition makeJointDef made: the layer's check (logged) and its CreateJoint, each for the
// definition's own type.
bool acceptsJointDef(const qf::box2d::World* world, const b2JointDef* def);
b2Joint* createJoint(qf::box2d::World* world, const b2JointDef* def);

} // namespace jsb::box2d

// Reads into a definition that makeJointDef made for its type.
bool seval_to_b2JointDef(const se::Value& value, b2JointDef* out, std::string* problem = nullptr);
