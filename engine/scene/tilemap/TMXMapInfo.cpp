/*
 * Fills a tile map description from a file or from text, resolving file names and enforcing size
 * limits on the way. An init method resets the parse state and passes the bytes to parseDocument,
 * whose parser calls back into the same object. An external tileset met during those callbacks
 * re-enters parseXMLFile, so _openFiles acts as a stack whose top decides where relative names
 * start. Layer data waits in _pendingData until the outermost document ends. Refused content goes
 * through fail, whose sticky _failed flag decides the result of the whole map.
 */
#include "scene/tilemap/TMXMapInfo.h"

#include "core/base/Data.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "scene/tilemap/TMXAttributes.h"
#include "scene/tilemap/TMXCodes.h"

#include <algorithm>
#include <vector>
#include <cstdarg>
#include <cstdio>

namespace qf {

namespace {

// Both limits are shared by all maps. The defaults are 16777216 cells for a layer, such as 4096 ×
// 4096, and eight times that for a map.
size_t maxLayerCells = TMXMapInfo::kDefaultMaxLayerCells;
size_t maxMapCells = TMXMapInfo::kDefaultMaxMapCells;

// The name with "." components dropped and each ".." folded with the component before it; ".." that
// would climb above the name's start stay.
std::string foldedPath(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    // The bound includes path.size() so that the last component, which has no slash after it, gets
    // its turn; start then passes the end and the loop stops.
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, slash - start);
        if (component == "..") {
            // An empty component stands for a leading slash and is not popped: "/a/../../b"
            // becomes "/../b", while "maps/a/../b.png" becomes "maps/b.png".
            if (!components.empty() && components.back() != ".." && !components.back().empty()) {
                components.pop_back();
            } else {
                components.push_back(component);
            }
        } else if (component != "." && (!component.empty() || components.empty())) {
            components.push_back(component);
        }
        start = slash + 1;
    }
    std::string folded;
    for (size_t i = 0; i < components.size(); ++i) {
        folded += (i > 0 ? "/" : "") + components[i];
    }
    return folded;
}

// source as named from the file of that name: after its folder.
std::string besideName(const std::string& name, const std::string& source)
{
    // The slash stays with the folder, so "maps/a.tmx" and "../img/t.png" join as
    // "maps/../img/t.png" and fold to "img/t.png". A name without a slash adds nothing before
    // source.
    const size_t slash = name.find_last_of('/');
    return foldedPath((slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + source);
}

template <class T>
bool holds(const Vector<T*>& records, const Ref* record)
{
    // Comparing as Ref pointers lets a layer be recognised both in _layers and in _allChildren,
    // whose element types differ.
    return std::any_of(records.begin(), records.end(), [record](const Ref* held) { return held == record; });
}

} // namespace

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile)
{
    return createAutoreleased<TMXMapInfo>([&](TMXMapInfo* map) { return map->initWithTMXFile(tmxFile); });
}

TMXMapInfo* TMXMapInfo::createWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    return createAutoreleased<TMXMapInfo>(
        [&](TMXMapInfo* map) { return map->initWithXML(tmxString, resourcePath); });
}

TMXMapInfo::TMXMapInfo() = default;

TMXMapInfo::~TMXMapInfo() = default;

template <class T>
void TMXMapInfo::replaceRecords(Vector<T*>* records, const Vector<T*>& replacement)
{
    // This copy retains the old records, so they are still alive when their script objects are
    // untied after the assignment.
    const Vector<T*> previous = *records;
    *records = replacement;
    for (T* record : replacement) {
        keepScriptObjects(this, record, TieReason::Record);
    }
    for (T* record : previous) {
        // All four vectors are asked, because a layer dropped from _layers may still be in
        // _allChildren and must then keep its tie.
        if (!holdsRecord(record)) {
            untieScriptObjects(this, record, TieReason::Record);
        }
    }
}

bool TMXMapInfo::holdsRecord(Ref* record) const
{
    return holds(_allChildren, record) || holds(_layers, record) || holds(_tilesets, record)
        || holds(_objectGroups, record);
}

void TMXMapInfo::setLayers(const Vector<TMXLayerInfo*>& layers)
{
    replaceRecords(&_layers, layers);
}

void TMXMapInfo::setTilesets(const Vector<TMXTilesetInfo*>& tilesets)
{
    replaceRecords(&_tilesets, tilesets);
}

void TMXMapInfo::setObjectGroups(const Vector<TMXObjectGroupInfo*>& groups)
{
    replaceRecords(&_objectGroups, groups);
}

