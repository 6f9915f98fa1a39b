// What the overlay's text field draws while a box is edited: text wider or taller than the box
// scrolls inside it at its own size to keep the caret in view, and nothing is drawn outside the box,
// however large the font and the text.

#include "EditBoxFixture.h"

#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Pixels of the field's blue text (strongly covered ones only) under the mask.
constexpr uint32_t kMask = 0xf0f0f000;
constexpr uint32_t kBlue = 0x0000f000;

class EditBoxFieldDrawingTest : public EditBoxTest {
protected:
    static int blueIn(int x, int y, int width, int height) { return countPixels(x, y, width, height, kMask, kBlue); }

    // The widest run of columns with blue text in the GL rectangle.
    static int widestInkRun(int x, int y, int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int widest = 0;
        int run = 0;
        for (int column = 0; column < width; ++column) {
            bool ink = false;
            for (int row = 0; row < height && !ink; ++row) {
                const uint8_t* pixel = &pixels[(static_cast<size_t>(row) * width + column) * 4];
                ink = pixel[0] < 16 && pixel[1] < 16 && pixel[2] >= 240;
            }
            run = ink ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        return widest;
    }

    // The width of a "W" in the field's font, counting the columns it covers fully.
    int inkWidthOfW()
    {
        FontDefinition definition;
        definition.fontName = field()->qfui_font().name;
        definition.fontSize = std::max(1, static_cast<int>(field()->qfui_font().size));
        int width = 0;
        int height = 0;
        bool premultiplied = true;
        const Data data = Device::getTextureDataForText("W", definition, Device::TextAlign::LEFT, width, height,
                                                        premultiplied);
        int columns = 0;
        for (int column = 0; column < width; ++column) {
            bool ink = false;
            for (int row = 0; row < height && !ink; ++row) {
                ink = data.getBytes()[(static_cast<size_t>(row) * width + column) * 4 + 3] >= 240;
            }
            columns += ink ? 1 : 0;
        }
        return columns;
    }
};

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST_F(EditBoxFieldDrawingTest, TextLargerThanTheBoxScrollsToTheCaretAtItsOwnSizeAndStaysInside)
{
    const std::string lines = repeated(repeated("W", 30) + "\n", 11) + repeated("W", 30);
    const std::vector<int32_t> toTheStart = {SDLK_HOME, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP,
                                             SDLK_UP,   SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP};
    const struct Case {
        const char* what;
        const char* setup;
        int height;
        std::string typed;
        std::vector<int32_t> keys;
    } cases[] = {
        {"one line, caret at the end", "box.setInputMode(6);", 40, repeated("W", 60), {}},
        {"one line, caret at the start", "box.setInputMode(6);", 40, repeated("W", 60), {SDLK_HOME}},
        {"multi-line, caret at the end", "box.setInputMode(0); box.setContentSize({width: 200, height: 100});", 100,
         lines, {}},
        {"multi-line, caret at the start", "box.setInputMode(0); box.setContentSize({width: 200, height: 100});",
         100, lines, toTheStart},
    };
    for (const Case& c : cases) {
        makeBox(std::string(c.setup) + "box.setFontColor({r: 0, g: 0, b: 255});");
        tap();
        type(c.typed);
        for (int32_t code : c.keys) {
            key(code);
        }
        drawFrame();
        // The box covers (100, 100) to (300, 100 + height) in GL coordinates.
        const int inside = blueIn(100, 100, 200, c.height);
        EXPECT_EQ(blueIn(0, 0, kWidth, kHeight) - inside, 0) << c.what << ": text drawn outside the box";
        EXPECT_GE(widestInkRun(100, 100, 200, c.height), inkWidthOfW() * 9 / 10) << c.what << ": text squeezed";
        key(SDLK_ESCAPE);
        eval("box.removeFromParent();");
    }
}

TEST_F(EditBoxFieldDrawingTest, ATallBoxAtTheDefaultFontSizeDrawsOnlyWhatShows)
{
    // The font is two thirds of the box's height; each line is wider than the largest text bitmap.
    makeBox("box.removeFromParent(); box = qfui.EditBox.create({width: 300, height: 300}, '" + background + "');"
            "box.setAnchorPoint({x: 0, y: 0}); box.setPosition(100, 10); box.setFontColor({r: 0, g: 0, b: 255});"
            "scene.addChild(box);");
    tap();
    ASSERT_TRUE(field()->isEditing());
    type(repeated(repeated("W", 30) + "\n", 29) + repeated("W", 30));
    const std::string out = output([this] { drawFrame(); });
    EXPECT_FALSE(contains(out, "cut to")) << out.substr(0, 300);
    EXPECT_GT(blueIn(100, 10, 300, 300), 0);
    EXPECT_EQ(blueIn(0, 0, kWidth, kHeight) - blueIn(100, 10, 300, 300), 0);
    key(SDLK_ESCAPE);
}

} // namespace
} // namespace qf::test
