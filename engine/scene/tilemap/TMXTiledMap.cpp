/*
 * Turns a parsed map description into child nodes and answers queries about the result. Both init
 * functions obtain a TMXMapInfo and pass it to buildFromMapInfo, which copies the map-wide values,
 * removes the layers and groups of an earlier build and walks the records in order. A layer record
 * goes through createLayerFor, whose steps all work on the same grid of cells: empty the
 * image-collection cells, choose a tileset, report the cells it leaves out, then hand the grid to
 * the layer node. Name queries search the children, and property queries read the copied maps.
 */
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
#include <string>
#include <utility>
#include <vector>

namespace qf {

namespace {

// The first child of type T whose name (as nameOf reads it) is name; null for an empty name.
template <class T, class NameOf>
T* childNamed(const Vector<Node*>& children, const std::string& name, NameOf nameOf)
{
    // Layers and groups may be unnamed, so without this check an empty name would match the first
    // unnamed child of type T.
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
    // buildFromMapInfo only ever enlarges the content size, so it has to start from zero;
    // otherwise a smaller map would keep the extent of a larger earlier one.
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    // Only buildFromMapInfo removes children, so after a failed read the nodes of an earlier build
    // are still there.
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
    // The walk goes over a copy because removeChild changes _children while the loop runs.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (dynamic_cast<TMXLayer*>(*child) || dynamic_cast<TMXObjectGroup*>(*child)) {
            removeChild(*child, true);
        }
    }

    // The index moves on for each visible layer and each group, even when no node comes of it, so
    // z orders and tags can have gaps. With a filled layer, a visible empty layer, a hidden layer
    // and a group, the filled layer gets 0, the empty one uses up 1 without a node, the hidden one
    // takes nothing and the group gets 2.
    int index = 0;
    int layerCount = 0;
    for (Ref* record : mapInfo->getAllChildren()) {
        if (auto* layerInfo = dynamic_cast<TMXLayerInfo*>(record)) {
            // Hidden layers get no node, nor a place among the children.
            if (!layerInfo->visible) {
                log("TMXTiledMap: layer \"%s\" is hidden in the map file, so it gets no node (getLayer gives "
                    "null); make it with qf.TMXLayer.create from the map's description to use it",
                    layerInfo->name.c_str());
                continue;
            }
            if (TMXLayer* layer = createLayerFor(layerInfo, mapInfo)) {
                addChild(layer, index, index);
                const Size& size = layer->getContentSize();
                // Width and height grow separately: layers of 320x480 and 640x240 give a map of
                // 640x480.
                setContentSize(Size(std::max(_contentSize.width, size.width), std::max(_contentSize.height, size.height)));
                ++layerCount;
            }
            ++index;
        } else if (auto* groupInfo = dynamic_cast<TMXObjectGroupInfo*>(record)) {
            auto* group = new (std::nothrow) TMXObjectGroup(groupInfo, mapInfo);
            if (group) {
                addChild(group, index, index);
                // The child list now holds the group, so the reference from new is given up;
                // keeping it would leak the group once the map lets go of it.
                group->release();
            }
            ++index;
        }
    }
    _layerCount = layerCount;
}

