// The nine-slice sprite: its mesh for sliced, simple, squeezed and trimmed frames (positions, texture
// coordinates and indices), degenerate insets and sizes that must never give NaN, the script class's
// creation and refusals, and what it draws, by pixel read-back, next to a plain sprite of the same
// frame (trimmed, rotated and nine-patch frames), in the gray state and squeezed.

#include "ui/UiFixture.h"

#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "support/PixelAssertions.h"
#include "ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// The colours of the 3 × 3 cells of the grid image, top row first as the image stores them.
const uint32_t kCells[9] = {
    0xff0000ff, 0x00ff00ff, 0x0000ffff,  // top: red, green, blue
    0xffff00ff, 0xff00ffff, 0x00ffffff,  // middle: yellow, magenta, cyan
    0xffffffff, 0x808080ff, 0x800000ff,  // bottom: white, gray, maroon
};
// A colour that none of the nine cells uses, so a pixel of this value on screen means the border
// of a nine-patch image has been drawn.
constexpr uint32_t kBorder = 0x000080ff;

// Row 0 is the top row of the image, while screen y grows upwards. The lower-left cell of a drawn
// node is therefore cell(2, 0) and its upper-right cell is cell(0, 2).
uint32_t cell(int row, int column)
{
    return kCells[row * 3 + column];
}

class Scale9SpriteTest : public UiScriptTest {
protected:
    // A PNG of 3 × 3 cells of cellSize pixels, with a border of border pixels around them; its path.
    std::string writeGrid(const std::string& name, int cellSize, int border = 0)
    {
        // The border counts on both sides: cells of 10 with a border of 1 give 10 * 3 + 1 * 2 = 32
        // pixels a side.
        const int size = cellSize * 3 + border * 2;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // The border is decided first, so the divisions below see only offsets from 0 to
                // cellSize * 3 - 1 and the row and column stay within 0 to 2. With cells of 10 and
                // a border of 1, x = 30 gives (30 - 1) / 10 = 2, and x = 31 is border.
                const bool inBorder = x < border || y < border || x >= size - border || y >= size - border;
                const uint32_t rgba = inBorder ? kBorder : cell((y - border) / cellSize, (x - border) / cellSize);
                // Writes the highest byte first, so 0xff0000ff becomes the bytes ff, 00, 00, ff:
                // red, green, blue, alpha, whatever the byte order of the machine.
                for (int shift = 24; shift >= 0; shift -= 8) {
                    pixels.push_back(static_cast<uint8_t>(rgba >> shift));
                }
            }
        }
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), size, size, 8, false);
        const std::string path = documents.path() + name;
        // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a
        // value, and the image below must be released even when saving fails.
        EXPECT_TRUE(image->saveToFile(path, false)) << path;
        image->release();
        return path;
    }

    // A node in the running scene, visited by one frame so that its mesh is built.
    ui::Scale9Sprite* built(ui::Scale9Sprite* node)
    {
        EXPECT_NE(node, nullptr);
        director->getRunningScene()->addChild(node);
        // A test that changes the node after this call has to run another frame before it reads
        // the mesh again, since the vertices still describe the last visit.
        runFrames(1);
        return node;
    }

    // The x positions of the mesh's column lines, left to right. Vertices are stored row by row,
    // so the first row alone gives them: four for the 16 vertices of a sliced mesh, two for the 4
    // of a simple one.
    static std::vector<float> columns(const ui::Scale9Sprite* node)
    {
        const auto& vertices = node->getMeshVertices();
        const size_t n = vertices.size() == 16 ? 4 : 2;
        std::vector<float> xs;
        // The second condition keeps an empty mesh from being read out of range. The result is
        // then shorter than expected and the caller's comparison fails with a readable list.
        for (size_t i = 0; i < n && i < vertices.size(); ++i) {
            xs.push_back(vertices[i].position.x);
        }
        return xs;
    }

    // The y positions of the mesh's row lines, bottom to top, taken from the first vertex of each
    // row. In a sliced mesh these are vertices 0, 4, 8 and 12, in a simple one 0 and 2.
    static std::vector<float> rows(const ui::Scale9Sprite* node)
    {
        const auto& vertices = node->getMeshVertices();
        const size_t n = vertices.size() == 16 ? 4 : 2;
        std::vector<float> ys;
        // As many rows as columns are assumed, so n serves both as the number of rows and as the
        // step from one row to the next.
        for (size_t j = 0; j < n && j * n < vertices.size(); ++j) {
            ys.push_back(vertices[j * n].position.y);
        }
        return ys;
    }

    // Names the failing case in the messages of tests that loop over rectangles.
    static std::string boxText(const Rect& box)
    {
        return "(" + std::to_string(box.origin.x) + ", " + std::to_string(box.origin.y) + ", " +
               std::to_string(box.size.width) + ", " + std::to_string(box.size.height) + ")";
    }

    // Checks positions and texture coordinates for NaN and infinity alike. An empty mesh passes,
    // since there is no vertex to test; what names the case in a failure.
    static void expectFinite(const ui::Scale9Sprite* node, const std::string& what)
    {
        for (const V3F_C4B_T2F& vertex : node->getMeshVertices()) {
            EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y)) << what;
            EXPECT_TRUE(std::isfinite(vertex.texCoords.u) && std::isfinite(vertex.texCoords.v)) << what;
        }
    }
};

using Floats = std::vector<float>;

