/*
 * Checks the bookkeeping that ties a batch node's sprites to the quads of its texture atlas.
 * Adding a sprite appends its whole subtree to the atlas and to the flat list of descendants; the
 * next visit sorts both into drawing order, and removal closes the gap. Tests therefore read atlas
 * indexes before and after a visit, and compare the list with the atlas through one shared helper.
 * Where a test visits by hand, the queued commands must be cleaned away before the batch node
 * dies. Others look at references, since sprites, batch nodes and atlases can outlive one another.
 */
#include "SceneFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <vector>

namespace qf::test {
namespace {

class SpriteBatchNodeTest : public SceneDrawTest {
protected:
    Texture2D* texture() { return makeTexture("batch", 2, 2, texels({kRed, kGreen, kBlue, kWhite})); }

    SpriteBatchNode* batchNode(int capacity = SpriteBatchNode::DEFAULT_CAPACITY)
    {
        // A batch and its sprites ask for their texture under the same key and with the same
        // texels.
        return SpriteBatchNode::createWithTexture(texture(), capacity);
    }

    Sprite* sprite() { return Sprite::createWithTexture(texture()); }

    // The atlas indexes of the sprites, in the order given.
    static std::vector<int> indexesOf(std::initializer_list<Sprite*> sprites)
    {
        std::vector<int> indexes;
        for (Sprite* sprite : sprites) {
            indexes.push_back(sprite->getAtlasIndex());
        }
        return indexes;
    }

