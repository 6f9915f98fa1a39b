/*
 * Creates the sprite and draws it only when the box of its vertices is in view. Each draw places
 * that box, has the renderer refresh the visibility if something moved, and queues one triangles
 * command. The box origin from the last culling test is kept between draws to notice a move that
 * the node's flags do not show.
 */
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
        // With a rectangle origin of (-20, 5), the tested box starts 20 left of and 5 above the
        // node's origin.
        meshBox.translate(_polyInfo.rect.origin.x, _polyInfo.rect.origin.y, 0.0f);
        // A display switch (mesh to image or back) or a mesh update may move the box without moving
        // the node or changing its size.
        const bool boxMoved = !_polyInfo.rect.origin.equals(_culledBoxOrigin);
        _culledBoxOrigin = _polyInfo.rect.origin;
        renderer->updateVisibility(meshBox, _contentSize,
                                   boxMoved || (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY)),
                                   &_insideBounds, &_insideBoundsView);
        if (!_insideBounds) {
            return;
        }
    } else {
        // Clears a false left by an earlier culled draw, which isInsideBounds would otherwise go
        // on returning.
        _insideBounds = true;
    }
    qf::TrianglesCommand& command = renderer->commandForVisit(_trianglesCommand);
    command.init(_globalZOrder, _texture.get(), _glProgramState.get(), _blendFunc, _polyInfo.triangles, transform,
                 flags);
    command.setOwner(this);
    renderer->addCommand(&command);
}

} // namespace dragonBones
