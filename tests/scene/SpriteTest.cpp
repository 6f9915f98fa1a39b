/*
 * Checks how a sprite turns its texture, frame, file or polygon into a content size, blend
 * function and textured quad, and what it does when the source is missing. The tests share the
 * fixture's small white texture and a trimmed frame, so expected corners and texture coordinates
 * can be worked out by hand. Later tests follow the quad further: dirty marks are set by moves,
 * and updateTransform writes the corners into a texture atlas. Failed loads are checked through
 * captured standard output as well as through the sprite's state. The director, texture cache and
 * sprite frame cache are reached as shared objects, not built by each test.
 */
#include "SceneFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/sprites/AnimationCache.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "support/TempDir.h"

namespace qf::test {
namespace {

class SpriteTest : public SceneDrawTest {
protected:
    // 8 × 8 texels, opaque white.
    Texture2D* texture(const std::string& key = "sprite-texture", bool premultiplied = false)
    {
        // Four bytes for each of the 64 texels, all 255, so 256 bytes in total.
        return makeTexture(key, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255), premultiplied);
    }

    // Rect 10 × 20 points at (1, 2), untrimmed 30 × 40, offset (2, -3).
    SpriteFrame* trimmedFrame()
    {
        // The rectangle reaches past the 8 × 8 texture (2 + 20 = 22 rows), so its texture
        // coordinates go above 1. The tests using this frame check arithmetic, not sampled pixels.
        return SpriteFrame::createWithTexture(texture(), Rect(1, 2, 10, 20), false, Vec2(2, -3), Size(30, 40));
    }
};

// Both checks are non-fatal, so one call can report x and y together; failures name the line in
// this helper, not the caller's.
void expectCorner(const V3F_C4B_T2F& vertex, float x, float y)
{
    EXPECT_FLOAT_EQ(vertex.position.x, x);
    EXPECT_FLOAT_EQ(vertex.position.y, y);
}

void expectTexCoords(const V3F_C4B_T2F& vertex, float u, float v)
{
    EXPECT_FLOAT_EQ(vertex.texCoords.u, u);
    EXPECT_FLOAT_EQ(vertex.texCoords.v, v);
}

TEST_F(SpriteTest, PlainSpriteShowsTheWhiteTexture)
{
    // With no source given, the sprite borrows the cached white texture but not its size, so its
    // content size stays zero.
    Sprite* sprite = Sprite::create();
    // Fatal on purpose: the description check below dereferences the texture.
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey("/qf_2x2_white_image"));
    EXPECT_EQ(sprite->getContentSize(), Size::ZERO);
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getResourceType(), Sprite::RESOURCE_TYPE_FILE);
    EXPECT_EQ(sprite->getResourceName(), "");
    EXPECT_EQ(sprite->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(sprite->getDescription(),
              "<Sprite | Tag = -1, TextureID = " + std::to_string(sprite->getTexture()->getName()) + ">");
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    // An empty file name is a failed load, unlike create() without arguments, which succeeds
    // above.
    EXPECT_EQ(Sprite::create(""), nullptr);
}

