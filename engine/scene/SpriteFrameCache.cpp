#include "scene/SpriteFrameCache.h"

#include <new>

namespace qf {

namespace {

SpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

} // namespace

SpriteFrameCache::SpriteFrameCache() = default;

SpriteFrameCache::~SpriteFrameCache() = default;

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new (std::nothrow) SpriteFrameCache();
        if (s_sharedSpriteFrameCache) {
            s_sharedSpriteFrameCache->init();
        }
    }
    return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance()
{
    if (s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache->release();
        s_sharedSpriteFrameCache = nullptr;
    }
}

bool SpriteFrameCache::init()
{
    return true;
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    // No frame can be added yet, so none is unused.
}

} // namespace qf
