/*
 * Turns a node's position, rotation, scale, skew and anchor point into its matrix to the parent,
 * and converts points between node and world space. The matrix is cached: getNodeToParentTransform
 * rebuilds it only when _transformDirty is set, by a short path for nodes that just scale and move
 * and a longer one for the rest. World transforms are not cached but multiplied together up the
 * chain of parents at each call, and the point conversions are built on them.
 */
#include "scene/Node.h"

#include "core/events/Touch.h"
#include "core/math/MathUtil.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qf {

namespace {

// With w at 1 the translation column counts. The point is taken at z 0, and the z of the result is
// dropped.
Vec2 transformPoint(const Mat4& matrix, const Vec2& point)
{
    Vec3 result;
    matrix.transformVector(point.x, point.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Whether every value is 0 or -0, in one test of their bits with the signs shifted out.
template <typename... Floats>
bool allZero(Floats... values)
{
    // -0.0f has the bits 0x80000000, which the shift turns into 0, while 1.0f, 0x3F800000, leaves
    // 0x7F000000. One set bit in any value survives the or.
    return ((bitsOf(values) | ...) << 1) == 0;
}

AffineTransform affineOf(const Mat4& matrix)
{
    AffineTransform result;
    AffineTransformFromGLMatrix(matrix.m, result);
    return result;
}

} // namespace

void Node::updateRotationQuat()
{
    // Equal rotation skews are a plain turn about Z; unequal ones are a shear applied to the
    // matrix instead (see rebuildTransform).
    const float halfX = _rotationX * 0.5f * kDegreesToRadians;
    const float halfY = _rotationY * 0.5f * kDegreesToRadians;
    // Negated, so that positive angles turn clockwise with y pointing up. With both skews at 90
    // and no other turn, halfZ is −45 degrees, giving z = −0.707 and w = 0.707.
    const float halfZ = _rotationZ_X == _rotationZ_Y ? -(_rotationZ_X * 0.5f * kDegreesToRadians) : 0.0f;
    const float sx = std::sin(halfX);
    const float cx = std::cos(halfX);
    const float sy = std::sin(halfY);
    const float cy = std::cos(halfY);
    const float sz = std::sin(halfZ);
    const float cz = std::cos(halfZ);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = sx * cy * sz + cx * sy * cz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = sx * sy * sz + cx * cy * cz;
}

// The anchor point lands on the position; rotation, rotation skew and scale turn about it, and skew
// shears the node about its origin before the anchor offset is taken off.
void Node::rebuildTransform() const
{
    // Most nodes only scale and move: the same sums as below with the identity's ones and zeros, and
    // no skew, so the anchor offset comes off the position.
    if (allZero(_rotationQuat.x, _rotationQuat.y, _rotationQuat.z, _skewX, _skewY) && _rotationZ_X == _rotationZ_Y) {
        const float anchorX = _anchorPointInPoints.x * _scaleX;
        const float anchorY = _anchorPointInPoints.y * _scaleY;
        // With the anchor ignored, the position places the node's origin at scale 1: position 100
        // and anchor 20 give 120 − 20 = 100. At scale 2 it is 120 − 40 = 80, since scaling still
        // works about the anchor.
        Vec2 position = _ignoreAnchorPointForPosition ? _position + _anchorPointInPoints : _position;
        if (!_anchorPointInPoints.isZero()) {
            position.x -= anchorX;
            position.y -= anchorY;
        }
        float* m = _transform.m;
        _transform = Mat4::IDENTITY;
        m[0] = _scaleX;
        m[5] = _scaleY;
        m[10] = _scaleZ;
        // Adding and taking off the anchor looks idle, but it rounds as the sum in
        // rebuildTurnedTransform does. Without it a node could shift by a last bit when it changes
        // from one path to the other.
        m[12] = position.x + anchorX - anchorX;
        m[13] = position.y + anchorY - anchorY;
        m[14] = _positionZ;
        // Lets computeModelView take the cheaper product. It may be true only while the other
        // cells are those of the identity, as that product ignores them.
        _transformScalesAndMoves = true;
        _transformDirty = false;
        return;
    }
    rebuildTurnedTransform();
}

void Node::rebuildTurnedTransform() const
{
    float x = _position.x;
    float y = _position.y;
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    const float anchorX = _anchorPointInPoints.x * _scaleX;
    const float anchorY = _anchorPointInPoints.y * _scaleY;
    // With skew the offset has to go through the skewed matrix, so it waits until the end of this
    // method.
    if (!needsSkew && !_anchorPointInPoints.isZero()) {
        x -= anchorX;
        y -= anchorY;
    }

    float* m = _transform.m;
    // Most nodes never turn: their rotation is the identity, which needs no arithmetic.
    if (allZero(_rotationQuat.x, _rotationQuat.y, _rotationQuat.z)) {
        _transform = Mat4::IDENTITY;
    } else {
        Mat4::createRotation(_rotationQuat, &_transform);
    }
    if (_rotationZ_X != _rotationZ_Y) {
        const float radiansX = -_rotationZ_X * kDegreesToRadians;
        const float radiansY = -_rotationZ_Y * kDegreesToRadians;
        const float cosX = std::cos(radiansX);
        const float sinX = std::sin(radiansX);
        const float cosY = std::cos(radiansY);
        const float sinY = std::sin(radiansY);
        // Copies, because m[0], m[4] and m[8] are overwritten before the second row is worked out
        // from them. With _rotationZ_X 0 and _rotationZ_Y 90, the x axis goes to (0, −1) and the y
        // axis stays at (0, 1).
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
        m[0] = cosY * m0 - sinX * m1;
        m[4] = cosY * m4 - sinX * m5;
        m[8] = cosY * m8 - sinX * m9;
        m[1] = sinY * m0 + cosX * m1;
        m[5] = sinY * m4 + cosX * m5;
        m[9] = sinY * m8 + cosX * m9;
    }

    // translation(x + a) × rotation × translation(−a), written out: the rotation has no translation
    // of its own, so the product only fills the translation column.
    m[12] = x + anchorX - anchorX * m[0] - anchorY * m[4];
    m[13] = y + anchorY - anchorX * m[1] - anchorY * m[5];
    m[14] = _positionZ - anchorX * m[2] - anchorY * m[6];

    // Scaling comes after the translation column is filled and leaves it alone: anchorX and
    // anchorY already hold the scale.
    if (_scaleX != 1.0f) {
        m[0] *= _scaleX;
        m[1] *= _scaleX;
        m[2] *= _scaleX;
    }
    if (_scaleY != 1.0f) {
        m[4] *= _scaleY;
        m[5] *= _scaleY;
        m[6] *= _scaleY;
    }
    if (_scaleZ != 1.0f) {
        m[8] *= _scaleZ;
        m[9] *= _scaleZ;
        m[10] *= _scaleZ;
    }

    if (needsSkew) {
        Mat4 skew;
        // Only two cells are set, so this relies on a new Mat4 being the identity. A _skewX of 45
        // adds the whole x column to the y column, as tan 45° is 1.
        skew.m[1] = std::tan(_skewY * kDegreesToRadians);
        skew.m[4] = std::tan(_skewX * kDegreesToRadians);
        _transform.multiply(skew);
        if (!_anchorPointInPoints.isZero()) {
            const float px = _anchorPointInPoints.x;
            const float py = _anchorPointInPoints.y;
            // The anchor is unscaled here, because the columns it is multiplied with already carry
            // scale and skew.
            m[12] += -px * m[0] - py * m[4];
            m[13] += -px * m[1] - py * m[5];
        }
    }
    _transformScalesAndMoves = false;
    _transformDirty = false;
}

const Mat4& Node::getNodeToParentTransform() const
{
    if (_transformDirty) {
        rebuildTransform();
    }
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    return affineOf(getNodeToParentTransform());
}

// Parents are multiplied on the left, up to but not including ancestor, so the result is in the
// ancestor's space. A null ancestor, or one that is not on the chain, takes the walk past the root
// and gives the world transform.
Mat4 Node::getNodeToParentTransform(Node* ancestor) const
{
    Mat4 transform = getNodeToParentTransform();
    for (const Node* parent = _parent; parent && parent != ancestor; parent = parent->_parent) {
        transform = parent->getNodeToParentTransform() * transform;
    }
    return transform;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const
{
    AffineTransform transform = getNodeToParentAffineTransform();
    for (const Node* parent = _parent; parent && parent != ancestor; parent = parent->_parent) {
        // The transform applied first stands on the left here, the reverse of the matrix product
        // above.
        transform = AffineTransformConcat(transform, parent->getNodeToParentAffineTransform());
    }
    return transform;
}

void Node::setNodeToParentTransform(const Mat4& transform)
{
    _transform = transform;
    // A matrix from outside may turn or shear, so the short product must not be used for it. It
    // holds until the transform is next marked dirty and rebuilt from the fields.
    _transformScalesAndMoves = false;
    _transformDirty = false;
    _transformUpdated = true;
}

const Mat4& Node::getParentToNodeTransform() const
{
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    return affineOf(getParentToNodeTransform());
}

Mat4 Node::getNodeToWorldTransform() const
{
    return getNodeToParentTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    return getNodeToParentAffineTransform(nullptr);
}

Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    // Walks up the tree and inverts a matrix at each call; for many points, fetch
    // getWorldToNodeTransform once.
    return transformPoint(getWorldToNodeTransform(), worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return transformPoint(getNodeToWorldTransform(), nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // Measured from the anchor point: with the anchor at (20, 10), a world point that falls on it
    // gives (0, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation()) - _anchorPointInPoints;
}

Rect Node::getBoundingBox() const
{
    const Rect content(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    // The box is in the parent's space and covers this node's content only, not its children.
    // Content of 40 × 20 turned by 90 degrees gives a box of 20 × 40.
    return RectApplyAffineTransform(content, getNodeToParentAffineTransform());
}

} // namespace qf
