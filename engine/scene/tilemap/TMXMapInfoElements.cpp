// The TMX elements the map description reads, as SAX events arrive: one start (and end) function per
// element, found through one table; every other element is ignored while its children are still read.

#include "scene/tilemap/TMXMapInfo.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "scene/tilemap/TMXAttributes.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXTileData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qf {

// Ties an element's name to the member functions that run when it opens and closes. Only start
// receives the attributes, so whatever the closing call needs has to be kept in members of
// TMXMapInfo until then. A null end means that closing the element needs no work.
struct TMXMapInfo::ElementHandler {
    const char* name;
    void (TMXMapInfo::*start)(const TMXAttributes&);
    void (TMXMapInfo::*end)();
};

namespace {

struct NamedCode {
    const char* name;
    int code;
};

// Names are compared exactly, case included: "Isometric" matches no row, and the orientation stays
// as it was.
const NamedCode kOrientations[] = {
    {"orthogonal", TMXOrientation::ORTHOGONAL},
    {"isometric", TMXOrientation::ISOMETRIC},
    {"hexagonal", TMXOrientation::HEXAGONAL},
    {"staggered", TMXOrientation::STAGGERED},
};
const NamedCode kStaggerAxes[] = {{"x", TMXStaggerAxis::X}, {"y", TMXStaggerAxis::Y}};
const NamedCode kStaggerIndices[] = {{"odd", TMXStaggerIndex::ODD}, {"even", TMXStaggerIndex::EVEN}};
const NamedCode kRenderOrders[] = {
    {"right-down", TMXRenderOrder::RIGHT_DOWN},
    {"right-up", TMXRenderOrder::RIGHT_UP},
    {"left-down", TMXRenderOrder::LEFT_DOWN},
    {"left-up", TMXRenderOrder::LEFT_UP},
};
// Unlike the codes in the tables above, these are bits: startData combines them with BASE64 in one
// encoding value, and takes a result of 0 to mean that no row matched.
const NamedCode kCompressions[] = {{"gzip", TMXLayerAttrib::GZIP}, {"zlib", TMXLayerAttrib::ZLIB}};

// The code of a named attribute value; any other text (or none) leaves code as it was.
template <size_t N>
void readCode(const NamedCode (&table)[N], const char* text, int* code)
{
    for (const NamedCode& entry : table) {
        if (text && std::strcmp(entry.name, text) == 0) {
            *code = entry.code;
        }
    }
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "#rrggbb" (or "#aarrggbb", whose alpha does not count) as a colour; white when the text is not a
// hexadecimal number of at most eight digits.
Color3B groupColor(std::string text)
{
    const size_t hash = text.find('#');
    if (hash != std::string::npos) {
        text.erase(hash, 1);
    }
    const char* digits = text.c_str();
    while (*digits == ' ' || *digits == '\t') {
        ++digits;
    }
    size_t count = 0;
    while (isHexDigit(digits[count])) {
        ++count;
    }
    // Eight digits are the most a uint32_t can hold, so the conversion below cannot lose high bits
    // in the cast.
    if (count == 0 || count > 8) {
        return Color3B(255, 255, 255);
    }
    // For "#80ff8000" the number is 0x80ff8000. Shifted right by 16 it is 0x80ff, which the cast
    // to a byte cuts to 0xff, so the alpha drops out and the colour is (255, 128, 0).
    const auto color = static_cast<uint32_t>(std::strtoul(std::string(digits, count).c_str(), nullptr, 16));
    return Color3B(static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color));
}

// "x,y x,y ...": one {"x", "y"} dictionary of doubles per piece between single spaces (an empty piece
// gives an empty dictionary, a piece without "," only "x"); a final space adds nothing.
ValueVector pointList(const std::string& text)
{
    ValueVector points;
    points.reserve(10);
    size_t start = 0;
    while (start < text.size()) {
        const size_t space = text.find(' ', start);
        const std::string piece = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        ValueMap point;
        if (!piece.empty()) {
            const size_t comma = piece.find(',');
            point["x"] = Value(std::atof(piece.substr(0, comma).c_str()));
            if (comma != std::string::npos) {
                // A second comma ends y: "3,4,5" gives x 3 and y 4. Without one, secondEnd is npos
                // and the computed length is still far larger than any piece, so substr takes the
                // rest of the text.
                const size_t secondEnd = piece.find(',', comma + 1);
                point["y"] = Value(std::atof(piece.substr(comma + 1, secondEnd - comma - 1).c_str()));
            }
        }
        points.emplace_back(std::move(point));
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    return points;
}

// The "opacity" attribute of what (a layer or a group) from 0 to 1, 1 when absent. A value the editor
// never writes is named in a line and read as the nearest opacity it can mean: not a number as 1
// (shown, as when the attribute is absent), others within 0 to 1.
float opacityFraction(const TMXAttributes& attributes, const std::string& what)
{
    if (!attributes.has("opacity")) {
        return 1.0f;
    }
    const float written = attributes.number("opacity");
    // Not-a-number has to be caught before the clamp: comparisons with it are false, so std::max
    // and std::min in this argument order would hand it through unchanged.
    const float opacity = std::isnan(written) ? 1.0f : std::min(std::max(written, 0.0f), 1.0f);
    // True for a clamped value, such as 1.5 read as 1, and also for not-a-number, which equals
    // nothing. A value already within the range passes without a line in the log.
    if (!(written == opacity)) {
        log("TMXMapInfo: %s: its opacity \"%s\" is not a number from 0 to 1; it is drawn at %g", what.c_str(),
            attributes.text("opacity").c_str(), static_cast<double>(opacity));
    }
    return opacity;
}

// The same as a byte: 255 × the opacity, truncated.
unsigned char opacityOf(const TMXAttributes& attributes, const std::string& what)
{
    return static_cast<unsigned char>(truncateToUnsigned(255.0f * opacityFraction(attributes, what)));
}

// A tileset's "margin" or "spacing" in pixels; a negative one, which the editor never writes, is
// named in a line and read as 0.
int tilesetGap(const TMXAttributes& attributes, const char* name, const std::string& tileset)
{
    const int gap = attributes.integer(name);
    if (gap < 0) {
        log("TMXMapInfo: tileset \"%s\": its %s %d is negative; it is read as 0", tileset.c_str(), name, gap);
        return 0;
    }
    return gap;
}

} // namespace

// SAX events

const TMXMapInfo::ElementHandler* TMXMapInfo::findElement(const char* name)
{
    // The table is static because callers use the returned pointer after this function has
    // returned. A new element needs a row here and its handlers in the class; the order of the
    // rows does not matter, as no name occurs twice.
    static const ElementHandler kElements[] = {
        {"map", &TMXMapInfo::startMap, &TMXMapInfo::endParentElement},
        {"tileset", &TMXMapInfo::startTileset, &TMXMapInfo::endTileset},
        {"tile", &TMXMapInfo::startTile, &TMXMapInfo::endTile},
        {"layer", &TMXMapInfo::startLayer, &TMXMapInfo::endParentElement},
        {"objectgroup", &TMXMapInfo::startObjectGroup, &TMXMapInfo::endParentElement},
        {"tileoffset", &TMXMapInfo::startTileOffset, nullptr},
        {"image", &TMXMapInfo::startImage, nullptr},
        {"data", &TMXMapInfo::startData, &TMXMapInfo::endData},
        {"chunk", &TMXMapInfo::startChunk, nullptr},
        {"object", &TMXMapInfo::startObject, &TMXMapInfo::endParentElement},
        {"property", &TMXMapInfo::startProperty, &TMXMapInfo::endProperty},
        {"polygon", &TMXMapInfo::startPolygon, nullptr},
        {"polyline", &TMXMapInfo::startPolyline, nullptr},
        {"ellipse", &TMXMapInfo::startEllipse, nullptr},
        {"group", &TMXMapInfo::startGroup, &TMXMapInfo::endGroup},
        {"imagelayer", &TMXMapInfo::startImageLayer, nullptr},
        {"point", &TMXMapInfo::startPoint, nullptr},
        {"text", &TMXMapInfo::startText, nullptr},
    };
    for (const ElementHandler& handler : kElements) {
        if (name && std::strcmp(handler.name, name) == 0) {
            return &handler;
        }
    }
    return nullptr;
}

void TMXMapInfo::startElement(void* /*context*/, const char* name, const char** attributes)
{
    // A refused map reads nothing more: its line has said why.
    if (_failed) {
        return;
    }
    // The attribute object is a temporary that lives only until the handler returns, and the
    // parser's strings belong to the parser. Handlers therefore copy what they keep into members
    // or into the objects they create.
    if (const ElementHandler* handler = findElement(name)) {
        (this->*handler->start)(TMXAttributes(attributes));
    }
}

void TMXMapInfo::endElement(void* /*context*/, const char* name)
{
    if (_failed) {
        return;
    }
    const ElementHandler* handler = findElement(name);
    // Several rows have no end function, and calling through a null member pointer is undefined,
    // so the test is needed as well as the one for an unknown element.
    if (handler && handler->end) {
        (this->*handler->end)();
    }
}

void TMXMapInfo::textHandler(void* /*context*/, const char* text, int length)
{
    // A negative length would turn into a huge size_t in the casts below. Returning on zero also
    // means that _propertyTextSeen is set only when at least one character was added.
    if (!text || length <= 0) {
        return;
    }
    // A SAX parser may deliver one run of text in several calls, so pieces are appended, and the
    // buffers are emptied where an element starts or ends instead of here.
    if (_storingCharacters) {
        _currentString.append(text, static_cast<size_t>(length));
    }
    if (_readingPropertyText) {
        _propertyText.append(text, static_cast<size_t>(length));
        _propertyTextSeen = true;
    }
}

// Map and tilesets

void TMXMapInfo::startMap(const TMXAttributes& attributes)
{
    // "version" is read by editors only: every version is accepted.
    readCode(kOrientations, attributes.find("orientation"), &_orientation);
    readCode(kStaggerAxes, attributes.find("staggeraxis"), &_staggerAxis);
    readCode(kStaggerIndices, attributes.find("staggerindex"), &_staggerIndex);
    // Staggered maps written before the editor wrote a stagger index shift their odd rows, as the
    // editor still reads them.
    if (_orientation == TMXOrientation::STAGGERED && !attributes.has("staggerindex")) {
        _staggerIndex = TMXStaggerIndex::ODD;
    }
    readCode(kRenderOrders, attributes.find("renderorder"), &_renderOrder);
    _hexSideLength = attributes.truncated("hexsidelength");
    _mapSize = Size(attributes.number("width"), attributes.number("height"));
    _tileSize = Size(attributes.number("tilewidth"), attributes.number("tileheight"));
    checkCellCount(_mapSize, "the map");
    checkTileSize(_tileSize, "the map");
    // From here storeProperty puts properties into the map's own dictionary, until another element
    // that takes properties opens or one that resets _parentElement closes.
    _parentElement = TMXParentElement::MAP;
}

void TMXMapInfo::startTileset(const TMXAttributes& attributes)
{
    // Counted before the early returns because endTileset takes one off for this element whether
    // it names an external file or describes the tileset itself.
    ++_tilesetDepth;
    const std::string source = attributes.text("source");
    if (!source.empty()) {
        _externalTilesetFileName = source;
        startExternalTileset(attributes, source);
        return;
    }
    auto* tileset = new (std::nothrow) TMXTilesetInfo();
    if (!tileset) {
        fail("no memory for a tileset");
        return;
    }
    tileset->name = attributes.text("name");
    // When the flag is off, the first GID comes from _pendingFirstGid instead of this element's
    // attribute. The pending number is set to 0 once taken, so it serves one tileset, and
    // endTileset turns the flag on again.
    if (_firstGidFromAttribute) {
        tileset->firstGid = std::max(0, attributes.integer("firstgid"));
    } else {
        tileset->firstGid = _pendingFirstGid;
        _pendingFirstGid = 0;
    }
    tileset->spacing = tilesetGap(attributes, "spacing", tileset->name);
    tileset->margin = tilesetGap(attributes, "margin", tileset->name);
    tileset->statedTileCount = static_cast<uint32_t>(std::max(0, attributes.integer("tilecount")));
    tileset->tileSize = Size(attributes.number("tilewidth"), attributes.number("tileheight"));
    checkTileSize(tileset->tileSize, "the tileset \"" + tileset->name + "\"");
    _tilesets.pushBack(tileset);
    keepScriptObjects(this, tileset, TieReason::Record);
    // Gives up the reference held since the object was created, so it must come after the tileset
    // has been handed to the list. Layers and object groups follow the same order.
    tileset->release();
}

// Judges the tileset once its children have been read: three tiles with images of their own and no
// image for the tileset make _tileImageCount 3 and mark a collection. If the tileset has an image
// source too, it stays an ordinary one. The count then returns to 0 for the next tileset.
void TMXMapInfo::endTileset()
{
    TMXTilesetInfo* tileset = _tilesetDepth > 0 ? _tilesets.back() : nullptr;
    if (tileset && _tileImageCount > 0 && tileset->imageSource.empty() && !tileset->imageCollection) {
        tileset->imageCollection = true;
        log("TMXMapInfo: tileset \"%s\" is an image collection (each tile its own image), which is not "
            "supported; its tiles are left empty",
            tileset->name.c_str());
    }
    _tileImageCount = 0;
    _firstGidFromAttribute = true;
    _tilesetDepth = std::max(0, _tilesetDepth - 1);
}

// The same element name has two meanings, told apart by _parentElement: inside a layer it is one
// cell with a GID, and inside a tileset it describes a tile and opens a dictionary for its
// properties.
void TMXMapInfo::startTile(const TMXAttributes& attributes)
{
    if (_parentElement == TMXParentElement::LAYER) {
        // Cells past the layer's count are ignored.
        TMXLayerInfo* layer = _layers.back();
        // The newest entry takes the cell only if it belongs to the current layer and the open
        // data element holds tile elements. Otherwise the cell would land in the data of another
        // layer.
        PendingData* data = _pendingData.empty() ? nullptr : &_pendingData.back();
        if (_dataEncoding == TMXLayerAttrib::NONE && data && data->layer.get() == layer
            && data->gids.size() < layer->cellCount(getMaxLayerCells())) {
            data->gids.push_back(attributes.unsignedInteger("gid"));
        }
        return;
    }
    TMXTilesetInfo* tileset = _tilesets.back();
    if (_tilesetDepth == 0 || !tileset) {
        return;
    }
    // Unsigned: a hostile id must not overflow.
    _parentGID = static_cast<int>(static_cast<uint32_t>(tileset->firstGid) +
                                  static_cast<uint32_t>(attributes.integer("id")));
    // Keyed by GID: a tileset that starts at 101 keeps its tile with id 4 under 105. The entry is
    // made even if no property follows, and a second element for the same GID starts again with an
    // empty dictionary.
    _tileProperties[_parentGID] = Value(ValueMap());
    _parentElement = TMXParentElement::TILE;
    _insideTilesetTile = true;
}

// Leaves _parentElement alone because cells in a layer end here too. Resetting it would make
// startTile treat the layer's next cell as a tile of a tileset.
void TMXMapInfo::endTile()
{
    _insideTilesetTile = false;
}

void TMXMapInfo::startTileOffset(const TMXAttributes& attributes)
{
    if (TMXTilesetInfo* tileset = _tilesetDepth > 0 ? _tilesets.back() : nullptr) {
        tileset->tileOffset = Vec2(static_cast<float>(attributes.value("x").asDouble()),
                                   static_cast<float>(attributes.value("y").asDouble()));
    }
}

void TMXMapInfo::startImage(const TMXAttributes& attributes)
{
    // Image layers have images too: only a tileset's image is the tileset's. A tile's own image
    // makes its tileset an image collection.
    if (_insideTilesetTile && _tilesetDepth > 0) {
        ++_tileImageCount;
        return;
    }
    if (TMXTilesetInfo* tileset = _tilesetDepth > 0 ? _tilesets.back() : nullptr) {
        tileset->imageSource = attributes.text("source");
        // imageSource keeps the text as the file gives it, and endTileset tests that text for
        // emptiness; imagePath holds the resolved name beside it.
        tileset->imagePath = resolveNamedFile(tileset->imageSource);
        tileset->transparentColor = attributes.text("trans");
    }
}

// Layers and their data

void TMXMapInfo::startLayer(const TMXAttributes& attributes)
{
    auto* layer = new (std::nothrow) TMXLayerInfo();
    if (!layer) {
        fail("no memory for a layer");
        return;
    }
    layer->name = attributes.text("name");
    layer->layerSize = Size(attributes.number("width"), attributes.number("height"));
    layer->visible = attributes.flag("visible", true);
    layer->opacity = opacityOf(attributes, "layer \"" + layer->name + "\"");
    layer->offset = Vec2(attributes.number("x"), attributes.number("y"));
    layer->pixelOffset = Vec2(attributes.number("offsetx"), attributes.number("offsety"));
    // The innermost entry already includes the groups around it, so one look is enough. A layer at
    // opacity 0.5 has the byte 127; in a group at 0.5 this gives 63.5, kept as 63.
    if (!_groups.empty()) {
        const GroupState& group = _groups.back();
        layer->visible = layer->visible && group.visible;
        layer->opacity = static_cast<unsigned char>(truncateToUnsigned(layer->opacity * group.opacity));
        layer->pixelOffset += group.offset;
    }
    noteTint(attributes, "layer \"" + layer->name + "\"");
    const size_t cells = layer->cellCount(getMaxLayerCells());
    // Both values are unsigned. The std::min makes the room 0 once the count has reached or passed
    // the limit, where a plain subtraction would wrap round to a huge number.
    const size_t room = getMaxMapCells() - std::min(_mapCells, getMaxMapCells());
    // The layer's own size is checked first, and the check of the total reports only when that one
    // has passed, so one layer does not give two reasons.
    if (checkCellCount(layer->layerSize, "layer \"" + layer->name + "\"") && cells > room) {
        // The multiplication is done before the shift, so the last argument is the limit's bytes
        // in MiB: 16777216 tiles of 4 bytes each would show as 64.
        fail("layer \"%s\" of %zu tiles takes the map's layers past %zu tiles in all (%zu MiB of tile numbers)",
             layer->name.c_str(), cells, getMaxMapCells(), getMaxMapCells() * sizeof(uint32_t) >> 20);
    }
    _mapCells += cells;
    // _allChildren holds layers and object groups together in the order of the file, while _layers
    // holds the layers alone, its last one being the layer that data, cells and properties go to.
    _allChildren.pushBack(layer);
    _layers.pushBack(layer);
    keepScriptObjects(this, layer, TieReason::Record);
    layer->release();
    _parentElement = TMXParentElement::LAYER;
}

// Chooses how the element's content is collected. Tile elements get their pending entry here,
// since startTile adds to it cell by cell; base64 and CSV text is gathered by textHandler and gets
// its entry in endData.
void TMXMapInfo::startData(const TMXAttributes& attributes)
{
    const std::string encoding = attributes.text("encoding");
    const std::string compression = attributes.text("compression");
    TMXLayerInfo* layer = _layers.back();
    // Each data element is read by its own encoding, and from its own text only.
    _dataEncoding = 0;
    _currentString.clear();
    if (encoding.empty()) {
        // Tile elements, one a cell from the first; the cells they leave out are empty.
        _dataEncoding = TMXLayerAttrib::NONE;
        if (layer) {
            _pendingData.push_back({RefPtr<TMXLayerInfo>(layer), TMXLayerAttrib::NONE, std::string(), {}});
        }
    } else if (encoding == "base64") {
        _storingCharacters = true;
        int compressionBits = 0;
        readCode(kCompressions, compression.c_str(), &compressionBits);
        _dataEncoding = TMXLayerAttrib::BASE64 | compressionBits;
        // No bits together with a named compression means that readCode found no match, as for
        // "zstd". Setting the encoding to 0 makes endData drop the text instead of queuing it for
        // decoding.
        if (compressionBits == 0 && !compression.empty()) {
            log("TMXMapInfo: layer \"%s\": the compression \"%s\" is not supported",
                layer ? layer->name.c_str() : "", compression.c_str());
            _dataEncoding = 0;
        }
    } else if (encoding == "csv") {
        _storingCharacters = true;
        _dataEncoding = TMXLayerAttrib::CSV;
    } else {
        log("TMXMapInfo: layer \"%s\": the encoding \"%s\" is not supported", layer ? layer->name.c_str() : "",
            encoding.c_str());
    }
    // Collects the encodings met in the whole map, whereas _dataEncoding describes the open data
    // element alone.
    _layerAttribs |= _dataEncoding;
}

void TMXMapInfo::endData()
{
    _storingCharacters = false;
    TMXLayerInfo* layer = _layers.back();
    // Passes only text in a supported encoding that belongs to a layer. Tile elements already have
    // their entry from startData, and an unsupported encoding or a chunk has left 0 here.
    if ((_dataEncoding & (TMXLayerAttrib::BASE64 | TMXLayerAttrib::CSV)) && layer) {
        _pendingData.push_back({RefPtr<TMXLayerInfo>(layer), _dataEncoding, std::move(_currentString), {}});
    }
    // Needed after the move as well, since a string that has been moved from may hold anything.
    _currentString.clear();
    _dataEncoding = 0;
}

// Turns the queued cells and texts into one block of tile numbers per layer. A layer whose size
// gives no cells is skipped, and one whose memory cannot be had is named in the log and skipped,
// so the layers after it are still read.
void TMXMapInfo::decodePendingData()
{
    for (PendingData& data : _pendingData) {
        TMXLayerInfo* layer = data.layer.get();
        const size_t cells = layer->cellCount(getMaxLayerCells());
        if (cells == 0) {
            continue;
        }
        uint32_t* tiles = nullptr;
        if (data.encoding == TMXLayerAttrib::NONE) {
            // Zeroed memory is what makes left-out cells empty: 3 tile elements in a layer of 4
            // cells leave the last one 0. The copy fits because startTile stops adding at the same
            // cell count.
            tiles = static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t)));
            if (!tiles) {
                log("TMXMapInfo: layer \"%s\": no memory for %zu tiles", layer->name.c_str(), cells);
                continue;
            }
            std::copy(data.gids.begin(), data.gids.end(), tiles);
        } else {
            tiles = decodeTMXTileData(data.text, data.encoding, cells, layer->name);
        }
        // Text and GIDs go as each layer is done.
        data = PendingData{};
        // The pending entry and its reference were dropped just above, so from here the layer
        // relies on being held in _layers. It gets nothing when decoding gave no block.
        if (tiles) {
            layer->adoptTiles(tiles, cells);
        }
    }
}

