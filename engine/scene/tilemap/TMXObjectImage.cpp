/*
 * Builds the sprite of a tile object in one pass during construction. The gid selects the tileset,
 * the tileset gives the texture and pixel rectangle, and the object's data then sets scale,
 * rotation, flips and position.
 */
#include "scene/tilemap/TMXObjectImage.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/Texture2D.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObject.h"
#include "scene/tilemap/TMXTilesetTexture.h"

namespace qf {

TMXObjectImage::TMXObjectImage(TMXObject* container, TMXMapInfo* mapInfo)
    : _container(container)
{
    // Hidden first, so each early return of setupTile leaves the sprite invisible whatever the
    // object's own visibility says.
    setVisible(false);
    if (setupTile(mapInfo)) {
        setVisible(_container->getObjectVisible());
    }
}

TMXObjectImage::~TMXObjectImage() = default;

bool TMXObjectImage::setupTile(TMXMapInfo* mapInfo)
{
    const uint32_t gid = _container->getGid();
    if (gid == 0 || !mapInfo || !_director) {
        return false;
    }
    TMXTilesetInfo* tileset = tilesetOfGID(mapInfo->getTilesets(), gid);
    // The image collection was reported when the map was read.
    if (tileset && tileset->imageCollection) {
        return false;
    }
    Texture2D* texture = tileset ? tilesetTexture(tileset) : nullptr;
    if (!texture) {
        return false;
    }
    // A texture was found only through a tileset, so tileset is not null from here on.
    if (!tileset->hasTile(gid)) {
        log("TMXObjectImage: the tile %u is past the last tile of the tileset \"%s\"; the object shows nothing",
            gid & kTMXFlippedMask, tileset->name.c_str());
        return false;
    }

    const float scale = _director->getContentScaleFactor();
    const Rect rect = tileset->getRectForGID(gid);
    initWithTexture(texture, Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale,
                                  rect.size.height / scale));
    const Size& objectSize = _container->getObjectSize();
    // An empty tile rectangle would divide by zero. Both sizes are in pixels, so a 64 × 32 object
    // showing a 32 × 32 tile is scaled by 2 and 1.
    if (rect.size.width > 0 && rect.size.height > 0) {
        setScale(objectSize.width / rect.size.width, objectSize.height / rect.size.height);
    }
    setRotation(_container->getObjectRotation());
    setFlippedX((gid & kTMXTileHorizontalFlag) != 0);
    setFlippedY((gid & kTMXTileVerticalFlag) != 0);

    const Vec2& offset = _container->getOffset();
    switch (mapInfo->getOrientation()) {
    case TMXOrientation::ORTHOGONAL:
    case TMXOrientation::HEXAGONAL:
    case TMXOrientation::STAGGERED:
        setAnchorPoint(Vec2::ZERO);
        // Flips y from the map's top to the group's bottom: with a group 320 points high, content
        // scale 2 and offset y 100, the sprite's lower edge sits at 270.
        setPosition(offset.x / scale, _container->getGroupSize().height - offset.y / scale);
        break;
    case TMXOrientation::ISOMETRIC: {
        // Object coordinates of isometric maps count tile heights along both axes.
        const Size& tileSize = mapInfo->getTileSize();
        const Size& mapSize = mapInfo->getMapSize();
        const float x = offset.x / tileSize.height;
        const float y = offset.y / tileSize.height;
        setAnchorPoint(Vec2(0.5f, 0.0f));
        // With 64 × 32 tiles, a 10 × 10 map and content scale 1, offset (32, 64) is x 1 and y 2,
        // which gives (288, 272).
        setPosition(tileSize.width / 2 * (mapSize.height + x - y) / scale,
                    tileSize.height / 2 * (mapSize.width + mapSize.height - x - y) / scale);
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace qf
