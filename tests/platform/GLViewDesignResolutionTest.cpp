/*
 * Checks how the GL view turns a frame size, a design size and a policy into scales, a viewport
 * and a visible area, and how points then map to pixels. Tests that change the frame size do so
 * before setting the design resolution, because only the latter works out scales and viewport. The
 * rest covers the safe area, content scale, texture filtering and the context attributes. Those
 * attributes are static and outlive a view, so the tests that set them put the defaults back.
 */
#include "platform/PlatformFixture.h"

#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <GLES2/gl2ext.h>

#include <array>
#include <ostream>

namespace qf::test {
namespace {

// Many expected values are cut-off fractions, such as 2048 / 960 = 2.133333, so they cannot be
// compared exactly.
constexpr float kTolerance = 1e-3f;

::testing::AssertionResult rectNear(const Rect& actual, const Rect& expected, float tolerance = kTolerance)
{
    const float values[4][2] = {{actual.origin.x, expected.origin.x},
                                {actual.origin.y, expected.origin.y},
                                {actual.size.width, expected.size.width},
                                {actual.size.height, expected.size.height}};
    // The first component out of tolerance fails the check, but the message prints both rectangles
    // whole, so one run shows how they differ.
    for (const auto& pair : values) {
        if (std::fabs(pair[0] - pair[1]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "(" << actual.origin.x << ", " << actual.origin.y << ", " << actual.size.width << ", "
                   << actual.size.height << "), expected (" << expected.origin.x << ", " << expected.origin.y
                   << ", " << expected.size.width << ", " << expected.size.height << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// One row of input and expected results. The policy is a plain number so that a row can hold
// values with no policy behind them, and designAfter is separate from design because the two fixed
// policies change the design size.
struct PolicyCase {
    const char* name;
    Size frame;
    Size design;
    int32_t policy;
    float scaleX;
    float scaleY;
    Rect viewPort;
    Size designAfter;
    Size visibleSize;
    Vec2 visibleOrigin;
};

// Lets GoogleTest print a failing row by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const PolicyCase& policyCase)
{
    return out << policyCase.name;
}

// NoBorder takes the larger of 2048 / 960 = 2.133 and 1536 / 640 = 2.4. The width becomes 960 ×
// 2.4 = 2304, 256 too many, so x is -128 and the visible area starts at 128 / 2.4 = 53.33. ShowAll
// takes the smaller, which leaves 1536 - 1365.33 pixels of height, 85.33 on each side. With a
// fixed height, 1001 / 2 = 500.5 rounds up to 501, which is 1002 pixels, so x is -0.5. Policies 5
// and 7 scale each axis by itself, like ExactFit.
const PolicyCase kPolicyCases[] = {
    {"NoBorderOverflowsWidth", {2048, 1536}, {960, 640}, 1, 2.4f, 2.4f, {-128, 0, 2304, 1536}, {960, 640},
     {853.3333f, 640}, {53.3333f, 0}},
    {"ShowAllLetterboxes", {2048, 1536}, {960, 640}, 2, 2.133333f, 2.133333f, {0, 85.33333f, 2048, 1365.3333f},
     {960, 640}, {960, 640}, {0, 0}},
    {"FixedHeightWidensDesign", {1136, 640}, {960, 640}, 3, 1, 1, {0, 0, 1136, 640}, {1136, 640}, {1136, 640},
     {0, 0}},
    {"FixedHeightRoundsDesignWidthUp", {1001, 800}, {600, 400}, 3, 2, 2, {-0.5f, 0, 1002, 800}, {501, 400},
     {501, 400}, {0, 0}},
    {"FixedWidthHeightensDesign", {1280, 900}, {640, 400}, 4, 2, 2, {0, 0, 1280, 900}, {640, 450}, {640, 450},
     {0, 0}},
    {"ExactFitStretches", {2048, 1536}, {960, 640}, 0, 2.133333f, 2.4f, {0, 0, 2048, 1536}, {960, 640},
     {960, 640}, {0, 0}},
    {"UnknownPolicyStretches", {2048, 1536}, {960, 640}, 5, 2.133333f, 2.4f, {0, 0, 2048, 1536}, {960, 640},
     {960, 640}, {0, 0}},
    {"OutOfRangePolicyStretches", {2048, 1536}, {960, 640}, 7, 2.133333f, 2.4f, {0, 0, 2048, 1536},
     {960, 640}, {960, 640}, {0, 0}},
};

// PlatformTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DesignResolutionPolicyTest : public PlatformTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(DesignResolutionPolicyTest, ScalesViewportAndVisibleArea)
{
    const PolicyCase& expected = GetParam();
    attachView();
    // The frame size has to be set first, since the scales are worked out from it in the next
    // call.
    glView->setFrameSize(expected.frame.width, expected.frame.height);
    glView->setDesignResolutionSize(expected.design.width, expected.design.height,
                                    static_cast<ResolutionPolicy>(expected.policy));

    EXPECT_NEAR(glView->getScaleX(), expected.scaleX, kTolerance);
    EXPECT_NEAR(glView->getScaleY(), expected.scaleY, kTolerance);
    EXPECT_TRUE(rectNear(glView->getViewPortRect(), expected.viewPort));
    EXPECT_EQ(glView->getDesignResolutionSize(), expected.designAfter);
    EXPECT_TRUE(rectNear(glView->getVisibleRect(), Rect(expected.visibleOrigin, expected.visibleSize)));
    // The number is kept as given, even for the rows whose value falls back to stretching.
    EXPECT_EQ(static_cast<int32_t>(glView->getResolutionPolicy()), expected.policy);
    // The director draws in the design size.
    EXPECT_EQ(director->getWinSize(), expected.designAfter);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Policies, DesignResolutionPolicyTest, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

using GLViewDesignResolutionTest = PlatformTest;

TEST_F(GLViewDesignResolutionTest, UntilSetTheDesignIsTheSurfaceInPixels)
{
    // At a density of 2 the surface has twice the window's points each way, 960 × 640 pixels. The
    // design takes that size, which is why both scales are 1.
    attachView(2.0f);
    EXPECT_EQ(glView->getFrameSize(), Size(960, 640));
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(960, 640));
    EXPECT_EQ(glView->getScaleX(), 1.0f);
    EXPECT_EQ(glView->getScaleY(), 1.0f);
    EXPECT_EQ(glView->getResolutionPolicy(), ResolutionPolicy::UNKNOWN);
    EXPECT_EQ(director->getWinSize(), Size(960, 640));
}

TEST_F(GLViewDesignResolutionTest, ZeroWidthOrHeightChangesNothingNotEvenThePolicy)
{
    attachView();
    glView->setDesignResolutionSize(240, 160, ResolutionPolicy::SHOW_ALL);
    // Each refused call brings a policy other than SHOW_ALL, so a policy stored before the size is
    // tested would show below.
    glView->setDesignResolutionSize(0, 100, ResolutionPolicy::NO_BORDER);
    glView->setDesignResolutionSize(100, 0, ResolutionPolicy::FIXED_WIDTH);

    EXPECT_EQ(glView->getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(240, 160));
    EXPECT_EQ(glView->getScaleX(), 2.0f);
    EXPECT_EQ(director->getWinSize(), Size(240, 160));
}

TEST_F(GLViewDesignResolutionTest, SettingTheFrameSizeKeepsScalesAndViewport)
{
    attachView();
    glView->setDesignResolutionSize(240, 160, ResolutionPolicy::SHOW_ALL);
    // Working the scale out again would give 1000 / 240, about 4.17. It stays 2 until the design
    // resolution is set again, so code that resizes the frame has to make that call too.
    glView->setFrameSize(1000, 1000);

    EXPECT_EQ(glView->getFrameSize(), Size(1000, 1000));
    EXPECT_EQ(glView->getScaleX(), 2.0f);
    EXPECT_TRUE(rectNear(glView->getViewPortRect(), Rect(0, 0, 480, 320)));
}

TEST_F(GLViewDesignResolutionTest, ViewportAndScissorInPointsMapThroughScaleAndViewport)
{
    attachView();
    glView->setFrameSize(1000, 1000);
    glView->setDesignResolutionSize(250, 200, ResolutionPolicy::SHOW_ALL);
    // The smaller of 1000 / 250 = 4 and 1000 / 200 = 5 wins. The design is then 800 pixels high,
    // which leaves 100 below and above it.
    ASSERT_EQ(glView->getScaleX(), 4.0f);
    ASSERT_TRUE(rectNear(glView->getViewPortRect(), Rect(0, 100, 1000, 800)));

    glView->setViewPortInPoints(10, 20, 30, 40);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // Positions are scaled and shifted by the viewport's origin, sizes only scaled: 10 × 4 + 0 =
    // 40, 20 × 4 + 100 = 180, 30 × 4 = 120 and 40 × 4 = 160.
    EXPECT_EQ(viewport, (std::array<GLint, 4>{40, 180, 120, 160}));

    glView->setScissorInPoints(10, 20, 30, 40);
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    EXPECT_EQ(box, (std::array<GLint, 4>{40, 180, 120, 160}));
    // Reading the box back undoes the same mapping, so the points that were passed in return.
    EXPECT_TRUE(rectNear(glView->getScissorRect(), Rect(10, 20, 30, 40)));

    // The test is switched through GL directly, so the view has to report GL's state and not a
    // flag of its own.
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(glView->isScissorEnabled());
    glDisable(GL_SCISSOR_TEST);
    EXPECT_FALSE(glView->isScissorEnabled());
}

TEST_F(GLViewDesignResolutionTest, PixelPositionsTruncateTowardZero)
{
    attachView();
    glView->setFrameSize(1000, 1000);
    glView->setDesignResolutionSize(250, 200, ResolutionPolicy::NO_BORDER);
    // The larger scale, 5, makes the design 1250 pixels wide, 250 more than the frame. The
    // negative origin is needed here: only below zero do truncation and rounding down differ.
    ASSERT_TRUE(rectNear(glView->getViewPortRect(), Rect(-125, 0, 1250, 1000)));

    // 0.1 × 5 − 125 = −124.5 and 0.3 × 5 = 1.5.
    glView->setViewPortInPoints(0.1f, 0.3f, 10.1f, 10.3f);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // Rounding down would give -125 for the first value. The sizes 50.5 and 51.5 lose their
    // fractions the same way.
    EXPECT_EQ(viewport, (std::array<GLint, 4>{-124, 1, 50, 51}));
}

TEST_F(GLViewDesignResolutionTest, SafeAreaLeavesOutTheWindowInsets)
{
    // The result is measured from the bottom left, so x is the left inset, 30, and y the bottom
    // one, 20. The width is 480 - 30 - 40 = 410 and the height 320 - 10 - 20 = 290. The density of
    // 2 must not double the insets.
    window->setSafeAreaInsets(EdgeInsets{10, 30, 20, 40});
    attachView(2.0f);
    glView->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::SHOW_ALL);

    // Insets top 10, left 30, bottom 20, right 40 points of a design area as large as the window.
    EXPECT_TRUE(rectNear(glView->getSafeAreaRect(), Rect(30, 20, 410, 290), 1e-2f));
    EXPECT_TRUE(rectNear(director->getSafeAreaRect(), Rect(30, 20, 410, 290), 1e-2f));
}

TEST_F(GLViewDesignResolutionTest, SafeAreaWithoutInsetsIsTheVisibleArea)
{
    attachView();
    glView->setFrameSize(2048, 1536);
    glView->setDesignResolutionSize(960, 640, ResolutionPolicy::NO_BORDER);
    // NO_BORDER cuts off part of the design's width here, so the safe area must match the visible
    // part and not the whole design.
    EXPECT_TRUE(rectNear(glView->getSafeAreaRect(), glView->getVisibleRect(), 1e-2f));
}

TEST_F(GLViewDesignResolutionTest, ContentScaleFactorSetsBothScalesAndRefusesNonPositive)
{
    attachView(2.0f);
    EXPECT_TRUE(glView->isRetinaDisplay());
    EXPECT_FALSE(glView->setContentScaleFactor(0.0f));
    EXPECT_FALSE(glView->setContentScaleFactor(-1.0f));
    // The refused values leave the scale as attaching the view set it.
    EXPECT_EQ(glView->getScaleX(), 1.0f);

    EXPECT_TRUE(glView->setContentScaleFactor(3.0f));
    EXPECT_EQ(glView->getScaleX(), 3.0f);
    EXPECT_EQ(glView->getScaleY(), 3.0f);
    // The view's own density is what the GL view reports.
    EXPECT_EQ(glView->getContentScaleFactor(), 2.0f);
}

TEST_F(GLViewDesignResolutionTest, AntiAliasingSwitchesEveryCachedTexture)
{
    attachView();
    auto* image = new Image();
    const unsigned char pixels[16] = {};
    // Two by two pixels of four bytes each make the 16 bytes passed in.
    ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 2, 2, 8));
    Texture2D* texture = director->getTextureCache()->addImage(image, "antialias-test");
    // Drops the reference that new gave; from here on the test uses only the texture.
    image->release();
    ASSERT_NE(texture, nullptr);
    // glGetTexParameteriv reads from the bound texture, so the texture is bound again before each
    // query.
    const auto magFilter = [texture] {
        GL::bindTexture2D(texture->getName());
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        return filter;
    };

    // The texture was cached before either switch, so both checks show that existing textures
    // change and not just later ones.
    glView->enableAntiAlias(false);
    EXPECT_FALSE(glView->isAntiAliasEnabled());
    EXPECT_EQ(magFilter(), GL_NEAREST);
    glView->enableAntiAlias(true);
    EXPECT_EQ(magFilter(), GL_LINEAR);
}

struct AttrsCase {
    GLContextAttrs attrs;
    const char* pixelFormat;
    GLenum depthFormat;
};

TEST_F(GLViewDesignResolutionTest, ContextAttributesChooseTheSurfaceFormats)
{
    // Each row starts from the formats the previous one left.
    const AttrsCase cases[] = {
        {{8, 8, 8, 8, 24, 8}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
        {{8, 8, 8, 0, 16, 0}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
        {{5, 6, 5, 0, 0, 0}, kEAGLColorFormatRGB565, 0},
        {{5, 6, 5, 0, 24, 0}, kEAGLColorFormatRGB565, 0},
        {{8, 8, 8, 8, 24, 8}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
    };
    // The chosen formats are static, so the order of the rows is part of the test. The second and
    // fourth rows expect the same formats as the row before them, and moving them would change the
    // result they need.
    for (const AttrsCase& row : cases) {
        GLView::setGLContextAttrs(row.attrs);
        GLViewImpl::convertAttrs();
        EXPECT_EQ(GLViewImpl::getPixelFormat(), row.pixelFormat);
        EXPECT_EQ(GLViewImpl::getDepthFormat(), row.depthFormat);
    }
    // Puts back the attributes only; the formats chosen by the last row stay.
    GLView::setGLContextAttrs(GLContextAttrs());
}

TEST_F(GLViewDesignResolutionTest, CreateWithRectMakesAViewInTheWindowWithTheAttributes)
{
    GLView::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});
    GLViewImpl* created = GLViewImpl::createWithRect("Quillfen", Rect(0, 0, 200, 100), 1.0f);
    // Reset before the first assertion, because a failing ASSERT returns at once and would leave
    // the attributes set for later tests.
    GLView::setGLContextAttrs(GLContextAttrs());
    ASSERT_NE(created, nullptr);
    director->setOpenGLView(created);

    auto* eaglView = static_cast<QFEAGLView*>(created->getEAGLView());
    ASSERT_NE(eaglView, nullptr);
    EXPECT_TRUE(eaglView->isInWindow());
    EXPECT_EQ(eaglView->pixelFormat(), kEAGLColorFormatRGBA8);
    EXPECT_EQ(eaglView->depthFormat(), static_cast<GLenum>(GL_DEPTH24_STENCIL8_OES));
    // At a density of 1 the 200 × 100 points of the rectangle are as many pixels.
    EXPECT_EQ(created->getFrameSize(), Size(200, 100));
    EXPECT_TRUE(created->isOpenGLReady());
}

} // namespace
} // namespace qf::test
