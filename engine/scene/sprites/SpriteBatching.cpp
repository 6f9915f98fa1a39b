// The sprite's part in batching: the dirty marks its transform setters leave for the batch node, its
// children's quads in the batch node's atlas, and the quad refresh the batch node asks for.

#include "scene/sprites/Sprite.h"

#include "renderer/TextureAtlas.h"
#include "scene/sprites/SpriteBatchNode.h"

namespace qf {

// The transform setters below end here once the node has its new value. While _recursiveDirty is
// set, further setters return at once, so five changes between two refreshes walk the subtree a
// single time. updateTransform clears the mark; without that, later changes would never reach the
// atlas.
void Sprite::markDirtyForBatch()
{
    if (_recursiveDirty) {
        return;
    }
    _recursiveDirty = true;
    setDirty(true);
    // The children's quads are stored in batch space and composed from this sprite's matrix, so
    // they go stale when it moves, although their own transforms did not change.
    if (!_children.empty()) {
        setDirtyRecursively(true);
    }
}

void Sprite::setScaleX(float scaleX)
{
    Node::setScaleX(scaleX);
    markDirtyForBatch();
}

void Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(scaleY);
    markDirtyForBatch();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markDirtyForBatch();
}

void Sprite::setScale(float scaleX, float scaleY)
{
    Node::setScale(scaleX, scaleY);
    markDirtyForBatch();
}

void Sprite::setPosition(const Vec2& position)
{
    Node::setPosition(position);
    markDirtyForBatch();
}

void Sprite::setPosition(float x, float y)
{
    Node::setPosition(x, y);
    markDirtyForBatch();
}

// The z does not come from the batch matrix alone: updateTransform hands _positionZ to
// setQuadPositions beside it, so a change of z needs a new quad too.
void Sprite::setPositionZ(float z)
{
    Node::setPositionZ(z);
    markDirtyForBatch();
}

void Sprite::setSkewX(float skewX)
{
    Node::setSkewX(skewX);
    markDirtyForBatch();
}

void Sprite::setSkewY(float skewY)
{
    Node::setSkewY(skewY);
    markDirtyForBatch();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    markDirtyForBatch();
}

// Visibility counts as a transform change because the batch node draws the whole atlas: a hidden
// sprite keeps its slot, and updateTransform has to collapse its quad and those of the sprites
// under it.
void Sprite::setVisible(bool visible)
{
    Node::setVisible(visible);
    markDirtyForBatch();
}

void Sprite::setRotation(float rotation)
{
    Node::setRotation(rotation);
    markDirtyForBatch();
}

void Sprite::setRotationSkewX(float rotationX)
{
    Node::setRotationSkewX(rotationX);
    markDirtyForBatch();
}

void Sprite::setRotationSkewY(float rotationY)
{
    Node::setRotationSkewY(rotationY);
    markDirtyForBatch();
}

// Batch node and dirty marks

SpriteBatchNode* Sprite::getBatchNode() const
{
    return _batchNode;
}

// Joining takes over the batch node's atlas but leaves _atlasIndex as it was. Leaving resets
// index, atlas and dirty marks together; a _recursiveDirty left set would make markDirtyForBatch
// ignore the next change.
void Sprite::setBatchNode(SpriteBatchNode* batchNode)
{
    _batchNode = batchNode;
    if (!_batchNode) {
        _atlasIndex = INDEX_NOT_INITIALIZED;
        _textureAtlas = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        // Back in node space, for the sprite's own draw.
        setQuadPositions(Mat4::IDENTITY, 0.0f);
    } else {
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = _batchNode->getTextureAtlas();
    }
}

void Sprite::setTextureAtlas(TextureAtlas* textureAtlas)
{
    _textureAtlas = textureAtlas;
}

bool Sprite::isDirty() const
{
    return _dirty;
}

void Sprite::setDirty(bool dirty)
{
    _dirty = dirty;
}

void Sprite::setDirtyRecursively(bool value)
{
    _recursiveDirty = value;
    setDirty(value);
    for (size_t index = 0; index < _children.size(); ++index) {
        if (auto* sprite = dynamic_cast<Sprite*>(_children.at(index))) {
            sprite->setDirtyRecursively(true);
        }
    }
}

