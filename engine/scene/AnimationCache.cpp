/*
 * Keeps one lazily made object behind a static pointer that owns its creation reference;
 * getInstance returns null if the allocation fails and tries again at the next call.
 */
#include "scene/AnimationCache.h"

#include <new>

namespace qf {

namespace {

AnimationCache* s_sharedAnimationCache = nullptr;

} // namespace

AnimationCache::AnimationCache() = default;

AnimationCache::~AnimationCache() = default;

AnimationCache* AnimationCache::getInstance()
{
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new (std::nothrow) AnimationCache();
    }
    return s_sharedAnimationCache;
}

void AnimationCache::destroyInstance()
{
    if (s_sharedAnimationCache) {
        s_sharedAnimationCache->release();
        s_sharedAnimationCache = nullptr;
    }
}

} // namespace qf