// With no cap insets set, the 30 × 30 picture is cut in thirds. The caps keep their 10 pixels and
// the centre takes the rest: 90 - 20 = 70 across, giving lines at 10 and 80, and 60 - 20 = 40
// upwards, giving lines at 10 and 50.
TEST_F(Scale9SpriteTest, ASlicedFrameKeepsItsCornersAndStretchesItsCentre)
{
    auto* node = built(ui::Scale9Sprite::create(writeGrid("grid.png", 10)));
    node->setPreferredSize(Size(90, 60));
    runFrames(1);
    // The thirds are used for the mesh only; the getter still reports the zero rectangle that
    // stands for no insets.
    EXPECT_TRUE(node->getCapInsets().equals(Rect::ZERO));
    EXPECT_EQ(columns(node), (Floats{0, 10, 80, 90}));
    EXPECT_EQ(rows(node), (Floats{0, 10, 50, 60}));
    const auto& vertices = node->getMeshVertices();
    ASSERT_EQ(vertices.size(), 16u);
    const float third = 1.0f / 3.0f;
    // u is read along the first row and v along the first vertex of each row, because u does not
    // change within a column nor v within a row.
    const Floats s = {vertices[0].texCoords.u, vertices[1].texCoords.u, vertices[2].texCoords.u, vertices[3].texCoords.u};
    const Floats t = {vertices[0].texCoords.v, vertices[4].texCoords.v, vertices[8].texCoords.v, vertices[12].texCoords.v};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s[k], k * third, 1e-6) << k;
        // v runs against y: the bottom row of vertices has v = 1 and the top row v = 0, because
        // the image's top row comes first in the texture.
        EXPECT_NEAR(t[k], 1.0f - k * third, 1e-6) << k;
    }
    const auto& indices = node->getMeshIndices();
    // Nine cells of two triangles each make 9 * 6 = 54 indices.
    ASSERT_EQ(indices.size(), 54u);
    // A cell whose lower-left vertex is i is written as i+4, i, i+5 and i+1, i+5, i. The first
    // cell has i = 0 and the last, at the upper right, i = 10, so these two checks cover both ends
    // of the list.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t>{4, 0, 5, 1, 5, 0}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{14, 10, 15, 11, 15, 10}));
    // The inner sprite must hold the same mesh, as its polygon info is what it draws from.
    EXPECT_EQ(node->getSprite()->getPolygonInfo().triangles.indexCount, 54);
}

// Two caps of 10 need 20 pixels but the width is 15, so both shrink by 15 / 20 to 7.5 and the
// centre column has no width. The axes are independent: a height of 60 has room, so the rows keep
// their full caps.
TEST_F(Scale9SpriteTest, CapsThatDoNotFitShareThePreferredSize)
{
    auto* node = built(ui::Scale9Sprite::create(writeGrid("grid.png", 10)));
    node->setPreferredSize(Size(15, 60));
    runFrames(1);
    EXPECT_EQ(columns(node), (Floats{0, 7.5f, 7.5f, 15}));
    EXPECT_EQ(rows(node), (Floats{0, 10, 50, 60}));
}

// SIMPLE ignores the cap insets set just before it: the mesh is one quad over the whole preferred
// size, with the whole texture on it.
TEST_F(Scale9SpriteTest, ASimpleFrameIsOneStretchedCell)
{
    auto* node = built(ui::Scale9Sprite::create(writeGrid("grid.png", 10)));
    node->setCapInsets(Rect(10, 10, 10, 10));
    node->setRenderingType(ui::Scale9Sprite::SIMPLE);
    node->setPreferredSize(Size(90, 60));
    runFrames(1);
    EXPECT_EQ(columns(node), (Floats{0, 90}));
    EXPECT_EQ(rows(node), (Floats{0, 60}));
    const auto& vertices = node->getMeshVertices();
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[0].texCoords.u, 0.0f);
    EXPECT_FLOAT_EQ(vertices[0].texCoords.v, 1.0f);
    EXPECT_FLOAT_EQ(vertices[3].texCoords.u, 1.0f);
    EXPECT_FLOAT_EQ(vertices[3].texCoords.v, 0.0f);
    // The two triangles share the diagonal from vertex 1 to vertex 2. Vertices are numbered lower
    // left, lower right, upper left, upper right.
    EXPECT_EQ(node->getMeshIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
    // The insets of 10 given earlier read as 0 once the type is SIMPLE.
    for (float inset : {node->getInsetLeft(), node->getInsetTop(), node->getInsetRight(), node->getInsetBottom()}) {
        EXPECT_EQ(inset, 0.0f);
    }
    EXPECT_TRUE(node->getContentSize().equals(Size(90, 60)));
}

// A 30 × 30 picture in an original size of 40 × 40 has a transparent margin of (40 - 30) / 2 = 5
// on each side. Insets are measured in the original size, so the left cap ends at 10 and the right
// one starts at 30, while the mesh itself spans 5 to 35.
TEST_F(Scale9SpriteTest, TrimMarginsMoveTheGridInside)
{
    Texture2D* texture = director->getTextureCache()->addImage(writeGrid("grid.png", 10));
    ASSERT_NE(texture, nullptr);
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(40, 40));
    auto* node = built(ui::Scale9Sprite::createWithSpriteFrame(frame, Rect(10, 10, 20, 20)));
    EXPECT_TRUE(node->getContentSize().equals(Size(40, 40)));
    EXPECT_EQ(columns(node), (Floats{5, 10, 30, 35}));
    const auto& vertices = node->getMeshVertices();
    // Texture coordinates count from the picture's own edge, not from the margin's: the line at 10
    // lies (10 - 5) / 30 into the picture and the line at 30 lies (30 - 5) / 30 into it.
    const Floats expected = {0, 5.0f / 30, 25.0f / 30, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(vertices[k].texCoords.u, expected[k], 1e-6) << k;
    }
}

