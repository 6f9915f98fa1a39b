// What a game draws into a render texture, saves and loads back looks as it did: half-transparent
// paint of every kind keeps its alpha in the texture (the texture shown over the screen gives what
// drawing straight onto it gives), and the file saved from it, loaded and drawn, gives what the
// texture showed, for every pixel format of the texture and every kind of file, each save written
// over the one before under the same name. Saved again and again, the paint stays as it was.

#include "ui/UiFixture.h"

#include "renderer/Image.h"
#include "scene/draw/RenderTexture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr int kSide = 24;
// Where the brush is drawn straight onto the screen, where the render texture shows it, and where
// the picture loaded from its file is drawn.
constexpr int kStraightX = 8;
constexpr int kShownX = 48;
constexpr int kLoadedX = 88;
constexpr int kBottom = 8;

const char* const kScript = R"JS(
var SIDE = 24, cache = qf.Director.getInstance().getTextureCache();
function corner(node) { node.setAnchorPoint({x: 0, y: 0}); return node; }
function sprite(source) {
  var s = new qf.Sprite();
  if (typeof source === 'string') s.initWithFile(source); else s.initWithTexture(source);
  return corner(s);
}
function stepped(node) {
  scene.addChild(node); qf.Director.getInstance().getScheduler().update(0.05); node.removeFromParent(false);
  return node;
}
// One particle of 10 × 10 at half alpha, emitted.
function particles(additive) {
  var p = qf.ParticleSystem.createWithTotalParticles(1);
  p.setTexture(cache.addImage(DIR + 'white.png'));
  p.setDuration(-1); p.setLife(100); p.setLifeVar(0); p.setEmissionRate(1000);
  p.setStartSize(10); p.setStartSizeVar(0); p.setEndSize(-1);
  p.setStartColor({r: 40, g: 160, b: 255, a: 128}); p.setEndColor({r: 40, g: 160, b: 255, a: 128});
  p.setStartColorVar({r: 0, g: 0, b: 0, a: 0}); p.setEndColorVar({r: 0, g: 0, b: 0, a: 0});
  p.setSpeed(0); p.setSpeedVar(0); p.setGravity({x: 0, y: 0}); p.setAngleVar(0);
  p.setPosVar({x: 0, y: 0}); p.setPositionType(2); p.setBlendAdditive(additive);
  p.setPosition(6, 6);
  return stepped(p);
}
// Each brush paints a half-transparent 12 × 12 patch (or text) from (3, 4) of its parent.
var brushes = {
  'premultiplied picture': function () { return sprite(DIR + 'half.png'); },
  'sprite at half opacity': function () {
    var s = sprite(DIR + 'white.png'); s.setColor({r: 230, g: 40, b: 90}); s.setOpacity(128);
    return s; },
  'colour layer at half opacity': function () {
    return qf.LayerColor.create({r: 204, g: 102, b: 52, a: 128}, 12, 12); },
  'TrueType label at half opacity': function () {
    var l = corner(qf.Label.createWithTTF({fontFilePath: FONT, fontSize: 12}, 'Ag'));
    l.setTextColor({r: 255, g: 200, b: 0, a: 255}); l.setOpacity(128); return l; },
  'draw node': function () {
    var d = qf.DrawNode.create(); d.drawSolidRect({x: 0, y: 0}, {x: 12, y: 12}, {r: 51, g: 204, b: 102, a: 128});
    return d; },
  'particles': function () { return particles(false); },
  'additive particles': function () { return particles(true); },
};
function brush(kind) { var b = brushes[kind](); var holder = new qf.Node(); holder.addChild(b); b.setPosition(
  b.getPosition().x + 3, b.getPosition().y + 4); return holder; }
var painted = null, savedTo = null;
function paint(kind, format) {
  painted = qf.RenderTexture.create(SIDE, SIDE, format);
  if (!painted) return false;
  painted.beginWithClear(0, 0, 0, 0); brush(kind).visit(); painted.end();
  return true;
}
function save(name, isRGBA) {
  savedTo = null;
  return painted.saveToFile(name, isRGBA, function (rt, path) { savedTo = path; });
}
// The screen: a background, the brush drawn straight onto it, the render texture and the picture
// loaded from what it saved.
function show(kind, background) {
  scene.removeAllChildren();
  scene.addChild(qf.LayerColor.create(background, 480, 320));
  var straight = brush(kind); straight.setPosition(STRAIGHT_X, BOTTOM); scene.addChild(straight);
  painted.setPosition(SHOWN_X + SIDE / 2, BOTTOM + SIDE / 2); scene.addChild(painted);
  var loaded = sprite(cache.addImage(savedTo));
  loaded.setPosition(LOADED_X, BOTTOM); scene.addChild(loaded);
}
)JS";

using Pixels = std::vector<uint8_t>;

