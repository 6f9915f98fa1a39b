/*
 * Checks which transformed nodes the renderer counts as visible, without drawing anything. The
 * fixture gives the director a 100 × 100 view, and a test passes a transform and a size to
 * checkVisibility(). The area tested against is the screen's visible rectangle unless a projection
 * has been pushed, and pushed projections form a stack that popVisibleProjection() or clean()
 * unwinds. Because pushing and popping are static calls, TearDown() cleans the renderer so that
 * nothing pushed reaches the next test.
 */
#include "RendererFixture.h"

#include "support/TestGLView.h"

#include <cmath>
#include <string>

namespace qf::test {
namespace {

struct VisibilityCase {
    const char* name;
    Vec3 translation;
    float scale;
    bool visible;
};

// Nodes of size 10 × 10 against the director's visible rectangle (0, 0, 100, 100).
class RendererVisibilityTest : public RendererFixture, public ::testing::WithParamInterface<VisibilityCase> {
protected:
    // The base has to run first, as it sets director. After release() the director's hold keeps
    // the view alive, so view is a borrowed pointer.
    void SetUp() override
    {
        RendererFixture::SetUp();
        view = new TestGLView(Size(100.0f, 100.0f), &record);
        director->setOpenGLView(view);
        view->release();
    }

    void TearDown() override
    {
        // Drops projections a test left pushed, as the perspective test does. It comes before the
        // base ends the director that the renderer was taken from.
        renderer->clean();
        RendererFixture::TearDown();
    }

    // Elements 0 and 5 are the x and y scales of the matrix. Writing them over a pure translation
    // scales the node about its own origin corner and leaves the translation as given.
    static Mat4 place(const Vec3& translation, float scale)
    {
        Mat4 transform;
        Mat4::createTranslation(translation.x, translation.y, translation.z, &transform);
        transform.m[0] = scale;
        transform.m[5] = scale;
        return transform;
    }

    bool visibleAt(const Vec3& translation, float scale = 1.0f)
    {
        return renderer->checkVisibility(place(translation, scale), Size(10.0f, 10.0f));
    }