// Sizes and insets that would divide by zero collapse parts of the mesh instead of filling it with
// NaN; a rendering type that is neither SIMPLE nor SLICED draws as SLICED with every index written.
TEST_F(Scale9SpriteTest, DegenerateInsetsAndSizesNeverGiveNaN)
{
    const std::string file = writeGrid("grid.png", 10);
    // The lambdas capture nothing, which lets them convert to plain function pointers. The calls
    // are native, so they reach the node without the argument checks that script calls go through.
    const struct {
        const char* name;
        void (*apply)(ui::Scale9Sprite*);
    } kCases[] = {
        {"cap insets of zero width", [](ui::Scale9Sprite* n) { n->setCapInsets(Rect(10, 10, 0, 10)); }},
        {"cap insets of zero height", [](ui::Scale9Sprite* n) { n->setCapInsets(Rect(10, 10, 10, 0)); }},
        {"left + right insets equal to the width", [](ui::Scale9Sprite* n) {
             // 15 + 15 uses up the whole 30 pixels of the picture and leaves a centre of no width
             // to stretch.
             n->setInsetLeft(15);
             n->setInsetRight(15);
         }},
        {"left + right insets equal to the width, squeezed", [](ui::Scale9Sprite* n) {
             n->setInsetLeft(15);
             n->setInsetRight(15);
             // Nothing is left to share either: caps of 30 in total have to fit into a size of 0.
             n->setPreferredSize(Size(0, 0));
         }},
        {"zero original size", [](ui::Scale9Sprite* n) {
             n->updateWithSprite(n->getSprite(), Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(0.001f, 0.001f), Rect::ZERO);
             n->setPreferredSize(Size(50, 50));
         }},
        {"simple with a zero-width frame", [](ui::Scale9Sprite* n) {
             n->setRenderingType(ui::Scale9Sprite::SIMPLE);
             // The type is already SIMPLE here, so the single quad is cut from a rectangle without
             // width or height.
             n->updateWithSprite(n->getSprite(), Rect(5, 5, 0, 0), false, Rect::ZERO);
             n->setPreferredSize(Size(50, 50));
         }},
    };
    for (const auto& testCase : kCases) {
        auto* node = built(ui::Scale9Sprite::create(file));
        // Each case starts from a stretched node; those that set a size of their own override this
        // one.
        node->setPreferredSize(Size(60, 60));
        testCase.apply(node);
        runFrames(1);
        expectFinite(node, testCase.name);
        // Takes the node out of the scene so that the next case is visited and drawn alone.
        node->removeFromParent();
    }
    auto* odd = built(ui::Scale9Sprite::create(file));
    // The native setter stores the number as it is, whereas the script binding refuses anything
    // but the two known types.
    odd->setRenderingType(7);
    odd->setPreferredSize(Size(60, 60));
    runFrames(1);
    EXPECT_EQ(odd->getRenderingType(), 7);
    ASSERT_EQ(odd->getMeshIndices().size(), 54u);
    // The last six indices are those of the upper-right cell of a full grid. Had the list been
    // sized for 54 but not filled, its tail would not match.
    EXPECT_EQ(std::vector<uint16_t>(odd->getMeshIndices().end() - 6, odd->getMeshIndices().end()),
              (std::vector<uint16_t>{14, 10, 15, 11, 15, 10}));
}

// Successful calls are compared as JSON text and refused ones by the message they print. The
// refusals then share one sprite, and the last check shows what state they left behind.
TEST_F(Scale9SpriteTest, ScriptCreatesItInEveryFormAndRefusesWhatWouldBreakIt)
{
    const std::string file = writeGrid("grid.png", 10);
    // The expressions below name this global, so it must be set before the first of them is
    // evaluated.
    eval("var file = '" + file + "';");
    // Results are exact JSON, so the order of keys counts. A left inset of 10 alone reads back as
    // x = 10 and width 30 - 10 = 20 at full height. In the blend results 1 is GL_ONE and 771 is
    // GL_ONE_MINUS_SRC_ALPHA; setting a frame again puts this pair back over a custom one.
    const struct {
        const char* expression;
        const char* expected;
    } kCases[] = {
        {"qfui.Scale9Sprite.create().getSprite()", "null"},
        {"qfui.Scale9Sprite.create('')", "null"},
        {"qfui.Scale9Sprite.create('missing.png').getSprite()", "null"},
        {"qfui.Scale9Sprite.create(file).getContentSize()", R"({"width":30,"height":30})"},
        // (capInsets, file) and (file, rect) select different natives.
        {"qfui.Scale9Sprite.create({x: 5, y: 5, width: 10, height: 10}, file).getCapInsets()",
         R"({"x":5,"y":5,"width":10,"height":10})"},
        {"qfui.Scale9Sprite.create(file, {x: 0, y: 0, width: 20, height: 10}).getOriginalSize()",
         R"({"width":20,"height":10})"},
        {"qfui.Scale9Sprite.createWithSpriteFrame(null)", "null"},
        {"qfui.Scale9Sprite.createWithSpriteFrameName('no such frame')", "null"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); s.setInsetLeft(10); return [s.getCapInsets(), "
         "s.getContentSize()]; })()",
         R"([{"x":10,"y":0,"width":20,"height":30},{"width":30,"height":30}])"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); s.setState(true); return s.getState(); })()", "1"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); return s.getSprite() === s.getSprite(); })()", "true"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); s.setSpriteFrame(null); return s.getOriginalSize(); })()",
         R"({"width":30,"height":30})"},
        {"qfui.Scale9Sprite.create(file).resizableSpriteWithCapInsets({x: 1, y: 1, width: 2, height: 2}).getCapInsets()",
         R"({"x":1,"y":1,"width":2,"height":2})"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); var r = s.resizableSpriteWithCapInsets("
         "{x: 1, y: 1, width: 2, height: 2}); return r.getSprite() !== s.getSprite(); })()", "true"},
        {"new qfui.Scale9Sprite().getSprite()", "null"},
        // Loaded PNG textures carry premultiplied alpha.
        {"qfui.Scale9Sprite.create(file).getBlendFunc()", R"({"src":1,"dst":771})"},
        {"(function () { var s = qfui.Scale9Sprite.create(file); s.setBlendFunc({src: 770, dst: 1});"
         " s.setSpriteFrame(s.getSprite().getSpriteFrame()); return s.getBlendFunc(); })()", R"({"src":1,"dst":771})"},
    };
    for (const auto& testCase : kCases) {
        EXPECT_EQ(json(testCase.expression), testCase.expected) << testCase.expression;
    }
    // One sprite for all refusals, so their order matters: what an accepted call sets stays in
    // force for the calls after it.
    eval("var s = qfui.Scale9Sprite.create(file);");
    // In the inset pair the left 15 is accepted, and the right 15 is refused because together they
    // would leave no centre in 30 pixels. The same rule refuses a top inset of 30. create belongs
    // to the class and not to its instances, hence the message for s.create.
    const struct {
        const char* call;
        const char* message;
    } kRefusals[] = {
        {"s.setInsetLeft('10')", "js_qf_ui_Scale9Sprite_setInsetLeft : Error processing arguments"},
        {"s.setRenderingType(2)", "js_qf_ui_Scale9Sprite_setRenderingType : Error processing arguments"},
        {"s.setRenderingType(-1)", "js_qf_ui_Scale9Sprite_setRenderingType : Error processing arguments"},
        {"s.setCapInsets({x: 10, y: 10, width: 0, height: 10})", "js_qf_ui_Scale9Sprite_setCapInsets : Error processing arguments"},
        {"s.setInsetLeft(15); s.setInsetRight(15)", "js_qf_ui_Scale9Sprite_setInsetRight : Error processing arguments"},
        {"s.setInsetTop(30)", "js_qf_ui_Scale9Sprite_setInsetTop : Error processing arguments"},
        {"s.init(s.getSprite(), {x: 0, y: 0, width: 0, height: 5}, {x: 0, y: 0, width: 0, height: 0})",
         "js_qf_ui_Scale9Sprite_init : Error processing arguments"},
        {"s.updateWithSprite(s.getSprite(), {x: 0, y: 0, width: 4, height: 4}, false, {x: 0, y: 0}, {width: 0, height: 3},"
         " {x: 0, y: 0, width: 0, height: 0})", "js_qf_ui_Scale9Sprite_updateWithSprite : Error processing arguments"},
        {"s.setSpriteFrame()", "wrong number of arguments: 0, was expecting 2"},
        {"s.create(1, 2, 3, 4)", "is not a function"},
        {"qfui.Scale9Sprite.create(1, 2, 3, 4)", "wrong number of arguments: 4\n"},
    };
    for (const auto& refusal : kRefusals) {
        const std::string text = output([&] { se::ScriptEngine::getInstance()->evalString(refusal.call); });
        EXPECT_TRUE(contains(text, refusal.message)) << refusal.call << ":\n" << text;
    }
    // Only the accepted left inset of 15 has left a trace: x = 15 and width 30 - 15 = 15, over the
    // full height. The type is still 1, SLICED.
    EXPECT_EQ(json("[s.getRenderingType(), s.getCapInsets()]"), R"([1,{"x":15,"y":0,"width":15,"height":30}])");
}