TEST_F(SpriteTest, BlendFunctionFollowsTheTexturesAlpha)
{
    Sprite* straight = Sprite::createWithTexture(texture("straight", false));
    EXPECT_EQ(straight->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    EXPECT_EQ(straight->getContentSize(), Size(8, 8));

    Sprite* premultiplied = Sprite::createWithTexture(texture("premultiplied", true));
    EXPECT_EQ(premultiplied->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(premultiplied->isOpacityModifyRGB());

    // Opacity darkens the vertex colour only where it modifies RGB.
    straight->setOpacity(128);
    premultiplied->setOpacity(128);
    EXPECT_EQ(straight->getQuad().tl.color, Color4B(255, 255, 255, 128));
    EXPECT_EQ(premultiplied->getQuad().tl.color, Color4B(128, 128, 128, 128));
    premultiplied->setColor(Color3B(255, 0, 100));
    // Each channel is scaled by opacity / 255: 255 gives 128, 0 stays 0, and 100 × 128 / 255 =
    // 50.2 gives 50. The alpha is the opacity itself.
    EXPECT_EQ(premultiplied->getQuad().br.color, Color4B(128, 0, 50, 128));
}

TEST_F(SpriteTest, TrimmedFramePlacesItsRectangleInsideTheUntrimmedContent)
{
    Sprite* sprite = Sprite::createWithSpriteFrame(trimmedFrame());
    EXPECT_EQ(sprite->getContentSize(), Size(30, 40));
    // The rectangle is centred in the untrimmed size, then shifted by the frame's offset: x = (30
    // - 10) / 2 + 2 = 12, y = (40 - 20) / 2 - 3 = 7.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(12, 7));
    const V3F_C4B_T2F_Quad& quad = sprite->getQuad();
    expectCorner(quad.bl, 12, 7);
    expectCorner(quad.br, 22, 7);
    expectCorner(quad.tl, 12, 27);
    expectCorner(quad.tr, 22, 27);
    // Upright: u across the rectangle's width, v down its height (8 × 8 texels).
    expectTexCoords(quad.bl, 1 / 8.0f, 22 / 8.0f);
    expectTexCoords(quad.tr, 11 / 8.0f, 2 / 8.0f);

    Sprite* flipped = Sprite::create();
    // The flip is set before the frame, so setSpriteFrame itself must mirror the offset: x = (30 -
    // 10) / 2 - 2 = 8, while y stays 7.
    flipped->setFlippedX(true);
    flipped->setSpriteFrame(trimmedFrame());
    EXPECT_EQ(flipped->getOffsetPosition(), Vec2(8, 7));
}

TEST_F(SpriteTest, RotatedFrameSwapsTheTextureAxes)
{
    // The rectangle gives the upright size, 4 × 2. Stored rotated, it covers 2 × 4 texels of the
    // texture, from (2, 1) to (4, 5).
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture(), Rect(2, 1, 4, 2), true, Vec2::ZERO, Size(4, 2));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_TRUE(sprite->isTextureRectRotated());
    const V3F_C4B_T2F_Quad& quad = sprite->getQuad();
    // u covers the height (2 texels from x = 2), v the width (4 texels from y = 1).
    expectTexCoords(quad.bl, 2 / 8.0f, 1 / 8.0f);
    expectTexCoords(quad.br, 2 / 8.0f, 5 / 8.0f);
    expectTexCoords(quad.tl, 4 / 8.0f, 1 / 8.0f);
    expectTexCoords(quad.tr, 4 / 8.0f, 5 / 8.0f);
}

TEST_F(SpriteTest, FlippingMirrorsPositionsNotTextureCoordinates)
{
    Sprite* sprite = Sprite::createWithSpriteFrame(trimmedFrame());
    // A copy rather than a reference, so the values from before the flip remain for comparison.
    const V3F_C4B_T2F_Quad before = sprite->getQuad();
    sprite->setFlippedX(true);
    // Mirroring maps x to 30 - x, so the bottom-left vertex moves from 12 to 18, right of the
    // bottom-right one at 30 - 22 = 8. The texture coordinates stay with their vertices, which is
    // what turns the image round.
    expectCorner(sprite->getQuad().bl, 30 - 12, 7);
    expectTexCoords(sprite->getQuad().bl, before.bl.texCoords.u, before.bl.texCoords.v);
    sprite->setFlippedY(true);
    expectCorner(sprite->getQuad().tr, 30 - 22, 40 - 27);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    expectCorner(sprite->getQuad().bl, 12, 7);
    expectCorner(sprite->getQuad().tr, 22, 27);
}

TEST_F(SpriteTest, FramesAreSharedAndDescribed)
{
    SpriteFrame* frame = trimmedFrame();
    // Set before the sprite is created, because the sprite takes its anchor from the frame at that
    // point.
    frame->setAnchorPoint(Vec2(0, 1));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0, 1));
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_FALSE(sprite->isFrameDisplayed(SpriteFrame::createWithTexture(texture(), Rect(0, 0, 1, 1))));
    EXPECT_FALSE(sprite->isFrameDisplayed(nullptr));

    // Without a frame of its own, each call describes the sprite anew.
    Sprite* plain = Sprite::createWithTexture(texture(), Rect(1, 1, 2, 3));
    SpriteFrame* first = plain->getSpriteFrame();
    EXPECT_NE(plain->getSpriteFrame(), first);
    EXPECT_TRUE(first->getRect().equals(Rect(1, 1, 2, 3)));
    EXPECT_EQ(first->getTexture(), plain->getTexture());
    EXPECT_TRUE(plain->isFrameDisplayed(first));

    // Null and unknown frames change nothing.
    sprite->setSpriteFrame(static_cast<SpriteFrame*>(nullptr));
    testing::internal::CaptureStdout();
    sprite->setSpriteFrame("no-such-frame");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no-such-frame"), std::string::npos);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    sprite->setDisplayFrameWithAnimationName("no-such-animation", 0);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
}

