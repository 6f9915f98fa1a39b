/*
 * Compares the pictures drawn by a sprite batch node with those of sprites that render themselves.
 * One arrangement of sprites is put under a plain node or a batch node, drawn for a frame and read
 * back, and the two pictures are matched pixel by pixel. A second test changes sprites between
 * frames and samples single pixels, to show that the atlas follows moves, reordering and hiding.
 * The sprites in a scene share the batch's texture, which is what lets them go out in one draw
 * call.
 */
#include "SceneFixture.h"

#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <vector>

namespace qf::test {
namespace {

class SpriteBatchNodePixelTest : public SceneDrawTest {
protected:
    // 4 × 2 texels: red, green, blue, white on top; a half-transparent row below.
    Texture2D* sheet()
    {
        return makeTexture("sheet", 4, 2,
                           texels({kRed, kGreen, kBlue, kWhite, kWhite, {255, 0, 0, 128}, kGreen, kClear}));
    }

    // Overlapping sprites with every kind of transform, colour and child order a batch must keep.
    void arrange(Node* parent, Texture2D* texture)
    {
        // The local orders (1, 0, 2, −1, 3) differ from the order of adding, so a batch that drew
        // its quads as they came in would give another picture.
        Sprite* whole = Sprite::createWithTexture(texture);
        whole->setPosition(20, 20);
        whole->setScale(6);
        parent->addChild(whole, 1);

        Sprite* turned = Sprite::createWithTexture(texture, Rect(0, 0, 2, 2));
        turned->setPosition(44, 20);
        turned->setScale(8);
        turned->setRotation(90);
        turned->setFlippedX(true);
        parent->addChild(turned, 0);

        Sprite* tinted = Sprite::createWithTexture(texture, Rect(3, 0, 1, 1));
        tinted->setPosition(30, 46);
        tinted->setScale(10, 6);
        tinted->setColor(Color3B(255, 128, 0));
        tinted->setOpacity(200);
        parent->addChild(tinted, 2);

        // Children on both sides of their parent, overlapping it.
        Sprite* body = Sprite::createWithTexture(texture, Rect(2, 0, 1, 1));
        body->setPosition(50, 48);
        body->setScale(12);
        parent->addChild(body, -1);
        Sprite* behind = Sprite::createWithTexture(texture, Rect(0, 0, 1, 1));
        // Child positions are in the parent's own units: body is one texel scaled by 12, so 0.25
        // is 3 points in from its corner, and the child is drawn 12 points wide too.
        behind->setPosition(0.25f, 0.25f);
        body->addChild(behind, -1);
        // This is the half-transparent red texel, so what lies beneath it shows in the blended
        // colour.
        Sprite* front = Sprite::createWithTexture(texture, Rect(1, 1, 1, 1));
        front->setPosition(1, 1);
        body->addChild(front, 1);

        // A sprite moved after it was added.
        Sprite* moved = Sprite::createWithTexture(texture, Rect(1, 0, 1, 1));
        parent->addChild(moved, 3);
        // Scale and position change after the sprite has joined the batch, so they must still
        // reach its quad.
        moved->setScale(5);
        moved->setPosition(8, 56);
    }

    std::vector<uint8_t> drawScene(bool batched)
    {
        Scene* scene = Scene::create();
        Texture2D* texture = sheet();
        Node* parent = batched ? static_cast<Node*>(SpriteBatchNode::createWithTexture(texture)) : Node::create();
        scene->addChild(parent);
        arrange(parent, texture);
        drawFrame(scene);
        return context.readPixels();
    }
};

TEST_F(SpriteBatchNodePixelTest, BatchedSpritesLookExactlyLikeSelfRenderedOnes)
{
    const std::vector<uint8_t> selfRendered = drawScene(false);
    // The batched picture is drawn second because the draw call count read next belongs to the
    // latest frame.
    const std::vector<uint8_t> batched = drawScene(true);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u) << "one draw call for the batch";

    ASSERT_EQ(batched.size(), selfRendered.size());
    int differing = 0;
    for (size_t i = 0; i < batched.size(); i += 4) {
        // Each step of four bytes is one RGBA pixel, counted once if a channel is off by more than
        // 1; a difference of one level is allowed for rounding.
        differing += std::abs(int(batched[i]) - int(selfRendered[i])) > 1 ||
                     std::abs(int(batched[i + 1]) - int(selfRendered[i + 1])) > 1 ||
                     std::abs(int(batched[i + 2]) - int(selfRendered[i + 2])) > 1 ||
                     std::abs(int(batched[i + 3]) - int(selfRendered[i + 3])) > 1;
    }
    EXPECT_EQ(differing, 0);
    // Two blank pictures would match as well. The first sprite spans x 8 to 32 and y 14 to 26, six
    // points a texel, so (23, 23) is its third texel in the top row.
    EXPECT_TRUE(pixelNear(pixel(23, 23), kBlue)) << "something was drawn";
}

TEST_F(SpriteBatchNodePixelTest, MovedAndReorderedSpritesRedrawInTheirNewPlaces)
{
    Scene* scene = Scene::create();
    Texture2D* texture = makeTexture("two", 2, 1, texels({kRed, kBlue}));
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    scene->addChild(batch);
    Sprite* red = Sprite::createWithTexture(texture, Rect(0, 0, 1, 1));
    Sprite* blue = Sprite::createWithTexture(texture, Rect(1, 0, 1, 1));
    red->setScale(20);
    blue->setScale(20);
    red->setPosition(32, 32);
    blue->setPosition(40, 32);
    batch->addChild(red);
    batch->addChild(blue);
    drawFrame(scene);
    // Red spans x 22 to 42 and blue 30 to 50, so both cover 36 and the drawing order decides.
    EXPECT_TRUE(pixelNear(pixel(36, 32), kBlue)) << "the later sibling on top";

    batch->reorderChild(red, 5);
    red->setPosition(20, 32);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(29, 32), kRed)) << "reordered on top";
    // Red now starts at x = 10; before the move it started at 22 and this pixel was background.
    EXPECT_TRUE(pixelNear(pixel(12, 32), kRed)) << "moved";
    EXPECT_TRUE(pixelNear(pixel(45, 32), kBlue));

    red->setVisible(false);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(12, 32), kBlack)) << "hidden";
    // The batch still draws its visible sprite, in a single call.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
}

} // namespace
} // namespace qf::test
