#include "editor-support/dragonBones/DBQFSprite.h"

#include "core/base/Director.h"
#include "editor/CameraNode.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cmath>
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
        if (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY)) {
            _insideBounds = checkVisibility(transform);
        }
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

bool DBQFSprite::checkVisibility(const qf::Mat4& transform) const
{
    qf::Rect visible;
    const editor::CameraNode* camera = editor::CameraNode::getInstance();
    if (camera != nullptr && camera->getVisitDepth() > 0) {
        visible = camera->getVisibleRect();
    } else {
        visible = qf::Rect(_director->getVisibleOrigin(), _director->getVisibleSize());
    }
    const float hx = _contentSize.width * 0.5f;
    const float hy = _contentSize.height * 0.5f;
    qf::Vec3 centre;
    transform.transformVector(hx + _polyInfo.rect.origin.x, hy + _polyInfo.rect.origin.y, 0.0f, 1.0f, &centre);

    // Into window coordinates through the projection.
    const qf::Mat4& projection = _director->getMatrix(qf::Director::MatrixStackKind::PROJECTION);
    qf::Vec4 clip;
    projection.transformVector(qf::Vec4(centre.x, centre.y, centre.z, 1.0f), &clip);
    const qf::Size& win = _director->getWinSize();
    const float x = clip.w != 0.0f ? win.width * (clip.x / clip.w + 1.0f) * 0.5f : centre.x;
    const float y = clip.w != 0.0f ? win.height * (clip.y / clip.w + 1.0f) * 0.5f : centre.y;

    const float* m = transform.m;
    const float wshw = std::max(std::fabs(hx * m[0] - hy * m[4]), std::fabs(hx * m[0] + hy * m[4]));
    const float wshh = std::max(std::fabs(hx * m[1] - hy * m[5]), std::fabs(hx * m[1] + hy * m[5]));
    visible.origin.x -= wshw;
    visible.origin.y -= wshh;
    visible.size.width += 2 * wshw;
    visible.size.height += 2 * wshh;
    return visible.containsPoint(qf::Vec2(x, y));
}

} // namespace dragonBones
