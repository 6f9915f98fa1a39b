// The overlay layer: its registry (stacking, hit tests, focus, text for the focused view), touches
// routed from the GL view to the topmost view that takes them (the scene seeing only the others, a
// script widget included), and the overlay pass drawing fills and textures in window pixels above the
// scene (only their part inside the window, however large) while leaving the GL state as it found it.

#include "ui/UiFixture.h"

#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/OverlayView.h"

#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using overlay::OverlayPainter;
using overlay::OverlayRegistry;
using overlay::OverlayView;

// A view that records what reaches it and draws a fill or a texture.
class RecordingView : public OverlayView {
public:
    // The log is borrowed and has to outlive the view. Views given the same log write into it in
    // the order they are called, so one list shows the order of events across views.
    RecordingView(std::string name, std::vector<std::string>* log, bool takesTouches = true)
        : _name(std::move(name)), _log(log), _takesTouches(takesTouches)
    {
    }

    bool onTouchBegan(intptr_t id, const Vec2& p) override
    {
        // Recorded before answering, so a view that declines a touch still shows in the log that
        // it was asked.
        record("began", id, p);
        return _takesTouches;
    }
    void onTouchMoved(intptr_t id, const Vec2& p) override { record("moved", id, p); }
    void onTouchEnded(intptr_t id, const Vec2& p) override { record("ended", id, p); }
    void onTouchCancelled(intptr_t id, const Vec2& p) override { record("cancelled", id, p); }
    void onFocusChanged(bool focused) override { _log->push_back(_name + (focused ? " focused" : " unfocused")); }
    bool onTextInput(const std::string& text) override
    {
        _log->push_back(_name + " text " + text);
        // Takes whatever text arrives, so a false answer from deliverText in these tests means
        // that no view was focused.
        return true;
    }
    void draw(OverlayPainter& painter) override
    {
        // A texture wins over the fill, and copied counts only when a texture is set.
        if (texture && copied) {
            painter.copyTexture(texture, getFrame(), getFrame());
        } else if (texture) {
            painter.drawTexture(texture, getFrame(), false);
        } else {
            painter.fillRect(getFrame(), fill);
        }
    }

    // Opaque red unless a test changes it; the views named "red" rely on this default.
    Color4B fill = Color4B(255, 0, 0, 255);
    // Zero means the fill is drawn instead. The view never deletes the texture: the test that made
    // it does.
    GLuint texture = 0;
    // Drawn with copyTexture rather than blended.
    bool copied = false;

private:
    // Writes lines such as "field began 1 20,20". The casts drop fractions, so the expected lines
    // can be written with whole numbers.
    void record(const char* what, intptr_t id, const Vec2& p)
    {
        _log->push_back(_name + " " + what + " " + std::to_string(id) + " " + std::to_string(static_cast<int>(p.x))
                        + "," + std::to_string(static_cast<int>(p.y)));
    }

    std::string _name;
    std::vector<std::string>* _log;
    bool _takesTouches;
};

// Owns the views of a test, while the one shared registry is given plain pointers to them. A view
// left behind there would reach into the next test, which is why TearDown checks that none is.
class OverlayTest : public UiScriptTest {
protected:
    void TearDown() override
    {
        // Destroying the views is what takes them out of the registry, so this has to come before
        // the check.
        views.clear();
        EXPECT_TRUE(OverlayRegistry::getInstance().views().empty());
        UiScriptTest::TearDown();
    }

    // Later views stack above earlier ones. The returned pointer is good only until the view is
    // erased from views or the vector is cleared.
    RecordingView* addView(const std::string& name, const Rect& frame, bool takesTouches = true)
    {
        views.push_back(std::make_unique<RecordingView>(name, &log, takesTouches));
        views.back()->setFrame(frame);
        OverlayRegistry::getInstance().add(views.back().get());
        return views.back().get();
    }

    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        // Swapping empties the log, so each check sees only what happened since the one before.
        out.swap(log);
        return out;
    }

    // Declared before views: members are destroyed in reverse order, so the log is still there
    // while the views that point to it go.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingView>> views;
};

using Lines = std::vector<std::string>;

