#pragma once

#include "core/base/Ref.h"

#include <string>

namespace qf {

class Animation;

// The process-wide registry of frame animations by name. Main thread only.
class AnimationCache : public Ref {
public:
    // Created on first use.
    static AnimationCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    Animation* getAnimation(const std::string& name);

private:
    AnimationCache();
    ~AnimationCache() override;
};

} // namespace qf
