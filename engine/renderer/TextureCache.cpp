#include "renderer/TextureCache.h"

#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"

#include <cstdio>
#include <iterator>

namespace qf {

TextureCache::TextureCache()
{
    _textures.max_load_factor(1.0f);
}

TextureCache::~TextureCache()
{
    for (auto& entry : _textures) {
        entry.second->release();
    }
    delete _loadingThread;
}

Texture2D* TextureCache::addImage(Image* /*image*/, const std::string& key)
{
    // Textures cannot be made from images in this build yet; only cached ones are found.
    const auto found = _textures.find(key);
    return found == _textures.end() ? nullptr : found->second;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto found = _textures.find(key);
    if (found == _textures.end()) {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
        if (!fullPath.empty()) {
            found = _textures.find(fullPath);
        }
    }
    return found == _textures.end() ? nullptr : found->second;
}

void TextureCache::removeEntry(std::unordered_map<std::string, Texture2D*>::iterator entry)
{
    if (_textureRemovedHook) {
        _textureRemovedHook(this, entry->second);
    }
    entry->second->release();
    _textures.erase(entry);
}

void TextureCache::removeAllTextures()
{
    while (!_textures.empty()) {
        removeEntry(_textures.begin());
    }
}

void TextureCache::removeUnusedTextures()
{
    for (auto entry = _textures.begin(); entry != _textures.end();) {
        auto next = std::next(entry);
        if (entry->second->getReferenceCount() == 1) {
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

void TextureCache::removeTextureForKey(const std::string& key)
{
    auto found = _textures.find(key);
    if (found == _textures.end()) {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
        found = _textures.find(fullPath);
    }
    if (found != _textures.end()) {
        removeEntry(found);
    }
}

void TextureCache::waitForQuit()
{
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    if (_loadingThread && _loadingThread->joinable()) {
        _loadingThread->join();
    }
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
        const unsigned long bytes = wide * high * bitsPerPixel / 8;
        totalBytes += bytes;
        std::snprintf(line, sizeof(line) - 1, "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n",
                      entry.first.c_str(), static_cast<unsigned long>(texture->getReferenceCount()),
                      static_cast<unsigned long>(texture->getName()), wide, high,
                      static_cast<long>(bitsPerPixel), bytes / 1024);
        info += line;
    }
    std::snprintf(line, sizeof(line) - 1, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), totalBytes / 1024, totalBytes / (1024.0f * 1024.0f));
    info += line;
    return info;
}

} // namespace qf
