#pragma once

#include "core/base/Value.h"
#include "core/base/Vector.h"
#include "core/math/Vec2.h"
#include "scene/Node.h"
#include "scene/tilemap/TMXObject.h"

#include <string>

namespace qf {

class TMXMapInfo;
class TMXObjectGroupInfo;

// The node of one TMX object group: sized like the map, holding its objects, whose display nodes are
// its children in object order. Main thread only.
class TMXObjectGroup : public Node {
public:
    // Builds the group and its objects from the record, with the map's sizes and orientation.
    TMXObjectGroup(TMXObjectGroupInfo* groupInfo, TMXMapInfo* mapInfo);
    ~TMXObjectGroup() override;

    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(const std::string& name) { _groupName = name; }
    // Points.
    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // A copy of the group property, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    // The first object of that name (an empty name matches an object without one), or null; owned by
    // the group.
    TMXObject* getObject(const std::string& objectName) const;
    const Vector<TMXObject*>& getObjects() const { return _objects; }

private:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    Vector<TMXObject*> _objects;
};

} // namespace qf