// The layers of infinite maps hold their cells in chunks of their own position and size, which
// this grid of one block per layer does not read: the layer stays without cells, and the map makes
// no node of it.
void TMXMapInfo::startChunk(const TMXAttributes& /*attributes*/)
{
    TMXLayerInfo* layer = _layers.back();
    // The encoding is set to 0 below, so a layer with many chunks is reported at its first one.
    if (_dataEncoding != 0) {
        log("TMXMapInfo: layer \"%s\": chunked layers (of infinite maps) are not supported; its tiles are not "
            "read, and the layer gets no node",
            layer ? layer->name.c_str() : "");
    }
    // Takes back the entry that startData queued for tile elements; left in place, it would give
    // the layer a block of cells when the pending data is decoded. Text encodings have no entry
    // yet, and the 0 below keeps endData from adding one.
    if (_dataEncoding == TMXLayerAttrib::NONE && !_pendingData.empty() && _pendingData.back().layer.get() == layer) {
        _pendingData.pop_back();
    }
    _dataEncoding = 0;
    _storingCharacters = false;
    _currentString.clear();
    if (layer) {
        layer->adoptTiles(nullptr, 0);
    }
}

// Object groups and objects

void TMXMapInfo::startObjectGroup(const TMXAttributes& attributes)
{
    auto* group = new (std::nothrow) TMXObjectGroupInfo();
    if (!group) {
        fail("no memory for an object group");
        return;
    }
    const Director* director = Director::getInstance();
    const float scale = director ? director->getContentScaleFactor() : 1.0f;
    group->groupName = attributes.text("name");
    // Offsets are divided by the content scale factor: 32 pixels at a factor of 2 become 16.
    // Groups keep their offsets undivided, because layers add them as pixels, so the outer offset
    // is divided when it is added below.
    group->positionOffset = Vec2(attributes.number("offsetx") / scale, attributes.number("offsety") / scale);
    group->color = attributes.has("color") ? groupColor(attributes.text("color")) : Color3B(255, 255, 255);
    group->opacity = opacityOf(attributes, "object group \"" + group->groupName + "\"");
    group->visible = attributes.flag("visible", true);
    if (!_groups.empty()) {
        const GroupState& outer = _groups.back();
        group->visible = group->visible && outer.visible;
        group->opacity = static_cast<unsigned char>(truncateToUnsigned(group->opacity * outer.opacity));
        group->positionOffset += outer.offset / scale;
    }
    noteTint(attributes, "object group \"" + group->groupName + "\"");
    _allChildren.pushBack(group);
    _objectGroups.pushBack(group);
    keepScriptObjects(this, group, TieReason::Record);
    group->release();
    _parentElement = TMXParentElement::OBJECT_GROUP;
}