// The flag also ends the recursion: a sprite already marked is taken to have marked its ancestors.
// For a sprite two levels below the batch node, the call marks it and then its parent, and stops
// before the batch node, which is told separately through reorderBatch.
void Sprite::setReorderChildDirtyRecursively()
{
    if (_reorderChildDirty) {
        return;
    }
    _reorderChildDirty = true;
    // Up to the batch node: every node between is a sprite of the batch.
    for (Node* node = _parent; node && node != _batchNode; node = node->getParent()) {
        auto* sprite = dynamic_cast<Sprite*>(node);
        if (!sprite) {
            break;
        }
        sprite->setReorderChildDirtyRecursively();
    }
}

// Children

void Sprite::addChild(Node* child, int localZOrder, int tag)
{
    if (!child) {
        return;
    }
    const bool reorderWasDirty = _reorderChildDirty;
    Node::addChild(child, localZOrder, tag);
    appendAddedChildToBatch(child, reorderWasDirty);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!child) {
        return;
    }
    const bool reorderWasDirty = _reorderChildDirty;
    Node::addChild(child, localZOrder, name);
    appendAddedChildToBatch(child, reorderWasDirty);
}

// Runs after Node::addChild, so the child's parent shows whether it was adopted. The callers read
// reorderWasDirty before the add, because the add sets the flag itself and would hide whether the
// ancestors had been marked earlier. A child that is not a sprite is passed on as null, which
// appendChild ignores.
void Sprite::appendAddedChildToBatch(Node* child, bool reorderWasDirty)
{
    // A child the node refused (it has another parent, or is an ancestor) gets no quad.
    if (!_batchNode || child->getParent() != this) {
        return;
    }
    _batchNode->appendChild(dynamic_cast<Sprite*>(child));
    if (!reorderWasDirty) {
        // Adding marked this sprite alone; the sprites up to the batch node must re-sort too.
        _reorderChildDirty = false;
        setReorderChildDirtyRecursively();
    }
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    if (!child) {
        return;
    }
    // The atlas slot is given up first, while the child is still linked here; after
    // Node::removeChild it may already be destroyed.
    if (_batchNode) {
        _batchNode->removeSpriteFromAtlas(dynamic_cast<Sprite*>(child));
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_batchNode) {
        for (size_t index = 0; index < _children.size(); ++index) {
            if (auto* sprite = dynamic_cast<Sprite*>(_children.at(index))) {
                _batchNode->removeSpriteFromAtlas(sprite);
            }
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder)
{
    // With the flag already set, the ancestors are taken to be marked, so a run of reorders before
    // one sort notifies them once.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    Node::sortAllChildren();
    // In a batch the sort goes down the subtree at once, because the batch node never visits its
    // children. A child sprite whose order is unchanged returns at its own flag.
    if (_batchNode) {
        for (size_t index = 0; index < _children.size(); ++index) {
            _children.at(index)->sortAllChildren();
        }
    }
}

// The quad in batch space

bool Sprite::writeQuadToAtlas()
{
    // The atlas and the index are public: a sprite set up by hand must not write outside the atlas.
    if (!_textureAtlas || _atlasIndex < 0 || _atlasIndex >= _textureAtlas->getCapacity()) {
        // The atlas stays untouched. With a capacity of 29, index 28 is the last one accepted.
        return false;
    }
    _textureAtlas->updateQuad(&_quad, _atlasIndex);
    return true;
}

// A parent has to be refreshed before its children, since a child reads the parent's
// _shouldBeHidden and _transformToBatch here. With plain translations, a parent moved by (100, 50)
// and a child by (10, 0) give the child a batch matrix that moves by (110, 50).
void Sprite::updateTransform()
{
    if (isDirty()) {
        auto* parentSprite = dynamic_cast<Sprite*>(_parent);
        const bool parentInBatch = _parent && _parent != static_cast<Node*>(_batchNode);
        if (!_visible || (parentInBatch && parentSprite && parentSprite->_shouldBeHidden)) {
            // Four corners on one point make a quad without area: nothing is drawn, yet the slot
            // and the indexes of later sprites stay as they are.
            _quad.bl.position = _quad.br.position = _quad.tl.position = _quad.tr.position = Vec3();
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            if (!parentInBatch || !parentSprite) {
                // A direct child of the batch node has no sprite above it, so its node matrix
                // already is its batch matrix.
                _transformToBatch = getNodeToParentTransform();
            } else {
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            }
            setQuadPositions(_transformToBatch, _positionZ);
            setTextureCoords(_rect);
        }
        writeQuadToAtlas();
        _recursiveDirty = false;
        setDirty(false);
    }
    // Runs for a clean sprite too, as one below it may be dirty on its own, and comes last so that
    // the matrix and hidden flag above are current by then.
    Node::updateTransform();
}

} // namespace qf
