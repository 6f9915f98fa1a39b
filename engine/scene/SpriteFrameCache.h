#pragma once

#include "core/base/Ref.h"

namespace qf {

// The process-wide registry of sprite frames by name. Main thread only.
class SpriteFrameCache : public Ref {
public:
    // Created and initialised on first use.
    static SpriteFrameCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    bool init();
    // Drops the frames held by nobody but the cache.
    void removeUnusedSpriteFrames();

private:
    SpriteFrameCache();
    ~SpriteFrameCache() override;
};

} // namespace qf
