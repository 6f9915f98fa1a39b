// The registry itself: the singleton, loading sheets by file name, lookup, removal and reloading. The
// sheet format is read in SpriteFrameCacheSheets.cpp.

#include "scene/sprites/SpriteFrameCache.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"
#include "core/base/Vector.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/SpriteFrame.h"

#include <iterator>
#include <utility>
#include <vector>

namespace qf {

namespace {

constexpr size_t kReservedEntries = 20;

SharedInstance<SpriteFrameCache> s_sharedSpriteFrameCache;

constexpr const char* kSpriteFrames = "Sprite frames";

// The sheet's dictionary; empty, with the load failed, when the file is not there or holds none.
ValueMap sheetFromFile(const std::string& plist, AssetLoad* load)
{
    FileUtils* files = FileUtils::getInstance();
    // A missing FileUtils also gives an empty path, so files cannot be null past the check below.
    const std::string fullPath = files ? files->fullPathForFilename(plist) : std::string();
    if (fullPath.empty()) {
        load->failReading();
        return ValueMap();
    }
    ValueMap dict = files->getValueMapFromFile(fullPath);
    if (dict.empty()) {
        load->failDecoding("it holds no dictionary");
    }
    return dict;
}

ValueMap sheetFromContent(const std::string& plistContent)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files || plistContent.empty()) {
        return ValueMap();
    }
    return files->getValueMapFromData(plistContent.data(), static_cast<int>(plistContent.size()));
}

} // namespace

SpriteFrameCache::SpriteFrameCache()
{
    // The handler captures this and is registered under it. The destructor takes it out again;
    // otherwise a later file replacement would call into a destroyed cache.
    addReplacedFilesHandler(this, [this](const ReplacedFiles& replaced) { removeSpriteFramesOfFiles(replaced); });
}

SpriteFrameCache::~SpriteFrameCache()
{
    removeReplacedFilesHandler(this);
}

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    return s_sharedSpriteFrameCache.get([] {
        // A failed allocation gives null instead of throwing, so init is skipped and callers may
        // get null.
        auto* cache = new (std::nothrow) SpriteFrameCache();
        if (cache) {
            cache->init();
        }
        return cache;
    });
}

void SpriteFrameCache::destroyInstance()
{
    s_sharedSpriteFrameCache.destroy();
}

bool SpriteFrameCache::init()
{
    _spriteFrames.reserve(kReservedEntries);
    _spriteFramesAliases.reserve(kReservedEntries);
    return true;
}

// Loading

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    // A sheet is known by the name as given, not by its full path, so two spellings of one file
    // count as two sheets.
    if (isSpriteFramesWithFileLoaded(plist)) {
        return;
    }
    AssetLoad load(kSpriteFrames, plist);
    const ValueMap dict = sheetFromFile(plist, &load);
    if (dict.empty()) {
        return;
    }
    const std::string texturePath = texturePathOfSheet(dict, plist);
    // Both files are passed on with the frames and kept with the sheet, so that replacing either
    // the sheet or its texture outdates them.
    std::vector<FileSource> sources = {fileSourceOf(plist), fileSourceOf(texturePath)};
    if (addSpriteFramesWithDictionary(dict, texturePath, sources)) {
        // The list is moved only now, since the call above still reads it. Marking after success
        // means a failed load can be tried again under the same name.
        markLoaded(plist, std::move(sources));
    } else {
        load.failDecoding("");
    }
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName)
{
    if (isSpriteFramesWithFileLoaded(plist)) {
        return;
    }
    AssetLoad load(kSpriteFrames, plist);
    const ValueMap dict = sheetFromFile(plist, &load);
    if (dict.empty()) {
        return;
    }
    // The caller's texture file takes the place of the one the sheet names, also as a source, so
    // it is this file whose replacement counts.
    std::vector<FileSource> sources = {fileSourceOf(plist), fileSourceOf(textureFileName)};
    if (addSpriteFramesWithDictionary(dict, textureFileName, sources)) {
        markLoaded(plist, std::move(sources));
    } else {
        load.failDecoding("");
    }
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture)
{
    if (isSpriteFramesWithFileLoaded(plist)) {
        return;
    }
    if (!texture) {
        log("SpriteFrameCache: the sprite sheet \"%s\" was given no texture", plist.c_str());
        return;
    }
    AssetLoad load(kSpriteFrames, plist);
    const ValueMap dict = sheetFromFile(plist, &load);
    // The texture's own file, if it has one, by its full path.
    std::vector<FileSource> sources = {fileSourceOf(plist), FileSource{"", texture->getPath()}};
    if (!dict.empty()) {
        addSpriteFramesWithDictionary(dict, texture, sources);
    }
    markLoaded(plist, std::move(sources));
}

void SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture)
{
    if (!texture) {
        log("SpriteFrameCache: a sprite sheet was given no texture");
        return;
    }
    // Without source files, removeSpriteFramesOfFiles has no list to go by and needs the texture's
    // path. No sheet is marked as loaded either, so the same content is read again at each call.
    addSpriteFramesWithDictionary(sheetFromContent(plistContent), texture, {});
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return _loadedSheets.count(plist) != 0;
}

void SpriteFrameCache::markLoaded(const std::string& plist, std::vector<FileSource> sources)
{
    _loadedSheets[plist] = std::move(sources);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    storeFrame(name, frame);
}

// Puts a frame under a name and keeps _namesOfFrame, the number of names a frame has, in step. If
// A is stored as x and y its count is 2; storing B as x lowers A to 1 and gives B 1, and A stays
// tied to its script objects until y goes too.
void SpriteFrameCache::storeFrame(const std::string& name, SpriteFrame* frame, const std::vector<FileSource>& sources)
{
    if (!frame) {
        return;
    }
    // Sources belong to the name, so they are replaced or erased even when the same frame is
    // stored again. Stale ones would get the frame removed for a file it no longer comes from.
    if (sources.empty()) {
        _sourcesOfFrame.erase(name);
    } else {
        _sourcesOfFrame[name] = sources;
    }
    // Keeps the old frame alive through the insert, which gives up the map's hold on it, so that
    // dropName still gets a valid pointer.
    const RefPtr<SpriteFrame> replaced(_spriteFrames.at(name));
    // Counting the same name twice would leave the count above the number of names, and the frame
    // would never be untied.
    if (replaced == frame) {
        return;
    }
    keepScriptObjects(this, frame, TieReason::Record);
    _spriteFrames.insert(name, frame);
    ++_namesOfFrame[frame];
    if (replaced) {
        dropName(replaced);
    }
}

// Callers collect the names first, because erasing from _spriteFrames while walking it would break
// their iteration. Unknown or repeated names are skipped, as the lookup then finds nothing. A
// frame given up under two names is collected twice, so dropName lowers its count twice.
void SpriteFrameCache::forgetFrames(const std::vector<std::string>& names)
{
    Vector<SpriteFrame*> forgotten;
    for (const std::string& name : names) {
        if (SpriteFrame* frame = _spriteFrames.at(name)) {
            forgotten.pushBack(frame);
            _spriteFrames.erase(name);
            _sourcesOfFrame.erase(name);
        }
    }
    for (SpriteFrame* frame : forgotten) {
        dropName(frame);
    }
}

// The script tie is held per frame, not per name, so it ends only with the last name. A frame
// without a count is left alone.
void SpriteFrameCache::dropName(SpriteFrame* frame)
{
    const auto names = _namesOfFrame.find(frame);
    if (names != _namesOfFrame.end() && --names->second == 0) {
        _namesOfFrame.erase(names);
        untieScriptObjects(this, frame, TieReason::Record);
    }
}

// Lookup

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    // A frame's own name wins over an alias spelled the same. An alias is followed one step: its
    // target must be a frame name, not another alias, and a target no longer registered gives
    // null.
    if (SpriteFrame* frame = _spriteFrames.at(name)) {
        return frame;
    }
    const auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end()) {
        return nullptr;
    }
    const std::string key = alias->second.asString();
    return key.empty() ? nullptr : _spriteFrames.at(key);
}

SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name, const char* caller) const
{
    SpriteFrame* frame = getSpriteFrameByName(name);
    if (!frame) {
        log("%s: no sprite frame is named \"%s\"", caller, name.c_str());
    }
    return frame;
}

// Removal

