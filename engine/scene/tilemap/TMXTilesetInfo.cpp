#include "scene/tilemap/TMXTilesetInfo.h"

#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"

namespace qf {

TMXTilesetInfo::TMXTilesetInfo() = default;

TMXTilesetInfo::~TMXTilesetInfo() = default;

Rect TMXTilesetInfo::getRectForGID(uint32_t gid) const
{
    const uint32_t tile = (gid & kTMXFlippedMask) - static_cast<uint32_t>(firstGid);
    const float strideX = tileSize.width + static_cast<float>(spacing);
    const float strideY = tileSize.height + static_cast<float>(spacing);
    // The margin is subtracted once: the last column needs no spacing after it.
    const float fitting =
        strideX > 0 ? (imageSize.width - static_cast<float>(margin) + static_cast<float>(spacing)) / strideX : 0;
    const uint32_t columns = fitting >= 1 ? truncateToUnsigned(fitting) : 1;
    return Rect(static_cast<float>(margin) + strideX * static_cast<float>(tile % columns),
                static_cast<float>(margin) + strideY * static_cast<float>(tile / columns), tileSize.width,
                tileSize.height);
}

} // namespace qf
