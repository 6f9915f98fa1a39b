// The editor components from script: vector graphics filled and stroked onto the screen, the
// nine-slice sprite's types and fills, and the 2D camera moving what its targets show; and the
// arguments a hostile script can give them (wrong types, NaN, proxies), each refused or ignored
// without a crash.

#include "bindings/BindingsFixture.h"

#include "editor/CameraNode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace qf::test {
namespace {

// Every test starts with an empty running scene in the script variable `scene`, and judges what is
// drawn by single pixels read after a frame.
class EditorBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);");
    }

    void TearDown() override
    {
        // The enabled camera is reachable through a static getInstance(), so one that a test left
        // enabled is switched off before the base fixture is torn down, and the next test starts
        // with none.
        if (editor::CameraNode::getInstance()) {
            editor::CameraNode::getInstance()->setEnable(false);
        }
        BindingsTest::TearDown();
    }

    // Whether the drawn pixel at (x, y) (from the bottom left) is within 8 of the RGB colour.
    bool pixelIs(int x, int y, std::array<int, 3> rgb) const
    {
        // Alpha is not compared. For a channel expected at 255, 247 still passes and 246 does not.
        const std::array<uint8_t, 4> pixel = gl.pixelAt(x, y);
        for (int i = 0; i < 3; ++i) {
            if (std::abs(pixel[i] - rgb[i]) > 8) {
                return false;
            }
        }
        return true;
    }

    static constexpr std::array<int, 3> kRed{255, 0, 0};
    static constexpr std::array<int, 3> kBlue{0, 0, 255};
    static constexpr std::array<int, 3> kWhite{255, 255, 255};
    // The colour of the empty background, so it stands for nothing drawn there.
    static constexpr std::array<int, 3> kBlack{0, 0, 0};

    // A white image for the sprites, as the script variable `whitePath`.
    void defineWhiteImage()
    {
        // The size of 8 × 8 is what the tests expect as the natural size of a sprite that takes
        // this image.
        eval("var whitePath = '" + writePng("white.png", 8, 8, 0xffffffff) + "';");
    }

    // The node `world` in the scene, with a white 20 × 20 sprite `square` at (100, 100) in it.
    void defineCameraWorld()
    {
        // With its anchor at the lower left corner the square covers 100 to 120 on both axes. A
        // camera shift of (50, 30) therefore shows it from 150 to 170 across and from 130 to 150
        // up.
        defineWhiteImage();
        eval("var world = new qf.Node(); scene.addChild(world); var square = new qf.Scale9SpriteV2();"
             "square.setTexture(whitePath); square.setAnchorPoint({x: 0, y: 0});"
             "square.setContentSize({width: 20, height: 20}); square.setPosition(100, 100); world.addChild(square);");
    }
};

TEST_F(EditorBindingTest, AGraphicsPathIsFilledAndStrokedOntoTheScreen)
{
    // beginPath() drops the rectangle, so the blue stroke follows only the vertical line. That
    // line is 10 wide and covers x from 195 to 205; its cap of 5 takes the lower end from y = 40
    // down to 35, which is why (200, 37) is blue.
    eval("var g = qf.GraphicsNode.create(); scene.addChild(g);"
         "g.setFillColor({r: 255, g: 0, b: 0, a: 255}); g.rect(20, 20, 100, 60); g.fill();"
         "g.setStrokeColor({r: 0, g: 0, b: 255, a: 255}); g.setLineWidth(10); g.setLineCap(2); g.setLineJoin(1);"
         "g.beginPath(); g.moveTo(200, 40); g.lineTo(200, 200); g.stroke();");
    runFrames(1);
    EXPECT_TRUE(pixelIs(70, 50, kRed));
    EXPECT_TRUE(pixelIs(200, 120, kBlue));
    // The square cap reaches half the width past the end.
    EXPECT_TRUE(pixelIs(200, 37, kBlue));
    EXPECT_TRUE(pixelIs(300, 250, kBlack));
    // The miter limit of 10 and the device ratio of 1 were never set here, so they are the
    // defaults.
    EXPECT_EQ(json("[g.getFillColor(), g.getStrokeColor(), g.getLineWidth(), g.getLineCap(), g.getLineJoin(),"
                   " g.getMiterLimit(), g.getDeviceRatio()]"),
              "[{\"r\":255,\"g\":0,\"b\":0,\"a\":255},{\"r\":0,\"g\":0,\"b\":255,\"a\":255},10,2,1,10,1]");

    // Cleared, the node draws nothing.
    eval("g.clear(false);");
    runFrames(1);
    EXPECT_TRUE(pixelIs(70, 50, kBlack));
}

