// The web view as a node: its native page view follows the node's box, visibility and life in the
// scene, a web view used after cleanup does nothing, a callback may remove its web view, clones copy
// the callbacks, and the page's colour reaches the frame through the overlay pass.

#include "ui/WebViewFixture.h"

#include "platform/ios/overlay/OverlayRegistry.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"

#include <EGL/egl.h>

namespace qf::test {
namespace {

overlay::WebOverlayView* nativeView(experimental::ui::WebView* webView)
{
    return webView->getImpl() ? webView->getImpl()->getWrapper()->uiWebView() : nullptr;
}

TEST_F(WebViewTest, TheNativeViewCoversTheNodesBoxAndFollowsIt)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    overlay::WebOverlayView* view = nativeView(webView);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(overlay::OverlayRegistry::getInstance().contains(view));
    // (40, 60) to (240, 160) in GL coordinates of a 480 × 320 view; window pixels grow downwards.
    EXPECT_TRUE(view->getFrame().equals(Rect(40.0f, 160.0f, 200.0f, 100.0f)));
    webView->setPosition(Vec2(100.0f, 20.0f));
    runFrames(1);
    EXPECT_TRUE(view->getFrame().equals(Rect(100.0f, 200.0f, 200.0f, 100.0f)));
}

TEST_F(WebViewTest, HidingAndLeavingTheSceneHideTheNativeView)
{
    WebView* webView = makeWebView();
    overlay::WebOverlayView* view = nativeView(webView);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    webView->setVisible(false);
    EXPECT_FALSE(view->isVisible());
    webView->setVisible(true);
    EXPECT_TRUE(view->isVisible());
    webView->removeFromParentAndCleanup(false);
    EXPECT_FALSE(view->isVisible());
    // Not running: showing waits for the scene.
    webView->setVisible(true);
    EXPECT_FALSE(view->isVisible());
    director->getRunningScene()->addChild(webView);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(WebViewTest, AWebViewUsedAfterCleanupDoesNothingAndSaysSo)
{
    WebView* webView = makeWebView();
    overlay::WebOverlayView* view = nativeView(webView);
    webView->removeFromParentAndCleanup(true);
    EXPECT_EQ(webView->getImpl(), nullptr);
    EXPECT_FALSE(overlay::OverlayRegistry::getInstance().contains(view));
    const std::string logged = output([&] {
        webView->loadURL(server.url("/page.html"));
        webView->evaluateJS("1");
        EXPECT_FALSE(webView->canGoBack());
        webView->setVisible(true);
        director->getRunningScene()->addChild(webView);
        runFrames(2);
    });
    EXPECT_TRUE(contains(logged, "WebView: loadURL after cleanup does nothing")) << logged;
    EXPECT_TRUE(contains(logged, "WebView: evaluateJS after cleanup does nothing")) << logged;
    runFor(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebViewTest, ACallbackMayRemoveItsWebView)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", "<html><body>bye</body></html>");
    WebView* webView = makeWebView();
    bool called = false;
    webView->setOnDidFinishLoading([&](WebView* sender, const std::string&) {
        called = true;
        sender->removeFromParentAndCleanup(true);
        // The test's own reference goes too: the callback's caller keeps it to the frame's end.
        webViews.clear();
        sender->release();
    });
    webView->loadURL(server.url("/page.html"));
    ASSERT_TRUE(runUntil([&] { return called; }));
    runFor(0.5);
}

TEST_F(WebViewTest, AClonesCallbacksAreCopiesOfTheSourcesAndItHasItsOwnPage)
{
    WebView* webView = makeWebView();
    auto* clone = static_cast<WebView*>(webView->clone());
    ASSERT_NE(clone, nullptr);
    clone->retain();
    webViews.push_back(clone);
    ASSERT_TRUE(clone->getOnJSCallback());
    clone->getOnJSCallback()(clone, "qfgame://from-clone");
    EXPECT_EQ(events, std::vector<std::string>{"js:qfgame://from-clone"});
    director->getRunningScene()->addChild(clone);
    runFrames(1);
    EXPECT_NE(nativeView(clone), nativeView(webView));
}

TEST_F(WebViewTest, ThePagesColourIsDrawnAtTheNodesBox)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const EGLContext engineContext = eglGetCurrentContext();
    WebView* webView = makeWebView();
    overlay::WebOverlayView* view = nativeView(webView);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->isEmbeddedWindow());
    webView->loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", "");
    ASSERT_TRUE(waitForEnd());
    // WebKit's work ran without taking the engine's GL context away.
    EXPECT_EQ(eglGetCurrentContext(), engineContext);
    // The overlay pass draws the latest snapshot over the frame the scene left.
    auto greenAtCentre = [&] {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return pixelAt(140, 110) == 0x00ff00ffu;
    };
    ASSERT_TRUE(runUntil(greenAtCentre, 20.0)) << std::hex << pixelAt(140, 110) << " snapshot " << view->hasSnapshot();
    // Inside the box's corners, and the scene around it.
    EXPECT_EQ(pixelAt(42, 62), 0x00ff00ffu);
    EXPECT_EQ(pixelAt(237, 157), 0x00ff00ffu);
    EXPECT_EQ(pixelAt(30, 110), 0x0000ffffu);
    EXPECT_EQ(pixelAt(250, 110), 0x0000ffffu);
    EXPECT_EQ(pixelAt(140, 170), 0x0000ffffu);