TEST_F(OverlayTest, TheTopmostVisibleViewUnderAPointIsFound)
{
    OverlayRegistry& registry = OverlayRegistry::getInstance();
    RecordingView* low = addView("low", Rect(0, 0, 100, 100));
    RecordingView* high = addView("high", Rect(50, 50, 100, 100));
    // Frames include their left and top edges but not their right and bottom ones: high spans 50
    // to 150, so (149, 149) hits it and (150, 150) hits nothing. For low, x 99.5 is still inside
    // and 100 is not.
    const struct {
        Vec2 point;
        OverlayView* expected;
    } kPoints[] = {
        {Vec2(10, 10), low}, {Vec2(60, 60), high}, {Vec2(149, 149), high}, {Vec2(150, 150), nullptr},
        {Vec2(99.5f, 20), low}, {Vec2(100, 20), nullptr}, {Vec2(300, 300), nullptr},
    };
    for (const auto& point : kPoints) {
        EXPECT_EQ(registry.viewAt(point.point), point.expected) << point.point.x << ", " << point.point.y;
    }
    high->setVisible(false);
    EXPECT_EQ(registry.viewAt(Vec2(60, 60)), low);
    high->setVisible(true);
    registry.add(low);  // raised
    EXPECT_EQ(registry.viewAt(Vec2(60, 60)), low);
    EXPECT_EQ(registry.views().back(), low);
    // The vector keeps the order of creation, not of stacking, so low is first here although it
    // was just raised. The pointer low must not be used after this.
    views.erase(views.begin());  // low destroyed: it leaves the registry
    // A count of one also shows that adding low a second time moved it and left no second entry
    // behind.
    EXPECT_EQ(registry.views().size(), 1u);
    EXPECT_EQ(registry.viewAt(Vec2(60, 60)), high);
}

TEST_F(OverlayTest, TheFocusMovesWithNoticesAndTakesTheText)
{
    OverlayRegistry& registry = OverlayRegistry::getInstance();
    RecordingView* a = addView("a", Rect(0, 0, 10, 10));
    RecordingView* b = addView("b", Rect(0, 0, 10, 10));
    EXPECT_FALSE(registry.deliverText("lost"));
    registry.setFocus(a);
    // Focusing the focused view again gives no second notice: the log below has "a focused" once.
    registry.setFocus(a);
    EXPECT_TRUE(registry.deliverText("hé"));
    // The old view is told that it lost the focus before the new one is told that it has it.
    registry.setFocus(b);
    EXPECT_EQ(taken(), (Lines{"a focused", "a text hé", "a unfocused", "b focused"}));
    // Hiding the focused view drops the focus, with a notice, and hands it to no other view.
    b->setVisible(false);
    EXPECT_EQ(registry.getFocus(), nullptr);
    EXPECT_EQ(taken(), (Lines{"b unfocused"}));
    // Never added to the registry, so it cannot take the focus.
    RecordingView stranger("stranger", &log);
    registry.setFocus(&stranger);
    EXPECT_EQ(registry.getFocus(), nullptr);
    registry.setFocus(a);
    // Only unregistered: the fixture still owns the view and destroys it in TearDown.
    registry.remove(a);
    EXPECT_EQ(registry.getFocus(), nullptr);
    EXPECT_FALSE(registry.deliverKey(13, true));
}

// A script widget under a view that takes touches, and another view that lets them through.
TEST_F(OverlayTest, TouchesTakenByAViewNeverReachTheScene)
{
    // The widget is as large as the scene, so any touch the views let through lands on it and
    // leaves its type in seen.
    eval("var seen = []; var w = qfui.Widget.create(); w.ignoreContentAdaptWithSize(false);"
         "w.setContentSize({width: 480, height: 320}); w.setPosition(240, 160); w.setTouchEnabled(true);"
         "scene.addChild(w); w.addTouchEventListener(function (s, type) { seen.push(type); });");
    // Window pixels: y grows downwards from the top edge.
    addView("field", Rect(10, 10, 100, 40));
    addView("glass", Rect(0, 0, 480, 320), false);
    // The glass is on top but does not take touches; the field below it does.
    began(20, 320 - 20);
    // Far outside the field's frame, yet the field gets it: a touch belongs to the view that took
    // its beginning until it ends. The glass, having declined, hears no more of it.
    moved(300, 320 - 300);
    ended(300, 320 - 300);
    EXPECT_EQ(taken(), (Lines{"glass began 1 20,20", "field began 1 20,20", "field moved 1 300,300",
                              "field ended 1 300,300"}));
    EXPECT_EQ(json("seen.splice(0)"), "[]");
    // Outside the field the scene has the touch, and the glass is asked first.
    began(200, 200);
    ended(200, 200);
    EXPECT_EQ(taken(), (Lines{"glass began 1 200,120"}));
    EXPECT_EQ(json("seen.splice(0)"), "[0,2]");
}