TEST_F(EditorBindingTest, CurvesAndShapesFromAConstructedNodeOrAScriptSubclass)
{
    // One node collects five shapes in a single path and fills them together. The Badge class
    // draws from its constructor instead, after _super() has run, so its node must be ready for
    // drawing commands before it is in any scene.
    eval("var made = new qf.GraphicsNode(); scene.addChild(made); made.setFillColor({r: 0, g: 0, b: 255, a: 255});"
         "made.circle(60, 60, 30); made.ellipse(160, 60, 40, 20); made.roundRect(220, 30, 60, 60, 10);"
         "made.moveTo(300, 30); made.quadraticCurveTo(330, 120, 360, 30); made.close();"
         "made.moveTo(380, 30); made.bezierCurveTo(380, 120, 460, 120, 460, 30); made.close(); made.fill();"
         "var Badge = qf.GraphicsNode.extend({ ctor: function () { this._super();"
         "  this.setFillColor({r: 255, g: 0, b: 0, a: 255}); this.arc(60, 200, 30, 0, 2 * Math.PI, false);"
         "  this.fillRect(150, 180, 40, 40); this.fill(); } });"
         "var badge = new Badge(); scene.addChild(badge);");
    runFrames(1);
    // One point well inside each shape. The quadratic curve peaks at y = 0.25 × 30 + 0.5 × 120 +
    // 0.25 × 30 = 75, so (330, 45) lies under it, and the cubic one peaks at 97.5, above (420,
    // 60).
    const std::array<std::array<int, 2>, 5> insideBlueShapes{{{60, 60}, {160, 60}, {250, 60}, {330, 45}, {420, 60}}};
    for (const auto& [x, y] : insideBlueShapes) {
        EXPECT_TRUE(pixelIs(x, y, kBlue)) << x << ", " << y;
    }
    // The full arc ends at x = 90 and the rectangle starts at 150, so (120, 200) lies in the gap
    // and shows that the two are not joined.
    EXPECT_TRUE(pixelIs(60, 200, kRed));
    EXPECT_TRUE(pixelIs(170, 200, kRed));
    EXPECT_TRUE(pixelIs(120, 200, kBlack));
    EXPECT_TRUE(eval("badge instanceof qf.GraphicsNode && badge instanceof qf.Node").toBoolean());
}

TEST_F(EditorBindingTest, GraphicsRefusesWrongArgumentsAndIgnoresNumbersThatAreNotFinite)
{
    eval("var g = new qf.GraphicsNode(); scene.addChild(g); g.setFillColor({r: 255, g: 0, b: 0, a: 255});"
         "var identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];");
    // arc() takes exactly six arguments, so one too few and one too many are both refused by
    // count.
    for (const auto& [call, count] : {std::pair<std::string, int>{"g.arc(1, 2, 3, 4, 5)", 5},
                                      std::pair<std::string, int>{"g.arc(1, 2, 3, 4, 5, true, 7)", 7}}) {
        const std::string text = printed(call);
        EXPECT_TRUE(contains(text, "wrong number of arguments: " + std::to_string(count) + ", was expecting 6\n"))
            << text;
        // The location is matched only up to the colon after the file name, so the test does not
        // depend on what follows it.
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke js_editor_graphics_GraphicsNode_arc, location: "
                                   "engine/scripting/js-bindings/auto/jsb_editor_graphics_auto.cpp:"))
            << text;
    }
    // Any property read on this proxy throws, so converting it to a colour or a matrix fails in
    // the middle of the conversion.
    const std::string hostile = "new Proxy({}, {get: function () { throw new Error('trap'); }})";
    // All five bad calls stand in one script. The later ones are reached only because a refused
    // call prints its line and returns, without throwing into the script.
    const std::string refused = printed("g.lineTo('10', 20); g.setFillColor(" + hostile + "); g.rect({}, 1, 2, 3);"
                                        "g.onDraw(" + hostile + ", 0); g.draw({}, {}, 0);");
    for (const char* name : {"lineTo", "setFillColor", "rect", "onDraw", "draw"}) {
        EXPECT_TRUE(contains(refused, "js_editor_graphics_GraphicsNode_" + std::string(name)
                                          + " : Error processing arguments\n"))
            << name << ":\n" << refused;
    }
    // The refused colour leaves the one set before it, with no channel half written.
    EXPECT_EQ(json("g.getFillColor()"), "{\"r\":255,\"g\":0,\"b\":0,\"a\":255}");
    // A proxy of a node is not the node.
    const std::string proxied = printed("g.fill.call(new Proxy(g, {}));");
    // fill() runs with the proxy as this, and the engine's object is not found through a proxy.
    EXPECT_TRUE(contains(proxied, "js_editor_graphics_GraphicsNode_fill : Invalid Native Object\n")) << proxied;

    // Not-finite coordinates and radii are ignored; what remains still draws.
    printed("g.moveTo(NaN, 0); g.lineTo(Infinity, 5); g.circle(10, 10, NaN); g.arc(0, 0, -Infinity, 0, 1, false);"
            "g.bezierCurveTo(NaN, NaN, 1, 1, 2, 2); g.setDeviceRatio(NaN); g.setLineWidth(NaN); g.stroke();"
            "g.beginPath(); g.rect(20, 20, 60, 60); g.fill(); g.draw(null, identity, 0);");
    // The NaN given to setDeviceRatio() was dropped, so the default is still there.
    EXPECT_EQ(json("g.getDeviceRatio()"), "1");
    runFrames(1);
    EXPECT_TRUE(pixelIs(50, 50, kRed));
    // The renderer has no script class: draw takes null, and queues nothing.
    EXPECT_EQ(printed("g.draw(null, identity, 0); g.draw(undefined, identity, 0);"), "");
}

