#include "LabelFixture.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/SpriteBatchNode.h"

namespace qf::test {
namespace {

// TrueType labels without shadow or effect join the renderer's quad batches: labels of one atlas page,
// program and text colour share a draw call, and each still draws in its own colour, at its own place,
// with every page of its font.
class LabelTrueTypeBatchTest : public LabelDrawTest {
protected:
    LabelTrueTypeBatchTest() : LabelDrawTest(160, 64) {}

    // A full-block label of the given colour with its bottom-left corner at (x, y), in scene.
    Label* blockAt(Scene* scene, float x, float y, const Color4B& color, float size = 12)
    {
        Label* label = Label::createWithTTF(kFullBlock, kSansFont, size);
        label->setTextColor(color);
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        scene->addChild(label);
        return label;
    }

    uint32_t drawCalls() const { return director->getRenderer()->getDrawnBatches(); }

    // The ink of one colour inside the columns [fromX, toX).
    Ink inkBetween(int fromX, int toX, bool (*test)(const Pixel&)) const { return inkOf(context, test, fromX, toX); }
};

bool isRed(const Pixel& p)
{
    return p[0] > 150 && p[1] < 80 && p[2] < 80;
}

bool isGreen(const Pixel& p)
{
    return p[1] > 150 && p[0] < 80 && p[2] < 80;
}

bool isLit(const Pixel& p)
{
    return p[0] > 40 || p[1] > 40 || p[2] > 40;
}

TEST_F(LabelTrueTypeBatchTest, LabelsOfOneFontAndColourShareOneDrawCall)
{
    Scene* scene = Scene::create();
    for (int i = 0; i < 3; ++i) {
        blockAt(scene, 10.0f + 50.0f * static_cast<float>(i), 20, Color4B::RED);
    }
    drawFrame(scene);
    EXPECT_EQ(drawCalls(), 1u);
    for (int i = 0; i < 3; ++i) {
        const Ink ink = inkBetween(50 * i, 50 * i + 50, isRed);
        ASSERT_FALSE(ink.empty()) << "label " << i;
        EXPECT_NEAR(ink.minX, 10 + 50 * i, 2) << "label " << i;
        EXPECT_NEAR(ink.minY, 20, 3) << "label " << i;
    }
}

TEST_F(LabelTrueTypeBatchTest, ALabelOfAnotherColourDrawsInItsOwnColour)
{
    Scene* scene = Scene::create();
    blockAt(scene, 10, 20, Color4B::RED);
    blockAt(scene, 60, 20, Color4B::GREEN);
    blockAt(scene, 110, 20, Color4B::RED);
    drawFrame(scene);
    EXPECT_EQ(drawCalls(), 3u);
    EXPECT_FALSE(inkBetween(0, 50, isRed).empty());
    EXPECT_TRUE(inkBetween(0, 50, isGreen).empty());
    EXPECT_FALSE(inkBetween(50, 100, isGreen).empty());
    EXPECT_TRUE(inkBetween(50, 100, isRed).empty());
    EXPECT_FALSE(inkBetween(100, 160, isRed).empty());

    // A colour changed between frames reaches the next one.
    dynamic_cast<Label*>(scene->getChildren().at(1))->setTextColor(Color4B::RED);
    drawFrame(scene);
    EXPECT_EQ(drawCalls(), 1u);
    EXPECT_FALSE(inkBetween(50, 100, isRed).empty());
}

TEST_F(LabelTrueTypeBatchTest, ScaledAndTurnedLabelsDrawWhereTheyStand)
{
    Scene* scene = Scene::create();
    Label* plain = blockAt(scene, 10, 10, Color4B::RED);
    drawFrame(scene);
    const Ink plainInk = inkOf(context, isRed);
    ASSERT_FALSE(plainInk.empty());

    plain->setScale(2.0f);
    drawFrame(scene);
    const Ink scaledInk = inkOf(context, isRed);
    EXPECT_NEAR(scaledInk.minX, plainInk.minX, 2);
    EXPECT_NEAR(scaledInk.minY, plainInk.minY, 2);
    EXPECT_NEAR(scaledInk.width(), 2 * plainInk.width(), 3);
    EXPECT_NEAR(scaledInk.height(), 2 * plainInk.height(), 3);

    // Turned a quarter clockwise about its bottom-left corner, the block lies to the right of that
    // corner and below it: what was its gap to the bottom edge is now its gap to the left one.
    plain->setScale(1.0f);
    plain->setPosition(60, 40);
    plain->setRotation(90.0f);
    drawFrame(scene);
    const Ink turnedInk = inkOf(context, isRed);
    ASSERT_FALSE(turnedInk.empty());
    EXPECT_NEAR(turnedInk.width(), plainInk.height(), 3);
    EXPECT_NEAR(turnedInk.height(), plainInk.width(), 3);
    EXPECT_NEAR(turnedInk.minX, 60 + (plainInk.minY - 10), 3);
    EXPECT_NEAR(turnedInk.maxY, 40 - (plainInk.minX - 10), 3);
}

TEST_F(LabelTrueTypeBatchTest, AProgramTheGameSetDrawsThroughTheLabelsOwnModelView)
{
    Scene* scene = Scene::create();
    Label* label = blockAt(scene, 30, 15, Color4B::RED);
    drawFrame(scene);
    const Ink plainInk = inkOf(context, isRed);
    ASSERT_FALSE(plainInk.empty());

    // A program that multiplies by the model-view and ignores the text colour: white where the glyph is.
    label->setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR));
    drawFrame(scene);
    EXPECT_TRUE(inkOf(context, isRed).empty());
    const Ink customInk = inkOf(context, isLit);
    ASSERT_FALSE(customInk.empty());
    EXPECT_NEAR(customInk.minX, plainInk.minX, 1);
    EXPECT_NEAR(customInk.minY, plainInk.minY, 1);
    EXPECT_NEAR(customInk.width(), plainInk.width(), 1);
    EXPECT_NEAR(customInk.height(), plainInk.height(), 1);
}

TEST_F(LabelTrueTypeBatchTest, EveryPageOfALabelIsDrawn)
{
    // Glyphs of 100 points: a 512-pixel page holds a few dozen, the rest go to further pages.
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) {
        text += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        text += c;
    }
    Label* label = Label::createWithTTF(text, kSansFont, 100);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B::RED);
    label->setAnchorPoint(Vec2::ZERO);
    // Only the last letter, on the second page, is in view.
    label->getContentSize();
    ASSERT_GE(label->getFontAtlas()->getPageCount(), 2);
    label->setPosition(10.0f - label->getContentSize().width + 40.0f, 0.0f);
    Scene* scene = Scene::create();
    scene->addChild(label);
    drawFrame(scene);
    uint32_t pagesWithLetters = 0;
    for (SpriteBatchNode* page : label->getBatchNodes()) {
        pagesWithLetters += page->getTextureAtlas()->getTotalQuads() > 0 ? 1 : 0;
    }
    EXPECT_GE(pagesWithLetters, 2u);
    EXPECT_EQ(drawCalls(), pagesWithLetters);
    const Ink ink = inkOf(context, isRed);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.maxX, 20);
}

} // namespace
} // namespace qf::test
