#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "core/base/Value.h"
#include "core/base/Vector.h"
#include "core/files/SAXParser.h"
#include "core/math/Geometry.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXObjectGroupInfo.h"
#include "scene/tilemap/TMXTilesetInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf {

class AssetLoad;

class TMXAttributes;

// The description of a TMX map read from a file or from XML text: map-wide settings, tilesets, tile
// layers, object groups and properties. Built and filled by one create call, then only read. A
// document that is not well-formed XML, a map, layer or tile size that is not positive or beyond the
// limits below, or an external tileset that includes itself fails the whole map (logged). Bad data of
// one layer (undecodable, or not exactly one GID per cell) leaves that layer without tiles (logged).
// Main thread only.
class TMXMapInfo : public Ref, public SAXDelegator {
public:
    // The largest number of cells one layer may have (each holds a 4-byte GID), and the largest tile
    // side in pixels.
    static constexpr size_t kDefaultMaxLayerCells = size_t{1} << 24;
    // The largest number of cells all layers of a map may have together: 512 MiB of GIDs, which
    // layers keep as they are drawn from them (four layers of the largest size).
    static constexpr size_t kDefaultMaxMapCells = size_t{1} << 27;
    static constexpr float kMaxTileSide = 65536;
    // External tilesets may name further tileset files this many levels deep.
    static constexpr int kMaxTilesetNesting = 8;