TEST_F(EditorBindingTest, ANineSliceSpriteTakesItsImageFromATextureAPathOrAFrame)
{
    defineWhiteImage();
    // Four sources that cannot be used: null, a missing file, an unknown frame name and undefined.
    // Each setter answers false, and the sprite keeps its empty size.
    eval("var s = new qf.Scale9SpriteV2(); var before = s.getContentSize();"
         "var results = [s.setTexture(null), s.setTexture('missing.png'), s.initWithSpriteFrame('no frame'),"
         " s.setSpriteFrame(undefined)];"
         "var unchanged = s.getContentSize();");
    EXPECT_EQ(json("[results, unchanged]"), "[[false,false,false,false],{\"width\":0,\"height\":0}]");
    // Taking an image also sets the content size, here to the image's 8 × 8.
    EXPECT_EQ(json("[s.setTexture(whitePath), s.getContentSize(), s.getAnchorPoint()]"),
              "[true,{\"width\":8,\"height\":8},{\"x\":0.5,\"y\":0.5}]");
    // A plain sprite is used to get a texture object for script. The frame covers only 4 × 4 of
    // the 8 × 8 image, so the size of a sprite tells which of the two sources it took.
    eval("var plain = new qf.Sprite(); plain.initWithFile(whitePath); var texture = plain.getTexture();"
         "var frame = qf.SpriteFrame.create(whitePath, {x: 0, y: 0, width: 4, height: 4});"
         "var t = new qf.Scale9SpriteV2(); var f = new qf.Scale9SpriteV2();");
    EXPECT_EQ(json("[t.initWithTexture(texture), t.getContentSize(), f.setSpriteFrame(frame), f.getContentSize()]"),
              "[true,{\"width\":8,\"height\":8},true,{\"width\":4,\"height\":4}]");
    // Any other value is taken as a path or a name.
    EXPECT_EQ(json("[s.setTexture({}), s.setSpriteFrame(7), s.getContentSize()]"),
              "[false,false,{\"width\":8,\"height\":8}]");
    const std::string text = printed("s.setSpriteFrame(frame, 2);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 2\n")) << text;
}

