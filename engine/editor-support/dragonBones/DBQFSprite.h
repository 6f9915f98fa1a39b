#pragma once

// The sprite of every DragonBones slot's image and mesh display: a plain sprite whose culling test
// takes the box of the drawn vertices (the mesh's bounds, at the polygon's rectangle origin) rather
// than a box at the node's origin, found again whenever that box changes. Main thread only.

#include "scene/sprites/Sprite.h"

namespace dragonBones {

class DBQFSprite : public qf::Sprite {
public:
    // Autoreleased, showing the engine's white texture; null when allocation or init fails.
    static DBQFSprite* create();

    ~DBQFSprite() override;

    // The sprite's own polygon info, rewritten in place by the slot's mesh update.
    qf::PolygonInfo& getMutablePolygonInfo() { return _polyInfo; }
    bool isInsideBounds() const { return _insideBounds; }

    void draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags) override;

private:
    // Where the box culled last started, in the node's space.
    qf::Vec2 _culledBoxOrigin;
};

} // namespace dragonBones
