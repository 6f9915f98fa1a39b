/*
 * Checks a ribbon that trails behind a moving head: when it records points, how long they live and
 * what it draws. Tests place the head and run updates by hand with chosen times. To look at the
 * result they draw a frame with a zero time step, so that drawing does not age the points. Results
 * are read as point counts, as the renderer's batch and vertex counts, or as pixels.
 */
#include "SceneFixture.h"

#include "scene/draw/MotionStreak.h"

namespace qf::test {
namespace {

class MotionStreakTest : public SceneDrawTest {
protected:
    // With one white texel, the pixels drawn depend only on the ribbon's colour and alpha.
    Texture2D* white() { return makeTexture("white", 1, 1, texels({kWhite})); }

    MotionStreak* streak(float fade = 0.5f, float minSeg = 1.0f, float stroke = 8.0f)
    {
        return MotionStreak::create(fade, minSeg, stroke, Color3B::WHITE, white());
    }

    // Sets the head and runs one update of dt seconds.
    static void moveTo(MotionStreak* streak, const Vec2& head, float dt = 1.0f / 60.0f)
    {
        // The head must be set before the update, because setting it records nothing; the update
        // takes the head as it stands.
        streak->setPosition(head);
        streak->update(dt);
    }

    // The streak in a scene, drawn in a frame that does not age it.
    void showStill(MotionStreak* streak)
    {
        // Must come before show, which draws the frame this setting is meant for.
        director->setNextDeltaTimeZero(true);
        show(streak);
    }
};

TEST_F(MotionStreakTest, PointsAreRecordedOnlyOnceTheHeadWasSet)
{
    MotionStreak* ribbon = streak();
    ribbon->update(0.1f);
    EXPECT_EQ(ribbon->getPointCount(), 0u);
    showStill(ribbon);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);

    moveTo(ribbon, Vec2(10, 10));
    EXPECT_EQ(ribbon->getPointCount(), 1u);
    showStill(ribbon);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u) << "one point is no strip";

    moveTo(ribbon, Vec2(20, 10));
    moveTo(ribbon, Vec2(30, 10));
    showStill(ribbon);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    // Three points with two vertices each, one on either side of the path.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 6u);
    EXPECT_EQ(ribbon->getPosition(), Vec2(30, 10)) << "the head";
    // The qualified call goes past the streak's own getPosition, which returns the head, to the
    // position of the node itself.
    EXPECT_EQ(ribbon->Node::getPosition(), Vec2::ZERO) << "the node stays at the origin";
}

TEST_F(MotionStreakTest, ShortMovesAddNoPointUnlessTheMinimumIsZero)
{
    MotionStreak* ribbon = streak(0.5f, 2.0f);
    moveTo(ribbon, Vec2(10, 10));
    moveTo(ribbon, Vec2(10, 10));
    moveTo(ribbon, Vec2(11, 10));
    EXPECT_EQ(ribbon->getPointCount(), 1u) << "1 point away: within the 2-point minimum";
    // The distance counts from the recorded point (10, 10), so 3 points is beyond the minimum of
    // 2.
    moveTo(ribbon, Vec2(13, 10));
    EXPECT_EQ(ribbon->getPointCount(), 2u);

    // With a minimum of 0, even a head that stands still adds a point with each update.
    MotionStreak* everyFrame = streak(0.5f, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        moveTo(everyFrame, Vec2(10, 10));
    }
    EXPECT_EQ(everyFrame->getPointCount(), 3u);
}