TEST_F(EditorBindingTest, ANineSliceSpriteKeepsItsTypesInsetsAndFillSettings)
{
    // The fill centre and the blend function can each be given as two numbers or as one object.
    // Both are read back after each form, so a form that did nothing could not hide behind the
    // other in the blend function, where the values differ.
    eval("var s = new qf.Scale9SpriteV2(); s.setRenderingType(1); s.setInsetLeft(2); s.setInsetRight(3);"
         "s.setInsetTop(4); s.setInsetBottom(5); s.setState(1); s.enableTrimmedContentSize(false);"
         "s.setFillType(2); s.setFillStart(0.25); s.setFillRange(0.5); s.setFillCenter(0.5, 0.5);"
         "var twoNumbers = s.getFillCenter(); s.setFillCenter({x: 0.5, y: 0.5}); var point = s.getFillCenter();"
         "s.setBlendFunc(1, 771); var pair = s.getBlendFunc(); s.setBlendFunc({src: 770, dst: 771});"
         "s.setDistortionOffset({x: 0.1, y: 0.2}); s.setDistortionTiling({x: 2, y: 2});");
    EXPECT_EQ(json("[s.getRenderingType(), s.getInsetLeft(), s.getInsetRight(), s.getInsetTop(), s.getInsetBottom(),"
                   " s.getState(), s.isTrimmedContentSizeEnabled(), s.getFillType(), s.getFillStart(),"
                   " s.getFillRange(), twoNumbers, point, pair, s.getBlendFunc()]"),
              "[1,2,3,4,5,1,false,2,0.25,0.5,{\"x\":0.5,\"y\":0.5},{\"x\":0.5,\"y\":0.5},{\"src\":1,\"dst\":771},"
              "{\"src\":770,\"dst\":771}]");
    // Five bad calls: too many numbers, an object for a number, a string that is not turned into a
    // number, a point without y, and a proxy that throws when read.
    const std::string text = printed("s.setFillCenter(1, 2, 3); s.setInsetLeft({}); s.setFillRange('half');"
                                     "s.setDistortionOffset({x: 1}); s.setBlendFunc(" +
                                     std::string("new Proxy({}, {get: function () { throw 1; }})") + ");");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 3\n")) << text;
    for (const char* name : {"setInsetLeft", "setFillRange", "setDistortionOffset"}) {
        EXPECT_TRUE(contains(text, "js_editor_Scale9SpriteV2_" + std::string(name) + " : Error processing arguments\n"))
            << name << ":\n" << text;
    }
    // For setBlendFunc the closing line of the failed call is what gets checked, again without the
    // text after the file name.
    EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke js_editor_Scale9SpriteV2_setBlendFunc, location: "
                               "engine/scripting/js-bindings/auto/jsb_editor_auto.cpp:"))
        << text;
    // The refused calls changed nothing: these are still the values set at the start.
    EXPECT_EQ(json("[s.getInsetLeft(), s.getFillRange(), s.getBlendFunc()]"), "[2,0.5,{\"src\":770,\"dst\":771}]");
}

TEST_F(EditorBindingTest, ANineSliceSpriteDrawsSimpleSlicedAndFilled)
{
    defineWhiteImage();
    // Three 100 × 40 sprites with their lower left corners at x = 20, 180 and 340, y = 100.
    eval("function sprite(x, type) { var s = new qf.Scale9SpriteV2(); s.setTexture(whitePath);"
         "  s.setAnchorPoint({x: 0, y: 0}); s.setContentSize({width: 100, height: 40}); s.setPosition(x, 100);"
         "  s.setRenderingType(type); s.setInsetLeft(2); s.setInsetRight(2); scene.addChild(s); return s; }"
         "var simple = sprite(20, 0); var sliced = sprite(180, 1); var bar = sprite(340, 3);"
         "bar.setFillType(0); bar.setFillStart(0); bar.setFillRange(0.5);");
    // The bar covers x from 340 to 440. With start 0 and range 0.5 it is filled up to 390, so 360
    // is white and 420 is still background.
    runFrames(1);
    EXPECT_TRUE(pixelIs(70, 120, kWhite));
    EXPECT_TRUE(pixelIs(230, 120, kWhite));
    EXPECT_TRUE(pixelIs(360, 120, kWhite));
    EXPECT_TRUE(pixelIs(420, 120, kBlack));

    // Out-of-range settings are clamped when drawn: the fill is full, the insets fit the frame.
    eval("bar.setFillRange(7); sliced.setInsetLeft(500); sliced.setInsetRight(NaN); simple.setFillCenter(NaN, 1);");
    runFrames(1);
    // A range of 7 counts as the whole width, so the point at 420 that was black before is now
    // white.
    EXPECT_TRUE(pixelIs(420, 120, kWhite));
    EXPECT_TRUE(pixelIs(70, 120, kWhite));
    // All three sprites end at y = 140. White up here would mean that the bad insets had thrown
    // vertices out of their sprite.
    EXPECT_TRUE(pixelIs(300, 200, kBlack));
}

