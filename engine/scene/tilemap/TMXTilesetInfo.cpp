/*
 * Converts global tile numbers into tilesets, tile counts and pixel rectangles, using the fields
 * of the parsed record. tilesetOfGID picks a tileset by first GID alone, so hasTile is the check
 * that a number also lies within its count. Results can change once imageSize is filled in.
 */
#include "scene/tilemap/TMXTilesetInfo.h"

#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qf {

TMXTilesetInfo::TMXTilesetInfo() = default;

TMXTilesetInfo::~TMXTilesetInfo() = default;

Rect TMXTilesetInfo::getRectForGID(uint32_t gid) const
{
    // The number must not be below firstGid, or the unsigned subtraction wraps to a huge index.
    const uint32_t tile = (gid & kTMXFlippedMask) - static_cast<uint32_t>(firstGid);
    const float strideX = tileSize.width + static_cast<float>(spacing);
    const float strideY = tileSize.height + static_cast<float>(spacing);
    // The margin is subtracted once: the last column needs no spacing after it.
    const float fitting =
        strideX > 0 ? (imageSize.width - static_cast<float>(margin) + static_cast<float>(spacing)) / strideX : 0;
    // At least one column, so the division and remainder below never divide by zero.
    const uint32_t columns = fitting >= 1 ? truncateToUnsigned(fitting) : 1;
    // With 32-pixel tiles, margin 2, spacing 2 and an image 136 wide, the stride is 34 and (136 -
    // 2 + 2) / 34 gives 4 columns; index 5 is column 1, row 1, at (36, 36).
    return Rect(static_cast<float>(margin) + strideX * static_cast<float>(tile % columns),
                static_cast<float>(margin) + strideY * static_cast<float>(tile / columns), tileSize.width,
                tileSize.height);
}

uint32_t TMXTilesetInfo::getTileCount() const
{
    const float strideX = tileSize.width + static_cast<float>(spacing);
    const float strideY = tileSize.height + static_cast<float>(spacing);
    const auto fitting = [this](float side, float stride) {
        const float count = stride > 0 ? (side - static_cast<float>(margin) + static_cast<float>(spacing)) / stride : 0;
        return count >= 1 ? truncateToUnsigned(count) : 0u;
    };
    uint32_t count = statedTileCount;
    if (imageSize.width > 0 && imageSize.height > 0) {
        // Multiplied in 64 bits, since two large 32-bit counts could overflow.
        const uint64_t inImage =
            uint64_t{fitting(imageSize.width, strideX)} * uint64_t{fitting(imageSize.height, strideY)};
        // An image smaller than one tile still shows its one (clipped) tile, as getRectForGID places it.
        const uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(inImage, 1), UINT32_MAX));
        // The smaller count wins: 12 tiles in the image and 20 stated give 12, while 10 stated
        // give 10.
        count = count > 0 ? std::min(count, whole) : whole;
    }
    return count;
}

bool TMXTilesetInfo::hasTile(uint32_t gid) const
{
    const uint32_t masked = gid & kTMXFlippedMask;
    const auto first = static_cast<uint32_t>(firstGid);
    if (imageCollection || masked < first) {
        return false;
    }
    const uint32_t count = getTileCount();
    // With first GID 101 and 12 tiles, 112 passes and 113 does not.
    return count == 0 || masked - first < count;
}

TMXTilesetInfo* tilesetOfGID(const Vector<TMXTilesetInfo*>& tilesets, uint32_t gid)
{
    // Relies on first GIDs in rising order.
    for (auto candidate = tilesets.rbegin(); candidate != tilesets.rend(); ++candidate) {
        if (*candidate && static_cast<uint32_t>((*candidate)->firstGid) <= (gid & kTMXFlippedMask)) {
            return *candidate;
        }
    }
    return nullptr;
}

} // namespace qf
