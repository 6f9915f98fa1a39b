// Skeleton nodes drawn by the real renderer, read back pixel by pixel.

#include "skeletal/spine_scene/SpineSceneFixture.h"

#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "editor-support/spine/SkeletonBatch.h"

namespace qf::test {
namespace {

using SkeletonDrawTest = SpineSceneTest;

// The square is 40 x 40 around (260, 160): the node sits at (240, 160) and the bone 20 to its right.
constexpr int kInsideX = 260;
constexpr int kInsideY = 160;
// The square spans x 240 to 280, so this is 20 px beyond its right edge.
constexpr int kOutsideX = 300;

TEST_F(SkeletonDrawTest, JsonAndBinarySkeletonsDrawTheirAttachmentTintedByTheNode)
{
    // The colour parts are strings because they are pasted into the script source. The attachment
    // is white, so the expected pixel is simply the node's tint as RGBA.
    struct Case {
        const char* create;
        std::string color[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)", {"255", "255", "255"}, 0xffffffff},
        {"sp.SkeletonAnimation.createWithBinaryFile(skelPath, atlasPath)", {"255", "255", "255"}, 0xffffffff},
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath, 1)", {"255", "0", "0"}, 0xff0000ff},
        {"new sp.SkeletonAnimation(jsonPath, atlasPath)", {"0", "255", "0"}, 0x00ff00ff},
        {"sp.Skeleton.create(jsonPath, atlasPath)", {"0", "0", "255"}, 0x0000ffff},
        {"new sp.Skeleton(jsonPath, atlasPath, 1)", {"255", "255", "255"}, 0xffffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        // The script calls updateWorldTransform() itself so that the bone positions are computed
        // before the first draw, without waiting for the scene to be stepped.
        eval(std::string("var node = ") + c.create + "; node.setPosition(240, 160); node.setColor({r: " + c.color[0]
             + ", g: " + c.color[1] + ", b: " + c.color[2] + "}); node.updateWorldTransform(); scene.addChild(node);");
        EXPECT_EQ(drawnPixel(kInsideX, kInsideY), c.expected);
        EXPECT_EQ(pixelAt(kOutsideX, kInsideY), 0x000000ffu);
        // Takes the node out before the next case, whose square would otherwise be drawn over this
        // one and could hide a failure to draw.
        eval("node.removeFromParent();");
    }
}

TEST_F(SkeletonDrawTest, SlotBlendModesBlendWithWhatIsBelow)
{
    // Red skeleton over a blue layer.
    struct Case {
        const char* blend;
        uint32_t expected;
    };
    // Worked out per channel for red (1, 0, 0) over blue (0, 0, 1): normal replaces the blue,
    // additive sums to magenta, multiply leaves 0 everywhere, and screen, 1 - (1 - s)(1 - d),
    // gives magenta as well because the two colours share no channel.
    const Case cases[] = {
        {"normal", 0xff0000ff},
        {"additive", 0xff00ffff},
        {"multiply", 0x000000ff},
        {"screen", 0xff00ffff},
    };
    director->setClearColor(Color4F(0, 0, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        eval(std::string("var node = sp.SkeletonAnimation.createWithJsonFile(dir + '") + c.blend
             + ".json', atlasPath); node.setPosition(240, 160); node.setColor({r: 255, g: 0, b: 0});"
               "node.updateWorldTransform(); scene.addChild(node);");
        EXPECT_EQ(drawnPixel(kInsideX, kInsideY), c.expected);
        eval("node.removeFromParent();");
    }
}

// The opacity modifies either the vertex colour as well or just the alpha, and the blend function
// has to follow that choice. At opacity 128, red is 255 * 128 / 255 = 128 and blue 255 - 128 =
// 127. Premultiplied colour blended as straight alpha would give a red of about 64, and the
// reverse mistake 255. The tolerance of 2 covers 8-bit rounding.
TEST_F(SkeletonDrawTest, PremultipliedAndStraightAlphaGiveTheSameHalfTransparentResult)
{
    director->setClearColor(Color4F(0, 0, 1, 1));
    for (const char* premultiplied : {"true", "false"}) {
        SCOPED_TRACE(premultiplied);
        eval(std::string("var node = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath);"
                         "node.setPosition(240, 160); node.setColor({r: 255, g: 0, b: 0}); node.setOpacity(128);"
                         "node.setOpacityModifyRGB(") + premultiplied + "); node.updateWorldTransform(); scene.addChild(node);");
        const uint32_t pixel = drawnPixel(kInsideX, kInsideY);
        EXPECT_NEAR(red(pixel), 128, 2);
        EXPECT_EQ(green(pixel), 0);
        EXPECT_NEAR(blue(pixel), 127, 2);
        eval("node.removeFromParent();");
    }
}

TEST_F(SkeletonDrawTest, SkinsAndAttachmentsSwitchWhatIsDrawn)
{
    eval("var node = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); node.setPosition(240, 160);"
         "node.updateWorldTransform(); scene.addChild(node);");
    // The default square reaches 20 px right of the bone, to x 280, so x 275 is inside. With the
    // other skin the edge is at 270 and the same point falls outside.
    EXPECT_EQ(drawnPixel(kInsideX + 15, kInsideY), 0xffffffffu);
    // The skin "other" has a 20 x 20 square: 15 px right of the bone is now outside it.
    EXPECT_EQ(json("node.setSkin('other')"), "true");
    // Looks the name "white" up again now that the skin has changed, so the slot takes the smaller
    // square.
    EXPECT_EQ(json("node.setAttachment('body', 'white')"), "true");
    EXPECT_EQ(drawnPixel(kInsideX + 15, kInsideY), 0x000000ffu);
    EXPECT_EQ(pixelAt(kInsideX, kInsideY), 0xffffffffu);
    EXPECT_EQ(json("node.setSkin('nope')"), "false");
    EXPECT_EQ(json("node.setAttachment('body', 'nope')"), "false");
    EXPECT_EQ(json("node.setAttachment('nope', 'white')"), "false");
    // An empty name clears the slot; a bounding box draws nothing.
    EXPECT_EQ(json("node.setAttachment('body', '')"), "false");
    EXPECT_EQ(json("node.setAttachment('body', 'box')"), "true");
    EXPECT_EQ(drawnPixel(kInsideX, kInsideY), 0x000000ffu);
    // Type 1 is the bounding box in Spine's attachment type enumeration; a region would be 0.
    EXPECT_EQ(json("node.getAttachment('body', 'box')"), R"({"name":"box","type":1})");
    EXPECT_EQ(json("node.getAttachment('body', 'nope')"), "null");
    // With nothing drawable in the slot the node's box is empty and sits at the node's own
    // position instead of at the origin.
    EXPECT_EQ(json("node.getBoundingBox()"), R"({"x":240,"y":160,"width":0,"height":0})");
}

TEST_F(SkeletonDrawTest, BonesAreFoundAsCopiesAndFollowTheAnimation)
{
    eval("var node = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); node.setPosition(240, 160);"
         "scene.addChild(node); node.updateWorldTransform();");
    EXPECT_EQ(json("[node.findBone('body').worldX, node.findBone('body').data.name, node.findBone('body').parent.data.name,"
                   " node.findBone('body').data.length, node.findBone('root').parent, node.findBone('nope')]"),
              R"([20,"body","root",50,null,null])");
    // A find call builds a new script object with the values of that moment. Script that wants to
    // follow an animation has to call it again after a step, as the checks below do.
    EXPECT_EQ(json("node.findBone('body') !== node.findBone('body')"), "true");
    EXPECT_EQ(json("[node.findSlot('body').data.name, node.findSlot('body').attachment.name, node.findSlot('body').bone.worldX]"),
              R"(["body","white",20])");
    EXPECT_EQ(json("node.getSkeleton()"), R"({"x":0,"y":0,"flipX":0,"flipY":0,"time":0,"boneCount":2,"slotCount":1})");
    eval("node.setAnimation(0, 'move', false);");
    step(0.5f);
    // The animation moves the bone 100 units a second from 20, so 0.5 s gives 20 + 50 = 70. Later
    // a 0.25 s step at scale 2 counts as another 0.5 s and gives 120; the step at scale 0 in
    // between adds nothing.
    EXPECT_EQ(json("node.findBone('body').worldX"), "70");
    // The square moved 50 px right with its bone.
    EXPECT_EQ(drawnPixel(kInsideX + 50, kInsideY), 0xffffffffu);
    EXPECT_EQ(pixelAt(kInsideX - 15, kInsideY), 0x000000ffu);
    // A time scale of 0 holds the pose; 2 doubles the pace.
    eval("node.setTimeScale(0);");
    step(0.25f);
    EXPECT_EQ(json("node.findBone('body').worldX"), "70");
    eval("node.setTimeScale(2);");
    step(0.25f);
    EXPECT_EQ(json("[node.findBone('body').worldX, node.getTimeScale()]"), "[120,2]");
}

TEST_F(SkeletonDrawTest, DebugDrawingShowsBonesAndSlotOutlines)
{
    // The slot holds a bounding box, which draws nothing itself, so any colour seen in the first
    // half of the test comes from the debug drawing.
    eval("var node = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); node.setPosition(240, 160);"
         "node.updateWorldTransform(); scene.addChild(node); node.setAttachment('body', 'box');");
    EXPECT_EQ(drawnPixel(240, 160), 0x000000ffu);
    eval("node.setDebugBonesEnabled(true);");
    EXPECT_EQ(json("[node.getDebugBonesEnabled(), node.getDebugSlotsEnabled()]"), "[true,false]");
    // The root's point is blue, the body's green, and its length a red line.
    EXPECT_EQ(drawnPixel(240, 160), 0x0000ffffu);
    EXPECT_TRUE(anyPixelNear(260, 160, 0x00ff00ffu));
    // The body bone starts at x 260 and has a length of 50, so its line runs to 310 and x 290 lies
    // on it, clear of both bone points.
    EXPECT_EQ(pixelAt(290, 160), 0xff0000ffu);
    // The black tint turns the square's own fill black, so blue found at its left edge, x 240, can
    // only come from the outline.
    eval("node.setDebugBonesEnabled(false); node.setDebugSlotsEnabled(true); node.setAttachment('body', 'white');"
         "node.setColor({r: 0, g: 0, b: 0});");
    // The slot outline: blue on the square's left edge, black inside.
    const uint32_t edge = drawnPixel(240, 160);
    EXPECT_GT(blue(edge), 200);
    EXPECT_EQ(pixelAt(260, 160), 0x000000ffu);
}

TEST_F(SkeletonDrawTest, TwoNodesOfOneBatchKeepTheirOwnVertices)
{
    // Both nodes come from the same files, and their squares are centred at x 120 and x 320. If
    // the second node's vertices replaced the first's before drawing, x 120 would stay black.
    eval("var a = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); a.setPosition(100, 160);"
         "var b = sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath); b.setPosition(300, 160);"
         "a.updateWorldTransform(); b.updateWorldTransform(); scene.addChild(a); scene.addChild(b);");
    EXPECT_EQ(drawnPixel(120, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(320, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(220, 160), 0x000000ffu);
    // Two attachments a frame: the chain settles at three slots.
    drawFrames(3);
    // Two commands use two slots and one is kept free. The count still holds after several frames
    // because the slots are reused once a frame ends.
    EXPECT_EQ(spine::SkeletonBatch::getInstance()->slotCount(), 3);
    eval("a = b = undefined;");
}

TEST_F(SkeletonDrawTest, DestroyingTheBatchLeavesOtherAfterDrawListenersInPlace)
{
    int calls = 0;
    auto* listener = director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW,
                                                                             [&](EventCustom*) { ++calls; });
    // Creating the batch registers its own listener for the same event, after the test's.
    // Destroying it must remove that one alone, so a frame drawn afterwards still reaches the
    // test's listener exactly once.
    spine::SkeletonBatch::getInstance();
    spine::SkeletonBatch::destroyInstance();
    drawFrames(1);
    EXPECT_EQ(calls, 1);
    // The listener captures the local counter by reference, so it must be gone before this
    // function returns; a later frame would otherwise write to a dead variable.
    director->getEventDispatcher()->removeEventListener(listener);
    // A fresh batch starts with one slot.
    EXPECT_EQ(spine::SkeletonBatch::getInstance()->slotCount(), 1);
}

TEST_F(SkeletonDrawTest, MeshesLargerThanTheFirstBufferDrawWhole)
{
    // A 600-vertex strip mesh: wider than the 500 vertices the scratch buffer first holds.
    std::string uvs, vertices, triangles;
    const int columns = 300;
    // Column i adds vertex 2i at the bottom and 2i + 1 at the top. Dividing by columns - 1 makes
    // the last column land exactly on u = 1 and x = 100.
    for (int i = 0; i < columns; ++i) {
        const float u = static_cast<float>(i) / (columns - 1);
        const float x = -100 + 200 * u;
        uvs += (i ? "," : "") + std::to_string(u) + ",0," + std::to_string(u) + ",1";
        vertices += (i ? "," : "") + std::to_string(x) + ",-20," + std::to_string(x) + ",20";
        if (i + 1 < columns) {
            // Two triangles join this column to the next; for i = 0 they are 0, 1, 2 and 1, 3, 2.
            // The last column has no neighbour and adds none, which keeps the indices below 600.
            const int a = i * 2;
            triangles += (i ? "," : "") + std::to_string(a) + "," + std::to_string(a + 1) + "," + std::to_string(a + 2)
                         + "," + std::to_string(a + 1) + "," + std::to_string(a + 3) + "," + std::to_string(a + 2);
        }
    }
    writeText("mesh.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"white"}],
"skins":{"default":{"s":{"white":{"type":"mesh","uvs":[)" + uvs + R"(],"vertices":[)" + vertices
                               + R"(],"triangles":[)" + triangles + R"(],"hull":4,"width":200,"height":40}}}}})");
    eval("var node = sp.SkeletonAnimation.createWithJsonFile(dir + 'mesh.json', atlasPath); node.setPosition(240, 160);"
         "node.updateWorldTransform(); scene.addChild(node);");
    EXPECT_EQ(drawnPixel(145, 160), 0xffffffffu);
    // This pixel is what proves the growth: x 335 is 95 right of the node, near column 291, whose
    // vertices are numbered above 580. The strip ends at x 340, so 345 is background.
    EXPECT_EQ(pixelAt(335, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(345, 160), 0x000000ffu);
    EXPECT_EQ(json("node.getBoundingBox()"), R"({"x":140,"y":140,"width":200,"height":40})");
}

TEST_F(SkeletonDrawTest, UnreadableFilesLeaveAnEmptyNodeThatDrawsNothing)
{
    struct Case {
        const char* create;
    };
    // Covers a missing skeleton, a missing atlas, each format read as the other, an atlas whose
    // page image is missing, and creation without files. Script still has to receive a usable
    // sp.Skeleton object in all of them.
    const Case cases[] = {
        {"sp.SkeletonAnimation.createWithJsonFile(dir + 'none.json', atlasPath)"},
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, dir + 'none.atlas')"},
        {"sp.SkeletonAnimation.createWithBinaryFile(jsonPath, atlasPath)"},
        {"sp.SkeletonAnimation.createWithJsonFile(skelPath, atlasPath)"},
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, dir + 'other.atlas')"},
        {"sp.SkeletonAnimation.create()"},
        {"new sp.Skeleton()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        eval(std::string("var node = ") + c.create + "; node.setPosition(240, 160); scene.addChild(node);");
        EXPECT_EQ(json("node instanceof sp.Skeleton"), "true");
        drawFrames(1);
        step(0.1f);
        EXPECT_EQ(pixelAt(kInsideX, kInsideY), 0x000000ffu);
        // Calls into the empty node must return without crashing; the text they print is captured
        // but not compared. The setAnimation test is needed because a plain sp.Skeleton has no
        // tracks.
        printed("if (node.setAnimation) { node.setAnimation(0, 'move', true); node.getCurrent(); } node.findBone('body'); node.setSkin('other');"
                "node.getBoundingBox(); node.removeFromParent();");
    }
}

TEST_F(SkeletonDrawTest, AFileOfTheWrongKindOrAMissingPageImageIsNamedInOneLine)
{
    const std::string dir = documents.path();
    struct Case {
        const char* create;
        std::string line;
    };
    const Case cases[] = {
        {"sp.SkeletonAnimation.createWithBinaryFile(jsonPath, atlasPath)",
         "Skeleton: cannot load \"" + dir
             + "normal.json\": not decodable (not a binary skeleton (the file looks like JSON))\n"},
        {"sp.SkeletonAnimation.createWithJsonFile(jsonPath, dir + 'other.atlas')",
         "Spine: atlas page image '" + dir
             + "missing-page.png' cannot be loaded (not found); its regions will not be drawn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        // The whole output is compared, including the final line break, so a second message from a
        // deeper layer would fail the test just as a missing one would.
        EXPECT_EQ(printed(std::string("var node = ") + c.create + ";"), c.line);
    }
}

} // namespace
} // namespace qf::test