TEST_F(EditorBindingTest, ACameraMovesWhatItsTargetsShow)
{
    defineCameraWorld();
    eval("var cam = new qf.CameraNode(); scene.addChild(cam); var before = qf.CameraNode.getInstance();");
    // Making a camera and adding it to the scene is not enough: getInstance() gives null until one
    // is enabled.
    EXPECT_EQ(json("before"), "null");
    // The last two numbers of the transform are the shift, 50 to the right and 30 up.
    eval("cam.addTarget(world); cam.setEnable(true); cam.setTransform(1, 0, 0, 1, 50, 30);");
    // Asked twice, because each call must lead to the same script object and not wrap the camera
    // anew.
    EXPECT_TRUE(eval("qf.CameraNode.getInstance() === cam && qf.CameraNode.getInstance() === cam").toBoolean());
    // The visible rectangle is the screen taken back through the transform: the shift of (50, 30)
    // gives the corner (-50, -30), and without zoom the size stays 480 × 320. The square counts as
    // contained because its parent is a target; the camera itself and null do not.
    EXPECT_EQ(json("[cam.getVisibleRect(), cam.containsNode(square), cam.containsNode(cam), cam.containsNode(null)]"),
              "[{\"x\":-50,\"y\":-30,\"width\":480,\"height\":320},true,false,false]");
    runFrames(1);
    // The middle of the shifted square, then a point that only the unshifted one would cover.
    EXPECT_TRUE(pixelIs(160, 140, kWhite));
    EXPECT_TRUE(pixelIs(105, 105, kBlack));

    // Once it is no longer a target, the world is drawn at its own place again, although the
    // camera is still enabled.
    eval("cam.removeTarget(world);");
    runFrames(1);
    EXPECT_TRUE(pixelIs(105, 105, kWhite));
    EXPECT_TRUE(pixelIs(160, 140, kBlack));
    EXPECT_EQ(json("cam.containsNode(square)"), "false");

    eval("cam.setEnable(false);");
    EXPECT_EQ(json("qf.CameraNode.getInstance()"), "null");
}

TEST_F(EditorBindingTest, ACameraCollectedWhileItHasTargetsLeavesThemDrawingWithoutIt)
{
    defineCameraWorld();
    // The camera is local to the function and is neither enabled nor added to a scene, so nothing
    // in this script holds it after the call. Being a target does not make the world keep its
    // camera.
    eval("(function () { var cam = new qf.CameraNode(); cam.addTarget(world);"
         "  cam.setTransform(1, 0, 0, 1, 50, 30); })();");
    // This frame comes before the forced collection and shows the camera at work, which also
    // proves that a camera moves its targets without setEnable(). Without this check the test
    // could pass with a camera that never did anything.
    runFrames(1);
    EXPECT_TRUE(pixelIs(160, 140, kWhite));
    collectGarbage();
    runFrames(2);
    // The square is back at its own place: the collected camera took its record off the target.
    EXPECT_TRUE(pixelIs(105, 105, kWhite));
    EXPECT_TRUE(pixelIs(160, 140, kBlack));
}

TEST_F(EditorBindingTest, ACameraRefusesWhatIsNotANodeAndSurvivesTransformsThatAreNotFinite)
{
    eval("var world = new qf.Node(); scene.addChild(world); var cam = new qf.CameraNode(); scene.addChild(cam);"
         "cam.addTarget(world); cam.setEnable(true);");
    // Each call is wrong in its own way: a plain object, an engine object that is not a node, a
    // proxy of a real target, a number for a node, a string for a number, and no argument at all.
    const std::string text = printed("cam.addTarget({}); cam.addTarget(new qf.Touch());"
                                     "cam.containsNode(new Proxy(world, {})); cam.removeTarget(5);"
                                     "cam.setTransform(1, 0, 0, 1, 'x', 0); cam.setEnable();");
    for (const char* name : {"addTarget", "containsNode", "removeTarget", "setTransform"}) {
        EXPECT_TRUE(
            contains(text, "js_editor_camera_CameraNode_" + std::string(name) + " : Error processing arguments\n"))
            << name << ":\n" << text;
    }
    EXPECT_TRUE(contains(text, "wrong number of arguments: 0, was expecting 1\n")) << text;
    // None of the refused calls disturbed the target added before them.
    EXPECT_TRUE(eval("cam.containsNode(world)").toBoolean());
    // The sprite puts something drawable under the target, so the frame really goes through the
    // broken transform. No pixel is checked; what counts is that the frames finish and the camera
    // is still the enabled one.
    eval("cam.setTransform(NaN, 0, 0, Infinity, NaN, 0); world.addChild(new qf.Scale9SpriteV2());");
    runFrames(1);
    eval("cam.setTransform(0, 0, 0, 0, 0, 0);");
    runFrames(1);
    EXPECT_TRUE(eval("qf.CameraNode.getInstance() === cam").toBoolean());
}

