#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "core/base/Value.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstdint>
#include <string>

namespace qf {

class Node;
class TMXMapInfo;

// One object of a TMX object group: its data and the node that shows it (a TMXObjectImage for tile
// objects, a TMXObjectShape for every other shape), which the group adds as its child. Main thread
// only.
class TMXObject : public Ref {
public:
    // objectInfo: the object's dictionary (see TMXObjectGroupInfo); groupSize: the group node's content
    // size, points; color: the group's outline colour. Builds the display node at once.
    TMXObject(const ValueMap& objectInfo, TMXMapInfo* mapInfo, const Size& groupSize, const Color3B& color);
    ~TMXObject() override;

    // The TMXObjectType code.
    int getType() const { return _type; }
    const std::string& getObjectName() const { return _objectName; }
    void setObjectName(const std::string& name) { _objectName = name; }
    // "x" and "y", map pixels.
    const Vec2& getOffset() const { return _offset; }
    // "width" and "height", map pixels.
    const Size& getObjectSize() const { return _objectSize; }
    // With its flag bits; 0 for an object that shows no tile.
    uint32_t getGid() const { return _gid; }
    int getId() const { return _id; }
    // The whole dictionary: built-in keys and the object's properties alike.
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // A copy of the entry, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    bool getObjectVisible() const { return _visible; }
    // Degrees.
    float getObjectRotation() const { return _rotation; }
    // The display node, held by the object; null only when it could not be made.
    Node* getNode() const { return _node; }
    // The group node's content size when the object was made, points.
    const Size& getGroupSize() const { return _groupSize; }

private:
    int _type = 0;
    std::string _objectName;
    Vec2 _offset;
    Size _objectSize;
    uint32_t _gid = 0;
    int _id = 0;
    ValueMap _properties;
    bool _visible = true;
    float _rotation = 0;
    RefPtr<Node> _node;
    Size _groupSize;
};

} // namespace qf