// Sizes, rectangles and insets that are negative or larger than any texture make no box: script's
// are refused with the argument error and change nothing; what a texture holds is still taken.
TEST_F(Scale9SpriteTest, SizesAndInsetsNegativeOrBeyondATextureAreRefused)
{
    // Puts the sprite in a known state first, with insets and a size that differ from the
    // defaults, so that a refused call which still changed something would show in the final
    // check.
    eval("var file = '" + writeGrid("grid.png", 10) + "'; var s = qfui.Scale9Sprite.create(file);"
         "s.setCapInsets({x: 5, y: 5, width: 10, height: 10}); s.setContentSize(60, 40);");
    // Covers each way in with a negative, a huge or an infinite number. A size is refused when
    // just one of its two sides is out of range.
    const struct {
        const char* call;
        const char* binding;
    } kRefusals[] = {
        {"s.setCapInsets({x: 0, y: 0, width: 1e30, height: 1e30})", "js_qf_ui_Scale9Sprite_setCapInsets"},
        {"s.setCapInsets({x: -5, y: 0, width: 10, height: 10})", "js_qf_ui_Scale9Sprite_setCapInsets"},
        {"s.setCapInsets({x: 1e9, y: 0, width: 10, height: 10})", "js_qf_ui_Scale9Sprite_setCapInsets"},
        {"s.setInsetLeft(-5)", "js_qf_ui_Scale9Sprite_setInsetLeft"},
        {"s.setInsetBottom(-1e30)", "js_qf_ui_Scale9Sprite_setInsetBottom"},
        {"s.setPreferredSize({width: -10, height: 10})", "js_qf_ui_Scale9Sprite_setPreferredSize"},
        {"s.setPreferredSize({width: 1e30, height: 1e30})", "js_qf_ui_Scale9Sprite_setPreferredSize"},
        {"s.setContentSize(Infinity, Infinity)", "js_qf_ui_Scale9Sprite_setContentSize"},
        {"s.setContentSize({width: Infinity, height: 10})", "js_qf_ui_Scale9Sprite_setContentSize"},
        {"s.setContentSize(-5, 10)", "js_qf_ui_Scale9Sprite_setContentSize"},
        {"s.setContentSize({width: 10, height: 1e9})", "js_qf_ui_Scale9Sprite_setContentSize"},
        {"s.updateWithSprite(s.getSprite(), {x: 0, y: 0, width: 30, height: 30}, false, {x: 0, y: 0},"
         " {width: 1e30, height: 30}, {x: 0, y: 0, width: 0, height: 0})", "js_qf_ui_Scale9Sprite_updateWithSprite"},
        {"s.initWithFile(file, {x: 0, y: 0, width: 1e30, height: 30})", "js_qf_ui_Scale9Sprite_initWithFile"},
        {"var made = qfui.Scale9Sprite.createWithSpriteFrame(s.getSprite().getSpriteFrame(),"
         " {x: 0, y: 0, width: 1e30, height: 1e30})", "js_qf_ui_Scale9Sprite_createWithSpriteFrame"},
    };
    for (const auto& refusal : kRefusals) {
        const std::string text = printed(std::string(refusal.call) + ";");
        // The message has to name the binding, so an error raised elsewhere in the expression does
        // not pass for the refusal.
        EXPECT_TRUE(contains(text, std::string("Failed to invoke ") + refusal.binding)) << refusal.call << ":\n" << text;
    }
    // The bottom inset is what the rectangle leaves: 30 - 5 - 10 = 15. made is declared by the
    // last refused call and stays undefined, so no node came out of it.
    EXPECT_EQ(json("[s.getCapInsets(), s.getContentSize(), s.getPreferredSize(), s.getOriginalSize(), "
                   "s.getInsetLeft(), s.getInsetBottom(), made === undefined]"),
              R"([{"x":5,"y":5,"width":10,"height":10},{"width":60,"height":40},{"width":60,"height":40},)"
              R"({"width":30,"height":30},5,15,true])");
    // What a texture holds is taken, down to zero.
    eval("s.setContentSize({width: 4096, height: 0}); s.setInsetLeft(0); s.setPreferredSize({width: 30, height: 20});");
    // The size read here is that of the last call; the 4096 × 0 before it had to be accepted
    // without harm to the calls that follow.
    EXPECT_EQ(json("[s.getContentSize(), s.getInsetLeft()]"), R"([{"width":30,"height":20},0])");
}