// A game that keeps one camera across levels and never calls removeTarget: each level's world is a
// new target, whatever address the freed one had, so the camera scrolls every level's 300 × 300
// square away. With a collection every frame and with ordinary allocation only.
TEST_F(EditorBindingTest, ACameraKeptAcrossLevelsMovesEveryLevelsWorld)
{
    defineWhiteImage();
    // The shift of -1000 puts the square, 300 wide from x = 0, between -1000 and -700, far off the
    // screen. The camera stays in a global variable and in no scene, so replacing scenes does not
    // end it.
    eval("var cam = new qf.CameraNode(); cam.setTransform(1, 0, 0, 1, -1000, 0);"
         "function level() {"
         "  var next = new qf.Scene(); next.init(); var world = new qf.Node(); next.addChild(world);"
         "  var square = new qf.Scale9SpriteV2(); square.setTexture(whitePath); square.setAnchorPoint({x: 0, y: 0});"
         "  square.setContentSize({width: 300, height: 300}); world.addChild(square);"
         "  cam.addTarget(world); qf.Director.getInstance().replaceScene(next);"
         "}");
    // The run without forced collections comes first, and both runs go on with the same camera, so
    // it enters the second one after 60 levels of use.
    for (const bool collectEveryFrame : {false, true}) {
        int shown = 0;
        // Many levels give a freed world's address many chances to be used again by a later one,
        // which is when a stale record could be taken for the new world's.
        for (int level = 0; level < 60; ++level) {
            eval("level();");
            // The scene asked for by replaceScene() gets two frames, so that it is the one on the
            // screen when the pixel is read.
            for (int frame = 0; frame < 2; ++frame) {
                if (collectEveryFrame) {
                    collectGarbage();
                }
                runFrames(1);
            }
            // (150, 150) is the middle of the square where it would stand without the camera, so
            // each white pixel is a level that the camera missed.
            shown += pixelIs(150, 150, kWhite) ? 1 : 0;
        }
        EXPECT_EQ(shown, 0) << (collectEveryFrame ? "collected every frame" : "ordinary allocation");
        // The world is the only child its level adds to the scene. The off-screen square alone
        // could also mean that nothing was drawn, so the camera is asked directly whether it has
        // this world.
        EXPECT_EQ(json("cam.containsNode(qf.Director.getInstance().getRunningScene().getChildren()[0])"), "true");
    }
}