TEST_F(OverlayTest, OneBatchIsSplitBetweenAViewAndTheScene)
{
    // The widget does not swallow touches, so the all-at-once listener still gets them. It notes
    // how many each call brings, which shows whether a batch was thinned out on its way to the
    // scene.
    eval("var seen = []; var w = qfui.Widget.create(); w.ignoreContentAdaptWithSize(false);"
         "w.setContentSize({width: 480, height: 320}); w.setPosition(240, 160); w.setTouchEnabled(true);"
         "w.setSwallowTouches(false); scene.addChild(w);"
         "var l = qf.EventListener.create({event: qf.EventListener.TOUCH_ALL_AT_ONCE,"
         "  onTouchesBegan: function (touches) { seen.push('began ' + touches.length); },"
         "  onTouchesEnded: function (touches) { seen.push('ended ' + touches.length); },"
         "  onTouchesCancelled: function (touches) { seen.push('cancelled ' + touches.length); }});"
         "qf.eventManager.addListener(l, 1);");
    addView("field", Rect(0, 0, 50, 50));
    // Touch 1 at (10, 10) is inside the field and touch 2 at (300, 300) is outside it. These go
    // straight to the GL view, so they are window pixels.
    const intptr_t ids[] = {1, 2};
    const float xs[] = {10, 300};
    const float ys[] = {10, 300};
    director->getOpenGLView()->handleTouchesBegin(2, ids, xs, ys);
    // The cancel is split as the beginning was: the field hears of touch 1 and the listener gets a
    // batch of one.
    director->getOpenGLView()->handleTouchesCancel(2, ids, xs, ys);
    EXPECT_EQ(taken(), (Lines{"field began 1 10,10", "field cancelled 1 10,10"}));
    EXPECT_EQ(json("seen"), R"(["began 1","cancelled 1"])");
    // A view that goes away mid-touch forgets the touch: its end reaches nobody.
    director->getOpenGLView()->handleTouchesBegin(1, ids, xs, ys);
    views.clear();
    director->getOpenGLView()->handleTouchesEnd(1, ids, xs, ys);
    EXPECT_EQ(taken(), (Lines{"field began 1 10,10"}));
}

class OverlayPassTest : public OverlayTest {
protected:
    void clearToBlack()
    {
        // Alpha is 1, so a pixel nothing was drawn on reads 0x000000ff.
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // A pixel in window coordinates (y down).
    static uint32_t windowPixel(int x, int y) { return pixelAt(x, kHeight - 1 - y); }

    // An RGBA texture of the given texels, sampled nearest.
    static GLuint nearestTexture(int width, int height, const uint8_t* texels)
    {
        // Nearest sampling keeps texel colours exact. The minifying filter has to be set, since
        // GL's default wants mipmaps and none are uploaded. Wrapping stays at repeat, which OpenGL
        // ES 2 allows only for sizes that are powers of two. The caller deletes the texture.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }
};

TEST_F(OverlayPassTest, VisibleViewsAreDrawnBottomFirstInWindowPixels)
{
    addView("red", Rect(10, 20, 100, 50));
    RecordingView* blue = addView("blue", Rect(60, 40, 100, 50));
    blue->fill = Color4B(0, 0, 255, 255);
    // Covers the whole window above red and blue, so drawing it by mistake would spoil nearly
    // every pixel checked below.
    RecordingView* hidden = addView("hidden", Rect(0, 0, 480, 320));
    hidden->fill = Color4B(0, 255, 0, 255);
    hidden->setVisible(false);
    RecordingView* glass = addView("glass", Rect(200, 200, 40, 40));
    glass->fill = Color4B(255, 255, 255, 128);
    clearToBlack();
    OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    // Red fills x 10 to 109 and y 20 to 69, blue x 60 to 159 and y 40 to 89. Red's last pixel
    // (109, 69) lies under blue and so reads blue, while (9, 20), (10, 19) and (160, 89) are one
    // pixel outside.
    const struct {
        int x, y;
        uint32_t rgba;
    } kPixels[] = {
        {10, 20, 0xff0000ff}, {109, 69, 0x0000ffff}, {30, 30, 0xff0000ff}, {9, 20, 0x000000ff}, {10, 19, 0x000000ff},
        {70, 50, 0x0000ffff}, {159, 89, 0x0000ffff}, {160, 89, 0x000000ff}, {300, 300, 0x000000ff},
    };
    for (const auto& pixel : kPixels) {
        EXPECT_EQ(windowPixel(pixel.x, pixel.y), pixel.rgba) << pixel.x << ", " << pixel.y;
    }
    // Half-transparent white over black.
    const uint32_t blended = windowPixel(210, 210);
    // The top byte is red: 255 × 128 / 255 over 0 gives 128, with 2 allowed for rounding.
    EXPECT_NEAR(static_cast<int>(blended >> 24), 128, 2);
}

TEST_F(OverlayPassTest, ATextureIsDrawnUprightAndTheGLStateIsLeftAsItWas)
{
    // A 2 × 2 texture: top row red, green; bottom row blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const GLuint texture = nearestTexture(2, 2, texels);
    addView("picture", Rect(100, 100, 40, 40))->texture = texture;

    // Has to come before the scissor test is enabled, which would limit the clear to one pixel.
    clearToBlack();
    // Settings that would spoil the picture if the pass drew with them: a one-pixel scissor would
    // cut it away, and this blend function over black would leave black. The pixel checks show
    // that the pass sets its own state, the queries that it puts this one back.
    glViewport(5, 6, 70, 80);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDisable(GL_BLEND);
    glEnableVertexAttribArray(3);
    GLint programBefore = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
    OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Each starts at a value its check rejects, so a query that wrote nothing would fail the test.
    GLint programAfter = -1, source = 0, enabled = 0, attribute0 = 1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &programAfter);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribute0);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{5, 6, 70, 80}));
    EXPECT_EQ(programAfter, programBefore);
    EXPECT_EQ(source, GL_DST_COLOR);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(attribute0, GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
    glDisableVertexAttribArray(3);

    // Each texel covers 20 × 20 pixels of the 40 × 40 frame, so offsets 5 and 35 fall in different
    // texels. The first row uploaded shows at the top.
    EXPECT_EQ(windowPixel(105, 105), 0xff0000ffu);
    EXPECT_EQ(windowPixel(135, 105), 0x00ff00ffu);
    EXPECT_EQ(windowPixel(105, 135), 0x0000ffffu);
    EXPECT_EQ(windowPixel(135, 135), 0xffffffffu);
    glDeleteTextures(1, &texture);
}