// A node made natively reaches script as one script object, which takes one reference the first time;
// script subclasses made with extend run their ctor over a native node of their own.
TEST_F(Scale9SpriteTest, ANativeNodeHasOneScriptObjectAndScriptSubclassesWork)
{
    auto* node = ui::Scale9Sprite::create(writeGrid("grid.png", 10));
    ASSERT_NE(node, nullptr);
    // The test's own reference keeps the node alive while script objects come and go, and makes
    // the count below comparable.
    node->retain();
    const unsigned int before = node->getReferenceCount();
    se::Value first, second;
    // Starts as true so that the first conversion has to write false itself for the check to pass.
    bool cached = true;
    ASSERT_TRUE(native_ptr_to_seval(node, &first, &cached));
    EXPECT_FALSE(cached);
    ASSERT_TRUE(native_ptr_to_seval(node, &second, &cached));
    EXPECT_TRUE(cached);
    // The second conversion finds the object made by the first. The same script object comes back
    // and the reference count has risen by one in total, not by one for each conversion.
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_EQ(node->getReferenceCount(), before + 1);
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("made", first);
    EXPECT_EQ(json("[made instanceof qfui.Scale9Sprite, made.getOriginalSize()]"),
              R"([true,{"width":30,"height":30}])");
    // Script's global and both values let go of the object before the test gives up its own
    // reference, so nothing here still points at the node afterwards.
    eval("made = undefined;");
    first.setUndefined();
    second.setUndefined();
    node->release();

    // The constructor first runs _super, which sets up the native node, and then loads the picture
    // into it. The file is the one written at the start of this test.
    eval("var Panel = qfui.Scale9Sprite.extend({ctor: function (file) { this._super(); this.initWithFile(file);"
         " this.tagged = true; }});"
         "var panel = new Panel('" + documents.path() + "grid.png');");
    EXPECT_EQ(json("[panel.tagged, panel instanceof qfui.Scale9Sprite, panel.getOriginalSize()]"),
              R"([true,true,{"width":30,"height":30}])");
    // The panel is in no scene; the script variable alone refers to it. It has to survive several
    // collections, with a frame after each, and still answer from its native node.
    for (int round = 0; round < 3; ++round) {
        collectGarbage();
        runFrames(1);
    }
    EXPECT_EQ(json("panel.getContentSize()"), R"({"width":30,"height":30})");
}

// Pixel read-back. The node's lower-left corner sits at (100, 100).

class Scale9SpritePixelTest : public Scale9SpriteTest {
protected:
    // The base set-up comes first because the script below needs the engine it starts. place puts
    // a node's lower-left corner at (100, 100) and adds it to the scene; a width of 0, or none,
    // leaves the node at the size it has.
    void SetUp() override
    {
        Scale9SpriteTest::SetUp();
        eval("var file = '" + writeGrid("grid.png", 10) + "';"
             "function place(node, width, height) {"
             "  node.setAnchorPoint({x: 0, y: 0}); node.setPosition(100, 100);"
             "  if (width) node.setPreferredSize({width: width, height: height}); scene.addChild(node); return node; }");
    }

    // The box of every pixel of the last frame that is not the black of the clear colour.
    static Rect drawnBox()
    {
        // GL returns the rows bottom first, so y here is the screen y that node positions use and
        // needs no flipping.
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The limits start inside out, so the first drawn pixel replaces all four. If right is
        // still -1 at the end, nothing was drawn.
        int left = kWidth, bottom = kHeight, right = -1, top = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
                // Alpha is left out because the clear colour is opaque black. No cell of the grid
                // image is black, so each pixel it covers counts when drawn untinted.
                if (pixel[0] || pixel[1] || pixel[2]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                }
            }
        }
        // Both limits are inclusive, hence the + 1: columns 100 to 225 make a width of 126.
        return right < 0 ? Rect::ZERO : Rect(left, bottom, right - left + 1, top - bottom + 1);
    }

    // Runs the frames itself, so callers can change the node and sample at once. Each sample pairs
    // a screen point with the RGBA colour expected there, compared exactly.
    void expectPixels(const std::vector<std::pair<Vec2, uint32_t>>& samples, const std::string& what)
    {
        runFrames(2);
        for (const auto& sample : samples) {
            EXPECT_EQ(pixelAt(static_cast<int>(sample.first.x), static_cast<int>(sample.first.y)), sample.second)
                << what << " at (" << sample.first.x << ", " << sample.first.y << ")";
        }
    }
};

