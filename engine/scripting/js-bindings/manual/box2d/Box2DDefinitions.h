#pragma once

// Box2D definitions read from plain script objects. Keys are read in a fixed order; a required key
// that is missing, of another type, or a number that is not finite fails the whole definition, and
// a key with a default takes it when missing or of another type. A getter that throws counts as a
// missing key. A refusal puts into problem (when given) a sentence naming the key and what it must
// be. Main thread only.

#include "scripting/script-engine/Value.h"

#include <box2d/box2d.h>

#include <memory>
#include <string>

bool seval_to_b2BodyDef(const se::Value& value, b2BodyDef* out, std::string* problem = nullptr);
bool seval_to_b2FixtureDef(const se::Value& value, b2FixtureDef* out, std::string* problem = nullptr);

namespace jsb::box2d {

// The definition of a joint type (1 to 11, rope included) with Box2D's defaults; null for any other.
using JointDefPtr = std::unique_ptr<b2JointDef, void (*)(b2JointDef*)>;
JointDefPtr makeJointDef(int type);

} // namespace jsb::box2d

// Reads into a definition that makeJointDef made for its type.
bool seval_to_b2JointDef(const se::Value& value, b2JointDef* out, std::string* problem = nullptr);