TEST_F(OverlayPassTest, ACopiedTextureReplacesWhatLiesUnderItAndLaterViewsStillBlend)
{
    // A 2 × 1 half-transparent texture: copied, its texels land as they are, alpha included.
    const uint8_t texels[] = {200, 100, 50, 128, 10, 20, 30, 64};
    const GLuint texture = nearestTexture(2, 1, texels);
    addView("red", Rect(90, 90, 60, 60));
    RecordingView* picture = addView("picture", Rect(100, 100, 40, 20));
    picture->texture = texture;
    picture->copied = true;
    // Covers x 130 to 139 and y 110 to 119, wholly over the second texel, which starts at x 120.
    RecordingView* glass = addView("glass", Rect(130, 110, 10, 10));
    glass->fill = Color4B(255, 255, 255, 128);

    clearToBlack();
    OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    // The bytes are 200, 100, 50 and 128 unchanged. Blended by its alpha over the red view, the
    // first would be about 227.
    EXPECT_EQ(windowPixel(105, 105), 0xc8643280u);
    EXPECT_EQ(windowPixel(125, 105), 0x0a141e40u);
    EXPECT_EQ(windowPixel(95, 95), 0xff0000ffu);
    // The fill drawn after the copy is blended over it: half white over the second texel.
    const uint32_t blended = windowPixel(135, 115);
    EXPECT_NEAR(static_cast<int>(blended >> 24), (10 + 255) / 2, 2);
    EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xff), (30 + 255) / 2, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST_F(OverlayPassTest, OfAHugeRectangleOnlyThePartInTheWindowIsDrawnWithItsOwnTexels)
{
    // Four texels (red, green, blue, white) across a billion pixels: the second and third meet at
    // window x 240.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const GLuint texture = nearestTexture(4, 1, texels);
    // Each texel is 250 million pixels wide, so red and white lie far outside the window and only
    // green and blue may show.
    addView("huge", Rect(240.0f - 5e8f, 100.0f, 1e9f, 40.0f))->texture = texture;
    // Huge downwards as well, so it has to be cut at the window's bottom edge too; row 319 is
    // checked for that.
    RecordingView* copied = addView("copied", Rect(240.0f - 5e8f, 200.0f, 1e9f, 1e9f));
    copied->texture = texture;
    copied->copied = true;
    clearToBlack();
    OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    // Rows 99 and 140 lie just outside the blended strip, which fills rows 100 to 139, and must
    // stay black.
    const struct {
        int x, y;
        uint32_t rgba;
    } kPixels[] = {
        {0, 110, 0x00ff00ffu}, {238, 110, 0x00ff00ffu}, {242, 110, 0x0000ffffu}, {479, 139, 0x0000ffffu},
        {10, 99, 0x000000ffu}, {10, 140, 0x000000ffu}, {238, 319, 0x00ff00ffu}, {242, 200, 0x0000ffffu},
    };
    for (const auto& pixel : kPixels) {
        EXPECT_EQ(windowPixel(pixel.x, pixel.y), pixel.rgba) << pixel.x << ", " << pixel.y;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST_F(OverlayPassTest, WithoutVisibleViewsThePassDoesNothing)
{
    // Its fill is the default red over the whole window, so a black pixel shows that it was
    // skipped.
    addView("hidden", Rect(0, 0, 480, 320))->setVisible(false);
    clearToBlack();
    OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    EXPECT_EQ(windowPixel(10, 10), 0x000000ffu);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace qf::test