// The node covers 100 to 190 by 100 to 160 with caps of 10 pixels. The samples lie inside the four
// corners, the left and top bands and the centre; x = 195 is past the right edge and must show the
// clear colour.
TEST_F(Scale9SpritePixelTest, SlicedCornersBandsAndCentre)
{
    eval("place(qfui.Scale9Sprite.create(file), 90, 60);");
    expectPixels({{{103, 103}, cell(2, 0)},
                  {{186, 103}, cell(2, 2)},
                  {{103, 156}, cell(0, 0)},
                  {{186, 156}, cell(0, 2)},
                  {{145, 130}, cell(1, 1)},
                  {{103, 130}, cell(1, 0)},
                  {{145, 156}, cell(0, 1)},
                  {{195, 130}, 0x000000ff}},
                 "sliced 90 × 60");
}

TEST_F(Scale9SpritePixelTest, ACameraMovesItAsItsTarget)
{
    // Sliced, and drawn through its plain sprite with slicing off: either way the camera's shift of
    // 60 to the left moves it.
    // Where its bottom-left and top-right cells show without the camera (slicing off, the frame keeps
    // its size).
    const struct {
        const char* slicing;
        Vec2 corner;
        Vec2 farCorner;
    } cases[] = {{"true", Vec2(103, 103), Vec2(186, 156)}, {"false", Vec2(133, 118), Vec2(157, 142)}};
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string("slicing ") + each.slicing);
        // The camera's transform is the identity with a shift of -60 in x, and it applies to the
        // nodes added as its targets.
        eval(std::string("var s = place(qfui.Scale9Sprite.create(file), 90, 60); s.setScale9Enabled(") +
             each.slicing +
             "); var camera = new qf.CameraNode(); scene.addChild(camera);"
             "camera.setTransform(1, 0, 0, 1, -60, 0); camera.addTarget(s);");
        // The third sample looks where the upper-right cell would be without the camera. It must
        // be black, which shows that the node was moved and not drawn a second time.
        expectPixels({{each.corner - Vec2(60, 0), cell(2, 0)}, {each.farCorner - Vec2(60, 0), cell(0, 2)},
                      {each.farCorner, 0x000000ff}},
                     "moved");
        // Detaches the target before either node leaves the scene, so the second round starts with
        // a new sprite and a new camera.
        eval("camera.removeTarget(s); s.removeFromParent(); camera.removeFromParent();");
    }
}

// Each cell grows to 30 × 20. The point (125, 130) tells the types apart: 25 pixels in is still
// the left column here, but would be the centre column with caps of 10.
TEST_F(Scale9SpritePixelTest, SimpleStretchesTheWholeFrame)
{
    eval("var s = place(qfui.Scale9Sprite.create(file), 90, 60); s.setRenderingType(0);");
    expectPixels({{{110, 105}, cell(2, 0)}, {{145, 130}, cell(1, 1)}, {{180, 155}, cell(0, 2)}, {{125, 130}, cell(1, 0)}},
                 "simple 90 × 60");
}

// Caps of 10 and 10 share 16 pixels as 8 and 8, so the left column ends at 108 and the right one
// begins there. The middle column vanishes, and x = 118 is beyond the node's edge at 116.
TEST_F(Scale9SpritePixelTest, APreferredSizeSmallerThanTheCapsSqueezesThem)
{
    eval("place(qfui.Scale9Sprite.create(file), 16, 60);");
    expectPixels({{{103, 130}, cell(1, 0)}, {{112, 130}, cell(1, 2)}, {{118, 130}, 0x000000ff}}, "squeezed 16 × 60");
}

TEST_F(Scale9SpritePixelTest, GrayStateDrawsGrayAndColourFollowsWithoutARebuild)
{
    eval("var s = place(qfui.Scale9Sprite.create(file), 90, 60); s.setState(1);");
    runFrames(2);
    // Holds the gray pixel, despite its name. Equal red, green and blue bytes show that it is
    // gray, and the comparison with the cell's colour that the state had an effect.
    const uint32_t red = pixelAt(145, 156);  // the green top band, gray
    EXPECT_EQ(red >> 24, (red >> 16) & 0xff);
    EXPECT_EQ((red >> 16) & 0xff, (red >> 8) & 0xff);
    EXPECT_NE(red, cell(0, 1));
    // The tint multiplies the texture: the white corner turns pure red, and the green band, which
    // has no red in it, turns black. No size or inset changes in between, so the colour has to
    // reach the mesh that already exists.
    eval("s.setState(0); s.setColor({r: 255, g: 0, b: 0});");
    expectPixels({{{103, 103}, 0xff0000ff}, {{145, 156}, 0x000000ff}}, "tinted red");
}

// A frame shown at its own size matches a plain sprite of the same frame, trimmed or rotated.
TEST_F(Scale9SpritePixelTest, TrimmedAndRotatedFramesMatchAPlainSprite)
{
    // The picture was written by SetUp; only its texture is fetched here, to cut two frames from
    // it.
    Texture2D* texture = director->getTextureCache()->addImage(documents.path() + "grid.png");
    ASSERT_NE(texture, nullptr);
    // The offset (2, -3) makes the margins on opposite sides unequal, so a mix-up of left and
    // right or of top and bottom would show against the plain sprite.
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 30, 30), false, Vec2(2, -3), Size(40, 40)), "trimmed");
    // The region is square, so turning it changes no size; a wrong rotation can show only in which
    // cell appears where.
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 30, 30), true, Vec2::ZERO, Size(30, 30)), "rotated");
    for (const char* name : {"trimmed", "rotated"}) {
        // Clears the pair of the previous round, then places the nine-slice node at x = 100 and
        // the plain sprite at x = 300, both anchored at their lower-left corners.
        eval(std::string("scene.removeAllChildren(); var s9 = place(qfui.Scale9Sprite.createWithSpriteFrameName('") + name
             + "')); var plain = new qf.Sprite(); plain.initWithSpriteFrameName('" + name + "');"
             "plain.setAnchorPoint({x: 0, y: 0}); plain.setPosition(300, 100); scene.addChild(plain);");
        runFrames(2);
        // Samples 10 × 10 points over the 40 × 40 area of the trimmed frame, margins included. For
        // the 30 × 30 rotated frame the outer points compare background with background.
        for (int y = 100; y < 140; y += 4) {
            for (int x = 0; x < 40; x += 4) {
                EXPECT_EQ(pixelAt(100 + x + 1, y + 1), pixelAt(300 + x + 1, y + 1)) << name << " at " << x << ", " << y;
            }
        }
    }
}

