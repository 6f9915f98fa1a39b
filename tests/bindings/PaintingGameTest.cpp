// A painting game: every frame, the brush sprite is stamped into a render texture at each point the
// finger passed since the last frame. Every point shows on the canvas (on the screen too), nothing
// else does, and what the renderer keeps for the stamps stays the same frame after frame; also when
// each frame makes a brush of its own, drops it and collects the garbage before the texture's end.

#include "ui/UiFixture.h"

#include "renderer/Renderer.h"

#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class PaintingGameTest : public UiScriptTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        writePng("brush.png", 4, 4, 0xffffffff);
        // The canvas covers (140, 60) to (340, 260) of the scene.
        eval("var canvas = qf.RenderTexture.create(200, 200); canvas.setPosition(240, 160); scene.addChild(canvas);"
             "canvas.clear(0, 0, 0, 1);"
             "var BRUSH = '" + documents.path() + "brush.png', COLLECTED = " + (GetParam() ? "true" : "false") + ";"
             "function makeBrush() { var made = new qf.Sprite(); made.initWithFile(BRUSH); return made; }"
             "var brush = makeBrush();"
             "var touched = [];"
             "qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
             "  onTouchBegan: function (touch) { touched.push(touch.getLocation()); return true; },"
             "  onTouchMoved: function (touch) { touched.push(touch.getLocation()); }}), canvas);"
             "var painter = new qf.Node(); scene.addChild(painter);"
             "painter.update = function () {"
             "  if (!touched.length) return;"
             "  var stamp = COLLECTED ? makeBrush() : brush;"
             "  canvas.begin();"
             "  touched.forEach(function (point) { stamp.setPosition(point.x - 140, point.y - 60); stamp.visit(); });"
             "  stamp = null;"
             "  if (COLLECTED) forceGC();"
             "  canvas.end();"
             "  touched = [];"
             "};"
             "painter.scheduleUpdate();");
        runFrames(1);
    }

    void TearDown() override
    {
        eval("painter.unscheduleUpdate(); canvas = brush = painter = touched = undefined;");
        UiScriptTest::TearDown();
    }

    // The finger's path: a loop around the canvas's middle, a few points a frame.
    static Vec2 pathPoint(int step)
    {
        const double angle = step * 0.05;
        return Vec2(static_cast<float>(240 + 70 * std::cos(angle)), static_cast<float>(160 + 70 * std::sin(angle * 2)));
    }

    static bool white(uint32_t pixel) { return (pixel >> 8) == 0xffffff; }
};

TEST_P(PaintingGameTest, EveryPointOfTheStrokeIsPaintedAndTheMemoryStaysFlat)
{
    began(pathPoint(0).x, pathPoint(0).y);
    const int pointsPerFrame = 4;
    int step = 1;
    size_t held = 0;
    for (int frame = 0; frame < 600; ++frame) {
        for (int point = 0; point < pointsPerFrame; ++point, ++step) {
            moved(pathPoint(step).x, pathPoint(step).y);
        }
        runFrames(1);
        const size_t now = director->getRenderer()->getVisitStorage().heldBytes();
        if (frame == 10) {
            held = now;
        } else if (frame > 10) {
            ASSERT_EQ(now, held) << "frame " << frame;
        }
    }
    ended(pathPoint(step).x, pathPoint(step).y);
    runFrames(1);
    // On the screen, where the canvas shows: every point of the stroke, and nothing far from it.
    int missing = 0;
    for (int each = 0; each < step; ++each) {
        const Vec2 point = pathPoint(each);
        if (!white(pixelAt(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y))))) {
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << step << " points";
    for (const Vec2& away : {Vec2(240, 200), Vec2(150, 250), Vec2(330, 70)}) {
        EXPECT_EQ(pixelAt(int(away.x), int(away.y)), 0x000000ffu) << away.x << ", " << away.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Brushes, PaintingGameTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FreshBrushCollectedEveryFrame" : "OneBrush";
                         });

} // namespace
} // namespace qf::test
