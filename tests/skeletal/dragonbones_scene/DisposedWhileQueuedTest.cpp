// An armature display disposed (or only taken out) while its slots' draws are still to come is drawn
// as it was visited, then let go: into a render texture (a snapshot before it goes) or on the screen
// (by a script drawing a GL node queued before it).

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

namespace qf::test {
namespace {

using DisposedWhileQueuedTest = DragonBonesSceneTest;

constexpr uint32_t kWhitePixel = 0xffffffff;
constexpr uint32_t kBlackPixel = 0x000000ff;

// The ways the display goes.
const char* const kDrops[] = {
    "display.removeFromParent(); display.dispose();",
    "display.dispose(); display.removeFromParent();",
    "display.removeFromParent(true);",
};

TEST_F(DisposedWhileQueuedTest, ASnapshotTakenBeforeTheDisplayGoesHoldsIt)
{
    for (const char* drop : kDrops) {
        SCOPED_TRACE(drop);
        buildHero();
        ASSERT_EQ(drawnPixel(260, 160), kWhitePixel) << "the body's image";
        eval(std::string("var shot = qf.RenderTexture.create(480, 320); shot.setPosition(240, 160);"
                         "shot.begin(); display.visit(); shot.end();") +
             drop + "display = undefined; scene.addChild(shot);");
        EXPECT_EQ(drawnPixel(260, 160), kWhitePixel) << "shown by the snapshot";
        eval("shot.removeFromParent(); shot = undefined;");
        EXPECT_EQ(drawnPixel(260, 160), kBlackPixel);
    }
}

TEST_F(DisposedWhileQueuedTest, ADisplayDroppedByAnEarlierDrawOfTheFrameIsDrawnOnce)
{
    for (const char* drop : kDrops) {
        SCOPED_TRACE(drop);
        buildHero();
        ASSERT_EQ(drawnPixel(260, 160), kWhitePixel);
        eval(std::string("var dropping = new (qf.GLNode.extend({draw: function() {"
                         "  if (display) { ") +
             drop + " display = undefined; } }}))(); scene.addChild(dropping, -1);");
        EXPECT_EQ(drawnPixel(260, 160), kWhitePixel) << "queued before it went";
        EXPECT_EQ(drawnPixel(260, 160), kBlackPixel);
        eval("dropping.removeFromParent(); dropping = undefined;");
    }
}

} // namespace
} // namespace qf::test
