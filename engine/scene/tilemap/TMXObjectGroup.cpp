/*
 * Turns a parsed group record into a node tree. The constructor first fixes the group's own size
 * and position, then makes one object per dictionary and adds the node each object built as a
 * child.
 */
#include "scene/tilemap/TMXObjectGroup.h"

#include "core/base/Director.h"
#include "scene/ScriptHooks.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"
#include "scene/tilemap/TMXGeometry.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObjectGroupInfo.h"

#include <new>

namespace qf {

TMXObjectGroup::TMXObjectGroup(TMXObjectGroupInfo* groupInfo, TMXMapInfo* mapInfo)
{
    // Without both records the group stays an empty node with no name, size or objects.
    if (!groupInfo || !mapInfo) {
        return;
    }
    _groupName = groupInfo->groupName;
    _positionOffset = groupInfo->positionOffset;
    _properties = groupInfo->properties;
    const Size pixels = tmxGridPixelSize(mapInfo->getOrientation(), mapInfo->getMapSize(), mapInfo->getTileSize(),
                                         mapInfo->getStaggerAxis(), mapInfo->getHexSideLength());
    // Has to come before the loop: each object copies this size, and its node measures y down from
    // that height.
    setContentSize(pixels / (_director ? _director->getContentScaleFactor() : 1.0f));
    setAnchorPoint(Vec2::ZERO);
    // The offset counts y downwards and nodes count it upwards, so an offset of (4, 8) places the
    // group at (4, -8).
    setPosition(_positionOffset.x, -_positionOffset.y);
    setVisible(groupInfo->visible);

    int index = 0;
    for (const Value& objectInfo : groupInfo->objects) {
        if (objectInfo.getType() != Value::Type::MAP) {
            continue;
        }
        auto* object = new (std::nothrow) TMXObject(objectInfo.asValueMap(), mapInfo, getContentSize(), groupInfo->color);
        if (!object) {
            continue;
        }
        // Script reaches it through getObject: its script object lives while the group keeps it.
        tieScriptObjects(this, object, TieReason::Record);
        _objects.pushBack(object);
        object->release();
        if (Node* node = object->getNode()) {
            addChild(node, index, index);
            node->setOpacity(groupInfo->opacity);
            // Advances only for an object that has a node, so the numbers given to addChild have
            // no gaps.
            ++index;
        }
    }
}

TMXObjectGroup::~TMXObjectGroup() = default;

Value TMXObjectGroup::getProperty(const std::string& propertyName) const
{
    return propertyOf(_properties, propertyName);
}

TMXObject* TMXObjectGroup::getObject(const std::string& objectName) const
{
    for (TMXObject* object : _objects) {
        if (object->getObjectName() == objectName) {
            return object;
        }
    }
    return nullptr;
}

} // namespace qf
