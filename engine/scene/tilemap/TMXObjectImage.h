#pragma once

#include "scene/sprites/Sprite.h"

namespace qf {

class TMXMapInfo;
class TMXObject;

// Shows a tile object: the tile of its gid from the map's tilesets, scaled to the object's size and
// flipped by the gid's horizontal and vertical flags. An object whose tile or texture cannot be found
// gets an empty, invisible sprite. Main thread only.
class TMXObjectImage : public Sprite {
public:
    // container: the object shown (not retained; it owns this node).
    TMXObjectImage(TMXObject* container, TMXMapInfo* mapInfo);
    ~TMXObjectImage() override;

    TMXObject* getContainer() const { return _container; }

private:
    // False when the object shows no tile.
    bool setupTile(TMXMapInfo* mapInfo);

    TMXObject* _container;
};

} // namespace qf