void TMXMapInfo::startObject(const TMXAttributes& attributes)
{
    TMXObjectGroupInfo* group = _objectGroups.back();
    if (!group) {
        return;
    }
    ValueMap object;
    for (const char* key : {"name", "type", "width", "height", "gid", "id"}) {
        object[key] = attributes.value(key);
    }
    // Has to follow the loop above, as the truncated numbers replace the width and height copied
    // there as they were written.
    for (const char* key : {"x", "y", "width", "height"}) {
        object[key] = Value(attributes.truncated(key));
    }
    object["visible"] = Value(attributes.flag("visible", true));
    object["rotation"] = Value(static_cast<double>(attributes.number("rotation")));
    // The element's own "type" is not kept: the entry holds the shape.
    object["type"] = Value(object["gid"].isNull() ? TMXObjectType::RECTANGLE : TMXObjectType::TILE_IMAGE);
    if (attributes.has("template")) {
        log("TMXMapInfo: object %s: its template \"%s\" is not read (templates are not supported): the object "
            "has only what its own element gives",
            objectNamed(object).c_str(), attributes.text("template").c_str());
    }
    // The object is stored before its children arrive; shapes, points and properties then reach it
    // through lastObject(). Outside an object group nothing is stored, and the function has
    // returned earlier.
    group->objects.emplace_back(std::move(object));
    _parentElement = TMXParentElement::OBJECT;
}

