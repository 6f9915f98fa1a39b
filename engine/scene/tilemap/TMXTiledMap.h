#pragma once

#include "core/base/Value.h"
#include "core/base/Vector.h"
#include "core/math/Geometry.h"
#include "scene/Node.h"

#include <string>

namespace qf {

class TMXLayer;
class TMXLayerInfo;
class TMXMapInfo;
class TMXObjectGroup;
class TMXTilesetInfo;

// A TMX map in the scene: read from a file or from XML text, it becomes one TMXLayer child per visible
// layer that has tiles and one TMXObjectGroup child per object group, in document order (the child's
// local z order and tag are its place). A layer draws the tiles of one tileset, the last one its cells
// reach. Hidden layers, layers without tiles and the cells of other tilesets are left out with a line
// each. Its content size covers its layers. Main thread only.
class TMXTiledMap : public Node {
public:
    // Autoreleased; null when the map cannot be read or fails.
    static TMXTiledMap* create(const std::string& tmxFile);
    // Autoreleased; null when the text yields no map (it is not well-formed, or the map fails).
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXTiledMap();
    ~TMXTiledMap() override;

    // "<TMXTiledMap | Tag = %d, Layers = %d" with the number of children.
    std::string getDescription() const override;

    // Each replaces the layers and object groups of an earlier build; false (adding nothing) when the
    // map cannot be read or fails.
    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    // The first layer (object group) child of that name; null for an empty name or none. Owned by the
    // map.
    TMXLayer* getLayer(const std::string& layerName) const;
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    // A new vector of the object-group children, in child order.
    Vector<TMXObjectGroup*> getObjectGroups() const;
    // A copy of the map property, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    // A copy of the tile's property Value (a dictionary), or a null Value.
    Value getPropertiesForGID(int GID) const;
    // Points *value at the stored Value (owned by the map) and gives true when the tile has properties.
    bool getPropertiesForGID(int GID, Value** value);
    // Layer nodes added by the last build.
    int getLayerNum() const { return _layerCount; }

    // In tiles.
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    // In pixels.
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    int getMapOrientation() const { return _mapOrientation; }
    void setMapOrientation(int orientation) { _mapOrientation = orientation; }
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // The file name, or the XML text, the map was made from.
    const std::string& getResourceFile() const { return _resourceFile; }

protected:
    void buildFromMapInfo(TMXMapInfo* mapInfo);
    // The layer node of a record, set up; null when it has no tileset or cannot be made.
    TMXLayer* createLayerFor(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // The last tileset that one of the layer's filled cells reaches; null when none does.
    TMXTilesetInfo* tilesetForLayerInfo(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Empties the cells whose tiles belong to an image collection, with one log line for the layer.
    static void emptyImageCollectionCells(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // One line for a layer whose cells use tilesets before the one it draws, naming them.
    static void reportCellsOfOtherTilesets(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo, TMXTilesetInfo* drawn);

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
    std::string _resourceFile;
    int _layerCount = 0;
};

} // namespace qf
