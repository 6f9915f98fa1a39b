// A world drawn for debugging from script: a qf.PhysicsDebugDraw given to the world draws its
// shapes into the drawer node under the scene, 32 pixels per metre, read back from the screen.

#include "physics/ScriptFixture.h"

#include <array>
#include <cstdint>

namespace qf::test {
namespace {

class DebugDrawScript : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(R"JS(
            var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);
            world = new b2.World({x: 0, y: 0});
            kept = {staticBody: world.CreateBody(bodyDef(0, 2, 2)), dynamicBody: world.CreateBody(bodyDef(2, 8, 2)),
                    draw: new qf.PhysicsDebugDraw()};
            kept.staticBody.CreateFixture(fixtureDef(box(1, 1)));
            kept.dynamicBody.CreateFixture(fixtureDef(box(1, 1)));
            world.SetDebugDraw(kept.draw);
        )JS");
    }

    std::array<uint8_t, 4> pixel(int x, int y) const { return gl.pixelAt(x, y); }

    static bool isBlack(const std::array<uint8_t, 4>& p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

    void drawWorldFrame()
    {
        eval("world.DrawDebugData();");
        runFrames(1);
    }
};

TEST_F(DebugDrawScript, ShapesAreDrawnInPixelsAndEachFrameReplacesTheLast)
{
    eval("kept.draw.AddDrawerToNode(scene); kept.draw.SetFlags(1);");
    EXPECT_EQ(json("kept.draw.getDrawer() instanceof qf.GraphicsNode && kept.draw.getDrawer().getParent() === scene"),
              "true");
    EXPECT_EQ(json("kept.draw instanceof b2.Draw && kept.draw.GetFlags()"), "1");
    drawWorldFrame();
    // The static box covers 32..96 pixels and is drawn green; the awake dynamic one at 224..288 reddish.
    const auto still = pixel(64, 64);
    EXPECT_GT(still[1], still[0] + 20);
    EXPECT_GT(still[1], still[2] + 20);
    const auto moving = pixel(256, 64);
    EXPECT_GT(moving[0], moving[1] + 10);
    EXPECT_GT(moving[0], moving[2] + 10);
    EXPECT_TRUE(isBlack(pixel(160, 64)));
    EXPECT_TRUE(isBlack(pixel(256, 192)));

    // Moved up 4 metres (128 pixels): the old place is clear in the next frame.
    eval("kept.dynamicBody.SetTransform({x: 8, y: 6}, 0);");
    drawWorldFrame();
    EXPECT_TRUE(isBlack(pixel(256, 64)));
    const auto moved = pixel(256, 192);
    EXPECT_GT(moved[0], moved[1] + 10);

    // ClearDraw from script empties the drawer until the world draws again.
    eval("kept.draw.ClearDraw();");
    runFrames(1);
    EXPECT_TRUE(isBlack(pixel(64, 64)));
    EXPECT_TRUE(isBlack(pixel(256, 192)));
}

TEST_F(DebugDrawScript, WithoutFlagsOrOutsideTheSceneNothingShows)
{
    eval("kept.draw.AddDrawerToNode(scene);");
    drawWorldFrame();
    EXPECT_TRUE(isBlack(pixel(64, 64)));
    // The drawer moves to a node outside the scene: drawing goes on without reaching the screen.
    eval("kept.draw.SetFlags(1); kept.away = new qf.Node(); kept.draw.AddDrawerToNode(kept.away);");
    drawWorldFrame();
    EXPECT_TRUE(isBlack(pixel(64, 64)));
    EXPECT_EQ(json("kept.draw.getDrawer().getParent() === kept.away"), "true");
    // Back under the scene it shows again; a null node changes nothing.
    eval("kept.draw.AddDrawerToNode(null); kept.draw.AddDrawerToNode(scene);");
    drawWorldFrame();
    const auto still = pixel(64, 64);
    EXPECT_GT(still[1], still[0] + 20);
}

} // namespace
} // namespace qf::test
