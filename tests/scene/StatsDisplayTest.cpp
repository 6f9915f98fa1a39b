#include "SceneFixture.h"

#include "platform/ios/GLView.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

namespace qf::test {
namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 96;
// Each statistics glyph is a 12 × 32-pixel cell whose ink lies in rows 9 to 22 from its top.
constexpr float kInkBottom = 9.0f;
constexpr float kInkTop = 23.0f;

struct StatsCase {
    const char* name;
    float contentScaleFactor;
    // The visible area starts this far above the design area's bottom (a NO_BORDER view).
    float visibleOriginY;
};

// Named in test listings by the case's name.
void PrintTo(const StatsCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class StatsDisplayTest : public SceneDrawTest, public ::testing::WithParamInterface<StatsCase> {
protected:
    StatsDisplayTest() : SceneDrawTest(kWidth, kHeight) {}

    void SetUp() override
    {
        SceneDrawTest::SetUp();
        const float originY = GetParam().visibleOriginY;
        if (originY > 0) {
            // The design area is taller than the surface; its middle shows.
            auto* view = static_cast<TestGLView*>(director->getOpenGLView());
            view->setGeometry(Size(kWidth, kHeight), Size(kWidth, kHeight + 2 * originY), 1, 1,
                              Rect(0, -originY, kWidth, kHeight + 2 * originY),
                              static_cast<int32_t>(ResolutionPolicy::NO_BORDER));
            director->updateWinSizeFromView();
            director->setProjection(Director::ProjectionKind::ORTHOGRAPHIC_2D);
        }
        director->setContentScaleFactor(GetParam().contentScaleFactor);
        director->setDisplayStats(true);

        // One sprite, away from the labels, so that the frame has draw calls to show.
        scene = Scene::create();
        Sprite* sprite = Sprite::createWithTexture(makeTexture("white", 1, 1, texels({kWhite})));
        sprite->setScale(8);
        sprite->setPosition(240, 60 + originY);
        scene->addChild(sprite);
    }

    void TearDown() override
    {
        director->setDisplayStats(false);
        SceneDrawTest::TearDown();
    }

    bool lit(int x, int y) const
    {
        const Pixel p = pixel(x, y);
        return p[0] > 64 || p[1] > 64 || p[2] > 64;
    }

    // The rightmost lit column in the rows [bottom, top) left of x 220, or -1.
    int inkRightEdge(float bottom, float top) const
    {
        int right = -1;
        for (int y = static_cast<int>(std::ceil(bottom)); y < static_cast<int>(top) && y < kHeight; ++y) {
            for (int x = 0; x < 220; ++x) {
                if (lit(x, y)) {
                    right = std::max(right, x);
                }
            }
        }
        return right;
    }

    float scale() const { return 1.0f / GetParam().contentScaleFactor; }
    // Where label i (0 frames per second, 1 draw calls, 2 vertices) stands on the screen.
    float labelBottom(int i) const { return static_cast<float>(i * static_cast<int>(22 * scale())); }

    Scene* scene = nullptr;
};

TEST_P(StatsDisplayTest, ThreeLabelsStackUpFromTheVisibleOrigin)
{
    director->setNextDeltaTimeZero(true);
    drawFrame(scene);
    // The counts shown last are remembered process-wide: a second texture makes this frame's differ.
    Sprite* another = Sprite::createWithTexture(makeTexture("white2", 1, 1, texels({kWhite})));
    another->setScale(8);
    another->setPosition(240, 80 + GetParam().visibleOriginY);
    scene->addChild(another);
    drawFrame(scene);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const float inkBottom = labelBottom(i) + kInkBottom * scale();
        const float inkTop = labelBottom(i) + kInkTop * scale();
        EXPECT_GE(inkRightEdge(inkBottom + 1, inkTop - 1), 0) << "the label's ink";
        // Nothing between this label's ink and the next one's.
        const float nextInk = i < 2 ? labelBottom(i + 1) + kInkBottom * scale() : kHeight;
        EXPECT_EQ(inkRightEdge(inkTop + 1, nextInk - 1), -1) << "the gap above";
    }
    // "GL calls:     2" is 15 glyphs wide.
    EXPECT_GT(inkRightEdge(labelBottom(1) + kInkBottom * scale() + 1, labelBottom(1) + kInkTop * scale() - 1),
              12 * 13 * scale());
}

TEST_P(StatsDisplayTest, TheFrameRateIsRewrittenOnceATenthOfASecondHasPassed)
{
    const float inkBottom = kInkBottom * scale() + 1;
    const float inkTop = kInkTop * scale() - 1;
    director->setNextDeltaTimeZero(true);
    drawFrame(scene);
    EXPECT_LE(inkRightEdge(inkBottom, inkTop), 48 * scale()) << "still \"00.0\"";

    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    drawFrame(scene);
    EXPECT_GT(inkRightEdge(inkBottom, inkTop), 96 * scale()) << "\"fps / seconds per frame\"";
}

INSTANTIATE_TEST_SUITE_P(Screens, StatsDisplayTest,
                         ::testing::Values(StatsCase{"Scale1", 1.0f, 0.0f}, StatsCase{"Scale2", 2.0f, 0.0f},
                                           StatsCase{"VisibleOriginAbove", 1.0f, 8.0f}),
                         [](const ::testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