    webView->setVisible(false);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    EXPECT_EQ(pixelAt(140, 110), 0x0000ffffu);
}

// A page whose node is not drawn (an ancestor hidden) is not drawn either, and takes no touch; it
// shows again with its ancestor, its page kept.
TEST_F(WebViewTest, APageUnderAHiddenAncestorIsNotDrawn)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    Node* holder = Node::create();
    director->getRunningScene()->addChild(holder);
    // Moved without its cleanup, which would end its page.
    webView->removeFromParentAndCleanup(false);
    holder->addChild(webView);
    webView->loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", "");
    ASSERT_TRUE(waitForEnd());
    overlay::WebOverlayView* view = nativeView(webView);
    // A frame, then its overlay pass over a blue frame: whether the page's centre shows.
    const auto pageShows = [&] {
        runFrames(1);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return pixelAt(140, 110) == 0x00ff00ffu;
    };
    ASSERT_TRUE(runUntil(pageShows, 20.0)) << std::hex << pixelAt(140, 110);
    holder->setVisible(false);
    EXPECT_FALSE(pageShows());
    EXPECT_FALSE(view->isShown());
    EXPECT_EQ(overlay::OverlayRegistry::getInstance().viewAt(Vec2(140.0f, 210.0f)), nullptr);
    holder->setVisible(true);
    EXPECT_TRUE(pageShows());
    EXPECT_EQ(overlay::OverlayRegistry::getInstance().viewAt(Vec2(140.0f, 210.0f)), view);
}

TEST_F(WebViewTest, APageScaledToFitShowsItsWholeWidth)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    webView->setContentSize(Size(400.0f, 100.0f));
    webView->setScalesPageToFit(true);
    // 800 pixels wide: red, then green.
    webView->loadHTMLString("<html><body style='margin:0'><div style='display:flex;width:800px;height:200px'>"
                            "<div style='width:400px;background:#ff0000'></div>"
                            "<div style='width:400px;background:#00ff00'></div></div></body></html>",
                            "");
    ASSERT_TRUE(waitForEnd());
    // The view's right quarter shows the page's right half.
    // A frame, then its overlay pass over a blue frame.
    const auto drawn = [&](int x) {
        runFrames(1);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return pixelAt(x, 110);
    };
    ASSERT_TRUE(runUntil([&] { return drawn(40 + 300) == 0x00ff00ffu; }, 20.0)) << std::hex << drawn(40 + 300);
    EXPECT_EQ(drawn(40 + 100), 0xff0000ffu);

    // Unscaled again, the view shows the page's left half.
    webView->setScalesPageToFit(false);
    EXPECT_TRUE(runUntil([&] { return drawn(40 + 300) == 0xff0000ffu; }, 20.0)) << std::hex << drawn(40 + 300);
}

} // namespace
} // namespace qf::test
