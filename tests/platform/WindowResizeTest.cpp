/*
 * Resizes a window under a view that already has a design resolution and checks what the view
 * makes of the new size. Each table row gives the design size and policy set before the resize,
 * and the scale, viewport and design size expected after it. One test body runs for every row, and
 * its checks come after the posted event has been pumped.
 */
#include "platform/PlatformFixture.h"

#include <array>

namespace qf::test {
namespace {

struct ResizeCase {
    const char* name;
    // The design resolution the game set; policy 5 without a size: never set.
    Size design;
    int32_t policy;
    float scale;
    // In points from the window's corner; a negative origin means the design overhangs the window.
    // For policy 2 the scale is min(960/480, 480/320) = 1.5, so the width is 720 and x is (960 -
    // 720) / 2 = 120.
    Rect viewPort;
    Size designAfter;
};

// The window goes from 480 × 320 to 960 × 480 points (as many pixels).
const ResizeCase kResizeCases[] = {
    {"ShowAllLetterboxesTheDesign", {480, 320}, 2, 1.5f, {120, 0, 720, 480}, {480, 320}},
    {"NoBorderCoversTheWindow", {480, 320}, 1, 2.0f, {0, -80, 960, 640}, {480, 320}},
    {"FixedHeightWidensTheDesign", {480, 320}, 3, 1.5f, {0, 0, 960, 480}, {640, 320}},
    {"ADesignNeverSetFollowsTheWindow", {0, 0}, 5, 1.0f, {0, 0, 960, 480}, {960, 480}},
};

class WindowResizeTest : public PlatformTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(WindowResizeTest, AResizedWindowAppliesTheDesignResolutionPolicyAgain)
{
    const ResizeCase& expected = GetParam();
    attachView(1.0f, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES);
    glView->setDesignResolutionSize(expected.design.width, expected.design.height,
                                    static_cast<ResolutionPolicy>(expected.policy));

    // Both sizes are set before the event is posted, so a handler that asks the window agrees with
    // the event.
    window->setSizeInPoints(Size(960, 480));
    window->setDrawableSize(960, 480);
    window->postNativeEvent(PlatformEvent::windowResized(Size(960, 480)));
    window->pumpEvents();

    EXPECT_EQ(glView->getFrameSize(), Size(960, 480));
    EXPECT_FLOAT_EQ(glView->getScaleX(), expected.scale);
    EXPECT_FLOAT_EQ(glView->getScaleY(), expected.scale);
    EXPECT_TRUE(glView->getViewPortRect().equals(expected.viewPort));
    EXPECT_EQ(glView->getDesignResolutionSize(), expected.designAfter);
    EXPECT_EQ(director->getWinSize(), expected.designAfter);
    // The frame the layout drew already used the new viewport.
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{static_cast<GLint>(expected.viewPort.origin.x),
                                              static_cast<GLint>(expected.viewPort.origin.y),
                                              static_cast<GLint>(expected.viewPort.size.width),
                                              static_cast<GLint>(expected.viewPort.size.height)}));
}

INSTANTIATE_TEST_SUITE_P(Policies, WindowResizeTest, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

} // namespace
} // namespace qf::test
