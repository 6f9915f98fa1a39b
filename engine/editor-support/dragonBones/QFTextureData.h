#pragma once

// The engine's texture data of the DragonBones runtime: an atlas page keeps the engine texture of
// its image (one reference, so a game that empties the texture cache leaves the page drawable), a
// region keeps the sprite frame cut for it (one reference, given back when the region is cleared). Both live in the runtime's pools;
// returning one clears it. Main thread only.

#include "core/base/RefPtr.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

namespace qf {
class SpriteFrame;
class Texture2D;
} // namespace qf

namespace dragonBones {

class QFTextureData : public TextureData {
    BIND_CLASS_TYPE(QFTextureData)
public:
    qf::SpriteFrame* spriteFrame = nullptr; // owned (one reference), null until first drawn

    QFTextureData();
    ~QFTextureData() override;

    // The region's rectangle in atlas pixels (the runtime keeps it in skeleton units).
    Rectangle regionInPixels() const;

protected:
    void _onClear() override;
};

class QFTextureAtlasData : public TextureAtlasData {
    BIND_CLASS_TYPE(QFTextureAtlasData)
public:
    qf::RefPtr<qf::Texture2D> texture; // one reference, given back when the page is cleared

    QFTextureAtlasData();
    ~QFTextureAtlasData() override;

    // A QFTextureData from its pool (the most recently returned) or new; null when allocation fails.
    TextureData* generateTexture() const override;

protected:
    void _onClear() override;
};

} // namespace dragonBones