// The image is 32 × 32: a border of 1 around three cells of 10. The border must not count towards
// the size nor be drawn, yet the insets are given in coordinates that include it, hence 11 = 1 +
// 10.
TEST_F(Scale9SpritePixelTest, ANinePatchFrameDropsItsBorderAndUsesItsInsets)
{
    const std::string file = writeGrid("patch.png", 10, 1);
    Texture2D* texture = director->getTextureCache()->addImage(file);
    ASSERT_NE(texture, nullptr);
    // The texture gets its insets before the sprite is made from the same path, because the sprite
    // takes them over when it is created.
    texture->setCapInsetsForFrame(nullptr, Rect(11, 11, 10, 10));
    // A size of 0 makes place leave the preferred size alone, so the next check sees the natural
    // size: 32 less one border pixel on each side.
    eval("var patch = place(qfui.Scale9Sprite.create('" + file + "'), 0, 0);");
    EXPECT_EQ(json("patch.getContentSize()"), R"({"width":30,"height":30})");
    EXPECT_EQ(json("patch.getCapInsets()"), R"({"x":11,"y":11,"width":10,"height":10})");
    eval("patch.setPreferredSize({width: 90, height: 60});");
    runFrames(2);
    // The outermost pixels of the node: 189 and 159 are the last column and row of 90 × 60 placed
    // at 100. A texture rectangle one pixel too large would show the border colour here.
    for (const auto& point : {Vec2(100, 100), Vec2(189, 100), Vec2(100, 159), Vec2(189, 159), Vec2(145, 100)}) {
        EXPECT_NE(pixelAt(static_cast<int>(point.x), static_cast<int>(point.y)), kBorder)
            << point.x << ", " << point.y;
    }
    expectPixels({{{103, 103}, cell(2, 0)}, {{186, 156}, cell(0, 2)}, {{145, 130}, cell(1, 1)}}, "nine-patch");
}

// The unsliced frame keeps the anchor it had while slicing was off (the centre until then), placed at
// that point of the node's content.
TEST_F(Scale9SpritePixelTest, WithNineSlicingOffTheFrameShowsAtItsNaturalSize)
{
    // place sets the anchor to the corner while slicing is still on, and that does not reach the
    // frame: it appears around the centre (145, 130), from 130 to 160 by 115 to 145.
    eval("var s = place(qfui.Scale9Sprite.create(file), 90, 60); s.setScale9Enabled(false);");
    expectPixels({{{133, 118}, cell(2, 0)}, {{157, 142}, cell(0, 2)}, {{103, 103}, 0x000000ff}}, "unsliced, centred");
    // With slicing off the new anchor does reach the frame, which moves to the node's lower-left
    // corner and covers 100 to 130 both ways.
    eval("s.setAnchorPoint({x: 0, y: 0});");
    expectPixels({{{103, 103}, cell(2, 0)}, {{126, 126}, cell(0, 2)}, {{145, 145}, 0x000000ff}}, "unsliced, corner");
    eval("s.setScale9Enabled(true);");
    // Turning slicing on again takes the size from the frame; the 90 × 60 set earlier is not
    // restored.
    EXPECT_EQ(json("s.getContentSize()"), R"({"width":30,"height":30})");
}

