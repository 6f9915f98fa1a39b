/*
 * Draws texts from a character map whose cells each have a colour of their own, so that a pixel
 * tells which cell was shown. A label finds the cell from the distance between a character and the
 * start character, and writes one quad for each character into its texture atlas. The tests look
 * at the outcome at three stages: the quads in the atlas, the vertices the renderer counted and
 * the pixels of the frame. Changed texts need another drawn frame before pixels and vertex counts
 * are read again.
 */
#include "SceneFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/atlas/AtlasNode.h"
#include "scene/atlas/LabelAtlas.h"

#include <string>

namespace qf::test {
namespace {

// The colour of digit cell d of the character map.
Pixel digitColor(int digit)
{
    // Digit 7 gives (175, 80, 255). The formula holds for 0 to 9, where 9 × 25 = 225 still fits a
    // byte, and neighbours also differ by the full range in blue.
    return {static_cast<uint8_t>(digit * 25), static_cast<uint8_t>(255 - digit * 25), static_cast<uint8_t>(digit & 1 ? 255 : 0),
            255};
}

class LabelAtlasTest : public SceneDrawTest {
protected:
    // Ten 4 × 4 cells in a row, digit d filled with digitColor(d).
    Texture2D* digits(bool premultiplied = false)
    {
        // Filled row by row, 4 rows of 40 pixels. Dividing the column by the cell width gives the
        // digit: column 30 belongs to digit 7.
        std::vector<uint8_t> bytes;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 40; ++column) {
                const Pixel color = digitColor(column / 4);
                bytes.insert(bytes.end(), color.begin(), color.end());
            }
        }
        // The same bytes serve both variants: alpha is 255 throughout, and multiplying by full
        // alpha changes nothing.
        return makeTexture(premultiplied ? "digits-premultiplied" : "digits", 40, 4, bytes, premultiplied);
    }

    LabelAtlas* label(const std::string& text, bool premultiplied = false)
    {
        LabelAtlas* label = LabelAtlas::create();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(label->initWithString(text, digits(premultiplied), 4, 4, '0'));
        return label;
    }

    // Texture coordinates of quad i's top-left corner.
    static Tex2F topLeft(LabelAtlas* label, int i) { return label->getTextureAtlas()->getQuads()[i].tl.texCoords; }
};

TEST_F(LabelAtlasTest, DigitsShowTheirCells)
{
    LabelAtlas* shown = label("709");
    EXPECT_EQ(shown->getContentSize(), Size(12, 4));
    EXPECT_EQ(shown->getQuadsToDraw(), 3);
    // Each cell becomes 16 pixels wide. From x = 8 the characters cover 8 to 24, 24 to 40 and 40
    // to 56, which puts their centres at 16, 32 and 48.
    shown->setScale(4);
    shown->setPosition(8, 8);
    Scene* scene = Scene::create();
    scene->addChild(shown);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(16, 16), digitColor(7)));
    EXPECT_TRUE(pixelNear(pixel(32, 16), digitColor(0)));
    EXPECT_TRUE(pixelNear(pixel(48, 16), digitColor(9)));
    EXPECT_TRUE(pixelNear(pixel(16, 30), kBlack)) << "one cell high";
    // Six vertices for each quad: 3 × 6 = 18.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 18u);

    // A shorter text draws fewer quads; the atlas keeps its quads.
    shown->setString("5");
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(16, 16), digitColor(5)));
    EXPECT_TRUE(pixelNear(pixel(32, 16), kBlack));
    EXPECT_EQ(shown->getTextureAtlas()->getTotalQuads(), 3);

    // A longer one grows the atlas.
    shown->setString("12345");
    drawFrame(scene);
    // The fourth character covers x from 56 to 72.
    EXPECT_TRUE(pixelNear(pixel(60, 16), digitColor(4)));
    EXPECT_EQ(shown->getQuadsToDraw(), 5);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 30u);
    EXPECT_EQ(shown->getDescription(), "<LabelAtlas | Tag = -1, Label = '12345'>");
}

