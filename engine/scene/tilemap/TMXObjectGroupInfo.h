#pragma once

#include "core/base/Ref.h"
#include "core/base/Value.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"

#include <string>

namespace qf {

// One object group of a TMX map. Each element of objects is a Value holding one object's
// dictionary: "name", "id", "gid" (text or null), "type" (the TMXObjectType code), "x", "y", "width",
// "height" (integers, map pixels), "visible", "rotation", "points" or "polylinePoints" (lists of
// {"x", "y"} doubles) and the object's own properties, which may replace any of these. A plain record
// filled by the map parser; main thread only.
class TMXObjectGroupInfo : public Ref {
public:
    TMXObjectGroupInfo() = default;

    const ValueMap& getProperties() const { return properties; }
    ValueMap& getProperties() { return properties; }
    void setProperties(const ValueMap& values) { properties = values; }

    std::string groupName;
    Vec2 positionOffset; // points
    ValueMap properties;
    ValueVector objects;
    bool visible = true;
    Color3B color = Color3B(0, 0, 0);
    unsigned char opacity = 255;
};

} // namespace qf
