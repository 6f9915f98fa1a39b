// Layers from script: the colour layer's "init" over three candidates, gradients, the multiplexer,
// and script subclasses of a layer.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using LayerBindingTest = BindingsTest;

TEST_F(LayerBindingTest, AColourLayerInitialisesFromNothingAColourOrAColourAndASize)
{
    eval("var plain = new qf.LayerColor(); var red = new qf.LayerColor(); var small = new qf.LayerColor();");
    // An array's items are evaluated in order, so each init runs before the reads after it.
    // Without arguments the layer gets 480 by 320 and opacity 0. The alpha of 128 goes to the
    // opacity, and getColor answers an a of 255.
    EXPECT_EQ(json("[plain.init(), plain.getContentSize(), plain.getOpacity(), red.init({r: 255, g: 0, b: 0, a: 128}),"
                   " red.getColor(), red.getOpacity(), small.init({r: 0, g: 0, b: 255, a: 255}, 30, 40),"
                   " small.getContentSize()]"),
              "[true,{\"width\":480,\"height\":320},0,true,{\"r\":255,\"g\":0,\"b\":0,\"a\":255},128,true,"
              "{\"width\":30,\"height\":40}]");
    const std::string two = printed("plain.init({r: 1, g: 2, b: 3, a: 4}, 5);");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2\n")) << two;
    // The error names the native function behind the script's init.
    EXPECT_TRUE(contains(two, "Failed to invoke js_qf_LayerColor_initWithColor")) << two;
    EXPECT_EQ(json("qf.LayerColor.create({r: 1, g: 2, b: 3, a: 4}).getContentSize()"), "{\"width\":480,\"height\":320}");
    const std::string create = printed("qf.LayerColor.create(1, 2);");
    EXPECT_TRUE(contains(create, "wrong number of arguments: 2\n")) << create;
    const std::string layer = printed("qf.Layer.create(1);");
    EXPECT_TRUE(contains(layer, "wrong number of arguments: 1, was expecting 0")) << layer;
}

TEST_F(LayerBindingTest, AGradientRunsAlongItsVector)
{
    eval("var g = new qf.LayerGradient(); g.initWithColor({r: 255, g: 0, b: 0, a: 255}, {r: 0, g: 0, b: 255, a: 100});");
    // The end colour's alpha of 100 becomes the end opacity, while the colour itself reads back
    // with 255.
    EXPECT_EQ(json("[g.getVector(), g.getStartColor(), g.getEndColor(), g.getEndOpacity(), g.isCompressedInterpolation()]"),
              "[{\"x\":0,\"y\":-1},{\"r\":255,\"g\":0,\"b\":0,\"a\":255},{\"r\":0,\"g\":0,\"b\":255,\"a\":255},100,"
              "true]");
    eval("g.setStartOpacity(300); var low = qf.LayerGradient.create(); low.setStartOpacity(-5);");
    // Too large a value wraps as a byte, 300 - 256 = 44, but a negative one becomes 0, not 251.
    EXPECT_EQ(json("[g.getStartOpacity(), low.getStartOpacity(), low.init(), low.getContentSize().width]"),
              "[44,0,true,480]");
}

TEST_F(LayerBindingTest, AMultiplexerShowsOneLayerAtATime)
{
    eval("var a = new qf.Layer(); var b = new qf.Layer(); var m = new qf.LayerMultiplex();"
         "var ok = m.initWithArray([a, b]);");
    // Only the layer shown is a child, so two layers give a length of 1.
    EXPECT_EQ(json("[ok, m.getChildren().length, m.getChildren()[0] === a]"), "[true,1,true]");
    eval("m.switchTo(1);");
    EXPECT_TRUE(eval("m.getChildren()[0] === b && a.getParent() === null").toBoolean());
    // A refused call does not throw, or the message of addLayer would be missing. The list with {}
    // in it, the index 9 past the end and the null all leave b showing.
    const std::string text = printed("m.initWithArray([a, {}]); m.switchTo(9); m.addLayer(null);");
    EXPECT_TRUE(contains(text, "js_qf_LayerMultiplex_initWithArray : Error processing arguments")) << text;
    EXPECT_TRUE(contains(text, "js_qf_LayerMultiplex_addLayer : Error processing arguments")) << text;
    EXPECT_TRUE(eval("m.getChildren()[0] === b").toBoolean());
}

TEST_F(LayerBindingTest, AScriptSubclassOfALayerIsALayer)
{
    // ctor takes the place of the parent's constructor, so _super() has to run before init is
    // called on the object.
    eval("var Hud = qf.LayerColor.extend({ ctor: function () { this._super(); this.init({r: 9, g: 8, b: 7, a: 255}); }"
         "}); var hud = new Hud();");
    EXPECT_EQ(json("[hud instanceof qf.Layer, hud.getColor(), hud.getContentSize()]"),
              "[true,{\"r\":9,\"g\":8,\"b\":7,\"a\":255},{\"width\":480,\"height\":320}]");
    eval("var scene = new qf.Scene(); scene.addChild(hud); qf.Director.getInstance().runWithScene(scene);");
    // Frames run first, so that the director can enter the scene before the layer is asked.
    runFrames(2);
    EXPECT_EQ(json("hud.isRunning()"), "true");
}

} // namespace
} // namespace qf::test