std::string TMXMapInfo::objectNamed(const ValueMap& object)
{
    return std::string("\"") + propertyOf(object, "name").asString() + "\" (id " + propertyOf(object, "id").asString() +
           ")";
}

void TMXMapInfo::startPoint(const TMXAttributes& /*attributes*/)
{
    if (const ValueMap* object = lastObject()) {
        log("TMXMapInfo: object %s is a point, which reads as a rectangle of no size (drawn as a 20 × 20 square)",
            objectNamed(*object).c_str());
    }
}

void TMXMapInfo::startText(const TMXAttributes& /*attributes*/)
{
    if (const ValueMap* object = lastObject()) {
        log("TMXMapInfo: object %s is a text object, whose text is not drawn (text objects are not supported): "
            "it reads as its rectangle",
            objectNamed(*object).c_str());
    }
}

// Finds the newest object of the newest group, or null if there is none. The pointer leads into
// the group's vector, which may move its entries when another object is added, so it is for
// immediate use and not to be kept.
ValueMap* TMXMapInfo::lastObject()
{
    TMXObjectGroupInfo* group = _objectGroups.back();
    if (!group || group->objects.empty() || group->objects.back().getType() != Value::Type::MAP) {
        return nullptr;
    }
    return &group->objects.back().asValueMap();
}