// The square of the screen from x (rows from the bottom).
Pixels screenSquare(int x)
{
    Pixels pixels(static_cast<size_t>(kSide) * kSide * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, kBottom, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The largest difference of a colour channel, and where it is.
struct Difference {
    int most = 0;
    std::string where;
};

Difference compare(const Pixels& actual, const Pixels& expected)
{
    Difference difference;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (i % 4 == 3) {
            continue; // the screen's own alpha is no part of the picture
        }
        const int off = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
        if (off > difference.most) {
            const size_t pixel = i / 4;
            difference.most = off;
            difference.where = "(" + std::to_string(pixel % kSide) + ", " + std::to_string(pixel / kSide) +
                               ") channel " + std::to_string(i % 4) + ": " + std::to_string(actual[i]) + " for " +
                               std::to_string(expected[i]);
        }
    }
    return difference;
}

bool anyInk(const Pixels& square, const Pixels& background)
{
    return square != background;
}

class RenderTextureSaveLoadTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        writePng("white.png", 12, 12, 0xffffffff);
        // Straight (204, 102, 52) at half alpha: premultiplied when loaded.
        writePng("half.png", 12, 12, 0xcc663480);
        eval("var DIR = '" + documents.path() + "'; var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';"
             "var STRAIGHT_X = " + std::to_string(kStraightX) + ", SHOWN_X = " + std::to_string(kShownX) +
             ", LOADED_X = " + std::to_string(kLoadedX) + ", BOTTOM = " + std::to_string(kBottom) + ";");
        eval(kScript);
    }

    void TearDown() override
    {
        eval("scene.removeAllChildren(); painted = null; brushes = undefined;");
        UiScriptTest::TearDown();
    }

    // Paints, saves and shows the row; false (failed) when a step did not work.
    bool paintSaveAndShow(const std::string& kind, int format, const std::string& file, bool isRGBA,
                          const char* background)
    {
        if (json("paint('" + kind + "', " + std::to_string(format) + ")") != "true") {
            ADD_FAILURE() << "no render texture of format " << format;
            return false;
        }
        if (json("save('" + file + "', " + (isRGBA ? "true" : "false") + ")") != "true") {
            ADD_FAILURE() << "the save was refused";
            return false;
        }
        runFrames(1);
        if (json("savedTo") != "\"" + documents.path() + file + "\"") {
            ADD_FAILURE() << "saved to " << json("savedTo");
            return false;
        }
        eval(std::string("show('") + kind + "', " + background + ");");
        runFrames(1);
        return true;
    }
};

// Every kind but additive paint: light added to what is behind covers nothing, and a texture shown
// over the screen covers it by the alpha it holds, so additive paint shows over the screen as it was
// drawn only into an opaque texture.
const char* const kCoveringKinds[] = {"premultiplied picture", "sprite at half opacity",
                                      "colour layer at half opacity", "TrueType label at half opacity",
                                      "draw node", "particles"};

// The render texture shown over the screen gives what drawing straight onto the screen gives: the
// alpha it holds is the alpha that was drawn.
TEST_F(RenderTextureSaveLoadTest, HalfTransparentPaintKeepsItsAlphaInTheTexture)
{
    for (const char* kind : kCoveringKinds) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(paintSaveAndShow(kind, 2, "picture.png", true, "{r: 60, g: 120, b: 180, a: 255}"));
        const Pixels straight = screenSquare(kStraightX);
        const Pixels shown = screenSquare(kShownX);
        const Pixels background = screenSquare(300);
        EXPECT_TRUE(anyInk(straight, background)) << "the brush draws nothing";
        const Difference difference = compare(shown, straight);
        EXPECT_LE(difference.most, 2) << "the texture shows " << difference.where;
    }
}

// Saved, loaded and drawn, each row's file gives what the texture showed: a PNG with alpha over any
// screen, a PNG without alpha and a JPEG as the texture shows over black (their colours are those
// over black). Every row writes over the file of the row before.
TEST_F(RenderTextureSaveLoadTest, ASavedPictureLoadsBackAsTheTextureShowedIt)
{
    const struct {
        const char* file;
        bool isRGBA;
        const char* background;
        int tolerance;
    } files[] = {
        {"picture.png", true, "{r: 60, g: 120, b: 180, a: 255}", 3},
        {"picture.png", false, "{r: 0, g: 0, b: 0, a: 255}", 2},
        {"picture.jpg", true, "{r: 0, g: 0, b: 0, a: 255}", 6},
    };
    const struct {
        int code;
        const char* name;
    } formats[] = {{2, "RGBA8888"}, {3, "RGB888"}, {4, "RGB565"}, {8, "RGBA4444"}, {9, "RGB5A1"}};
    for (const auto& file : files) {
        for (const auto& format : formats) {
            for (const char* kind : {"premultiplied picture", "sprite at half opacity",
                                     "colour layer at half opacity", "TrueType label at half opacity", "draw node",
                                     "particles", "additive particles"}) {
                // A 1-bit alpha rounds a text's soft edge (under half alpha) to none while its colour
                // stays: light that covers nothing, which no file with straight alpha can hold.
                if (format.code == 9 && file.isRGBA && std::string(file.file) == "picture.png" &&
                    std::string(kind) == "TrueType label at half opacity") {
                    continue;
                }
                SCOPED_TRACE(std::string(file.file) + (file.isRGBA ? "" : " without alpha") + ", " + format.name +
                             ", " + kind);
                ASSERT_TRUE(paintSaveAndShow(kind, format.code, file.file, file.isRGBA, file.background));
                const Pixels shown = screenSquare(kShownX);
                const Difference difference = compare(screenSquare(kLoadedX), shown);
                EXPECT_LE(difference.most, file.tolerance) << "the loaded picture shows " << difference.where;
            }
        }
    }
}

