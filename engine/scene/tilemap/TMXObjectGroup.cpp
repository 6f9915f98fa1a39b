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

namespace {

// The map's size in pixels, by orientation and stagger axis: staggered and hexagonal rows (or
// columns) interlock.
Size mapPixelSize(const TMXMapInfo* map)
{
    const Size& tiles = map->getMapSize();
    const Size& tile = map->getTileSize();
    switch (map->getOrientation()) {
    case TMXOrientation::STAGGERED:
        if (map->getStaggerAxis() == TMXStaggerAxis::Y) {
            return Size((tiles.width + 0.5f) * tile.width, tile.height / 2 * (tiles.height + 1));
        }
        if (map->getStaggerAxis() == TMXStaggerAxis::X) {
            return Size(tile.width / 2 * (tiles.width + 1), (tiles.height + 0.5f) * tile.height);
        }
        break;
    case TMXOrientation::HEXAGONAL:
        return hexagonalPixelSize(tiles, tile, map->getStaggerAxis(), map->getHexSideLength());
    default:
        break;
    }
    return Size(tiles.width * tile.width, tiles.height * tile.height);
}

} // namespace

TMXObjectGroup::TMXObjectGroup(TMXObjectGroupInfo* groupInfo, TMXMapInfo* mapInfo)
{
    if (!groupInfo || !mapInfo) {
        return;
    }
    _groupName = groupInfo->groupName;
    _positionOffset = groupInfo->positionOffset;
    _properties = groupInfo->properties;
    setContentSize(mapPixelSize(mapInfo) / (_director ? _director->getContentScaleFactor() : 1.0f));
    setAnchorPoint(Vec2::ZERO);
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
        tieScriptObjects(this, object);
        _objects.pushBack(object);
        object->release();
        if (Node* node = object->getNode()) {
            addChild(node, index, index);
            node->setOpacity(groupInfo->opacity);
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