// Two cameras on one target: each keeps its own record; the target is drawn through the one that
// added it last that still has it, and through nothing (no callbacks, mask 0) once neither has.
TEST_F(EditorBindingTest, TwoCamerasOnOneTargetEachKeepTheirOwnRecord)
{
    defineCameraWorld();
    // Both cameras are made anew for each row. The square starts at x = 100 on its own, at 150
    // through a and at 250 through b, so the pixels at 110, 160 and 260 tell which way it was
    // drawn.
    eval("var a, b; function cameras() {"
         "  a = new qf.CameraNode(); a.setTransform(1, 0, 0, 1, 50, 0);"
         "  b = new qf.CameraNode(); b.setTransform(1, 0, 0, 1, 150, 0); }");
    // kNone means drawn at its own place, not hidden.
    enum Through { kNone, kA, kB };
    const struct {
        const char* steps;
        Through through;
        const char* contains;  // [a.containsNode(square), b.containsNode(square)]
    } kRows[] = {
        {"a.addTarget(world); b.addTarget(world);", kB, "[true,true]"},
        {"a.addTarget(world); b.addTarget(world); a.removeTarget(world);", kB, "[false,true]"},
        {"a.addTarget(world); b.addTarget(world); b.removeTarget(world);", kA, "[true,false]"},
        {"a.addTarget(world); b.addTarget(world); a.removeTarget(world); a.addTarget(world);", kA, "[true,true]"},
        {"a.addTarget(world); b.addTarget(world); a.removeTarget(world); b.addTarget(world);", kB, "[false,true]"},
        {"a.addTarget(world); b.addTarget(world); b.removeTarget(world); b.addTarget(world);", kB, "[true,true]"},
        {"a.addTarget(world); b.addTarget(world); a.removeTarget(world); b.removeTarget(world);", kNone,
         "[false,false]"},
        {"a.addTarget(world); b.addTarget(world); b.removeTarget(world); a.removeTarget(world); a.addTarget(world);",
         kA, "[true,false]"},
        // A camera that is collected lets go as removeTarget would.
        {"a.addTarget(world); b.addTarget(world); b = undefined;", kA, "[true,null]"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.steps);
        eval(std::string("cameras();") + row.steps);
        // Collecting in every row also shows that cameras still held by a and b keep their
        // records; in the last row it is what ends b.
        collectGarbage();
        runFrames(2);
        // Exactly one of the three places may be white, so drawing through both cameras at once
        // would fail as well.
        EXPECT_EQ(pixelIs(110, 110, kWhite), row.through == kNone);
        EXPECT_EQ(pixelIs(160, 110, kWhite), row.through == kA);
        EXPECT_EQ(pixelIs(260, 110, kWhite), row.through == kB);
        // In the last row b is undefined, and null stands in its place in the answer.
        EXPECT_EQ(json("[a.containsNode(square), b ? b.containsNode(square) : null]"), row.contains);
        // The mask is 1 through either camera and returns to 0 only when the last one has let go.
        EXPECT_EQ(json("world.getCameraMask()"), row.through == kNone ? "0" : "1");
        // The world is shared by all rows, so each row ends with both cameras gone from it.
        // Otherwise an old record would decide how the next row is drawn.
        eval("a.removeTarget(world); if (b) b.removeTarget(world); a = b = undefined;");
        collectGarbage();
    }
}

// A camera whose transform cannot be inverted draws its targets as nothing, says so once, and leaves
// what is drawn after it (the HUD) as it is; an invertible transform brings the targets back.
TEST_F(EditorBindingTest, ACameraThatCannotBeInvertedDrawsItsTargetsAsNothingAndTheRestAsUsual)
{
    defineCameraWorld();
    // Two sprites must stay untouched by the broken camera: hud comes after the world by its local
    // order, and top is sorted behind everything by its global order. They cover x from 300 to
    // 320, at y = 100 and y = 200.
    eval("var cam = new qf.CameraNode(); cam.addTarget(world);"
         "var hud = new qf.Scale9SpriteV2(); hud.setTexture(whitePath); hud.setAnchorPoint({x: 0, y: 0});"
         "hud.setContentSize({width: 20, height: 20}); hud.setPosition(300, 100); scene.addChild(hud, 10);"
         "var top = new qf.Scale9SpriteV2(); top.setTexture(whitePath); top.setAnchorPoint({x: 0, y: 0});"
         "top.setContentSize({width: 20, height: 20}); top.setPosition(300, 200); top.setGlobalZOrder(5);"
         "scene.addChild(top);");
    // Each fails in its own way: all zeros, NaN, an infinite shift, a scale whose determinant of
    // 1e-60 is too small for a float, and plain finite numbers whose determinant is 2 × 2 - 4 × 1
    // = 0.
    const char* const kTransforms[] = {"0, 0, 0, 0, 0, 0", "NaN, 0, 0, 1, 0, 0", "1, 0, 0, 1, Infinity, 0",
                                       "1e-30, 0, 0, 1e-30, 0, 0", "2, 4, 1, 2, 0, 0"};
    for (const char* transform : kTransforms) {
        SCOPED_TRACE(transform);
        // Setting the transform and drawing three frames are caught together, so a line printed
        // once per frame would be seen three times.
        const std::string text = output([&] {
            eval(std::string("cam.setTransform(") + transform + ");");
            runFrames(3);
        });
        // The first and the last place of the words are the same when they occur once, but also
        // when they do not occur at all, so the next check asks for the line itself.
        EXPECT_EQ(text.find("cannot be inverted"), text.rfind("cannot be inverted")) << "one line:\n" << text;
        EXPECT_TRUE(contains(text, "CameraNode: setTransform(")) << text;
        // Points along the height of the square: its own place at 110 and others across the
        // screen, all clear of the hud.
        for (const int x : {0, 110, 240, 470}) {
            EXPECT_FALSE(pixelIs(x, 110, kWhite)) << x;
        }
        EXPECT_TRUE(pixelIs(310, 110, kWhite)) << "what is drawn after the camera";
        EXPECT_TRUE(pixelIs(310, 210, kWhite)) << "what is sorted after it";
        // Brings the square back at x = 150 to 170, and lets the next transform start from a
        // camera that works, so that its own line is expected again.
        eval("cam.setTransform(1, 0, 0, 1, 50, 0);");
        runFrames(1);
        EXPECT_TRUE(pixelIs(160, 110, kWhite));
        EXPECT_TRUE(pixelIs(310, 110, kWhite));
    }
}

