/*
 * Stores sprite frames by name in one shared instance and finds them directly or through an alias.
 * Lookups try the frames first and the aliases second. The removals that pick frames by a
 * condition collect the names in one pass and erase them in another, because erasing inside the
 * loop would disturb the map being walked.
 */
#include "scene/SpriteFrameCache.h"

#include "core/base/RefPtr.h"
#include "renderer/Texture2D.h"
#include "scene/SpriteFrame.h"

#include <vector>

namespace qf {

namespace {

constexpr size_t kReservedEntries = 20;

SharedInstance<SpriteFrameCache> s_sharedSpriteFrameCache;

} // namespace

SpriteFrameCache::SpriteFrameCache() = default;

SpriteFrameCache::~SpriteFrameCache() = default;

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    return s_sharedSpriteFrameCache.get([] {
        // A failed allocation gives null here instead of throwing, and initialisation is then
        // skipped.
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
    _loadedFileNames.clear();
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    _spriteFrames.insert(name, frame);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return _loadedFileNames.count(plist) != 0;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    // A stored frame wins over an alias of the same name.
    if (SpriteFrame* frame = _spriteFrames.at(name)) {
        return frame;
    }
    const auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end()) {
        return nullptr;
    }
    const std::string key = alias->second.asString();
    // Aliases are followed one step only: if "b" stands for "a", then "a" is looked up among the
    // frames and not among the aliases. An alias with an empty value finds nothing.
    return key.empty() ? nullptr : _spriteFrames.at(key);
}

void SpriteFrameCache::removeSpriteFrames()
{
    _spriteFrames.clear();
    _spriteFramesAliases.clear();
    _loadedFileNames.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    std::vector<std::string> unused;
    for (const auto& entry : _spriteFrames) {
        SpriteFrame* frame = entry.second;
        // A count of 1 is the cache's own reference, so nobody else retains the frame.
        if (frame->getReferenceCount() != 1) {
            continue;
        }
        if (Texture2D* texture = frame->getTexture()) {
            // Done while the cache still retains the frame, since the erase after the loop may
            // destroy it.
            texture->removeCapInsetsForFrame(frame);
        }
        unused.push_back(entry.first);
    }
    _spriteFrames.erase(unused);
    // A frame does not know its sheet, so no sheet may count as complete any more.
    if (!unused.empty()) {
        _loadedFileNames.clear();
    }
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    const auto alias = _spriteFramesAliases.find(name);
    const std::string key = alias == _spriteFramesAliases.end() ? std::string() : alias->second.asString();
    if (!key.empty()) {
        _spriteFrames.erase(key);
        _spriteFramesAliases.erase(key);
    } else {
        _spriteFrames.erase(name);
    }
    _loadedFileNames.clear();
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<std::string> removed;
    for (const auto& entry : _spriteFrames) {
        // Compared by pointer, so a null texture selects the frames that have none.
        if (entry.second->getTexture() == texture) {
            removed.push_back(entry.first);
        }
    }
    _spriteFrames.erase(removed);
}

} // namespace qf