TEST_F(SpriteTest, FrameNamesComeFromTheSpriteFrameCache)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFrame(trimmedFrame(), "hero.png");
    // Created with new so that the init method's result can be checked directly, even when it
    // fails. The test therefore owns a reference and releases it at the end.
    auto* sprite = new Sprite();
    ASSERT_TRUE(sprite->initWithSpriteFrameName("hero.png"));
    EXPECT_EQ(sprite->getResourceType(), Sprite::RESOURCE_TYPE_SPRITE_FRAME_NAME);
    EXPECT_EQ(sprite->getResourceName(), "hero.png");
    EXPECT_EQ(sprite->getContentSize(), Size(30, 40));
    EXPECT_FALSE(sprite->initWithSpriteFrameName("villain.png"));
    EXPECT_FALSE(sprite->initWithSpriteFrameName(""));
    sprite->release();
}

TEST_F(SpriteTest, UnloadableTextureLeavesTheSpriteDrawingNothing)
{
    Scene* scene = Scene::create();
    Sprite* fromFile = Sprite::createWithTexture(texture());
    fromFile->setPosition(32, 32);
    scene->addChild(fromFile);
    testing::internal::CaptureStdout();
    // The sprite had a valid 8 × 8 texture until now, so the checks below show that a failed load
    // drops the old texture and size instead of keeping them.
    fromFile->setTexture("no-such-image.png");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Image: cannot load \"no-such-image.png\": not found in the search paths\n");
    EXPECT_EQ(fromFile->getTexture(), nullptr);
    EXPECT_EQ(fromFile->getContentSize(), Size::ZERO);

    // The same message is expected a second time: a new attempt to load the file reports its
    // failure again.
    testing::internal::CaptureStdout();
    Sprite* fromFrame = Sprite::createWithSpriteFrame(SpriteFrame::create("no-such-image.png", Rect(0, 0, 8, 8)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Image: cannot load \"no-such-image.png\": not found in the search paths\n");
    // A frame whose image failed to load still yields a sprite, whereas a null frame yields none.
    ASSERT_NE(fromFrame, nullptr);
    EXPECT_EQ(fromFrame->getTexture(), nullptr);
    fromFrame->setPosition(32, 32);
    scene->addChild(fromFrame);

    testing::internal::CaptureStdout();
    // Two frames are drawn, so a message repeated on each draw would show up in the captured
    // output.
    drawFrame(scene);
    drawFrame(scene);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "reported once, when the load failed";
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
    EXPECT_TRUE(pixelNear(pixel(32, 32), {0, 0, 0, 255}));
    EXPECT_NE(fromFile->getDescription().find("TextureID = 0"), std::string::npos);
    // Without a texture, even the sprite's own frame does not count as displayed.
    EXPECT_FALSE(fromFrame->isFrameDisplayed(fromFrame->getSpriteFrame()));
}

