#include "SceneFixture.h"

#include "scene/layers/LayerColor.h"
#include "scene/layers/LayerGradient.h"
#include "scene/sprites/Sprite.h"

namespace qf::test {
namespace {

// A sprite that walks 8 points to the right on every update.
class WalkingSprite : public Sprite {
public:
    void update(float /*dt*/) override { setPositionX(getPositionX() + 8); }
};

// What a game builds: a coloured background, a gradient banner, and a walking sprite with one child
// behind it and one in front, all cut from one texture. Frames are run by the director's main loop.
TEST_F(SceneDrawTest, ColouredLayersAndSpritesThroughTheFrameLoop)
{
    const Pixel yellow = {255, 255, 0, 255};
    const Pixel grey = {128, 128, 128, 255};
    const Pixel red = {255, 0, 0, 255};
    const Pixel blue = {0, 0, 64, 255};
    Texture2D* sheet = makeTexture("sheet", 3, 1, {255, 255, 0, 255, 128, 128, 128, 255, 255, 0, 0, 255});

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 64, 255)));
    LayerGradient* banner = LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 255), Vec2(1, 0));
    banner->changeWidthAndHeight(64, 16);
    banner->setPosition(0, 48);
    scene->addChild(banner);

    auto* player = new WalkingSprite();
    player->initWithTexture(sheet, Rect(0, 0, 1, 1));
    player->setPosition(12, 32);
    player->setScale(8);
    Sprite* shadow = Sprite::createWithTexture(sheet, Rect(1, 0, 1, 1));
    shadow->setPosition(0.75f, 0.25f);
    player->addChild(shadow, -1);
    Sprite* badge = Sprite::createWithTexture(sheet, Rect(2, 0, 1, 1));
    badge->setPosition(0.75f, 0.75f);
    badge->setScale(0.25f);
    player->addChild(badge, 1);
    scene->addChild(player);
    player->release();
    player->scheduleUpdate();

    // The first frame enters the scene after the updates: the sprite has not walked yet.
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(10, 30), yellow));
    EXPECT_TRUE(pixelNear(pixel(17, 27), grey)) << "the shadow shows where the sprite does not cover it";
    EXPECT_TRUE(pixelNear(pixel(14, 34), red)) << "the badge lies over the sprite";
    EXPECT_TRUE(pixelNear(pixel(40, 20), blue));
    EXPECT_TRUE(pixelNear(pixel(1, 56), {249, 249, 249, 255}));
    EXPECT_TRUE(pixelNear(pixel(62, 56), {6, 6, 6, 255}));
    // Two layers, and the three sprites of one texture in one draw call.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3u);

    drawFrame(scene);
    drawFrame(scene);
    EXPECT_EQ(player->getPositionX(), 28.0f);
    EXPECT_TRUE(pixelNear(pixel(26, 30), yellow));
    EXPECT_TRUE(pixelNear(pixel(30, 34), red));
    EXPECT_TRUE(pixelNear(pixel(10, 30), blue)) << "nothing is left where the sprite was";
    EXPECT_EQ(viewRecord.swapBuffersCalls, 3);
}

} // namespace
} // namespace qf::test
