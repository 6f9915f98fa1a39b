/*
 * Draws many sprites that share one texture as a single batch command. Added sprites and their
 * sprite descendants get quads at the end of the texture atlas. A sprite's atlas index links its
 * quad to its entry in _descendants, so code that moves one has to move the other. During a visit,
 * sortAllChildren first puts quads into drawing order, then draw lets the sprites refresh them and
 * queues the command. Removal detaches sprites from the batch before the node lets go of them.
 */
#include "scene/sprites/SpriteBatchNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "core/base/StringUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <new>

namespace qf {

// Creation

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int capacity)
{
    return createAutoreleased<SpriteBatchNode>(
        [=](SpriteBatchNode* batchNode) { return batchNode->initWithTexture(texture, capacity); });
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, int capacity)
{
    return createAutoreleased<SpriteBatchNode>(
        [&](SpriteBatchNode* batchNode) { return batchNode->initWithFile(fileImage, capacity); });
}

SpriteBatchNode::SpriteBatchNode() = default;

SpriteBatchNode::~SpriteBatchNode()
{
    // The children outlive this body (the node's destructor releases them): sprites kept alive
    // elsewhere must not point at a batch node that is gone.
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
}

std::string SpriteBatchNode::getDescription() const
{
    return StringUtils::format("<SpriteBatchNode | tag = %d>", _tag);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int capacity)
{
    if (!texture) {
        return false;
    }
    _blendFunc = blendFuncForTexture(texture);
    // A capacity of 0 or less selects the default; init() relies on this by passing 0.
    if (capacity < 1) {
        capacity = DEFAULT_CAPACITY;
    }
    setTextureAtlas(TextureAtlas::createWithTexture(texture, capacity));
    if (!_textureAtlas) {
        return false;
    }
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, int capacity)
{
    // A missing director or a failed load both end as a null texture, which initWithTexture turns
    // into false.
    Texture2D* texture = _director ? _director->getTextureCache()->addImage(fileImage) : nullptr;
    return initWithTexture(texture, capacity);
}

bool SpriteBatchNode::init()
{
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return false;
    }
    texture->autorelease();
    return initWithTexture(texture, 0);
}

void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    // Must run before the assignment below, because getTexture() still reads the old atlas here
    // and the old texture's tie has to be replaced.
    retieScriptObjects(this, getTexture(), textureAtlas ? textureAtlas->getTexture() : nullptr, TieReason::Texture,
                       keepScriptObjects);
    _textureAtlas = textureAtlas;
}

// Texture and blending

Texture2D* SpriteBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas) {
        return;
    }
    retieScriptObjects(this, getTexture(), texture, TieReason::Texture, keepScriptObjects);
    _textureAtlas->setTexture(texture);
    // Runs after the atlas has the new texture, since the blend function is derived from
    // getTexture().
    updateBlendFunc();
}

// Overwrites whatever blend function was set before, so a custom one has to be set again after
// setTexture. Opacity scales the colour channels only when the blend function is the premultiplied
// one.
void SpriteBatchNode::updateBlendFunc()
{
    _blendFunc = blendFuncForTexture(getTexture());
    setOpacityModifyRGB(_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED);
}

// Children

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag)
{
    if (isSprite(child)) {
        Node::addChild(child, localZOrder, tag);
        adoptChild(child);
    }
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (isSprite(child)) {
        Node::addChild(child, localZOrder, name);
        adoptChild(child);
    }
}

// Null is refused silently, any other node that is not a sprite with a log line. The static_cast
// in adoptChild depends on this check having passed.
bool SpriteBatchNode::isSprite(Node* child)
{
    if (child && !dynamic_cast<Sprite*>(child)) {
        log("SpriteBatchNode: only sprites can be children of a batch node");
        return false;
    }
    return child != nullptr;
}

void SpriteBatchNode::adoptChild(Node* child)
{
    // A child the node refused (it has another parent, or is an ancestor) gets no quad.
    if (child->getParent() == this) {
        appendChild(static_cast<Sprite*>(child));
    }
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child || child->getParent() != this) {
        return;
    }
    // Done while the node still holds the child: removing it from the node may release the last
    // reference, and the sprite and its children are still read here.
    removeSpriteFromAtlas(dynamic_cast<Sprite*>(child));
    Node::removeChild(child, cleanup);
}

