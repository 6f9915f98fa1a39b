#include "scene/ParallaxNode.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"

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
    const Vec2 position = absolutePosition();
    if (!position.equals(_lastPosition)) {
        for (PointObject* point : _parallaxArray) {
            point->getChild()->setPosition(parallaxPosition(position, point->getRatio(), point->getOffset()));
        }
        _lastPosition = position;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace qf