// A parallax node under a camera: each child shows at its ratio of where the camera puts the node,
// whether the parallax node is inside a target or is the target, and under a zoom.
TEST_F(EditorBindingTest, AParallaxNodeUnderACameraMovesEachChildByItsRatio)
{
    defineCameraWorld();
    // The square is hidden so that only the three children are white. Each child stands at x = 100
    // in a row of its own, at y = 20, 60 and 100, so they can be told apart wherever the camera
    // moves them.
    eval("square.setVisible(false); var cam = new qf.CameraNode(); var p = new qf.ParallaxNode();"
         "function child(ratio, y) { var c = new qf.Scale9SpriteV2(); c.setTexture(whitePath);"
         "  c.setAnchorPoint({x: 0, y: 0}); c.setContentSize({width: 10, height: 10});"
         "  p.addChild(c, 0, {x: ratio, y: 0}, {x: 100, y: y}); }"
         "child(0, 20); child(0.5, 60); child(1, 100);");
    // A child shows at its offset times the zoom, plus its ratio times the x where the camera puts
    // the node. A shift of -40 gives 100, 100 - 20 = 80 and 100 - 40 = 60. With the node at 20 the
    // camera puts it at -20, which gives 100, 90 and 80. A zoom of 2 doubles the offset to 200 and
    // leaves 200, 180 and 160.
    const struct {
        const char* setup;
        float xs[3];  // where the children of ratio 0, 0.5 and 1 show (their left edges)
        // The side of a child on the screen, 10 times the zoom.
        float size;
    } kRows[] = {
        {"world.addChild(p); cam.addTarget(world); cam.setTransform(1, 0, 0, 1, -40, 0);", {100, 80, 60}, 10},
        {"scene.addChild(p); cam.addTarget(p); cam.setTransform(1, 0, 0, 1, -40, 0);", {100, 80, 60}, 10},
        {"world.addChild(p); p.setPosition(20, 0); cam.addTarget(world); cam.setTransform(1, 0, 0, 1, -40, 0);",
         {100, 90, 80}, 10},
        {"world.addChild(p); cam.addTarget(world); cam.setTransform(2, 0, 0, 2, -40, 0);", {200, 180, 160}, 20},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.setup);
        eval(row.setup);
        runFrames(2);
        for (int k = 0; k < 3; ++k) {
            // The rows move apart with the zoom: size 20 turns y = 20, 60 and 100 into 40, 120 and
            // 200.
            const float y = (20.0f + 40.0f * k) * row.size / 10.0f;
            const int x = static_cast<int>(row.xs[k]);
            EXPECT_TRUE(pixelIs(x + 2, static_cast<int>(y) + 2, kWhite)) << "ratio " << k * 0.5;
            // With the points two pixels outside on either side not white, the child's left edge
            // and its width are both pinned, not just its rough place.
            EXPECT_FALSE(pixelIs(x - 2, static_cast<int>(y) + 2, kWhite)) << "ratio " << k * 0.5;
            EXPECT_FALSE(pixelIs(x + static_cast<int>(row.size) + 2, static_cast<int>(y) + 2, kWhite))
                << "ratio " << k * 0.5;
        }
        // Either node may have been the target, so both are removed; for the one that was not, the
        // call changes nothing. The parallax node keeps its children for the next row, and its
        // position is reset because one row moves it.
        eval("cam.removeTarget(world); cam.removeTarget(p); p.removeFromParent(false); p.setPosition(0, 0);");
    }
}

} // namespace
} // namespace qf::test