    // Autoreleased; null when the map cannot be read or fails (see above).
    static TMXMapInfo* create(const std::string& tmxFile);
    // Relative paths in the text (images, external tilesets) resolve against resourcePath.
    static TMXMapInfo* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXMapInfo();
    ~TMXMapInfo() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);
    // Feed this description with the file found through the file service, or with the text. False
    // when the file cannot be read, the text is empty, or the map fails.
    bool parseXMLFile(const std::string& xmlFilename);
    bool parseXMLString(const std::string& xmlString);

    // The limit on the cells of one layer, for every map read afterwards.
    static void setMaxLayerCells(size_t cells);
    static size_t getMaxLayerCells();
    // The limit on the cells of all layers of one map, for every map read afterwards.
    static void setMaxMapCells(size_t cells);
    static size_t getMaxMapCells();

    // SAX events of the map document (and of external tileset files, re-entrantly).
    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void textHandler(void* context, const char* text, int length) override;

    int getOrientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int getStaggerAxis() const { return _staggerAxis; }
    void setStaggerAxis(int axis) { _staggerAxis = axis; }
    int getStaggerIndex() const { return _staggerIndex; }
    void setStaggerIndex(int index) { _staggerIndex = index; }
    int getHexSideLength() const { return _hexSideLength; }
    // The order the editor draws an orthogonal map's cells in (TMXRenderOrder; right-down when the
    // file names none).
    int getRenderOrder() const { return _renderOrder; }
    void setRenderOrder(int order) { _renderOrder = order; }
    void setHexSideLength(int length) { _hexSideLength = length; }
    // In tiles.
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    // In pixels.
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    // The records are retained by the vectors, and their script objects are kept with the map's
    // while any of its vectors holds them (the setters let go of those none holds any more; a vector
    // changed through a non-const getter keeps them as they were).
    const Vector<TMXLayerInfo*>& getLayers() const { return _layers; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    void setLayers(const Vector<TMXLayerInfo*>& layers);
    const Vector<TMXTilesetInfo*>& getTilesets() const { return _tilesets; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    void setTilesets(const Vector<TMXTilesetInfo*>& tilesets);
    const Vector<TMXObjectGroupInfo*>& getObjectGroups() const { return _objectGroups; }
    Vector<TMXObjectGroupInfo*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroupInfo*>& groups);
    // Every layer and object-group record, in document order.
    const Vector<Ref*>& getAllChildren() const { return _allChildren; }
    Vector<Ref*>& getAllChildren() { return _allChildren; }
    void setAllChildren(const Vector<Ref*>& children);
    int getParentElement() const { return _parentElement; }
    void setParentElement(int element) { _parentElement = element; }
    int getParentGID() const { return _parentGID; }
    void setParentGID(int gid) { _parentGID = gid; }
    // The union of the encodings of every data element read (TMXLayerAttrib bits).
    int getLayerAttribs() const { return _layerAttribs; }
    void setLayerAttribs(int attribs) { _layerAttribs = attribs; }
    bool isStoringCharacters() const { return _storingCharacters; }
    void setStoringCharacters(bool storing) { _storingCharacters = storing; }
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // GID → a Value holding the tile's property dictionary.
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    void setTileProperties(const ValueMapIntKey& properties) { _tileProperties = properties; }
    const std::string& getCurrentString() const { return _currentString; }
    void setCurrentString(const std::string& text) { _currentString = text; }
    const std::string& getTMXFileName() const { return _TMXFileName; }
    void setTMXFileName(const std::string& fileName) { _TMXFileName = fileName; }
    // The "source" of the last external tileset, as written.
    const std::string& getExternalTilesetFileName() const { return _externalTilesetFileName; }

private:
    // Fails the load (which says why) when the file cannot be read or parsed; name is the file's name
    // as asked, through the search paths, against which the names it holds resolve.
    bool parseXMLFile(const std::string& xmlFilename, const std::string& name, AssetLoad* load);
    // Stores the replacement, keeping its records' script objects and letting go of those of the
    // previous records that no vector holds any more.
    template <class T>
    void replaceRecords(Vector<T*>* records, const Vector<T*>& replacement);
    bool holdsRecord(Ref* record) const;
    struct ElementHandler;
    // The start and end functions of an element the map reads; null for any other element.
    static const ElementHandler* findElement(const char* name);

    void resetParseState(const std::string& tmxFileName, const std::string& resourcePath);
    // Parses the bytes as one more document of this map; fileName names it in messages.
    bool parseDocument(const char* bytes, size_t length, const std::string& fileName);
    // Marks the map as failed, with the reason logged.
    void fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // source after the map file's directory (with its "/"), else after the resource path and "/" (that
    // "/" also after an empty resource path when slashAfterEmptyResourcePath is set).
    std::string resolvePath(const std::string& source, bool slashAfterEmptyResourcePath) const;
    // A file a map document names (source, relative to the document), as the map's own name was
    // found: through the search paths, from the name of the document (as asked) that names it, then
    // from the map's; else beside the document found, and beside the map (resolvePath). An update's
    // map in the storage folder thus finds the images that stay in the bundle.
    std::string resolveNamedFile(const std::string& source) const;
    // Positive and within the limits; else the map fails (what names the owner in the message).
    bool checkTileSize(const Size& size, const std::string& what);
    bool checkCellCount(const Size& tiles, const std::string& what);

    void startMap(const TMXAttributes& attributes);
    void startTileset(const TMXAttributes& attributes);
    void startExternalTileset(const TMXAttributes& attributes, const std::string& source);
    void startTile(const TMXAttributes& attributes);
    void startLayer(const TMXAttributes& attributes);
    void startObjectGroup(const TMXAttributes& attributes);
    void startTileOffset(const TMXAttributes& attributes);
    void startImage(const TMXAttributes& attributes);
    void startData(const TMXAttributes& attributes);
    void startChunk(const TMXAttributes& attributes);
    void startObject(const TMXAttributes& attributes);
    void startProperty(const TMXAttributes& attributes);
    void startPolygon(const TMXAttributes& attributes);
    void startPolyline(const TMXAttributes& attributes);
    void startEllipse(const TMXAttributes& attributes);
    void startGroup(const TMXAttributes& attributes);
    void startImageLayer(const TMXAttributes& attributes);
    void startPoint(const TMXAttributes& attributes);
    void startText(const TMXAttributes& attributes);
    // "name" (id N) of an object dictionary, for lines.
    static std::string objectNamed(const ValueMap& object);
    void endParentElement();
    void endGroup();
    void endProperty();
    // Stores a property where the parent element says.
    void storeProperty(const std::string& name, const Value& value);
    // Stores a property in the class property being read, else where the parent element says.
    void storePropertyValue(const std::string& name, const Value& value);
    // A line for a tint colour, which layers do not draw.
    void noteTint(const TMXAttributes& attributes, const std::string& what) const;
    void endTileset();
    void endTile();
    void endData();
    // Gives each layer read the grid its data decodes to.
    void decodePendingData();

    // The last object of the last group, or null.
    ValueMap* lastObject();
    // Makes the last object a shape of type with the "points" attribute's list under key.
    void setLastObjectPoints(const TMXAttributes& attributes, int type, const char* key);

    int _orientation = 0;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    int _hexSideLength = 0;
    int _renderOrder = 0;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroupInfo*> _objectGroups;
    Vector<Ref*> _allChildren;
    int _parentElement = 0;
    int _parentGID = 0;
    int _layerAttribs = 0;
    bool _storingCharacters = false;
    ValueMap _properties;
    std::string _TMXFileName;
    std::string _resources;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _pendingFirstGid = -1;
    bool _firstGidFromAttribute = true;
    std::string _externalTilesetFileName;

    // The encoding bits of the data element being read (each element has its own).
    int _dataEncoding = 0;
    // The data of the layers read, decoded only once the whole map is read and within the limits, so
    // that a map refused for its size (by any layer) decodes and inflates nothing: a layer's encoding
    // bits and text, or the GIDs of its tile elements.
    struct PendingData {
        RefPtr<TMXLayerInfo> layer;
        int encoding;
        std::string text;
        std::vector<uint32_t> gids;
    };
    std::vector<PendingData> _pendingData;
    // Documents being parsed (the map's, and external tilesets' inside it).
    int _documentDepth = 0;
    // Nesting of tileset elements: tile, image and tile-offset elements count only inside one.
    int _tilesetDepth = 0;
    // Inside a tileset's tile element, and how many of those carried an image of their own in the
    // tileset being read.
    bool _insideTilesetTile = false;
    int _tileImageCount = 0;
    // The files being parsed, outermost first: their full paths (an external tileset among them refers
    // back to itself) and their names as asked (empty for a map given as text).
    struct OpenFile {
        std::string fullPath;
        std::string name;
    };
    std::vector<OpenFile> _openFiles;
    bool _failed = false;
    // The cells of the layers read so far.
    size_t _mapCells = 0;
    // What the groups around the element being read give its layers: visibility, opacity (0 to 1)
    // and pixel offset, innermost last.
    struct GroupState {
        bool visible;
        float opacity;
        Vec2 offset;
    };
    std::vector<GroupState> _groups;
    // A property written as the element's text (several lines): its name while the text is read.
    bool _readingPropertyText = false;
    bool _propertyTextSeen = false;
    std::string _propertyName;
    std::string _propertyText;
    // The property elements open, innermost last (whether each is a class), and the class properties
    // among them with the members read so far.
    std::vector<bool> _openProperties;
    struct OpenClass {
        std::string name;
        ValueMap members;
    };
    std::vector<OpenClass> _openClasses;
};

} // namespace qf
