// Clipping inside a render texture: only a texture made with the depth-stencil format
// DEPTH24_STENCIL8 has a stencil, so only there a clipping node clips; drawn into one without, the
// clipping node says that the render target has no stencil buffer and how to make one. The
// constants script passes for the formats, and what create gives for each.

#include "bindings/BindingsFixture.h"

#include "renderer/Image.h"
#include "scene/draw/RenderTexture.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace qf::test {
namespace {

class RenderTextureClippingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // A clipping node whose stencil covers the left half of a 64 × 64 texture, over a red layer
        // that fills it.
        eval("var scene = qf.Scene.create(); qf.Director.getInstance().runWithScene(scene);"
             "function drawClipped(target) {"
             "  var stencil = qf.DrawNode.create();"
             "  stencil.drawSolidRect({x: 0, y: 0}, {x: 32, y: 64}, {r: 255, g: 255, b: 255, a: 255});"
             "  var clip = qf.ClippingNode.create(stencil);"
             "  clip.addChild(qf.LayerColor.create({r: 255, g: 0, b: 0, a: 255}, 64, 64));"
             "  scene.addChild(target);"
             "  target.beginWithClear(0, 0, 0, 1); clip.visit(); target.end(); }");
        runFrames(1);
    }

    // The red of the texture's pixel at (x, y) after the frame drew into it.
    uint8_t redAt(const std::string& target, int x, int y)
    {
        auto* texture = static_cast<RenderTexture*>(eval(target).toObject()->getPrivateData());
        Image* image = texture->newImage(false);
        const uint8_t red = image->getData()[(y * image->getWidth() + x) * 4];
        image->release();
        return red;
    }
};

TEST_F(RenderTextureClippingTest, OnlyATextureWithAStencilClips)
{
    const std::string without = output([&] {
        eval("var plain = qf.RenderTexture.create(64, 64); drawClipped(plain);");
        runFrames(1);
    });
    EXPECT_TRUE(contains(without, "ClippingNode: nesting level 1 has no stencil bit left; it is drawn without clipping\n"))
        << without;
    EXPECT_TRUE(contains(without, "ClippingNode: the render target has no stencil buffer; to clip inside a render "
                                  "texture, make it with the depth-stencil format DEPTH24_STENCIL8 (0x88F0)"))
        << without;
    EXPECT_EQ(redAt("plain", 48, 32), 255) << "drawn unclipped";

    const std::string with = output([&] {
        eval("var stenciled = qf.RenderTexture.create(64, 64, 2, qf.RenderTexture.DEPTH24_STENCIL8);"
             "drawClipped(stenciled);");
        runFrames(1);
    });
    ASSERT_EQ(json("stenciled !== null"), "true") << with;
    EXPECT_FALSE(contains(with, "ClippingNode:")) << with;
    EXPECT_EQ(redAt("stenciled", 16, 32), 255);
    EXPECT_EQ(redAt("stenciled", 48, 32), 0) << "clipped";
}

TEST_F(RenderTextureClippingTest, TheFormatConstantsAndWhatCreateGivesForEach)
{
    EXPECT_EQ(json("[qf.RenderTexture.NONE, qf.RenderTexture.DEPTH16, qf.RenderTexture.DEPTH24_STENCIL8]"),
              "[0,33189,35056]");
    EXPECT_EQ(json("[0, 0x81A5, 0x88F0, 0x8D48].map(function (format) {"
                   "  return qf.RenderTexture.create(8, 8, 2, format) !== null; })"),
              "[true,true,true,false]");
}

} // namespace
} // namespace qf::test