// Cap insets beyond the picture they cut, in every way they can arrive, are refused with the argument
// error and change nothing, so the node draws at its content size; insets the picture holds are
// taken. The editor's nine-slice sprite keeps the insets it is given across a change of picture and
// fits them when it draws, at its content size too.
TEST_F(Scale9SpritePixelTest, CapInsetsBeyondThePictureAreRefusedAndTheNodeDrawsAtItsSize)
{
    // The bars are 24 and 48 pixels a side. The rectangle over reaches 8 + 32 = 40, so it is too
    // large for the first and fits the second, where it leaves 8 pixels on each side.
    eval("var bar = '" + writeGrid("bar24.png", 8) + "'; var big = '" + writeGrid("bar48.png", 16) + "';"
         "var frame = qfui.Scale9Sprite.create(bar).getSprite().getSpriteFrame();"
         "qf.SpriteFrameCache.getInstance().addSpriteFrame(frame, 'bar24');"
         "var bigFrame = qfui.Scale9Sprite.create(big).getSprite().getSpriteFrame();"
         "var over = {x: 8, y: 8, width: 32, height: 32}; var s;");
    // The two nullable fields select the checks. A binding without insets means that no node was
    // made; a binding with insets means that the node kept the insets shown; neither means a
    // qf.Scale9SpriteV2 node, which is judged by its drawing alone.
    const struct {
        const char* make;     // leaves the node in s, or undefined when refused
        const char* binding;  // the refused binding, or null when accepted
        const char* insets;   // s.getCapInsets() after
    } kWays[] = {
        {"s = qfui.Scale9Sprite.create(bar); s.setCapInsets(over);", "setCapInsets",
         R"({"x":0,"y":0,"width":0,"height":0})"},
        {"s = qfui.Scale9Sprite.create(over, bar);", "create", nullptr},
        {"s = qfui.Scale9Sprite.create(bar, {x: 0, y: 0, width: 24, height: 24}, over);", "create", nullptr},
        {"s = qfui.Scale9Sprite.createWithSpriteFrame(frame, over);", "createWithSpriteFrame", nullptr},
        {"s = qfui.Scale9Sprite.createWithSpriteFrameName('bar24', over);", "createWithSpriteFrameName", nullptr},
        {"s = qfui.Scale9Sprite.create(bar); s.initWithFile(over, bar);", "initWithFile",
         R"({"x":0,"y":0,"width":0,"height":0})"},
        {"s = qfui.Scale9Sprite.create(bar); s.setSpriteFrame(frame, over);", "setSpriteFrame",
         R"({"x":0,"y":0,"width":0,"height":0})"},
        {"s = qfui.Scale9Sprite.create(bar); s.updateWithSprite(s.getSprite(), {x: 0, y: 0, width: 24, height: 24},"
         " false, over);", "updateWithSprite", R"({"x":0,"y":0,"width":0,"height":0})"},
        {"s = qfui.Scale9Sprite.create(bar).resizableSpriteWithCapInsets(over);", "resizableSpriteWithCapInsets",
         nullptr},
        // Insets set on a large picture, then the picture changed to a smaller one with them.
        {"s = qfui.Scale9Sprite.create(big); s.setCapInsets(over); s.setSpriteFrame(frame, s.getCapInsets());",
         "setSpriteFrame", R"({"x":8,"y":8,"width":32,"height":32})"},
        // What the picture holds, up to its edges.
        {"s = qfui.Scale9Sprite.create(bar); s.setCapInsets({x: 0, y: 0, width: 24, height: 24});", nullptr,
         R"({"x":0,"y":0,"width":24,"height":24})"},
        {"s = qfui.Scale9Sprite.create({x: 8, y: 8, width: 8, height: 8}, bar);", nullptr,
         R"({"x":8,"y":8,"width":8,"height":8})"},
        {"s = qfui.Scale9Sprite.create(big); s.setCapInsets(over); s.setSpriteFrame(frame);", nullptr,
         R"({"x":0,"y":0,"width":0,"height":0})"},
        // The editor's nine-slice sprite: insets kept across a change of frame or texture.
        {"s = new qf.Scale9SpriteV2(); s.setRenderingType(1); s.setSpriteFrame(bigFrame); s.setInsetLeft(16);"
         "s.setInsetRight(16); s.setInsetTop(16); s.setInsetBottom(16); s.setSpriteFrame(frame);", nullptr, nullptr},
        {"s = new qf.Scale9SpriteV2(); s.setRenderingType(1); s.setTexture(big); s.setInsetLeft(40);"
         "s.setInsetTop(40); s.setTexture(bar);", nullptr, nullptr},
        {"s = new qf.Scale9SpriteV2(); s.setRenderingType(1); s.setSpriteFrame(frame); s.setInsetLeft(8);"
         "s.setInsetRight(32); s.setInsetTop(8); s.setInsetBottom(32);", nullptr, nullptr},
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.make);
        // Resets s so that a refused creation is seen as undefined and not as the node of the
        // previous round.
        eval("scene.removeAllChildren(); s = undefined;");
        const std::string text = printed(way.make);
        if (way.binding) {
            EXPECT_TRUE(
                contains(text, std::string("js_qf_ui_Scale9Sprite_") + way.binding + " : Error processing arguments"))
                << text;
            // A refusal prints three line breaks. More of them would mean that the same call had
            // reported a second error.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        // Without a node there is nothing to place or measure, so the round ends here.
        if (!way.insets && way.binding) {
            EXPECT_EQ(json("s"), "undefined");
            continue;
        }
        if (way.insets) {
            EXPECT_EQ(json("s.getCapInsets()"), way.insets);
        }
        // place gets no size, so the content size set afterwards is what gives the node its
        // extent. The height of 12 is less than two caps of 8, which makes the caps squeeze as
        // well.
        eval("place(s); s.setContentSize({width: 126, height: 12});");
        runFrames(2);
        // The drawn box has to match exactly: insets that do not suit the picture must neither
        // leave part of the node empty nor push the mesh past its edges.
        EXPECT_TRUE(rectIs(drawnBox(), Rect(100, 100, 126, 12)));
    }
}

// Natively nothing stands between insets and the mesh: ones beyond the picture are fitted to it when
// the mesh is built, so the node still spans its content size.
TEST_F(Scale9SpriteTest, InsetsBeyondThePictureSetNativelyAreFittedWhenTheMeshIsBuilt)
{
    auto* node = built(ui::Scale9Sprite::create(writeGrid("bar24.png", 8)));
    // Rows run from the bottom, while the insets' y counts from the top. In the first case the top
    // band is 8 and the bottom one 0, so the lines are 0, 0, 12 - 8 = 4 and 12. In the last case
    // the right band is 24 - 8 = 16, which puts the third column line at 126 - 16 = 110.
    const struct {
        Rect insets;
        Floats columns;
        Floats rows;
    } kCases[] = {
        // Cut to (8, 8, 16, 16): no right or bottom band.
        {Rect(8, 8, 32, 32), Floats{0, 8, 126, 126}, Floats{0, 0, 4, 12}},
        // Nothing of it inside: thirds, and the caps squeezed into the height.
        {Rect(30, 30, 10, 10), Floats{0, 8, 118, 126}, Floats{0, 6, 6, 12}},
        // Cut to (0, 0, 8, 24).
        {Rect(-8, 0, 16, 24), Floats{0, 0, 110, 126}, Floats{0, 0, 12, 12}},
    };
    // One node serves all cases. The content size is the same from the second round on, so the new
    // insets alone have to make the mesh be built again.
    for (const auto& each : kCases) {
        node->setCapInsets(each.insets);
        node->setContentSize(Size(126, 12));
        runFrames(1);
        EXPECT_EQ(columns(node), each.columns) << boxText(each.insets);
        EXPECT_EQ(rows(node), each.rows) << boxText(each.insets);
    }
}

} // namespace
} // namespace qf::test
