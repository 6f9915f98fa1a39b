// The native views placed at their nodes' boxes, a web page and a video, follow the GL view when its
// frame or its design resolution changes (a resized window, a design resolution set by script),
// whether or not their nodes moved, and are cut to the part of their boxes inside the GL view, however
// large and wherever the boxes are.

#include "ui/WebViewFixture.h"

#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"
#include "ui/video/VideoTestSupport.h"

namespace qf::test {
namespace {

// A web view and a video player in the running scene.
class WebViewAndVideoPlacementTest : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        if (!canEncode(ClipFormat::OggTheoraVorbis)) {
            GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
        }
    }

    // A player of a clip made as clipName, anchored at its box's lower-left corner, in the running
    // scene; null (the failure reported) when the clip or the player cannot be made.
    VideoPlayer* addClipPlayer(const std::string& clipName)
    {
        const std::string clip = processFolder() + clipName;
        std::string error;
        if (!makeClip(clip, ClipRecipe(), &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        VideoPlayer* player = VideoPlayer::create();
        if (!player) {
            ADD_FAILURE() << "no video player";
            return nullptr;
        }
        player->setAnchorPoint(Vec2::ZERO);
        player->setFileName(clip);
        director->getRunningScene()->addChild(player);
        return player;
    }
};

TEST_F(WebViewAndVideoPlacementTest, WebPagesAndVideosFollowTheGLViewsFrameAndDesignResolution)
{
    // The web view covers (40, 60) to (240, 160) of the scene, the video (20, 10) to (100, 50).
    WebView* webView = makeWebView();
    VideoPlayer* player = addClipPlayer("placement.ogv");
    ASSERT_NE(player, nullptr);
    player->setContentSize(Size(80.0f, 40.0f));
    player->setPosition(Vec2(20.0f, 10.0f));
    runFrames(1);
    const overlay::OverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    const overlay::OverlayView* video = player->getWrapper()->moviePlayer()->view();
    EXPECT_TRUE(page->getFrame().equals(Rect(40.0f, 160.0f, 200.0f, 100.0f)));
    EXPECT_TRUE(video->getFrame().equals(Rect(20.0f, 270.0f, 80.0f, 40.0f)));

    struct Change {
        const char* name;
        std::function<void(GLView*)> apply;
        Rect page;
        Rect video;
    };
    const Change changes[] = {
        // The window shrinks to 400 × 250; the design resolution, never set, follows it: the boxes
        // keep their scene coordinates, 70 pixels nearer the window's top.
        {"a smaller window", [](GLView* view) { view->surfaceSizeChanged(400.0f, 250.0f); },
         Rect(40.0f, 90.0f, 200.0f, 100.0f), Rect(20.0f, 200.0f, 80.0f, 40.0f)},
        // Half the frame as design resolution: every box twice as large. The page's box, (80, -70) to
        // (480, 130), is cut to the window's 400 × 250.
        {"a design resolution",
         [](GLView* view) { view->setDesignResolutionSize(200.0f, 125.0f, ResolutionPolicy::SHOW_ALL); },
         Rect(80.0f, 0.0f, 320.0f, 130.0f), Rect(40.0f, 150.0f, 160.0f, 80.0f)},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(director->getOpenGLView());
        runFrames(1);
        const Rect& pageFrame = page->getFrame();
        const Rect& videoFrame = video->getFrame();
        EXPECT_TRUE(pageFrame.equals(change.page)) << pageFrame.origin.x << ", " << pageFrame.origin.y << ", "
                                                    << pageFrame.size.width << " x " << pageFrame.size.height;
        EXPECT_TRUE(videoFrame.equals(change.video)) << videoFrame.origin.x << ", " << videoFrame.origin.y << ", "
                                                      << videoFrame.size.width << " x " << videoFrame.size.height;
    }
    player->removeFromParent();
}

TEST_F(WebViewAndVideoPlacementTest, WebPagesAndVideosAreCutToTheirBoxesPartInTheGLView)
{
    WebView* webView = makeWebView();
    VideoPlayer* player = addClipPlayer("huge.ogv");
    ASSERT_NE(player, nullptr);
    runFrames(1);
    const overlay::WebOverlayView* page = webView->getImpl()->getWrapper()->uiWebView();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(player->getWrapper()->moviePlayer(), nullptr);
    const overlay::VideoOverlayView* video = player->getWrapper()->moviePlayer()->view();

    struct Case {
        const char* name;
        // Both nodes get this box (scene coordinates of the 480 × 320 view, y up).
        Rect box;
        float scale;
        // The box in window pixels (y down) and its part in the view.
        Rect placed;
        Rect shown;
    };
    const Case cases[] = {
        {"inside", Rect(40.0f, 60.0f, 200.0f, 100.0f), 1.0f, Rect(40.0f, 160.0f, 200.0f, 100.0f),
         Rect(40.0f, 160.0f, 200.0f, 100.0f)},
        {"40,000 pixels beyond the right and bottom", Rect(100.0f, -39800.0f, 40000.0f, 40000.0f), 1.0f,
         Rect(100.0f, 120.0f, 40000.0f, 40000.0f), Rect(100.0f, 120.0f, 380.0f, 200.0f)},
        {"around the whole view", Rect(-20000.0f, -20000.0f, 40000.0f, 40000.0f), 1.0f,
         Rect(-20000.0f, -19680.0f, 40000.0f, 40000.0f), Rect(0.0f, 0.0f, 480.0f, 320.0f)},
        {"scaled beyond the left and top", Rect(-100.0f, 200.0f, 1000.0f, 1000.0f), 3.0f,
         Rect(-100.0f, -2880.0f, 3000.0f, 3000.0f), Rect(0.0f, 0.0f, 480.0f, 120.0f)},
        {"wholly outside", Rect(1000.0f, 1000.0f, 50.0f, 50.0f), 1.0f, Rect(1000.0f, -730.0f, 50.0f, 50.0f),
         Rect(480.0f, 0.0f, 0.0f, 0.0f)},
    };
    const auto text = [](const Rect& r) {
        return std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width)
               + " x " + std::to_string(r.size.height);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qf::ui::Widget* node : {static_cast<qf::ui::Widget*>(webView), static_cast<qf::ui::Widget*>(player)}) {
            node->setPosition(c.box.origin);
            node->setContentSize(c.box.size);
            node->setScale(c.scale);
        }
        runFrames(1);
        EXPECT_TRUE(page->getPlacedFrame().equals(c.placed)) << text(page->getPlacedFrame());
        EXPECT_TRUE(page->getFrame().equals(c.shown)) << text(page->getFrame());
        EXPECT_TRUE(video->getFrame().equals(c.shown)) << text(video->getFrame());
        // The picture keeps its place in the whole box; only its part in the view is drawn.
        EXPECT_TRUE(video->pictureRect().equals(c.placed)) << text(video->pictureRect());
    }
    player->removeFromParent();
}

} // namespace
} // namespace qf::test
