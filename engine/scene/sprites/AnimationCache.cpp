/*
 * Keeps one shared cache behind getInstance and destroyInstance and answers lookups by name from
 * its map.
 */
#include "scene/sprites/AnimationCache.h"

#include "core/base/RefPtr.h"
#include "scene/sprites/Animation.h"

namespace qf {

namespace {

SharedInstance<AnimationCache> s_sharedAnimationCache;

} // namespace

AnimationCache* AnimationCache::getInstance()
{
    // A failed allocation yields null from the factory instead of throwing.
    return s_sharedAnimationCache.get([] { return new (std::nothrow) AnimationCache(); });
}

void AnimationCache::destroyInstance()
{
    s_sharedAnimationCache.destroy();
}

AnimationCache::AnimationCache() = default;

AnimationCache::~AnimationCache() = default;

Animation* AnimationCache::getAnimation(const std::string& name) const
{
    return _animations.at(name);
}

} // namespace qf
