#pragma once

// Spine skeletons in a running scene, driven from JavaScript: the tests write a white page image,
// its atlas (premultiplied and straight), skeletons as JSON (one per slot blend mode) and as binary,
// and publish their paths to script. Time advances through the scheduler with exact steps.

#include "skeletal/spine/SpineBinaryWriter.h"
#include "ui/UiFixture.h"

#include "core/base/Scheduler.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace qf::test {

class SpineSceneTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        glClearColor(0, 0, 0, 1);
        writePng("page.png", 16, 16, 0xffffffff);
        writeText("skeleton.atlas", atlasText("page.png"));
        writeText("other.atlas", atlasText("missing-page.png"));
        for (const char* blend : {"normal", "additive", "multiply", "screen"}) {
            writeText(std::string(blend) + ".json", skeletonJson(blend));
        }
        const std::vector<uint8_t> binary = skeletonBinary();
        std::ofstream(documents.path() + "skeleton.skel", std::ios::binary)
            .write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        eval("var dir = '" + documents.path() + "';"
             "var atlasPath = dir + 'skeleton.atlas', jsonPath = dir + 'normal.json', skelPath = dir + 'skeleton.skel';"
             "var atlasText = " + quoted(atlasText("page.png")) + ";");
    }

    void TearDown() override
    {
        eval("var node = undefined, heard = undefined;");
        UiScriptTest::TearDown();
    }

    // A skeleton node made by create, at (240, 160) in the scene, as the script's "node".
    void createNode(const std::string& create)
    {
        eval("var node = " + create + "; node.setPosition(240, 160); scene.addChild(node);");
    }

    // Advances every scheduled update by dt seconds.
    void step(float dt) { director->getScheduler()->update(dt); }

    // Draws frames that advance no time.
    void drawFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            director->setNextDeltaTimeZero(true);
            director->mainLoop();
        }
    }

    // Draws one frame and reads the pixel at (x, y).
    uint32_t drawnPixel(int x, int y)
    {
        drawFrames(1);
        return pixelAt(x, y);
    }

    // Whether the pixel at (x, y) or one within 3 px of it has exactly that colour.
    static bool anyPixelNear(int x, int y, uint32_t rgba)
    {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (pixelAt(x + dx, y + dy) == rgba) {
                    return true;
                }
            }
        }
        return false;
    }

    void writeText(const std::string& name, const std::string& text)
    {
        std::ofstream(documents.path() + name) << text;
    }

    static std::string quoted(const std::string& text)
    {
        std::string out = "'";
        for (char c : text) {
            out += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return out + "'";
    }

    static std::string atlasText(const std::string& page)
    {
        return "\n" + page + "\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
               "white\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
    }

    // Root at the node, bone "body" 20 to the right (length 50), slot "body" with a 40 x 40 white
    // square centred on the bone; "move" shifts the bone by 100 over 1 s with an event at 0.5 s,
    // "idle" lasts 0.5 s.
    static std::string skeletonJson(const std::string& blend)
    {
        return R"({"skeleton":{"spine":"3.5.51","width":40,"height":40},
"bones":[{"name":"root"},{"name":"body","parent":"root","x":20,"length":50}],
"slots":[{"name":"body","bone":"body","attachment":"white","blend":")" + blend + R"("}],
"skins":{"default":{"body":{"white":{"width":40,"height":40},
  "box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,10,0,0,10]}}},
  "other":{"body":{"white":{"width":20,"height":20}}}},
"events":{"hit":{"int":3,"float":0.25,"string":"ouch"}},
"animations":{
 "move":{"bones":{"body":{"translate":[{"time":0,"x":0,"y":0},{"time":1,"x":100,"y":0}]}},
         "events":[{"time":0.5,"name":"hit"}]},
 "idle":{"bones":{"body":{"rotate":[{"time":0,"angle":0},{"time":0.5,"angle":0}]}}}}})";
    }

    // The "normal" skeleton as binary (no skins but the default, no "idle").
    static std::vector<uint8_t> skeletonBinary()
    {
        spine_test::BinaryWriter w;
        w.string("h").string("3.5.51").f32(40).f32(40).boolean(false);
        w.varint(2);
        w.string("root").f32(0).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(0).varint(0);
        w.string("body").varint(0).f32(0).f32(20).f32(0).f32(1).f32(1).f32(0).f32(0).f32(50).varint(0);
        w.varint(1).string("body").varint(1).color(0xffffffff).string("white").varint(0);
        w.varint(0).varint(0).varint(0);
        w.varint(1).varint(0).varint(1).string("white").string(nullptr).byte(0).string(nullptr);
        w.f32(0).f32(0).f32(0).f32(1).f32(1).f32(40).f32(40).color(0xffffffff);
        w.varint(0);
        w.varint(1).string("hit").varint(3, false).f32(0.25f).string("ouch");
        w.varint(1).string("move");
        w.varint(0);
        w.varint(1).varint(1).varint(1).byte(1).varint(2).f32(0).f32(0).f32(0).byte(0).f32(1).f32(100).f32(0);
        w.varint(0).varint(0).varint(0).varint(0).varint(0);
        w.varint(1).f32(0.5f).varint(0).varint(3, false).f32(0.25f).boolean(false);
        return w.bytes;
    }
};

// Colour channels of a read-back pixel (0xRRGGBBAA).
inline int red(uint32_t pixel)
{
    return static_cast<int>(pixel >> 24);
}
inline int green(uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xff);
}
inline int blue(uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xff);
}

} // namespace qf::test