void TMXMapInfo::startPolygon(const TMXAttributes& attributes)
{
    setLastObjectPoints(attributes, TMXObjectType::POLYGON, "points");
}

void TMXMapInfo::startPolyline(const TMXAttributes& attributes)
{
    setLastObjectPoints(attributes, TMXObjectType::POLYLINE, "polylinePoints");
}

// Both shapes carry their coordinates in "points", but a polyline's are stored under a key of its
// own. The shape is set even when the list is empty, and then no key for points is added.
void TMXMapInfo::setLastObjectPoints(const TMXAttributes& attributes, int type, const char* key)
{
    if (ValueMap* object = lastObject()) {
        (*object)["type"] = Value(type);
        const std::string points = attributes.text("points");
        if (!points.empty()) {
            (*object)[key] = Value(pointList(points));
        }
    }
}

void TMXMapInfo::startEllipse(const TMXAttributes& /*attributes*/)
{
    if (ValueMap* object = lastObject()) {
        (*object)["type"] = Value(TMXObjectType::ELLIPSE);
    }
}

// Goes back to NONE, not to the enclosing element, as no stack is kept. An object group's
// properties must therefore come before its first object to be stored: after that object has
// closed, storeProperty finds no owner for them.
void TMXMapInfo::endParentElement()
{
    _parentElement = TMXParentElement::NONE;
}

