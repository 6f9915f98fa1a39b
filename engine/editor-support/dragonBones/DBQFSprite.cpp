#include "editor-support/dragonBones/DBQFSprite.h"

#include "core/base/Director.h"
#include "renderer/Renderer.h"

#include <new>

namespace dragonBones {

DBQFSprite* DBQFSprite::create()
{
    auto* sprite = new (std::nothrow) DBQFSprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

DBQFSprite::~DBQFSprite() = default;

void DBQFSprite::draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (!_texture) {
        return;
    }
    if (_director->isCullingEnabled()) {
        qf::Mat4 meshBox = transform;
        meshBox.translate(_polyInfo.rect.origin.x, _polyInfo.rect.origin.y, 0.0f);
        renderer->updateVisibility(meshBox, _contentSize, flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY),
                                   &_insideBounds, &_insideBoundsView);
        if (!_insideBounds) {
            return;
        }
    } else {
        _insideBounds = true;
    }
    _trianglesCommand.init(_globalZOrder, _texture.get(), _glProgramState.get(), _blendFunc, _polyInfo.triangles,
                           transform, flags);
    renderer->addCommand(&_trianglesCommand);
}

} // namespace dragonBones