void SpriteFrameCache::removeSpriteFrames()
{
    // Goes through forgetFrames instead of clearing the map, so that sources, name counts and
    // script ties end together with the frames.
    forgetFrames(_spriteFrames.keys());
    _spriteFramesAliases.clear();
    _loadedSheets.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    std::vector<std::string> unused;
    for (const auto& entry : _spriteFrames) {
        SpriteFrame* frame = entry.second;
        // The map is taken to hold one reference per name. A frame under two names with a
        // reference count of 2 is unused; a count of 3 means someone else holds it, and it stays.
        if (nativeReferenceCount(frame) != _namesOfFrame[frame]) {
            continue;
        }
        if (Texture2D* texture = frame->getTexture()) {
            // Done before forgetFrames, while the frame is still alive, since the texture is given
            // the frame itself.
            texture->removeCapInsetsForFrame(frame);
        }
        unused.push_back(entry.first);
    }
    forgetFrames(unused);
    // Which sheet lost frames is not known: each may be loaded again.
    if (!unused.empty()) {
        _loadedSheets.clear();
    }
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    const auto alias = _spriteFramesAliases.find(name);
    // The name may be an alias, and then the frame it points to is forgotten. Without an alias, or
    // with an empty target, the name is taken as a frame name.
    const std::string key = alias == _spriteFramesAliases.end() ? std::string() : alias->second.asString();
    if (!key.empty()) {
        forgetFrames({key});
        _spriteFramesAliases.erase(key);
    } else {
        forgetFrames({name});
    }
    // The sheet the frame came from is not looked up, so every sheet becomes loadable again.
    _loadedSheets.clear();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files ? files->fullPathForFilename(plist) : std::string();
    // The sheet is read again to learn its frame names. If it cannot be read or is empty, nothing
    // is removed and the sheet stays marked as loaded.
    const ValueMap dict = fullPath.empty() ? ValueMap() : files->getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    removeSpriteFramesFromDictionary(dict);
    _loadedSheets.erase(plist);
}

void SpriteFrameCache::removeSpriteFramesFromFileContent(const std::string& plistContent)
{
    const ValueMap dict = sheetFromContent(plistContent);
    if (!dict.empty()) {
        removeSpriteFramesFromDictionary(dict);
    }
}

// Frames are matched by name alone, whatever sheet they came from. Names that are not registered
// are passed over, and a dictionary without a map of frames changes nothing.
void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dict)
{
    const auto frames = dict.find("frames");
    if (frames == dict.end() || frames->second.getType() != Value::Type::MAP) {
        return;
    }
    std::vector<std::string> removed;
    for (const auto& entry : frames->second.asValueMap()) {
        if (_spriteFrames.at(entry.first)) {
            removed.push_back(entry.first);
        }
    }
    forgetFrames(removed);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<std::string> removed;
    for (const auto& entry : _spriteFrames) {
        // A frame known by file name resolves its texture through the texture cache for this
        // comparison.
        if (entry.second->getTexture() == texture) {
            removed.push_back(entry.first);
        }
    }
    forgetFrames(removed);
}

void SpriteFrameCache::removeSpriteFramesOfFiles(const ReplacedFiles& replaced)
{
    std::vector<std::string> removed;
    for (const auto& entry : _spriteFrames) {
        const auto sources = _sourcesOfFrame.find(entry.first);
        const Texture2D* texture = entry.second->getTexture();
        // Recorded sources decide whenever there are some. A frame stored with an empty list is
        // judged by whether its texture's path is among the replaced files, and stays if it has no
        // texture.
        const bool outdated = sources != _sourcesOfFrame.end()
                                  ? replaced.outdatesAny(sources->second)
                                  : texture && replaced.fullPaths().count(texture->getPath()) != 0;
        if (outdated) {
            removed.push_back(entry.first);
        }
    }
    forgetFrames(removed);
    for (auto sheet = _loadedSheets.begin(); sheet != _loadedSheets.end();) {
        // erase returns the next entry, so the loop header has no increment. An outdated sheet
        // loses its mark, and the next addSpriteFramesWithFile reads the new file instead of
        // returning early.
        sheet = replaced.outdatesAny(sheet->second) ? _loadedSheets.erase(sheet) : std::next(sheet);
    }
}

// Reloading

bool SpriteFrameCache::reloadTexture(const std::string& plist)
{
    // Sheets not marked as loaded are refused. The mark goes first and comes back on success
    // alone, so after a failure the sheet can be loaded in the ordinary way.
    if (_loadedSheets.erase(plist) == 0) {
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    const ValueMap dict = files ? files->getValueMapFromFile(files->fullPathForFilename(plist)) : ValueMap();
    const std::string texturePath = texturePathOfSheet(dict, plist);

    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    // The lookup by key depends on the reload's success, so a failed reload counts as no texture
    // even if the cache still has one under that path.
    Texture2D* texture = textureCache->reloadTexture(texturePath) ? textureCache->getTextureForKey(texturePath)
                                                                  : nullptr;
    if (!texture) {
        log("SpriteFrameCache: the texture \"%s\" of the sprite sheet \"%s\" could not be reloaded",
            texturePath.c_str(), plist.c_str());
        return false;
    }
    // Built anew rather than kept from the first load, since the sheet just read may name another
    // texture.
    std::vector<FileSource> sources = {fileSourceOf(plist), fileSourceOf(texturePath)};
    reloadSpriteFramesWithDictionary(dict, texture, sources);
    markLoaded(plist, std::move(sources));
    return true;
}

} // namespace qf