// Loaded, drawn into a texture of its own and saved again under its name, five times over: the paint
// keeps its colour and alpha, and the file holds them straight.
TEST_F(RenderTextureSaveLoadTest, PaintSavedAgainAndAgainUnderOneNameStaysAsItWas)
{
    eval("var round = qf.RenderTexture.create(SIDE, SIDE);"
         "round.beginWithClear(0, 0, 0, 0); brush('colour layer at half opacity').visit(); round.end();"
         "function again() {"
         "  var next = qf.RenderTexture.create(SIDE, SIDE); next.beginWithClear(0, 0, 0, 0);"
         "  var loaded = sprite(cache.addImage(savedTo)); loaded.visit(); next.end();"
         "  round = next; }");
    for (int pass = 1; pass <= 5; ++pass) {
        SCOPED_TRACE("save " + std::to_string(pass));
        eval("savedTo = null; round.saveToFile('round.png', true, function (rt, path) { savedTo = path; });");
        runFrames(1);
        ASSERT_EQ(json("savedTo"), "\"" + documents.path() + "round.png\"");
        eval("again();");
        auto* texture = static_cast<RenderTexture*>(eval("round").toObject()->getPrivateData());
        Image* image = texture->newImage(false);
        ASSERT_NE(image, nullptr);
        const uint8_t* inside = image->getData() + (static_cast<size_t>(8) * kSide + 8) * 4;
        const int expected[4] = {102, 51, 26, 128};
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(inside[channel], expected[channel], 2) << "channel " << channel;
        }
        image->release();

        const bool premultiplies = Image::isPNGPremultipliedAlphaEnabled();
        Image::setPNGPremultipliedAlphaEnabled(false);
        Image file;
        const bool read = file.initWithImageFile(documents.path() + "round.png");
        Image::setPNGPremultipliedAlphaEnabled(premultiplies);
        ASSERT_TRUE(read);
        const uint8_t* stored = file.getData() + (static_cast<size_t>(12) * kSide + 8) * 4;
        const int straight[4] = {204, 102, 52, 128};
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(stored[channel], straight[channel], 2) << "stored channel " << channel;
        }
    }
}

// A render texture visited between its own begin and end (itself, or a parent of it) says so once
// and leaves itself out of what is drawn into it; the rest of what is visited is drawn.
TEST_F(RenderTextureSaveLoadTest, ATextureVisitedIntoItselfSaysSoAndIsLeftOut)
{
    eval("function selfVisit(throughParent) {"
         "  var parent = new qf.Node(); var rt = qf.RenderTexture.create(SIDE, SIDE); parent.addChild(rt);"
         "  var red = qf.LayerColor.create({r: 255, g: 0, b: 0, a: 255}, 8, SIDE);"
         "  rt.beginWithClear(0, 0, 0, 0); red.visit(); rt.end();"
         // Shown 8 to the right of its place, the texture would paint its red column there.
         "  rt.setPosition(SIDE / 2 + 8, SIDE / 2);"
         "  var green = qf.LayerColor.create({r: 0, g: 255, b: 0, a: 255}, 4, 4); green.setPosition(20, 20);"
         "  parent.addChild(green);"
         "  rt.begin(); for (var i = 0; i < 3; ++i) (throughParent ? parent : rt).visit(); rt.end();"
         "  return rt; }");
    for (const bool throughParent : {false, true}) {
        SCOPED_TRACE(throughParent ? "through its parent" : "itself");
        const std::string text = printed(std::string("var visited = selfVisit(") + (throughParent ? "true" : "false") +
                                         ");");
        const std::string line = "RenderTexture: visited between its own begin() and end()";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << "said once: " << text;
        auto* texture = static_cast<RenderTexture*>(eval("visited").toObject()->getPrivateData());
        Image* image = texture->newImage(false);
        ASSERT_NE(image, nullptr);
        const auto pixel = [image](int x, int y) {
            const uint8_t* p = image->getData() + (static_cast<size_t>(y) * kSide + x) * 4;
            return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                   std::to_string(p[3]);
        };
        EXPECT_EQ(pixel(2, 12), "255,0,0,255");
        EXPECT_EQ(pixel(12, 12), "0,0,0,0") << "the texture drew itself into itself";
        EXPECT_EQ(pixel(21, 21), throughParent ? "0,255,0,255" : "0,0,0,0");
        image->release();
    }
}

} // namespace
} // namespace qf::test
