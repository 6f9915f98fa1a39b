#pragma once

#include "core/math/Vec2.h"
#include "scene/label/TTFConfig.h"

#include <string>

namespace qf {

class FontAtlas;
class SpriteFrame;
class Texture2D;

// Shares font atlases between labels: one atlas per key, its users counted by its reference count (the
// cache holds none of its own). Every atlas returned carries one reference for the caller, who gives
// it back with releaseAtlas. Null when the font or its atlas cannot be made (nothing is stored then).
// An atlas made from a file that an asset update replaced is forgotten (its labels keep it): the next
// one reads the new file. Static functions only; main thread only.
class FontAtlasCache {
public:
    // Keyed by size, outline and path ("df " first for distance fields, which an outline turns off).
    static FontAtlas* getTTFAtlas(const TTFConfig& config);
    // Keyed by the image offset, the frame and its texture, and the description itself.
    static FontAtlas* getBitmapFontAtlas(const std::string& description, SpriteFrame* spriteFrame,
                                         const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getCharMapAtlas(const std::string& plistFile);
    static FontAtlas* getCharMapAtlas(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    static FontAtlas* getCharMapAtlas(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);

    // Gives one reference back; the entry goes with the last user. False for null and for an atlas the
    // cache no longer holds (its reference is still given back).
    static bool releaseAtlas(FontAtlas* atlas);
    // Empties the cache, then purges the textures of every atlas it held (their labels ask again and
    // get new atlases). The atlases live as long as labels hold them.
    static void purgeCachedData();
};

} // namespace qf
