#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/math/Vec2.h"
#include "scene/Node.h"

namespace qf {

// The ratio and offset of one child of a parallax node (the child is not retained).
class PointObject : public Ref {
public:
    // Autoreleased; null when allocation fails.
    static PointObject* create(const Vec2& ratio, const Vec2& offset);

    PointObject() = default;
    bool initWithPoint(const Vec2& ratio, const Vec2& offset);

    const Vec2& getRatio() const { return _ratio; }
    void setRatio(const Vec2& ratio) { _ratio = ratio; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    Node* getChild() const { return _child; }
    void setChild(Node* child) { _child = child; }

private:
    Vec2 _ratio;
    Vec2 _offset;
    Node* _child = nullptr;
};

// Moves each child by a fraction of its own movement: a child of ratio (0.5, 0.5) moves half as far on
// screen as the node. Children enter only through the ratio form of addChild and are repositioned at
// the visit whenever the node's absolute position (its position plus its ancestors', scales and
// rotations ignored) changed, or the camera it is drawn through (editor::CameraNode) moved: under a
// camera the ratios apply to where the node shows, so that a child of ratio (0.5, 0.5) moves half as far
// on screen as the camera scrolls the node.
class ParallaxNode : public Node {
public:
    // Autoreleased; null when allocation fails.
    static ParallaxNode* create();

    ParallaxNode();

    // Refused with a log line (as the ordinary addChild would) for a null child, one that already has a
    // parent, or this node or an ancestor.
    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    // The plain forms add nothing: children need a ratio and an offset.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    const Vector<PointObject*>& getParallaxArray() const { return _parallaxArray; }

private:
    Vec2 absolutePosition() const;
    void placeChildren(const Mat4& camera);

    // (−100, −100) at construction, so that the first visit places the children. Where the node
    // showed, through the camera's linear part of that time.
    Vec2 _lastPosition;
    float _lastCameraLinear[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    Vector<PointObject*> _parallaxArray;
};

} // namespace qf
