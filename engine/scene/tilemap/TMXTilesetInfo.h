#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstdint>
#include <string>

namespace qf {

// One tileset of a TMX map: tiles cut from one image, owning the global tile numbers from firstGid
// upward. A plain record filled by the map parser; main thread only.
class TMXTilesetInfo : public Ref {
public:
    TMXTilesetInfo();
    ~TMXTilesetInfo() override;

    // The tile's rectangle in the image, in pixels, y from the top; the flag bits of gid are ignored.
    // An image not yet loaded, or narrower than one tile, counts as one column.
    Rect getRectForGID(uint32_t gid) const;
    // How many tiles the tileset has: the whole tiles its image holds, and no more than the count
    // the tileset states; 0 while neither is known (no count stated, no image loaded yet).
    uint32_t getTileCount() const;
    // Whether gid (flag bits ignored) is one of the tileset's tiles; while the count is unknown,
    // every number from the first GID up counts. Never for an image collection.
    bool hasTile(uint32_t gid) const;

    std::string name;
    int firstGid = 0;
    Size tileSize;   // pixels
    int spacing = 0; // pixels between tiles
    int margin = 0;  // pixels around the tiles
    Vec2 tileOffset; // pixels
    std::string imagePath;   // resolved against the map's folder; empty for an image collection
    Size imageSize;          // pixels; zero until a texture is loaded
    std::string imageSource; // as written
    // The image's colour key ("trans", as written: "rrggbb"), drawn transparent; empty for none.
    std::string transparentColor;
    uint32_t statedTileCount = 0; // "tilecount" as written; 0 when absent
    // Every tile its own image instead of a cell of one: not drawn, so it has no tiles to show.
    bool imageCollection = false;
};

// The tileset gid (flag bits ignored) belongs to: the last one whose first GID it reaches; null
// for none.
TMXTilesetInfo* tilesetOfGID(const Vector<TMXTilesetInfo*>& tilesets, uint32_t gid);

} // namespace qf
