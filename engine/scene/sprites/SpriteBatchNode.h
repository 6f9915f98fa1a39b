#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "renderer/BatchCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <string>
#include <vector>

namespace qf {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws many sprites of one texture with one command: every sprite below it (children, grandchildren
// and so on, all Sprite objects of the batch node's texture) keeps its quad in the batch node's
// texture atlas, and the atlas order is the order a plain visit would draw them in. The batch node
// never visits its children: its draw refreshes their quads and draws the whole atlas. Main thread
// only.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr int DEFAULT_CAPACITY = 29;

    // Autoreleased; null for a null texture, an image that cannot be loaded or a failed allocation.
    // A capacity below 1 becomes DEFAULT_CAPACITY.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* create(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);

    SpriteBatchNode();
    ~SpriteBatchNode() override;

    // "<SpriteBatchNode | tag = %d>".
    std::string getDescription() const override;

    bool initWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
    bool initWithFile(const std::string& fileImage, int capacity = DEFAULT_CAPACITY);
    // An empty texture.
    bool init() override;

    // Not retained for the caller.
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Retained.
    void setTextureAtlas(TextureAtlas* textureAtlas);
    // Every sprite of the subtree (not retained), in atlas order.
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    // Children must be sprites; any other node is refused with a log line.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    // The caller keeps index below the number of children.
    void removeChildAtIndex(size_t index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // The atlas order follows at the next visit.
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    // Gives the sprite and its subtree quads at the end of the atlas; null is ignored.
    void appendChild(Sprite* sprite);
    // Takes the sprite and its subtree out of the atlas (they leave batch mode); null is ignored.
    void removeSpriteFromAtlas(Sprite* sprite);
    // The atlas order is rebuilt at the next visit.
    void reorderBatch(bool reorder);

    // Quad-level operations for subclasses that manage their own atlas order.
    // Grows the atlas to (capacity + 1) × 4 / 3; false (logged) when it cannot.
    bool increaseAtlasCapacity();
    // Copies the sprite's quad into the atlas at index (moving later quads up) and puts the sprite in
    // batch mode, without making it a child or a descendant.
    void insertQuadFromSprite(Sprite* sprite, int index);
    // Makes child a child (atlas index z, placed among the descendants by it) without a quad.
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int tag);
    // The atlas index of the last (first) sprite at the bottom of the sprite's subtree.
    int highestAtlasIndexInChild(Sprite* sprite);
    int lowestAtlasIndexInChild(Sprite* sprite);
    // Where a sprite of local z order z belongs in the atlas; 0 for null.
    int atlasIndexForChild(Sprite* sprite, int z);
    // Renumbers the atlas indexes of parent's subtree (parent being a batched sprite or the batch node
    // itself) in drawing order from index; returns the next index.
    int rebuildIndexInOrder(Node* parent, int index);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

protected:
    // Premultiplied or straight alpha, after the atlas's texture.
    void updateBlendFunc();
    // Gives sprite's subtree consecutive atlas positions in drawing order from *index.
    void updateAtlasIndex(Sprite* sprite, int* index);
    // Gives the sprite atlas position index, swapping with whatever held it.
    void placeAtIndex(Sprite* sprite, int* index);
    void swap(int oldIndex, int newIndex);
    // False for null and (logged) for a node that is not a sprite.
    static bool isSprite(Node* child);
    // The batch node's own bookkeeping after a Node::addChild that adopted child.
    void adoptChild(Node* child);

    RefPtr<TextureAtlas> _textureAtlas;
    BlendFunc _blendFunc;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

} // namespace qf