// The index is a position in the child list, not an atlas index.
void SpriteBatchNode::removeChildAtIndex(size_t index, bool cleanup)
{
    removeChild(_children.at(index), cleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // Covers nested sprites too, and runs before the node releases its children, while the
    // pointers in _descendants can still be followed.
    for (Sprite* sprite : _descendants) {
        sprite->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas) {
        _textureAtlas->removeAllQuads();
    }
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder)
{
    if (!child || localZOrder == child->getLocalZOrder()) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

// True makes the next sortAllChildren renumber the atlas; false cancels a pending renumbering and
// keeps the indices as they are.
void SpriteBatchNode::reorderBatch(bool reorder)
{
    _reorderChildDirty = reorder;
}

// The atlas

bool SpriteBatchNode::increaseAtlasCapacity()
{
    const int capacity = _textureAtlas->getCapacity();
    // Grows by about a third: 29 becomes 30 * 4 / 3 = 40. The added 1 keeps tiny atlases growing,
    // as 1 becomes 2, where 1 * 4 / 3 would stay 1. The 64-bit arithmetic keeps the multiplication
    // from overflowing.
    const int grown = static_cast<int>((static_cast<int64_t>(capacity) + 1) * 4 / 3);
    if (!_textureAtlas->resizeCapacity(grown)) {
        log("SpriteBatchNode: the texture atlas could not grow to %d quads", grown);
        return false;
    }
    return true;
}

// Adds the sprite, then its sprite children depth first, at the end of the atlas. That is order of
// arrival rather than drawing order, hence the reorder flag. The dirty flag makes the next
// updateTransform recompute the quad, which is inserted here as it stands.
void SpriteBatchNode::appendChild(Sprite* sprite)
{
    if (!sprite || !_textureAtlas) {
        return;
    }
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    // When a full atlas cannot grow, the sprite leaves batch mode again, and the return also skips
    // its children, so none of that subtree gets a quad.
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
        sprite->setBatchNode(nullptr);
        return;
    }
    _descendants.push_back(sprite);
    const int index = static_cast<int>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);

    const Vector<Node*>& children = sprite->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        appendChild(dynamic_cast<Sprite*>(children.at(i)));
    }
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    if (!sprite) {
        return;
    }
    // A sprite that never got a quad (or lost it) must not take another sprite's. Without an atlas
    // there is no quad, but the sprite still leaves batch mode: it must not keep pointing here.
    const int atlasIndex = sprite->getAtlasIndex();
    if (_textureAtlas && atlasIndex >= 0 && atlasIndex < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuadAtIndex(atlasIndex);
    }
    sprite->setBatchNode(nullptr);

    const auto found = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (found != _descendants.end()) {
        // Later sprites step down by one to follow their quads: with indices 0 to 4, removing 2
        // turns 3 and 4 into 2 and 3.
        for (auto later = found + 1; later != _descendants.end(); ++later) {
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        }
        _descendants.erase(found);
    }

    // The children come last and read their indices afresh, already lowered by the loop above.
    // With a parent at 1 and its child at 2, the child is at 1 by the time its own quad is
    // removed.
    const Vector<Node*>& children = sprite->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        removeSpriteFromAtlas(dynamic_cast<Sprite*>(children.at(i)));
    }
}

// Gives the sprite a quad at a chosen index without entering it in the child list or in
// _descendants.
void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int index)
{
    if (!sprite || !_textureAtlas || index < 0) {
        return;
    }
    // One growth step may not reach the index: from capacity 29, index 50 takes two, to 40 and
    // then 54. A failed step leaves the sprite untouched.
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        if (!increaseAtlasCapacity()) {
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // updateTransform refreshes only a dirty quad, and needs the batch node and index set above to
    // know where to write it.
    sprite->setDirty(true);
    sprite->updateTransform();
}

// Here z serves as both the atlas index and the local z order. The child goes before the first
// descendant whose index is at least z: with indices 3 and 8, a z of 5 lands between them.
SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int tag)
{
    if (!child) {
        return this;
    }
    child->setAtlasIndex(z);
    const auto before = std::find_if(_descendants.begin(), _descendants.end(),
                                     [z](const Sprite* sprite) { return sprite->getAtlasIndex() >= z; });
    _descendants.insert(before, child);
    // Calls the node's version directly, because this class's addChild would append a quad.
    // Clearing the flag afterwards keeps the next visit from renumbering the index just assigned.
    Node::addChild(child, z, tag);
    _reorderChildDirty = false;
    return this;
}

// Follows the last child at each level and returns the index stored in the sprite where that path
// ends, so the child lists must be sorted and the indices current.
int SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite)
{
    for (;;) {
        auto* last = dynamic_cast<Sprite*>(sprite->getChildren().back());
        if (!last) {
            return sprite->getAtlasIndex();
        }
        sprite = last;
    }
}

int SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite)
{
    for (;;) {
        auto* first = dynamic_cast<Sprite*>(sprite->getChildren().front());
        if (!first) {
            return sprite->getAtlasIndex();
        }
        sprite = first;
    }
}

