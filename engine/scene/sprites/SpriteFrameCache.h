#pragma once

#include "core/base/Map.h"
#include "core/base/Ref.h"

#include <string>

namespace qf {

class SpriteFrame;
class Texture2D;

// The process-wide registry of sprite frames by name (retained). Main thread only.
class SpriteFrameCache : public Ref {
public:
    // Created and initialised on first use.
    static SpriteFrameCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    bool init();

    // Stores the frame under the name, replacing (releasing) a frame stored there before.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no frame has the name. Not retained for the caller.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    void removeSpriteFrames();
    // Drops the frames held by nobody but the cache, with their nine-patch insets.
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    // Drops the frames whose texture it is.
    void removeSpriteFramesFromTexture(Texture2D* texture);

private:
    SpriteFrameCache();
    ~SpriteFrameCache() override;

    Map<std::string, SpriteFrame*> _spriteFrames;
};

} // namespace qf
