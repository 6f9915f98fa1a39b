// Motion streaks from script: the texture and file candidates and the values the streak keeps.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Drives qf.MotionStreak through script and compares the JSON or the logged text that comes back.
// SetUp leaves three script globals, imagePath, texture and red, which both tests use as
// arguments. The first test covers which create and initWithFade arguments are accepted; the
// second takes one streak through initialisation, its setters, two positions in a running scene
// and a reset, so its steps depend on their order.
class MotionStreakBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        image = writePng("streak.png", 4, 4);
        // The image goes through the texture cache, so a streak made from imagePath can be
        // compared with texture by ===.
        eval("var imagePath = '" + image + "';"
             "var texture = qf.Director.getInstance().getTextureCache().addImage(imagePath);"
             "var red = {r: 255, g: 0, b: 0};");
    }

    std::string image;
};

TEST_F(MotionStreakBindingTest, TheFifthArgumentChoosesBetweenTextureAndFile)
{
    // A texture object or null takes the texture form; anything else is a file name.
    EXPECT_EQ(json("[qf.MotionStreak.create(2, 3, 16, red, texture).getTexture() === texture,"
                   " qf.MotionStreak.create(2, 3, 16, red, null).getTexture(),"
                   " qf.MotionStreak.create(2, 3, 16, red, imagePath).getTexture() === texture,"
                   " qf.MotionStreak.create(2, 3, 16, red, 'missing.png').getTexture(),"
                   " qf.MotionStreak.create(2, 3, 16, red, texture) instanceof qf.MotionStreak]"),
              "[true,null,true,null,true]");
    // One argument too few, a string for a number and a string for a colour: none may be converted
    // to fit.
    for (const char* call : {"qf.MotionStreak.create(2, 3, 16, red)", "qf.MotionStreak.create('2', 3, 16, red, null)",
                             "qf.MotionStreak.create(2, 3, 16, 'red', null)",
                             "new qf.MotionStreak().initWithFade(2, 3, 16, red)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
        EXPECT_FALSE(contains(text, "was expecting")) << call << ":\n" << text;
    }
    // The number is how many arguments were passed, so five of the wrong type still report 5.
    EXPECT_TRUE(contains(printed("qf.MotionStreak.create(2, 3, 16, red);"), "wrong number of arguments: 4\n"));
    EXPECT_TRUE(contains(printed("qf.MotionStreak.create('2', 3, 16, red, null);"), "wrong number of arguments: 5\n"));
}

TEST_F(MotionStreakBindingTest, TheStreakKeepsItsSegmentSquaredAndItsFadeAsARate)
{
    eval("var streak = new qf.MotionStreak();");
    // The minimum segment 2 reads back as 2 × 2 = 4.
    EXPECT_EQ(json("[streak.isFastMode(), streak.getTexture(), streak.initWithFade(1, 2, 10, red, texture),"
                   " streak.isFastMode(), streak.getStroke(), streak.getMinSeg()]"),
              "[false,null,true,true,10,4]");
    // 3 reads back as 9, but -1 is not squared to 1: it gives 4 again.
    eval("streak.setMinSeg(3); var three = streak.getMinSeg(); streak.setMinSeg(-1);"
         "streak.setFadeTime(0.5); streak.setStroke(20);");
    EXPECT_EQ(json("[three, streak.getMinSeg(), Math.abs(streak.getFadeTime() - 0.5) < 1e-6, streak.getStroke(),"
                   " streak.getBlendFunc()]"),
              "[9,4,true,20,{\"src\":770,\"dst\":771}]");
    // It records its path while it runs in a scene.
    eval("var scene = new qf.Scene(); scene.addChild(streak); qf.Director.getInstance().runWithScene(scene);"
         "streak.setPosition(10, 10);");
    // Frames run at (10, 10) before the move, so the streak is updated at both positions.
    runFrames(2);
    eval("streak.setPosition(100, 40); streak.tintWithColor({r: 0, g: 255, b: 0});");
    runFrames(2);
    // The tint has no alpha, yet the colour reads back with 255.
    EXPECT_EQ(json("[streak.getColor(), streak.isStartingPositionInitialized()]"),
              "[{\"r\":0,\"g\":255,\"b\":0,\"a\":255},true]");
    eval("streak.reset(); streak.setTexture(null);");
    // A frame must also pass with the points cleared and no texture set.
    runFrames(1);
    EXPECT_EQ(json("streak.getTexture()"), "null");
}

} // namespace
} // namespace qf::test
