/*
 * Keeps the registry of textures by key and does its main-thread work: loading, finding,
 * reloading, moving and removing. A file's name is resolved to its full path, the file decoded
 * into an Image, the Image made into a Texture2D, and that stored under the full path; an image
 * made in memory goes in under the key given, with its source files when they are passed. The
 * remove methods go through removeEntry, which keeps _textures, _sourcesOfKey and the cache's
 * reference in step. From construction to destruction the cache also listens for replaced files.
 */
#include "renderer/TextureCache.h"

#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"
#include "renderer/Texture2D.h"

#include <cstdio>
#include <iterator>
#include <new>

namespace qf {

namespace {

// Empty when the file cannot be found; addImage and reloadTexture stop on that.
std::string fullPathOf(const std::string& path)
{
    return FileUtils::getInstance()->fullPathForFilename(path);
}

} // namespace

TextureCache::TextureCache()
{
    _textures.max_load_factor(1.0f);
    addReplacedFilesHandler(this, [this](const ReplacedFiles& replaced) { removeTexturesOfFiles(replaced); });
}

// The order matters: the handler goes first, so that no notice reaches a cache being torn down,
// and the thread is joined before the requests it works on are deleted. _requestList holds each
// pending request, whichever queue it is in, so deleting through it frees each one once. The
// removed hook is not called for the textures released here.
TextureCache::~TextureCache()
{
    removeReplacedFilesHandler(this);
    stopLoadingThread();
    unscheduleCompletion();
    for (AsyncRequest* request : _requestList) {
        delete request;
    }
    for (auto& entry : _textures) {
        entry.second->release();
    }
    // Joined above if it ever ran: destroying a thread that is still joinable ends the program.
    delete _loadingThread;
}

std::string TextureCache::getDescription() const
{
    return StringUtils::format("<TextureCache | Number of textures = %d>", static_cast<int>(_textures.size()));
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    AssetLoad load("Image", path);
    const std::string fullPath = fullPathOf(path);
    if (fullPath.empty()) {
        load.failReading();
        return nullptr;
    }
    // Keyed by full path, so two names that resolve to the same file share one texture.
    const auto found = _textures.find(fullPath);
    if (found != _textures.end()) {
        return found->second;
    }

    auto* image = new (std::nothrow) Image();
    if (!image) {
        load.fail(AssetProblem::UNREADABLE, "no memory for its image");
        return nullptr;
    }
    Texture2D* texture = nullptr;
    if (!image->initWithImageFile(fullPath)) {
        load.failDecoding("");
    } else if ((texture = new (std::nothrow) Texture2D())) {
        if (texture->initWithImage(image)) {
            // The reference from new becomes the cache's own; the caller gets a plain pointer.
            _textures.emplace(fullPath, texture);
            if (_textureAddedHook) {
                _textureAddedHook(this, texture);
            }
            applyNinePatchInsets(image, texture, path);
        } else {
            load.failDecoding(kNoTexture);
            texture->release();
            texture = nullptr;
        }
    }
    image->release();
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key)
{
    return addImage(image, key, {});
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key, const std::vector<FileSource>& sources)
{
    const auto found = _textures.find(key);
    if (found != _textures.end()) {
        // On a hit the image and the sources passed are ignored: the texture keeps what it was
        // made from.
        return found->second;
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return nullptr;
    }
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    _textures.emplace(key, texture);
    if (!sources.empty()) {
        _sourcesOfKey[key] = sources;
    }
    // A second reference, given up when the autorelease pool drains, keeps the texture valid for
    // the caller even if the hook or later code takes it out of the cache before then.
    texture->retain();
    texture->autorelease();
    if (_textureAddedHook) {
        _textureAddedHook(this, texture);
    }
    return texture;
}

// Tries the key as it stands first, which finds names chosen for images made in memory, and only
// then as a file name to resolve.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto found = _textures.find(key);
    if (found == _textures.end()) {
        const std::string fullPath = fullPathOf(key);
        if (!fullPath.empty()) {
            found = _textures.find(fullPath);
        }
    }
    return found == _textures.end() ? nullptr : found->second;
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const
{
    // The map leads only from key to texture, so this walks the entries until one matches.
    for (const auto& entry : _textures) {
        if (entry.second == texture) {
            return entry.first;
        }
    }
    return "";
}

Vector<Texture2D*> TextureCache::getAllTextures() const
{
    Vector<Texture2D*> textures(_textures.size());
    for (const auto& entry : _textures) {
        textures.pushBack(entry.second);
    }
    return textures;
}

bool TextureCache::reloadTexture(const std::string& fileName)
{
    const std::string fullPath = fullPathOf(fileName);
    if (fullPath.empty()) {
        return false;
    }
    const auto found = _textures.find(fullPath);
    if (found == _textures.end()) {
        return addImage(fullPath) != nullptr;
    }
    // The new pixels go into the same Texture2D, so whoever holds it sees them without a new
    // lookup, and neither hook is called. When decoding fails the texture is not touched.
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return false;
    }
    AssetLoad load("Image", fileName);
    bool reloaded = false;
    if (!image->initWithImageFile(fullPath)) {
        load.failDecoding("");
    } else if (!(reloaded = found->second->initWithImage(image))) {
        load.failDecoding(kNoTexture);
    }
    image->release();
    return reloaded;
}