TEST_F(LabelAtlasTest, CellsFollowTheCharacterCodeModulo256)
{
    LabelAtlas* shown = label("7/");
    // '7' is cell 7: column 7 of 10; '/' below the start character wraps to cell 255: column 5, row 25.
    EXPECT_FLOAT_EQ(topLeft(shown, 0).u, 0.7f);
    EXPECT_FLOAT_EQ(topLeft(shown, 0).v, 0.0f);
    EXPECT_FLOAT_EQ(topLeft(shown, 1).u, 0.5f);
    // The map has 40 / 4 = 10 columns and cell 255 lies in row 255 / 10 = 25. The map is one cell
    // high, so v is 25 × 4 / 4 = 25; it is not clamped to 1.
    EXPECT_FLOAT_EQ(topLeft(shown, 1).v, 25.0f);
}

TEST_F(LabelAtlasTest, ItemsWiderThanTheTextureChangeNoQuad)
{
    LabelAtlas* wide = LabelAtlas::create();
    // Not one whole cell of 64 fits the 40 pixels, so there is no column count to divide by.
    // Initialising still succeeds, and the quads keep their zeros.
    ASSERT_TRUE(wide->initWithString("12", digits(), 64, 4, '0'));
    EXPECT_FLOAT_EQ(topLeft(wide, 0).u, 0.0f);
    EXPECT_FLOAT_EQ(wide->getTextureAtlas()->getQuads()[1].br.position.x, 0.0f);
}

TEST_F(LabelAtlasTest, BadItemsAndTexturesAreRefused)
{
    LabelAtlas* label = LabelAtlas::create();
    EXPECT_FALSE(label->initWithString("1", digits(), 0, 4, '0'));
    EXPECT_FALSE(label->initWithString("1", digits(), 4, -1, '0'));
    // The cast selects the overload that takes a texture; a bare nullptr could also stand for
    // other pointer types.
    EXPECT_FALSE(label->initWithString("1", static_cast<Texture2D*>(nullptr), 4, 4, '0'));
    EXPECT_EQ(LabelAtlas::create("1", "no-such-map.png", 4, 4, '0'), nullptr);
    EXPECT_EQ(AtlasNode::create("no-such-tiles.png", 4, 4, 1), nullptr);

    // A label refused its texture draws nothing and takes texts without harm.
    label->setString("123");
    Scene* scene = Scene::create();
    scene->addChild(label);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
}

TEST_F(LabelAtlasTest, MoreQuadsToDrawThanTheAtlasHoldsDrawOnlyThose)
{
    LabelAtlas* shown = label("12");
    shown->setQuadsToDraw(1000);
    Scene* scene = Scene::create();
    scene->addChild(shown);
    drawFrame(scene);
    // The atlas holds 2 quads, so 2 × 6 vertices are drawn and not 6000.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 12u);
}

TEST_F(LabelAtlasTest, OpacityPremultipliesTheColourOfPremultipliedTextures)
{
    LabelAtlas* shown = label("1", true);
    ASSERT_TRUE(shown->isOpacityModifyRGB());
    shown->setColor(Color3B::WHITE);
    shown->setOpacity(128);
    EXPECT_EQ(shown->getDisplayedColor(), Color3B(128, 128, 128));
    EXPECT_EQ(shown->getColor(), Color3B::WHITE);
    const Color4B vertex = shown->getTextureAtlas()->getQuads()[0].tl.color;
    // The colour is scaled twice: 255 × 128 / 255 = 128 for display, then 128 × 128 / 255 = 64 in
    // the vertex.
    EXPECT_EQ(vertex, Color4B(64, 64, 64, 128)) << "the vertices premultiply the displayed colour again";

    shown->setOpacityModifyRGB(false);
    EXPECT_EQ(shown->getDisplayedColor(), Color3B::WHITE);

    LabelAtlas* straight = label("1");
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    EXPECT_EQ(straight->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    straight->setOpacity(128);
    // Without premultiplying, the opacity goes to alpha alone and the colour stays full.
    EXPECT_EQ(straight->getTextureAtlas()->getQuads()[0].tl.color, Color4B(255, 255, 255, 128));
}

} // namespace
} // namespace qf::test