// Properties: the map's, a layer's and a group's keep the first value of a name; an object's and a
// tile's take the last. Properties directly under a tileset go where the parent element points.

void TMXMapInfo::startProperty(const TMXAttributes& attributes)
{
    const std::string name = attributes.text("name");
    // A class's members are properties inside it, read into a dictionary of their own (nested classes
    // alike) that becomes the class property's value.
    const bool isClass = attributes.text("type") == "class";
    // One flag per open property, since the closing event does not say which kind it ends. For a
    // class "stats" with a member "hp" the stack is true, then true and false; the member's end
    // removes the false, and the class's end finds its own true.
    _openProperties.push_back(isClass);
    if (isClass) {
        _readingPropertyText = false;
        _openClasses.push_back({name, ValueMap()});
        return;
    }
    // A text of several lines is the element's text instead of its value.
    if (!attributes.has("value")) {
        _readingPropertyText = true;
        // Lets endProperty tell an element without text, stored as a null value, from one with
        // text, stored as a string.
        _propertyTextSeen = false;
        _propertyName = name;
        _propertyText.clear();
        return;
    }
    // With a "value" attribute present, text inside the element is not collected, and endProperty
    // finds nothing left to store.
    _readingPropertyText = false;
    storePropertyValue(name, attributes.value("value"));
}