    // The descendants must match the atlas: descendant i has atlas index i.
    static ::testing::AssertionResult descendantsInAtlasOrder(SpriteBatchNode* batch)
    {
        const std::vector<Sprite*>& descendants = batch->getDescendants();
        // The sizes are compared first because the loop walks just the descendants: a leftover
        // quad that belongs to no sprite would slip past it.
        if (static_cast<int>(descendants.size()) != batch->getTextureAtlas()->getTotalQuads()) {
            return ::testing::AssertionFailure() << descendants.size() << " descendants, "
                                                 << batch->getTextureAtlas()->getTotalQuads() << " quads";
        }
        for (size_t i = 0; i < descendants.size(); ++i) {
            if (descendants[i]->getAtlasIndex() != static_cast<int>(i)) {
                return ::testing::AssertionFailure()
                       << "descendant " << i << " has atlas index " << descendants[i]->getAtlasIndex();
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SpriteBatchNodeTest, CapacityStartsAtTheDefaultAndGrowsByAThird)
{
    // Zero and negative requests are not refused but give the default of 29 quads.
    for (const int asked : {0, -5}) {
        SpriteBatchNode* batch = batchNode(asked);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29) << asked;
    }
    SpriteBatchNode* batch = batchNode(0);
    // Twenty-nine sprites fill the atlas exactly and must not make it grow yet.
    for (int i = 0; i < 29; ++i) {
        batch->addChild(sprite());
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    batch->addChild(sprite());
    // The thirtieth sprite finds the atlas full. The new size fits (29 + 1) · 4 / 3 = 40.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    for (int i = 0; i < 11; ++i) {
        batch->addChild(sprite());
    }
    // There are now 41 sprites, one more than 40 quads hold: (40 + 1) · 4 / 3 is 54 after rounding
    // down.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 54);
    EXPECT_TRUE(descendantsInAtlasOrder(batch));
}

TEST_F(SpriteBatchNodeTest, CreationRefusesWhatCannotBeDrawn)
{
    // A missing texture and an image file that cannot be found both give null instead of a node
    // with nothing to draw.
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(SpriteBatchNode::create("no-such-image.png"), nullptr);
    SpriteBatchNode* batch = batchNode();
    EXPECT_EQ(batch->getDescription(), "<SpriteBatchNode | tag = -1>");
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST_F(SpriteBatchNodeTest, ChildrenBelowZeroGoBeforeTheirParentAfterTheNextVisit)
{
    SpriteBatchNode* batch = batchNode();
    Sprite* parent = sprite();
    Sprite* below = sprite();
    Sprite* above = sprite();
    // The family is built before it joins the batch, so a single addChild has to bring in three
    // quads.
    parent->addChild(below, -1);
    parent->addChild(above, 1);
    batch->addChild(parent);
    EXPECT_EQ(indexesOf({parent, below, above}), (std::vector<int>{0, 1, 2})) << "appended depth first";

    // The visit does the sorting. Until then a child with a negative order still sits behind its
    // parent in the atlas, and would be drawn over it.
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(indexesOf({below, parent, above}), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(descendantsInAtlasOrder(batch));

    // A batched parent's new children join the atlas and the order at once after the next visit.
    Sprite* lowest = sprite();
    // This time the parent is already batched, so the child is added through the sprite and not
    // through the batch node.
    parent->addChild(lowest, -2);
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(indexesOf({lowest, below, parent, above}), (std::vector<int>{0, 1, 2, 3}));
    // The queued commands name the batch node, which goes before the director's reset would draw them.
    director->getRenderer()->clean();
    EXPECT_TRUE(descendantsInAtlasOrder(batch));
    EXPECT_EQ(lowest->getBatchNode(), batch);
}

TEST_F(SpriteBatchNodeTest, RemovingASpriteTakesItsSubtreeOutAndShiftsTheRest)
{
    SpriteBatchNode* batch = batchNode();
    Sprite* first = sprite();
    Sprite* middle = sprite();
    Sprite* child = sprite();
    Sprite* last = sprite();
    middle->addChild(child);
    batch->addChild(first);
    batch->addChild(middle);
    batch->addChild(last);
    // The indexes are first 0, middle 1, child 2 and last 3.
    EXPECT_EQ(last->getAtlasIndex(), 3);

    // Keeps the sprite, and through it its child, alive so that both can be looked at after the
    // removal.
    middle->retain();
    batch->removeChild(middle, true);
    // Two quads went, the sprite's and its child's, so the last index drops from 3 to 1.
    EXPECT_EQ(last->getAtlasIndex(), 1);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(middle->getBatchNode(), nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_EQ(middle->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_TRUE(descendantsInAtlasOrder(batch));
    middle->release();

    batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
}

TEST_F(SpriteBatchNodeTest, RefusedChildrenGetNoQuad)
{
    SpriteBatchNode* batch = batchNode();
    batch->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 0u) << "only sprites";

    Node* elsewhere = Node::create();
    Sprite* adopted = sprite();
    elsewhere->addChild(adopted);
    // The sprite already has a parent, so it is turned away and stays where it was, without a
    // quad.
    batch->addChild(adopted);
    EXPECT_EQ(adopted->getBatchNode(), nullptr) << "a child of another parent";
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);

    // Nor through a batched sprite.
    Sprite* parent = sprite();
    batch->addChild(parent);
    parent->addChild(adopted);
    EXPECT_EQ(adopted->getBatchNode(), nullptr);
    EXPECT_TRUE(descendantsInAtlasOrder(batch));

    // Removing what is no child leaves the atlas alone.
    batch->removeChild(adopted, true);
    // The one quad left is that of the batched parent.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
}

TEST_F(SpriteBatchNodeTest, SpritesOutlivingTheBatchNodeLeaveBatchMode)
{
    Sprite* kept = sprite();
    kept->retain();
    {
        SpriteBatchNode* batch = batchNode();
        batch->retain();
        batch->addChild(kept);
        // Clearing the pool drops the references held for autoreleased objects, so the release
        // below is the one that destroys the batch node while the sprite lives on.
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        batch->release();
    }
    EXPECT_EQ(kept->getBatchNode(), nullptr);
    // Adding a child must no longer reach for the batch node or its atlas, as both may be gone.
    kept->addChild(sprite());
    kept->release();
}

// A batch node may let go of its atlas (script can set a null one); its sprites still point at it
// and write their quads there, so they hold it too.
TEST_F(SpriteBatchNodeTest, ASpriteKeepsTheAtlasItWritesInto)
{
    SpriteBatchNode* batch = batchNode();
    Sprite* child = sprite();
    batch->addChild(child);
    TextureAtlas* atlas = batch->getTextureAtlas();
    // The count is taken while batch node and sprite both hold the atlas, so letting go on one
    // side must lower it by exactly one.
    const unsigned int held = atlas->getReferenceCount();
    batch->setTextureAtlas(nullptr);
    EXPECT_EQ(atlas->getReferenceCount(), held - 1);
    EXPECT_EQ(child->getTextureAtlas(), atlas);
    child->setColor(Color3B::RED);
    // The colour goes into the quad at once, without a visit, which is why the sprite needs the
    // atlas to stay alive.
    EXPECT_TRUE(atlas->getQuads()[0].tl.color == Color4B(255, 0, 0, 255));
    // Removal makes the sprite let go of the atlas too. That may be the last reference, so the
    // local pointer must not be used after this line.
    batch->removeChild(child, true);
    EXPECT_EQ(child->getTextureAtlas(), nullptr);
}

TEST_F(SpriteBatchNodeTest, ReorderingToTheSameOrderChangesNothing)
{
    SpriteBatchNode* batch = batchNode();
    Sprite* a = sprite();
    Sprite* b = sprite();
    batch->addChild(a, 1);
    batch->addChild(b, 2);
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);

    // Asking for the order a sprite already has must leave the indexes as they are after another
    // visit.
    batch->reorderChild(a, 1);
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(indexesOf({a, b}), (std::vector<int>{0, 1}));

    // Order 3 puts this sprite behind its sibling's 2 in the list, and the next visit swaps their
    // quads.
    batch->reorderChild(a, 3);
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(indexesOf({b, a}), (std::vector<int>{0, 1}));
    EXPECT_TRUE(descendantsInAtlasOrder(batch));
    director->getRenderer()->clean();
}

TEST_F(SpriteBatchNodeTest, InvisibleOrEmptyBatchesQueueNothing)
{
    Scene* scene = Scene::create();
    SpriteBatchNode* batch = batchNode();
    scene->addChild(batch);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u) << "no quads";

    // Now there is a quad to draw, so visibility alone accounts for the count of zero.
    batch->addChild(sprite());
    batch->setVisible(false);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
}

TEST_F(SpriteBatchNodeTest, QuadLevelOperationsLeaveChildrenAndOrderToTheCaller)
{
    SpriteBatchNode* batch = batchNode(2);
    Sprite* inserted = sprite();
    // Index 5 needs room for six quads, while the batch was made for two.
    batch->insertQuadFromSprite(inserted, 5);
    EXPECT_GT(batch->getTextureAtlas()->getCapacity(), 5) << "grown until the index fits";
    EXPECT_EQ(inserted->getBatchNode(), batch);
    EXPECT_EQ(inserted->getAtlasIndex(), 5);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_TRUE(batch->getDescendants().empty());
    // The batch node has the sprite neither as a child nor as a descendant, so the test undoes the
    // link itself.
    inserted->setBatchNode(nullptr);

    SpriteBatchNode* tiles = batchNode();
    Sprite* second = sprite();
    Sprite* first = sprite();
    // The sprites are added in the opposite order to their atlas indexes 2 and 1. Descendants are
    // then sorted by index while the children keep the order of adding, and no quad is written.
    tiles->addSpriteWithoutQuad(second, 2, 0);
    tiles->addSpriteWithoutQuad(first, 1, 0);
    EXPECT_EQ(tiles->getDescendants(), (std::vector<Sprite*>{first, second})) << "ordered by atlas index";
    EXPECT_EQ(tiles->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(tiles->getChildrenCount(), 2u);

    // Numbering starts at the given 0 and the result is the next free index, here 2 after two
    // sprites.
    EXPECT_EQ(tiles->rebuildIndexInOrder(tiles, 0), 2);
    EXPECT_EQ(indexesOf({second, first}), (std::vector<int>{0, 1})) << "in child order";
    EXPECT_EQ(tiles->atlasIndexForChild(first, 1), 1);
}

TEST_F(SpriteBatchNodeTest, AtlasIndexForChildFollowsDrawingOrder)
{
    SpriteBatchNode* batch = batchNode();
    Sprite* parent = sprite();
    Sprite* below = sprite();
    Sprite* above = sprite();
    batch->addChild(parent);
    parent->addChild(below, -1);
    parent->addChild(above, 1);
    batch->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    director->getRenderer()->clean();
    ASSERT_EQ(indexesOf({below, parent, above}), (std::vector<int>{0, 1, 2}));

    // These calls work out where a child's quad belongs from its siblings and parent; they do not
    // look up its present index. The parent sits at 1 now, yet as first child of the batch node
    // its place is 0.
    EXPECT_EQ(batch->atlasIndexForChild(parent, 0), 0) << "the batch node's first child";
    // A quad put in at 1 pushes the parent up to 2 and so lands before it.
    EXPECT_EQ(batch->atlasIndexForChild(below, -1), 1) << "the first child, below zero: at its parent";
    EXPECT_EQ(batch->atlasIndexForChild(above, 1), 2) << "after a sibling below zero: after the parent";
    // The parent's subtree fills the indexes 0 to 2: the child below zero has the lowest and the
    // one above zero the highest.
    EXPECT_EQ(batch->highestAtlasIndexInChild(parent), 2);
    EXPECT_EQ(batch->lowestAtlasIndexInChild(parent), 0);
    EXPECT_EQ(batch->atlasIndexForChild(nullptr, 0), 0);
}

} // namespace
} // namespace qf::test
