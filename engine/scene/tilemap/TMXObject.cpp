/*
 * Unpacks an object's dictionary into typed fields and then builds the node that displays it. The
 * node's constructor reads the object back through its getters, so the fields must be filled by
 * the initializer list, before the body runs.
 */
#include "scene/tilemap/TMXObject.h"

#include "scene/Node.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"
#include "scene/tilemap/TMXObjectImage.h"
#include "scene/tilemap/TMXObjectShape.h"

#include <new>

namespace qf {

namespace {

// Gives a reference into the dictionary, or to the shared null Value for an absent key, so lookups
// copy nothing and the result must not outlive the dictionary.
const Value& entry(const ValueMap& dictionary, const char* key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? Value::Null : found->second;
}

} // namespace

TMXObject::TMXObject(const ValueMap& objectInfo, TMXMapInfo* mapInfo, const Size& groupSize, const Color3B& color)
    : _type(entry(objectInfo, "type").asInt())
    , _objectName(entry(objectInfo, "name").asString())
    , _offset(entry(objectInfo, "x").asFloat(), entry(objectInfo, "y").asFloat())
    , _objectSize(entry(objectInfo, "width").asFloat(), entry(objectInfo, "height").asFloat())
    , _gid(entry(objectInfo, "gid").isNull() ? 0 : entry(objectInfo, "gid").asUnsignedInt())
    , _id(entry(objectInfo, "id").asInt())
    , _properties(objectInfo)
    , _visible(entry(objectInfo, "visible").asBool())
    , _rotation(entry(objectInfo, "rotation").asFloat())
    , _groupSize(groupSize)
{
    Node* node = nullptr;
    if (_type == TMXObjectType::TILE_IMAGE) {
        node = new (std::nothrow) TMXObjectImage(this, mapInfo);
    } else {
        node = new (std::nothrow) TMXObjectShape(this, mapInfo, color);
    }
    // The object keeps the node's first reference.
    _node = node;
    // The nothrow new gives null when memory runs out; the object then stays usable and getNode
    // returns null.
    if (node) {
        node->release();
    }
}

TMXObject::~TMXObject() = default;

Value TMXObject::getProperty(const std::string& propertyName) const
{
    return propertyOf(_properties, propertyName);
}

} // namespace qf
