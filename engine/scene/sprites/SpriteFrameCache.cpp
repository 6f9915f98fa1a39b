#include "scene/sprites/SpriteFrameCache.h"

#include "core/base/RefPtr.h"
#include "renderer/Texture2D.h"
#include "scene/sprites/SpriteFrame.h"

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
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    _spriteFrames.insert(name, frame);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    return _spriteFrames.at(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    _spriteFrames.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    std::vector<std::string> unused;
    for (const auto& entry : _spriteFrames) {
        SpriteFrame* frame = entry.second;
        if (frame->getReferenceCount() != 1) {
            continue;
        }
        if (Texture2D* texture = frame->getTexture()) {
            texture->removeCapInsetsForFrame(frame);
        }
        unused.push_back(entry.first);
    }
    _spriteFrames.erase(unused);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (!name.empty()) {
        _spriteFrames.erase(name);
    }
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<std::string> removed;
    for (const auto& entry : _spriteFrames) {
        if (entry.second->getTexture() == texture) {
            removed.push_back(entry.first);
        }
    }
    _spriteFrames.erase(removed);
}

} // namespace qf