// Computes an index from the neighbours without changing anything. Directly below the batch node,
// a sprite follows its previous sibling's subtree, or gets 0 if it is first.
int SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z)
{
    if (!sprite || !sprite->getParent()) {
        return 0;
    }
    Node* parent = sprite->getParent();
    const Vector<Node*>& siblings = parent->getChildren();
    const std::ptrdiff_t position = siblings.getIndex(sprite);
    auto* previous = position >= 1 ? dynamic_cast<Sprite*>(siblings.at(static_cast<size_t>(position - 1))) : nullptr;

    if (parent == this) {
        return position <= 0 || !previous ? 0 : highestAtlasIndexInChild(previous) + 1;
    }
    auto* parentSprite = dynamic_cast<Sprite*>(parent);
    if (!parentSprite) {
        return 0;
    }
    if (position <= 0 || !previous) {
        // A first child with negative z takes the parent's own index, since it is drawn beneath
        // it: for a parent at 4, z -1 gives 4 and z 0 gives 5.
        return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
    }
    // Siblings on the same side of the parent follow one another; otherwise the sprite is the
    // first one above the parent and comes right after it.
    if ((previous->getLocalZOrder() < 0) == (z < 0)) {
        return highestAtlasIndexInChild(previous) + 1;
    }
    return parentSprite->getAtlasIndex() + 1;
}

// Numbers the subtree in drawing order and returns the next free index. Starting at 0, a sprite
// with children at z -1 and 2 gets 1, the children 0 and 2, and the result is 3. A batch node
// passed as parent takes no number itself. Quads and _descendants are not moved.
int SpriteBatchNode::rebuildIndexInOrder(Node* parent, int index)
{
    const Vector<Node*>& children = parent->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        auto* child = dynamic_cast<Sprite*>(children.at(i));
        if (child && child->getLocalZOrder() < 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    if (auto* sprite = dynamic_cast<Sprite*>(parent)) {
        sprite->setAtlasIndex(index);
        ++index;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        auto* child = dynamic_cast<Sprite*>(children.at(i));
        if (child && child->getLocalZOrder() >= 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    return index;
}

// Atlas order

void SpriteBatchNode::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    Node::sortAllChildren();
    int index = 0;
    for (size_t i = 0; i < _children.size(); ++i) {
        // Nested lists must be sorted before any index is handed out, because updateAtlasIndex
        // expects children with negative z to come first.
        _children.at(i)->sortAllChildren();
    }
    for (size_t i = 0; i < _children.size(); ++i) {
        // insertChildBefore bypasses addChild: only sprites have quads.
        if (auto* sprite = dynamic_cast<Sprite*>(_children.at(i))) {
            updateAtlasIndex(sprite, &index);
        }
    }
    _reorderChildDirty = false;
}

// Places the sprite between its children with negative z and the rest, advancing the shared index
// through the recursion.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int* index)
{
    const Vector<Node*>& children = sprite->getChildren();
    if (children.empty()) {
        placeAtIndex(sprite, index);
        return;
    }
    bool needsPlacing = true;
    if (children.front()->getLocalZOrder() >= 0) {
        placeAtIndex(sprite, index);
        needsPlacing = false;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        Node* child = children.at(i);
        if (needsPlacing && child->getLocalZOrder() >= 0) {
            placeAtIndex(sprite, index);
            needsPlacing = false;
        }
        // Only sprites have quads; a batched sprite may still hold other nodes as children.
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(childSprite, index);
        }
    }
    // All children have negative z, so the sprite is drawn after them.
    if (needsPlacing) {
        placeAtIndex(sprite, index);
    }
}

// Slots below *index are already final. To turn A, B, C into C, A, B: C swaps with A, giving C, B,
// A; A then swaps with B, giving C, A, B; B is already in place.
void SpriteBatchNode::placeAtIndex(Sprite* sprite, int* index)
{
    const int oldIndex = sprite->getAtlasIndex();
    sprite->setAtlasIndex(*index);
    if (oldIndex != *index) {
        swap(oldIndex, *index);
    }
    ++*index;
}

void SpriteBatchNode::swap(int oldIndex, int newIndex)
{
    const int count = static_cast<int>(_descendants.size());
    // A sprite without a quad can carry an index of -1, which has no slot to exchange.
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count) {
        return;
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // Must precede the swap of the entries: at this point newIndex still holds the displaced
    // sprite, which has to learn its new slot.
    _descendants[newIndex]->setAtlasIndex(oldIndex);
    std::swap(_descendants[oldIndex], _descendants[newIndex]);
}

// Drawing

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    beginVisit(renderer);
    // Settles the indices before draw, where the sprites write their quads by index. Children are
    // not visited one by one; draw reaches them through updateTransform.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }
    draw(renderer, _modelViewTransform, flags);
    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    endVisit(renderer);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->updateTransform();
    }
    // Without a renderer the quads have still been refreshed, but nothing is queued.
    if (renderer) {
        BatchCommand& command = renderer->commandForVisit(_batchCommand);
        command.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
        // Draws the atlas as it is (a tile layer's earlier frame may have streamed through it).
        command.setQuadStreamer(nullptr);
        command.setOwner(this);
        renderer->addCommand(&command);
    }
}

} // namespace qf
