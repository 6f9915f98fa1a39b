#include "scene/tilemap/TMXTiledMap.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/StringUtils.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXObjectGroupInfo.h"
#include "scene/tilemap/TMXTilesetInfo.h"
#include "scene/tilemap/TMXValues.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

// The first child of type T whose name (as nameOf reads it) is name; null for an empty name.
template <class T, class NameOf>
T* childNamed(const Vector<Node*>& children, const std::string& name, NameOf nameOf)
{
    if (name.empty()) {
        return nullptr;
    }
    for (Node* child : children) {
        auto* typed = dynamic_cast<T*>(child);
        if (typed && nameOf(typed) == name) {
            return typed;
        }
    }
    return nullptr;
}

} // namespace

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    return createAutoreleased<TMXTiledMap>([&](TMXTiledMap* map) { return map->initWithTMXFile(tmxFile); });
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    return createAutoreleased<TMXTiledMap>(
        [&](TMXTiledMap* map) { return map->initWithXML(tmxString, resourcePath); });
}

TMXTiledMap::TMXTiledMap() = default;

TMXTiledMap::~TMXTiledMap() = default;

std::string TMXTiledMap::getDescription() const
{
    return StringUtils::format("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile)
{
    _resourceFile = tmxFile;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (!mapInfo) {
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    _resourceFile = tmxString;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (!mapInfo) {
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

void TMXTiledMap::buildFromMapInfo(TMXMapInfo* mapInfo)
{
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();

    // The layers and groups of an earlier build go; any other child stays.
    const Vector<Node*> children = _children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (dynamic_cast<TMXLayer*>(*child) || dynamic_cast<TMXObjectGroup*>(*child)) {
            removeChild(*child, true);
        }
    }

    int index = 0;
    int layerCount = 0;
    for (Ref* record : mapInfo->getAllChildren()) {
        if (auto* layerInfo = dynamic_cast<TMXLayerInfo*>(record)) {
            if (!layerInfo->visible) {
                continue;
            }
            if (TMXLayer* layer = createLayerFor(layerInfo, mapInfo)) {
                addChild(layer, index, index);
                const Size& size = layer->getContentSize();
                setContentSize(Size(std::max(_contentSize.width, size.width), std::max(_contentSize.height, size.height)));
                ++layerCount;
            }
            ++index;
        } else if (auto* groupInfo = dynamic_cast<TMXObjectGroupInfo*>(record)) {
            auto* group = new (std::nothrow) TMXObjectGroup(groupInfo, mapInfo);
            if (group) {
                addChild(group, index, index);
                group->release();
            }
            ++index;
        }
    }
    _layerCount = layerCount;
}

TMXLayer* TMXTiledMap::createLayerFor(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    emptyImageCollectionCells(layerInfo, mapInfo);
    TMXTilesetInfo* tileset = tilesetForLayerInfo(layerInfo, mapInfo);
    if (!tileset) {
        return nullptr;
    }
    // The layer takes the grid over from the record.
    TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
    if (layer) {
        layer->setupTiles();
    }
    return layer;
}

void TMXTiledMap::emptyImageCollectionCells(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    const bool anyCollection = std::any_of(tilesets.begin(), tilesets.end(),
                                           [](const TMXTilesetInfo* tileset) { return tileset->imageCollection; });
    if (!anyCollection || !layerInfo->tiles) {
        return;
    }
    size_t emptied = 0;
    for (size_t i = 0; i < layerInfo->tileCount; ++i) {
        const TMXTilesetInfo* tileset = layerInfo->tiles[i] != 0 ? tilesetOfGID(tilesets, layerInfo->tiles[i]) : nullptr;
        if (tileset && tileset->imageCollection) {
            layerInfo->tiles[i] = 0;
            ++emptied;
        }
    }
    if (emptied > 0) {
        log("TMXTiledMap: layer \"%s\": %zu cells show tiles of image collections; they are left empty",
            layerInfo->name.c_str(), emptied);
    }
}

TMXTilesetInfo* TMXTiledMap::tilesetForLayerInfo(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    if (!layerInfo->tiles) {
        return nullptr;
    }
    // The last tileset whose first GID one filled cell reaches: the highest masked GID decides.
    bool anyFilled = false;
    uint32_t highest = 0;
    for (size_t i = 0; i < layerInfo->tileCount; ++i) {
        if (layerInfo->tiles[i] != 0) {
            anyFilled = true;
            highest = std::max(highest, layerInfo->tiles[i] & kTMXFlippedMask);
        }
    }
    const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    for (auto tileset = tilesets.rbegin(); anyFilled && tileset != tilesets.rend(); ++tileset) {
        if (highest >= static_cast<uint32_t>((*tileset)->firstGid)) {
            return *tileset;
        }
    }
    return nullptr;
}

// Queries

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const
{
    return childNamed<TMXLayer>(_children, layerName, [](TMXLayer* layer) { return layer->getLayerName(); });
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& groupName) const
{
    return childNamed<TMXObjectGroup>(_children, groupName,
                                      [](TMXObjectGroup* group) { return group->getGroupName(); });
}

Vector<TMXObjectGroup*> TMXTiledMap::getObjectGroups() const
{
    Vector<TMXObjectGroup*> groups;
    for (Node* child : _children) {
        if (auto* group = dynamic_cast<TMXObjectGroup*>(child)) {
            groups.pushBack(group);
        }
    }
    return groups;
}

Value TMXTiledMap::getProperty(const std::string& propertyName) const
{
    return propertyOf(_properties, propertyName);
}

Value TMXTiledMap::getPropertiesForGID(int GID) const
{
    const auto found = _tileProperties.find(GID);
    return found == _tileProperties.end() ? Value() : found->second;
}

bool TMXTiledMap::getPropertiesForGID(int GID, Value** value)
{
    const auto found = _tileProperties.find(GID);
    if (found == _tileProperties.end()) {
        return false;
    }
    *value = &found->second;
    return true;
}

} // namespace qf