void TextureCache::renameTextureWithKey(const std::string& srcName, const std::string& dstName)
{
    auto entry = _textures.find(srcName);
    if (entry == _textures.end()) {
        entry = _textures.find(fullPathOf(srcName));
    }
    if (entry == _textures.end()) {
        return;
    }
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return;
    }
    AssetLoad load("Image", dstName);
    if (image->initWithImageFile(dstName)) {
        Texture2D* texture = entry->second;
        texture->initWithImage(image);
        const std::string key = fullPathOf(dstName);
        // When the entry is already under dstName's full path only its pixels change and it stays
        // where it is.
        if (key != entry->first) {
            // A key taken by another texture keeps that texture; this one then leaves the cache and
            // gives up the cache's reference instead of keeping it forever.
            _sourcesOfKey.erase(entry->first);
            if (_textures.emplace(key, texture).second) {
                _textures.erase(entry);
            } else {
                removeEntry(entry);
            }
        }
    } else {
        load.failDecoding("");
    }
    image->release();
}

void TextureCache::removeEntry(TextureMap::iterator entry)
{
    // The hook runs while the entry and the cache's reference still exist, so it can look at the
    // texture.
    if (_textureRemovedHook) {
        _textureRemovedHook(this, entry->second);
    }
    entry->second->release();
    // Must come before the erase below, which destroys the string that entry->first refers to.
    _sourcesOfKey.erase(entry->first);
    _textures.erase(entry);
}

void TextureCache::removeAllTextures()
{
    // Starts from begin() each time, so no iterator is carried over a removal.
    while (!_textures.empty()) {
        removeEntry(_textures.begin());
    }
}

void TextureCache::removeUnusedTextures()
{
    for (auto entry = _textures.begin(); entry != _textures.end();) {
        auto next = std::next(entry);
        // The 1 is the cache's own reference; a single other native holder makes it 2 and the
        // entry stays.
        if (nativeReferenceCount(entry->second) == 1) {
            removeEntry(entry);
        }
        entry = next;
    }
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture) {
        return;
    }
    for (auto entry = _textures.begin(); entry != _textures.end(); ++entry) {
        if (entry->second == texture) {
            removeEntry(entry);
            return;
        }
    }
}

// Works in two passes: pending requests are only flagged, for addImageAsyncCallBack to read again,
// while finished textures are removed at once. The flag is not touched by the loading thread, so
// no lock is taken. A request still waiting to be decoded is flagged as well, and its file is then
// read twice.
void TextureCache::removeTexturesOfFiles(const ReplacedFiles& replaced)
{
    const std::unordered_set<std::string>& fullPaths = replaced.fullPaths();
    for (AsyncRequest* request : _requestList) {
        if (fullPaths.count(request->fileName) != 0) {
            request->fileReplaced = true;
        }
    }
    for (auto entry = _textures.begin(); entry != _textures.end();) {
        // Taken before a removal because erasing from an unordered_map invalidates the iterator to
        // the erased entry but not the others.
        const auto next = std::next(entry);
        const auto sources = _sourcesOfKey.find(entry->first);
        if (fullPaths.count(entry->first) != 0 ||
            (sources != _sourcesOfKey.end() && replaced.outdatesAny(sources->second))) {
            removeEntry(entry);
        }
        entry = next;
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto found = _textures.find(key);
    if (found == _textures.end()) {
        found = _textures.find(fullPathOf(key));
    }
    if (found != _textures.end()) {
        removeEntry(found);
    }
}

// Reads the insets out of the whole image, so it has to run before the caller releases that image.
void TextureCache::applyNinePatchInsets(Image* image, Texture2D* texture, const std::string& path)
{
    if (!NinePatchImageParser::isNinePatchFileName(path)) {
        return;
    }
    NinePatchImageParser parser(image, Rect(0.0f, 0.0f, static_cast<float>(image->getWidth()),
                                            static_cast<float>(image->getHeight())),
                                false);
    texture->setCapInsetsForFrame(nullptr, parser.computeCapInsets());
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string info;
    char line[4096];
    unsigned long totalBytes = 0;
    for (const auto& entry : _textures) {
        const Texture2D* texture = entry.second;
        const unsigned long bitsPerPixel = texture->getBitsPerPixelOfFormat();
        const unsigned long wide = static_cast<unsigned long>(texture->getPixelsWide());
        const unsigned long high = static_cast<unsigned long>(texture->getPixelsHigh());
        // For 256 x 256 at 32 bits per pixel this is 2097152 bits: shifted by 3 it adds 262144
        // bytes to the total, shifted by 13 it prints as 256 KB.
        const unsigned long bits = wide * high * bitsPerPixel;
        totalBytes += bits >> 3;
        std::snprintf(line, sizeof(line) - 1, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n",
                      entry.first.c_str(), static_cast<unsigned long>(texture->getReferenceCount()),
                      static_cast<unsigned long>(texture->getName()), wide, high,
                      static_cast<long>(bitsPerPixel), bits >> 13);
        info += line;
    }
    // The total is summed in bytes and divided once, so it can exceed the sum of the lines: two
    // textures of 512 bytes print 0 KB each but 1 KB together.
    std::snprintf(line, sizeof(line) - 1, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), totalBytes / 1024,
                  static_cast<double>(static_cast<float>(totalBytes) / 1048576.0f));
    info += line;
    return info;
}

} // namespace qf