TEST_F(SpriteTest, TransformSettersMarkTheQuadDirtyOncePerDraw)
{
    Sprite* parent = Sprite::createWithTexture(texture());
    Sprite* child = Sprite::createWithTexture(texture());
    parent->addChild(child);
    // As the batch node's draw does: refresh the quads, which clears every mark.
    parent->updateTransform();
    ASSERT_FALSE(child->isDirty());

    parent->setPosition(5, 5);
    EXPECT_TRUE(parent->isDirty());
    // The child was not moved itself, but its place depends on the parent's, so the mark must
    // reach it too.
    EXPECT_TRUE(child->isDirty());
    // This clears the flag without refreshing the quad. The sprite still counts as marked, so the
    // next move skips the marking; updateTransform is what makes moves mark it again.
    parent->setDirty(false);
    parent->setPosition(6, 6);
    EXPECT_FALSE(parent->isDirty()) << "already marked since the last quad refresh";
}

TEST_F(SpriteTest, QuadRefreshWritesBatchSpaceCornersIntoItsPlace)
{
    auto* atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(texture(), 2));
    Sprite* sprite = Sprite::createWithTexture(texture(), Rect(0, 0, 4, 2));
    sprite->setPosition(10, 20);
    sprite->setTextureAtlas(atlas);
    // Place 1 is the last of the two. Writing there raises the atlas's total to 2, although place
    // 0 was not filled.
    sprite->setAtlasIndex(1);
    sprite->setDirty(true);
    sprite->updateTransform();
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    // Anchor (0.5, 0.5) of a 4 × 2 sprite at (10, 20).
    expectCorner(atlas->getQuads()[1].bl, 8, 19);
    expectCorner(atlas->getQuads()[1].tr, 12, 21);
    EXPECT_FALSE(sprite->isDirty());

    // A place outside the atlas is never written.
    sprite->setAtlasIndex(7);
    // The mark is set again before each attempt because a refresh clears it, as checked above.
    sprite->setDirty(true);
    sprite->updateTransform();
    sprite->setAtlasIndex(-1);
    sprite->setDirty(true);
    sprite->updateTransform();
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    // Detached first, so the sprite no longer points at the atlas when the test gives up its
    // reference.
    sprite->setTextureAtlas(nullptr);
    atlas->release();
}

TEST_F(SpriteTest, PolygonSpriteTakesItsMeshAndTheImageOfItsFile)
{
    TempDir folder;
    auto* image = new Image();
    const std::vector<uint8_t> texels(8 * 4 * 4, 255);
    image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), 8, 4, 8);
    const std::string path = folder.path() + "mesh.png";
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();

    // Must be set before the sprite is initialised: at 2 pixels per point, the 8 × 4 rectangle
    // becomes a content size of 4 × 2.
    director->setContentScaleFactor(2.0f);
    PolygonInfo info;
    info.filename = path;
    info.rect = Rect(0, 0, 8, 4);
    info.triangles.vertices = new V3F_C4B_T2F[3];
    info.triangles.indices = new uint16_t[3]{0, 1, 2};
    info.triangles.vertexCount = 3;
    info.triangles.indexCount = 3;
    auto* sprite = new Sprite();
    ASSERT_TRUE(sprite->initWithPolygon(info));
    EXPECT_EQ(sprite->getContentSize(), Size(4, 2));
    EXPECT_EQ(sprite->getPolygonInfo().triangles.vertexCount, 3);
    // Different pointers show that the sprite holds its own copy of the vertices, independent of
    // the caller's array.
    EXPECT_NE(sprite->getPolygonInfo().triangles.vertices, info.triangles.vertices);
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey(path));

    // The mesh is still valid here; the missing image alone makes the initialisation fail.
    info.filename = folder.path() + "missing.png";
    EXPECT_FALSE(sprite->initWithPolygon(info));
    sprite->release();
}

TEST_F(SpriteTest, AnimationCacheHoldsNothing)
{
    // Drops any instance left by earlier code, so the lookups run on a new cache. The two calls at
    // the end check that destroying is allowed when no instance exists.
    AnimationCache::destroyInstance();
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache->getAnimation(""), nullptr);
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);
    EXPECT_EQ(AnimationCache::getInstance(), cache);
    AnimationCache::destroyInstance();
    AnimationCache::destroyInstance();
}

} // namespace
} // namespace qf::test
