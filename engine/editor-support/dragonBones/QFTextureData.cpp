/*
 * Ties engine textures and cut sprite frames to pooled runtime data: clearing, whether by the pool
 * or a destructor, drops the engine reference, ready for reuse.
 */
#include "editor-support/dragonBones/QFTextureData.h"

#include "renderer/Texture2D.h"
#include "scene/sprites/SpriteFrame.h"

namespace dragonBones {

QFTextureData::QFTextureData()
{
    QFTextureData::_onClear();
}

QFTextureData::~QFTextureData()
{
    QFTextureData::_onClear();
}

void QFTextureData::_onClear()
{
    TextureData::_onClear();
    if (spriteFrame != nullptr) {
        spriteFrame->release();
        spriteFrame = nullptr;
    }
}

Rectangle QFTextureData::regionInPixels() const
{
    // The reverse of dividing by the atlas scale: at 0.5, a region 100 units wide covers 50
    // pixels. Scales of zero or less count as 1.
    const float scale = parent != nullptr && parent->scale > 0.f ? parent->scale : 1.f;
    return Rectangle{region.x * scale, region.y * scale, region.width * scale, region.height * scale};
}

QFTextureAtlasData::QFTextureAtlasData()
{
    QFTextureAtlasData::_onClear();
}

QFTextureAtlasData::~QFTextureAtlasData()
{
    QFTextureAtlasData::_onClear();
}

void QFTextureAtlasData::_onClear()
{
    TextureAtlasData::_onClear();
    texture.reset();
}

TextureData* QFTextureAtlasData::generateTexture() const
{
    return BaseObject::borrowObject<QFTextureData>();
}

} // namespace dragonBones