void TMXMapInfo::endProperty()
{
    const bool isClass = !_openProperties.empty() && _openProperties.back();
    if (!_openProperties.empty()) {
        _openProperties.pop_back();
    }
    if (isClass && !_openClasses.empty()) {
        OpenClass finished = std::move(_openClasses.back());
        // The class leaves the stack before its dictionary is stored, so that storePropertyValue
        // hands it to the class around it, or to the owning element if there is none. Still on the
        // stack, it would be stored into itself.
        _openClasses.pop_back();
        storePropertyValue(finished.name, Value(std::move(finished.members)));
        return;
    }
    if (!_readingPropertyText) {
        return;
    }
    _readingPropertyText = false;
    storePropertyValue(_propertyName, _propertyTextSeen ? Value(_propertyText) : Value());
    _propertyText.clear();
}

void TMXMapInfo::storePropertyValue(const std::string& name, const Value& value)
{
    if (_openClasses.empty()) {
        storeProperty(name, value);
    } else {
        // Assignment makes the last of two members with the same name count.
        _openClasses.back().members[name] = value;
    }
}

void TMXMapInfo::storeProperty(const std::string& name, const Value& value)
{
    switch (_parentElement) {
    case TMXParentElement::MAP:
        _properties.emplace(name, value);
        break;
    case TMXParentElement::LAYER:
        if (TMXLayerInfo* layer = _layers.back()) {
            layer->properties.emplace(name, value);
        }
        break;
    case TMXParentElement::OBJECT_GROUP:
        if (TMXObjectGroupInfo* group = _objectGroups.back()) {
            group->properties.emplace(name, value);
        }
        break;
    case TMXParentElement::OBJECT:
        // Properties share one dictionary with the object's position, size and shape, so a
        // property named "x" replaces the x read from the element.
        if (ValueMap* object = lastObject()) {
            (*object)[name] = value;
        }
        break;
    case TMXParentElement::TILE: {
        // Uses find because startTile has already made the entry for this GID; a property never
        // creates one.
        const auto tile = _tileProperties.find(_parentGID);
        if (tile != _tileProperties.end() && tile->second.getType() == Value::Type::MAP) {
            tile->second.asValueMap()[name] = value;
        }
        break;
    }
    default:
        break;
    }
}

