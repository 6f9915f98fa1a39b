#include "scene/ParallaxNode.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "scene/VisitCamera.h"

#include <cmath>

namespace qf {

namespace {

constexpr size_t kInitialParallaxCapacity = 5;

// Where a child of the given ratio and offset sits when the parallax node is at absolute position p.
Vec2 parallaxPosition(const Vec2& p, const Vec2& ratio, const Vec2& offset)
{
    return Vec2(p.x * ratio.x - p.x + offset.x, p.y * ratio.y - p.y + offset.y);
}

} // namespace

PointObject* PointObject::create(const Vec2& ratio, const Vec2& offset)
{
    return createAutoreleased<PointObject>([&](PointObject* made) { return made->initWithPoint(ratio, offset); });
}

bool PointObject::initWithPoint(const Vec2& ratio, const Vec2& offset)
{
    _ratio = ratio;
    _offset = offset;
    return true;
}

ParallaxNode* ParallaxNode::create()
{
    return createAutoreleased<ParallaxNode>([](ParallaxNode*) { return true; });
}

ParallaxNode::ParallaxNode()
    : _lastPosition(-100.0f, -100.0f)
    , _parallaxArray(kInitialParallaxCapacity)
{
}

void ParallaxNode::addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset)
{
    if (!acceptsNewChild(child)) {
        return;
    }
    PointObject* point = PointObject::create(ratio, offset);
    if (!point) {
        return;
    }
    point->setChild(child);
    _parallaxArray.pushBack(point);
    child->setPosition(parallaxPosition(absolutePosition(), ratio, offset));
    Node::addChild(child, localZOrder, child->getName());
}

void ParallaxNode::addChild(Node* /*child*/, int /*localZOrder*/, int /*tag*/)
{
    log("ParallaxNode: use addChild(child, z, ratio, offset) instead");
}

void ParallaxNode::addChild(Node* /*child*/, int /*localZOrder*/, const std::string& /*name*/)
{
    log("ParallaxNode: use addChild(child, z, ratio, offset) instead");
}

void ParallaxNode::removeChild(Node* child, bool cleanup)
{
    for (size_t index = 0; index < _parallaxArray.size(); ++index) {
        if (_parallaxArray.at(index)->getChild() == child) {
            _parallaxArray.erase(index);
            break;
        }
    }
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup)
{
    while (!_parallaxArray.empty()) {
        _parallaxArray.popBack();
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

Vec2 ParallaxNode::absolutePosition() const
{
    Vec2 position = _position;
    for (const Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
        position += ancestor->getPosition();
    }
    return position;
}

void ParallaxNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    placeChildren(VisitCamera::forVisitOf(this));
    Node::visit(renderer, parentTransform, parentFlags);
}

// Under a camera the node shows at camera · p, and that is what the ratios apply to: a child of ratio r
// is placed so that it shows at r × (camera · p) plus its offset through the camera's scale and turn.
// The offsets from that are on screen, so they are taken back through the camera's linear part.
void ParallaxNode::placeChildren(const Mat4& camera)
{
    const Vec2 world = absolutePosition();
    const float a = camera.m[0];
    const float b = camera.m[1];
    const float c = camera.m[4];
    const float d = camera.m[5];
    const Vec2 shown(a * world.x + c * world.y + camera.m[12], b * world.x + d * world.y + camera.m[13]);
    const float determinant = a * d - b * c;
    const bool linearChanged = a != _lastCameraLinear[0] || b != _lastCameraLinear[1] || c != _lastCameraLinear[2]
                               || d != _lastCameraLinear[3];
    if (shown.equals(_lastPosition) && !linearChanged) {
        return;
    }
    // A camera that cannot be inverted draws nothing under it: the children keep their places.
    if (!std::isfinite(determinant) || determinant == 0.0f || !std::isfinite(shown.x) || !std::isfinite(shown.y)) {
        return;
    }
    for (PointObject* point : _parallaxArray) {
        const Vec2 onScreen = parallaxPosition(shown, point->getRatio(), Vec2::ZERO);
        const Vec2 inNode((d * onScreen.x - c * onScreen.y) / determinant,
                          (a * onScreen.y - b * onScreen.x) / determinant);
        point->getChild()->setPosition(inNode + point->getOffset());
    }
    _lastPosition = shown;
    _lastCameraLinear[0] = a;
    _lastCameraLinear[1] = b;
    _lastCameraLinear[2] = c;
    _lastCameraLinear[3] = d;
}

} // namespace qf