TMXLayer* TMXTiledMap::createLayerFor(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    // A layer whose data did not decode has said so already.
    if (!layerInfo->tiles) {
        return nullptr;
    }
    // This has to come before the tileset is chosen, because the highest number decides. With an
    // image tileset from GID 1 and a collection from 101, cells 5 and 103 would select the
    // collection; once 103 is emptied, 5 selects the image tileset.
    emptyImageCollectionCells(layerInfo, mapInfo);
    TMXTilesetInfo* tileset = tilesetForLayerInfo(layerInfo, mapInfo);
    if (!tileset) {
        return nullptr;
    }
    // The report needs both the chosen tileset and the cells, so it runs before the layer takes
    // the grid.
    reportCellsOfOtherTilesets(layerInfo, mapInfo, tileset);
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
    // Without a collection no cell can change, so the walk over the whole grid is spared.
    if (!anyCollection) {
        return;
    }
    const TMXTileFlags flags = tmxTileFlagBits(mapInfo->getOrientation());
    size_t emptied = 0;
    for (size_t i = 0; i < layerInfo->tileCount; ++i) {
        // Flag bits share the cell with the tile number; they are masked off so that a flipped
        // tile 5 compares as 5. Zero is an empty cell and belongs to no tileset.
        const uint32_t number = layerInfo->tiles[i] & ~flags;
        const TMXTilesetInfo* tileset = number != 0 ? tilesetOfGID(tilesets, number) : nullptr;
        if (tileset && tileset->imageCollection) {
            // The record's own grid is changed, flag bits included, so the later steps see an
            // ordinary empty cell.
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
    // The last tileset whose first GID one filled cell reaches: the highest tile number decides.
    const TMXTileFlags flags = tmxTileFlagBits(mapInfo->getOrientation());
    // Stays 0 both for a grid without cells and for one whose cells are all empty.
    uint32_t highest = 0;
    for (size_t i = 0; i < layerInfo->tileCount; ++i) {
        highest = std::max(highest, layerInfo->tiles[i] & ~flags);
    }
    if (highest == 0) {
        log("TMXTiledMap: layer \"%s\" has no tiles, so it gets no node (getLayer gives null); make it with "
            "qf.TMXLayer.create from the map's description to fill it",
            layerInfo->name.c_str());
        return nullptr;
    }
    const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    // Searching from the back finds the last tileset reached, which relies on first GIDs rising
    // through the list. With first GIDs 1, 101 and 201 and a highest number of 130, 201 is passed
    // over and 101 is taken.
    for (auto tileset = tilesets.rbegin(); tileset != tilesets.rend(); ++tileset) {
        if (highest >= static_cast<uint32_t>((*tileset)->firstGid)) {
            return *tileset;
        }
    }
    log("TMXTiledMap: layer \"%s\": its tiles (up to GID %u) come before the first GID of every tileset, so it "
        "gets no node",
        layerInfo->name.c_str(), highest);
    return nullptr;
}

void TMXTiledMap::reportCellsOfOtherTilesets(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo, TMXTilesetInfo* drawn)
{
    // Cells below the drawn tileset's first GID are another tileset's: counted by tileset, in the order
    // the cells meet them.
    const TMXTileFlags flags = tmxTileFlagBits(mapInfo->getOrientation());
    const auto first = static_cast<uint32_t>(drawn->firstGid);
    std::vector<std::pair<TMXTilesetInfo*, size_t>> others;
    TMXTilesetInfo* last = nullptr;
    uint32_t lastNumber = 0;
    for (size_t i = 0; i < layerInfo->tileCount; ++i) {
        const uint32_t number = layerInfo->tiles[i] & ~flags;
        // Numbers from first up need no lookup: the highest number in the layer chose the drawn
        // tileset, so no cell reaches a later one.
        if (number == 0 || number >= first) {
            continue;
        }
        // Neighbouring cells often repeat a tile, so the last lookup is reused while the number
        // stays the same. A null result is looked up again.
        if (!last || number != lastNumber) {
            last = tilesetOfGID(mapInfo->getTilesets(), number);
            lastNumber = number;
        }
        // The list holds one entry per tileset met, plus one with a null tileset for numbers below
        // every first GID, so a linear search is enough.
        const auto counted = std::find_if(others.begin(), others.end(), [last](const auto& other) {
            return other.first == last;
        });
        if (counted == others.end()) {
            others.emplace_back(last, 1);
        } else {
            ++counted->second;
        }
    }
    if (others.empty()) {
        return;
    }
    std::string names;
    for (const auto& other : others) {
        // Builds text such as: 12 of "ground", 3 of "no tileset".
        names += (names.empty() ? "" : ", ") + std::to_string(other.second) + " of \"" +
                 (other.first ? other.first->name : std::string("no tileset")) + "\"";
    }
    log("TMXTiledMap: layer \"%s\" draws the tiles of one tileset, \"%s\": its cells of other tilesets are not drawn "
        "(%s)",
        layerInfo->name.c_str(), drawn->name.c_str(), names.c_str());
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
    // The number is looked up as given; flag bits are not masked off here.
    const auto found = _tileProperties.find(GID);
    return found == _tileProperties.end() ? Value() : found->second;
}

// On a miss *value is left untouched. The pointer leads into _tileProperties, which a later build
// assigns anew, so it must not be kept across another init or the map's end.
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