    TestGLView* view = nullptr;
    // The view holds this address, so it is a member that lasts until after the base TearDown()
    // has ended the director.
    TestGLViewRecord record;
};

TEST_P(RendererVisibilityTest, NodeIsVisibleWhenItsBoundsOverlapTheVisibleRectangle)
{
    EXPECT_EQ(visibleAt(GetParam().translation, GetParam().scale), GetParam().visible);
}

// Bounds run from the translation by 10 × scale. StraddlingTheLeftEdge spans x -9 to 1 and
// overlaps, PastTheLeftEdge -15 to -5 does not. ScaledButOutside spans 105 to 135; scaling about
// the centre would give 95 to 125 and wrongly overlap. MirroredIntoView starts outside at 105 but
// reaches back to 95.
INSTANTIATE_TEST_SUITE_P(Placements, RendererVisibilityTest,
                         ::testing::Values(VisibilityCase{"AtOrigin", Vec3(0, 0, 0), 1, true},
                                           VisibilityCase{"PastTheRightEdge", Vec3(155, 45, 0), 1, false},
                                           VisibilityCase{"StraddlingTheLeftEdge", Vec3(-9, 50, 0), 1, true},
                                           VisibilityCase{"PastTheLeftEdge", Vec3(-15, 50, 0), 1, false},
                                           VisibilityCase{"AboveTheTop", Vec3(50, 101, 0), 1, false},
                                           VisibilityCase{"ScaledIntoView", Vec3(95, 50, 0), 3, true},
                                           VisibilityCase{"ScaledButOutside", Vec3(105, 50, 0), 3, false},
                                           VisibilityCase{"MirroredIntoView", Vec3(105, 50, 0), -1, true}),
                         [](const ::testing::TestParamInfo<VisibilityCase>& info) {
                             return std::string(info.param.name);
                         });

// A TEST_F on a parameterised fixture runs once and has no parameter, so GetParam() must not be
// called here.
TEST_F(RendererVisibilityTest, VisibleOriginShiftsTheRectangle)
{
    // Resolution policy 1 on a 200 × 100 frame: visible rectangle (-50, 0, 200, 100).
    view->setGeometry(Size(200.0f, 100.0f), Size(100.0f, 100.0f), 1.0f, 1.0f, Rect(0, 0, 200, 100), 1);
    // The first two positions would fail against the default rectangle of 0 to 100. The second
    // spans x 140 to 150, ending exactly on the shifted right edge.
    EXPECT_TRUE(visibleAt(Vec3(-45, 45, 0)));
    EXPECT_TRUE(visibleAt(Vec3(140, 45, 0)));
    EXPECT_FALSE(visibleAt(Vec3(155, 45, 0)));
}

TEST_F(RendererVisibilityTest, APushedProjectionReplacesTheScreensUntilPoppedOrTheFrameEnds)
{
    // A target showing (200, 0, 100, 100).
    Mat4 target;
    Mat4::createOrthographicOffCenter(200, 300, 0, 100, -1, 1, &target);
    Renderer::pushVisibleProjection(target);
    EXPECT_TRUE(visibleAt(Vec3(205, 45, 0)));
    EXPECT_FALSE(visibleAt(Vec3(5, 45, 0)));

    Renderer::popVisibleProjection();
    EXPECT_FALSE(visibleAt(Vec3(205, 45, 0)));
    EXPECT_TRUE(visibleAt(Vec3(5, 45, 0)));
    Renderer::popVisibleProjection();
    EXPECT_TRUE(visibleAt(Vec3(5, 45, 0))) << "a pop too many leaves the screen";

    // Pushed twice so that clean() must empty the stack: removing one entry would leave the target
    // on top, and x = 5 would be out of view.
    Renderer::pushVisibleProjection(target);
    Renderer::pushVisibleProjection(target);
    renderer->clean();
    EXPECT_TRUE(visibleAt(Vec3(5, 45, 0))) << "what a frame left pushed goes with it";
}

TEST_F(RendererVisibilityTest, UnderAPerspectiveViewATiltedNodeShowsWhereTheViewSeesIt)
{
    // An eye at the origin looking down -z with a 60° field: at z = -10 it sees |x|, |y| < 5.77.
    Mat4 perspective;
    Mat4::createPerspective(60, 1, 0.1f, 100, &perspective);
    Renderer::pushVisibleProjection(perspective);
    // Nodes of 2 × 2 tilted 60° about the x axis (the far edge leans away), so that w changes over them.
    const Quaternion tilt(std::sin(static_cast<float>(M_PI) / 6), 0, 0, std::cos(static_cast<float>(M_PI) / 6));
    // At z = -10 the limit is 5.77, so the node over the left side, x -6.5 to -4.5, is cut by the
    // edge. Behind the eye w is negative, and dividing by it would mirror the node back into the
    // middle of the view, so the sign of w has to count.
    const struct {
        const char* name;
        Vec3 at;
        bool visible;
    } cases[] = {
        {"ahead", Vec3(-1, -1, -10), true},    {"past the right side", Vec3(20, -1, -10), false},
        {"over the left side", Vec3(-6.5f, -1, -10), true}, {"behind the eye", Vec3(-1, -1, 10), false},
        {"below the view", Vec3(-1, -12, -10), false},
    };
    for (const auto& each : cases) {
        Mat4 transform;
        Mat4 rotation;
        Mat4::createTranslation(each.at.x, each.at.y, each.at.z, &transform);
        Mat4::createRotation(tilt, &rotation);
        // Translation times rotation tilts the node about its own corner first and then moves it
        // into place.
        transform.multiply(rotation);
        EXPECT_EQ(renderer->checkVisibility(transform, Size(2, 2)), each.visible) << each.name;
    }
}

} // namespace
} // namespace qf::test