TEST_F(MotionStreakTest, PointsLiveForTheFadeTimeWithinTheirCapacity)
{
    MotionStreak* ribbon = streak(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(ribbon->getFadeTime(), 0.5f);
    for (int frame = 0; frame < 40; ++frame) {
        // No time passes, so no point dies and only the capacity can stop the 40 moves.
        moveTo(ribbon, Vec2(static_cast<float>(frame), 0), 0.0f);
    }
    EXPECT_EQ(ribbon->getPointCount(), 32u) << "0.5 s × 60 + 2 slots";

    // After 0.5 s of updates every point has died, and the update appends the head afresh.
    moveTo(ribbon, Vec2(100, 0), 0.499f);
    EXPECT_EQ(ribbon->getPointCount(), 32u) << "still alive";
    // The time adds up to 0.499 + 0.002 = 0.501 s, just past the fade time.
    moveTo(ribbon, Vec2(100, 0), 0.002f);
    EXPECT_EQ(ribbon->getPointCount(), 1u);

    ribbon->reset();
    EXPECT_EQ(ribbon->getPointCount(), 0u);
}

TEST_F(MotionStreakTest, SettingsAndTheirEdges)
{
    MotionStreak* ribbon = streak(0.5f, -1.0f, 10.0f);
    // A negative minimum selects a default taken from the stroke: 10 / 5 = 2, and 2² = 4.
    EXPECT_FLOAT_EQ(ribbon->getMinSeg(), 4.0f) << "(stroke / 5) squared";
    // The setter squares what it is given and the getter returns the square, so 4 reads back as
    // 16.
    ribbon->setMinSeg(4);
    EXPECT_FLOAT_EQ(ribbon->getMinSeg(), 16.0f);
    // The streak ignores an opacity set on it and reports 0; its alpha comes from the age of its
    // points.
    ribbon->setOpacity(200);
    EXPECT_EQ(ribbon->getOpacity(), 0);
    EXPECT_TRUE(ribbon->isFastMode());

    // A fade of no time keeps no point alive past its first update.
    for (const float fade : {0.0f, -3.0f}) {
        MotionStreak* instant = streak(fade, 0.0f);
        moveTo(instant, Vec2(1, 1));
        moveTo(instant, Vec2(2, 2));
        EXPECT_LE(instant->getPointCount(), 1u) << fade;
    }
    // A capacity of 1e30 × 60 slots cannot be provided, so the streak ends up with none.
    MotionStreak* endless = streak(1e30f, 0.0f);
    moveTo(endless, Vec2(1, 1));
    EXPECT_EQ(endless->getPointCount(), 0u) << "no room: nothing recorded";
}

TEST_F(MotionStreakTest, TheStripFollowsThePathAtItsWidthAndFades)
{
    MotionStreak* ribbon = streak(1.0f, 1.0f, 8.0f);
    // Seven points from x = 8 to 56, all at full alpha because no time passes.
    for (int x = 8; x <= 56; x += 8) {
        moveTo(ribbon, Vec2(static_cast<float>(x), 32), 0.0f);
    }
    showStill(ribbon);
    EXPECT_TRUE(pixelNear(pixel(32, 32), kWhite));
    EXPECT_TRUE(pixelNear(pixel(32, 34), kWhite)) << "half the stroke above";
    // The stroke of 8 reaches 4 to either side of y = 32, so 38 is outside.
    EXPECT_TRUE(pixelNear(pixel(32, 38), kBlack));
    EXPECT_TRUE(pixelNear(pixel(60, 32), kBlack)) << "beyond the head";

    // Tinting keeps each point's fading alpha; a half-faded strip shows half its colour.
    moveTo(ribbon, Vec2(56, 32), 0.5f);
    ribbon->tintWithColor(Color3B(255, 0, 0));
    showStill(ribbon);
    // Half of the one-second fade leaves an alpha near 127. Blended over opaque black, that gives
    // red 255 × 0.5 ≈ 127 and alpha 127 × 0.5 + 255 × 0.5 ≈ 191.
    EXPECT_TRUE(pixelNear(pixel(32, 32), {127, 0, 0, 191}, 4));
}

TEST_F(MotionStreakTest, WithoutATextureNothingIsDrawn)
{
    MotionStreak* ribbon = MotionStreak::create(0.5f, 1.0f, 8.0f, Color3B::WHITE, "no-such-image.png");
    ASSERT_NE(ribbon, nullptr);
    // Two points are recorded, so the missing batch is not the one-point case from the first test.
    moveTo(ribbon, Vec2(10, 10));
    moveTo(ribbon, Vec2(20, 10));
    showStill(ribbon);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
}

} // namespace
} // namespace qf::test
