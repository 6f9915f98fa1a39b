#pragma once

#include "core/base/Map.h"
#include "core/base/Ref.h"

#include <string>

namespace qf {

class Animation;

// The process-wide registry of frame animations by name (retained). Nothing adds animations to it,
// so every lookup answers null. Main thread only.
class AnimationCache : public Ref {
public:
    // Created on first use.
    static AnimationCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    AnimationCache();
    ~AnimationCache() override;

    // Null when no animation has the name; not retained for the caller.
    Animation* getAnimation(const std::string& name) const;

private:
    Map<std::string, Animation*> _animations;
};

} // namespace qf
