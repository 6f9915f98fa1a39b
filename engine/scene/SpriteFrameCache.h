#pragma once

#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "core/base/Value.h"

#include <set>
#include <string>

namespace qf {

class SpriteFrame;
class Texture2D;

// The process-wide registry of sprite frames by name (retained), with aliases that name frames too,
// and the sheet files already loaded (as their callers named them). Main thread only.
class SpriteFrameCache : public Ref {
public:
    // Created and initialised on first use.
    static SpriteFrameCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    bool init();

    // Stores the frame under the name, replacing (releasing) a frame stored there before.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    // The frame stored under the name, else under the frame name the alias stands for; null when
    // neither is known. Not retained for the caller.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    // Every frame, alias and loaded sheet name goes.
    void removeSpriteFrames();
    // Drops the frames held by nobody but the cache (and their nine-patch insets); when any went,
    // no sheet counts as loaded any more.
    void removeUnusedSpriteFrames();
    // By name, or by the frame name an alias stands for; no sheet counts as loaded any more.
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromTexture(Texture2D* texture);

private:
    SpriteFrameCache();
    ~SpriteFrameCache() override;

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases;
    std::set<std::string> _loadedFileNames;
};

} // namespace qf