// Group layers: their layers and object groups are shown, faded and moved as the groups around them
// say. Image layers are not drawn.

void TMXMapInfo::startGroup(const TMXAttributes& attributes)
{
    GroupState group{attributes.flag("visible", true),
                     opacityFraction(attributes, "group \"" + attributes.text("name") + "\""),
                     Vec2(attributes.number("offsetx"), attributes.number("offsety"))};
    if (!_groups.empty()) {
        const GroupState& outer = _groups.back();
        // Each entry holds the totals from the outermost group inwards: 0.5 within 0.5 is 0.25,
        // offsets 10 and 5 add up to 15, and one hidden group hides what it contains. Opacity
        // stays a fraction here and is truncated to a byte only in the layer or object group.
        group = {group.visible && outer.visible, group.opacity * outer.opacity, group.offset + outer.offset};
    }
    noteTint(attributes, "group \"" + attributes.text("name") + "\"");
    _groups.push_back(group);
}

void TMXMapInfo::endGroup()
{
    if (!_groups.empty()) {
        // Brings back the outer group's totals as they were, so nothing has to be divided or
        // subtracted again.
        _groups.pop_back();
    }
}

// Creates no child and leaves the tilesets as they are: the image element inside it reaches
// startImage with no tileset open and is passed over there.
void TMXMapInfo::startImageLayer(const TMXAttributes& attributes)
{
    log("TMXMapInfo: image layer \"%s\" is not drawn: image layers are not supported (show its image with a "
        "sprite)",
        attributes.text("name").c_str());
}

void TMXMapInfo::noteTint(const TMXAttributes& attributes, const std::string& what) const
{
    if (attributes.has("tintcolor")) {
        log("TMXMapInfo: %s: its tint colour %s is not drawn (layers are drawn in their tiles' own colours)",
            what.c_str(), attributes.text("tintcolor").c_str());
    }
}

} // namespace qf