void TMXMapInfo::setAllChildren(const Vector<Ref*>& children)
{
    replaceRecords(&_allChildren, children);
}

void TMXMapInfo::setMaxLayerCells(size_t cells)
{
    maxLayerCells = cells;
}

size_t TMXMapInfo::getMaxLayerCells()
{
    return maxLayerCells;
}

void TMXMapInfo::setMaxMapCells(size_t cells)
{
    maxMapCells = cells;
}

size_t TMXMapInfo::getMaxMapCells()
{
    return maxMapCells;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile)
{
    AssetLoad load("Tile map", tmxFile);
    resetParseState(tmxFile, "");
    // The full path is what gets opened; tmxFile goes along as the asked name, from which
    // resolveNamedFile repeats the search for neighbouring files.
    return parseXMLFile(_TMXFileName, tmxFile, &load);
}

bool TMXMapInfo::initWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    resetParseState("", resourcePath);
    return parseXMLString(tmxString);
}

// An empty argument leaves _TMXFileName or _resources unchanged. The public parse methods do not
// call this, so they continue from the state already there, including _failed.
void TMXMapInfo::resetParseState(const std::string& tmxFileName, const std::string& resourcePath)
{
    FileUtils* files = FileUtils::getInstance();
    if (!tmxFileName.empty()) {
        _TMXFileName = files ? files->fullPathForFilename(tmxFileName) : std::string();
    }
    if (!resourcePath.empty()) {
        _resources = resourcePath;
    }
    _objectGroups.reserve(4);
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = TMXLayerAttrib::NONE;
    _parentElement = TMXParentElement::NONE;
    _pendingFirstGid = -1;
    _dataEncoding = 0;
    _tilesetDepth = 0;
    _openFiles.clear();
    _failed = false;
    _mapCells = 0;
    _groups.clear();
    _readingPropertyText = false;
    _openProperties.clear();
    _openClasses.clear();
    _pendingData.clear();
    _documentDepth = 0;
}

bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename)
{
    AssetLoad load("Tile map", xmlFilename);
    return parseXMLFile(xmlFilename, xmlFilename, &load);
}

bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename, const std::string& name, AssetLoad* load)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath =
        files && !xmlFilename.empty() ? files->fullPathForFilename(xmlFilename) : std::string();
    // fullPath can be non-empty only when files is not null, which this dereference depends on.
    const Data data = fullPath.empty() ? Data() : files->getDataFromFile(fullPath);
    // An unreadable file returns without calling fail, so _failed keeps its value; this lets
    // startExternalTileset skip one missing tileset and keep the map.
    if (data.isNull()) {
        return load->failReading();
    }
    // The entry must be on the stack before parsing, since the callbacks use it to resolve names,
    // detect a tileset including itself and measure nesting.
    _openFiles.push_back({fullPath, name});
    const bool parsed =
        parseDocument(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()), fullPath);
    _openFiles.pop_back();
    return parsed || load->failDecoding("");
}

bool TMXMapInfo::parseXMLString(const std::string& xmlString)
{
    if (xmlString.empty()) {
        log("TMXMapInfo: the map text is empty");
        return false;
    }
    return parseDocument(xmlString.data(), xmlString.size(), "the map text");
}

bool TMXMapInfo::parseDocument(const char* bytes, size_t length, const std::string& fileName)
{
    SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    // A map parses at depth 1 and its external tileset at depth 2, each with its own parser. Only
    // the return to 0 means that the whole map has been read.
    ++_documentDepth;
    parser.parse(bytes, length);
    --_documentDepth;
    if (!parser.getErrorText().empty()) {
        fail("%s is not well-formed XML: %s", fileName.c_str(), parser.getErrorText().c_str());
    }
    if (_documentDepth == 0) {
        if (!_failed) {
            decodePendingData();
        }
        // Pending entries are dropped after a failure too, releasing the layers and text they
        // hold.
        _pendingData.clear();
    }
    return !_failed;
}

void TMXMapInfo::fail(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char reason[512];
    // A message over 511 characters is cut, still terminated. It is then passed on as an argument
    // to "%s", so a percent sign in a file name is not taken as a format.
    std::vsnprintf(reason, sizeof(reason), format, arguments);
    va_end(arguments);
    reportAssetProblem("TMXMapInfo", "%s", reason);
    _failed = true;
}

std::string TMXMapInfo::resolvePath(const std::string& source, bool slashAfterEmptyResourcePath) const
{
    // The map file's folder wins over the resource path: "/app/maps/a.tmx" and "t.png" give
    // "/app/maps/t.png". Without a folder, the resource path "res" gives "res/t.png".
    const size_t slash = _TMXFileName.find_last_of('/');
    if (slash != std::string::npos) {
        return _TMXFileName.substr(0, slash + 1) + source;
    }
    if (_resources.empty() && !slashAfterEmptyResourcePath) {
        return source;
    }
    return _resources + "/" + source;
}

std::string TMXMapInfo::resolveNamedFile(const std::string& source) const
{
    FileUtils* files = FileUtils::getInstance();
    if (!files || _openFiles.empty()) {
        return resolvePath(source, false);
    }
    // An absolute name is "found" untested: each is tested.
    const auto existing = [files](const std::string& path) { return !path.empty() && files->isFileExist(path); };
    // For a tileset named "maps/sets/t.tsx" in the map "maps/a.tmx", the image "i.png" is sought
    // as "maps/sets/i.png", then as "maps/i.png".
    for (const OpenFile* file : {&_openFiles.back(), &_openFiles.front()}) {
        if (!file->name.empty()) {
            const std::string found = files->fullPathForFilename(besideName(file->name, source));
            if (existing(found)) {
                return found;
            }
        }
    }
    // A tileset opened from a text map has no asked name, so its full path is the first usable
    // starting point. The resolvePath result is returned without an existence test.
    const std::string besideDocument = besideName(_openFiles.back().fullPath, source);
    return existing(besideDocument) ? besideDocument : resolvePath(source, false);
}

bool TMXMapInfo::checkTileSize(const Size& size, const std::string& what)
{
    // Both bounds are inclusive and fractions between them pass. NaN fails these comparisons and
    // is refused.
    const auto valid = [](float side) { return side >= 1 && side <= kMaxTileSide; };
    if (valid(size.width) && valid(size.height)) {
        return true;
    }
    fail("%s has the tile size %g × %g (from 1 to %g pixels a side)", what.c_str(), static_cast<double>(size.width),
         static_cast<double>(size.height), static_cast<double>(kMaxTileSide));
    return false;
}

bool TMXMapInfo::checkCellCount(const Size& tiles, const std::string& what)
{
    // A count of 0 means a refused size. Only the limit for one layer is applied here, not the
    // total for the map.
    if (TMXLayerInfo::cellCount(tiles, maxLayerCells) > 0) {
        return true;
    }
    fail("%s has the size %g × %g (whole numbers of tiles, at most %zu tiles)", what.c_str(),
         static_cast<double>(tiles.width), static_cast<double>(tiles.height), maxLayerCells);
    return false;
}

void TMXMapInfo::startExternalTileset(const TMXAttributes& attributes, const std::string& source)
{
    FileUtils* files = FileUtils::getInstance();
    // A map given as text names its tilesets from its resource path.
    const std::string resolved = _openFiles.empty() ? resolvePath(source, true) : resolveNamedFile(source);
    const std::string path = files ? files->fullPathForFilename(resolved) : std::string();
    const std::string name = _openFiles.empty() || _openFiles.back().name.empty()
                                 ? std::string()
                                 : besideName(_openFiles.back().name, source);
    const auto open = [&path](const OpenFile& file) { return file.fullPath == path; };
    // Every open file is compared, not just the innermost, so a tileset that returns to itself
    // through another one is caught as well.
    if (std::any_of(_openFiles.begin(), _openFiles.end(), open)) {
        fail("the tileset \"%s\" includes itself", source.c_str());
        return;
    }
    // With a map read from a file, the map takes one entry: the eighth nested tileset sees size 8
    // and passes, the ninth sees 9 and is refused.
    if (_openFiles.size() > static_cast<size_t>(kMaxTilesetNesting)) {
        fail("the tileset \"%s\" is nested more than %d files deep", source.c_str(), kMaxTilesetNesting);
        return;
    }
    // Stored before the nested parse, whose callbacks run inside the call below. A negative
    // firstgid becomes 0, which keeps it distinct from the reset value -1.
    _pendingFirstGid = std::max(0, attributes.integer("firstgid"));
    _firstGidFromAttribute = false;
    // A tileset that is not there leaves the map without it, with a line; one that does not parse, or
    // that the map refuses, fails the map, whose line says why.
    AssetLoad load("Tileset", resolved);
    if (!parseXMLFile(path, name, &load) && !_failed) {
        log("TMXMapInfo: the external tileset \"%s\" was not read: %s", source.c_str(), load.takeReason().c_str());
    }
}

} // namespace qf
