// A web page is laid out at its node's box, however much of the box lies beyond the game's view, and
// only the part inside the view shows: a page laid out to its window's size shows the box's part of
// it, scaled to fit it fits the box's width, and a box sliding in from the view's edge is not laid
// out again as more of it shows.

#include "ui/WebViewFixture.h"

#include "platform/ios/overlay/OverlayRegistry.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"

#include <iomanip>
#include <sstream>

namespace qf::test {
namespace {

constexpr uint32_t kGreen = 0x00ff00ffu;
constexpr uint32_t kBlue = 0x0000ffffu;
constexpr uint32_t kYellow = 0xffff00ffu;
constexpr uint32_t kBlack = 0x000000ffu;

// Four columns of a quarter of the page's width each: red, green, blue, yellow.
const char* const kQuarterColumns =
    "<html><body style='margin:0;overflow:hidden'><div style='display:flex;height:100vh'>"
    "<div style='width:25%;background:#ff0000'></div><div style='width:25%;background:#00ff00'></div>"
    "<div style='width:25%;background:#0000ff'></div><div style='width:25%;background:#ffff00'></div>"
    "</div></body></html>";
// The same, but rows a quarter of the page's height each.
const char* const kQuarterRows =
    "<html><body style='margin:0;overflow:hidden'><div style='display:flex;flex-direction:column;height:100vh'>"
    "<div style='height:25%;background:#ff0000'></div><div style='height:25%;background:#00ff00'></div>"
    "<div style='height:25%;background:#0000ff'></div><div style='height:25%;background:#ffff00'></div>"
    "</div></body></html>";
// Four columns of 200 pixels each: 800 pixels whatever the page's width.
const char* const kWideColumns =
    "<html><body style='margin:0;overflow:hidden'><div style='display:flex;width:800px;height:100vh'>"
    "<div style='width:200px;background:#ff0000'></div><div style='width:200px;background:#00ff00'></div>"
    "<div style='width:200px;background:#0000ff'></div><div style='width:200px;background:#ffff00'></div>"
    "</div></body></html>";

overlay::WebOverlayView* nativeView(experimental::ui::WebView* webView)
{
    return webView->getImpl() ? webView->getImpl()->getWrapper()->uiWebView() : nullptr;
}

std::string hex(uint32_t rgba)
{
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << rgba;
    return text.str();
}

TEST_F(WebViewTest, AnEdgeCutsThePageLaidOutAtTheWholeBoxAndNothingElse)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    struct Run {
        // Window pixels along the line sampled: from, to (not included), colour.
        int from;
        int to;
        uint32_t rgba;
    };
    struct Case {
        const char* name;
        const char* html;
        bool scaledToFit;
        // The box in GL coordinates of the 480 × 320 view (y up).
        Rect box;
        // Sampled along the window row (horizontal) or column (vertical) at this window pixel.
        bool horizontal;
        int across;
        std::vector<Run> runs;
    };
    // The boxes' first pixels lie beyond the view's left (or top) edge: of the 400 × 200 boxes' four
    // 100-pixel quarters, 150 pixels, so that the last 50 pixels of the second show, then the third
    // and the fourth; of the 200 × 320 box's 80-pixel quarters, 120 pixels. The frame stays black
    // beyond the box.
    const std::vector<Run> columns = {{0, 50, kGreen}, {50, 150, kBlue}, {150, 250, kYellow}, {250, kWidth, kBlack}};
    const std::vector<Run> rows = {{0, 40, kGreen}, {40, 120, kBlue}, {120, 200, kYellow}, {200, kHeight, kBlack}};
    const Case cases[] = {
        {"quarter columns", kQuarterColumns, false, Rect(-150.0f, 60.0f, 400.0f, 200.0f), true, 160, columns},
        {"quarter rows", kQuarterRows, false, Rect(40.0f, 120.0f, 200.0f, 320.0f), false, 140, rows},
        {"800 pixels of columns scaled to fit", kWideColumns, true, Rect(-150.0f, 60.0f, 400.0f, 200.0f), true, 160,
         columns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebView* webView = makeWebView();
        overlay::WebOverlayView* view = nativeView(webView);
        ASSERT_NE(view, nullptr);
        webView->setPosition(c.box.origin);
        webView->setContentSize(c.box.size);
        webView->setScalesPageToFit(c.scaledToFit);
        webView->loadHTMLString(c.html, "");
        ASSERT_TRUE(waitForEnd());
        const auto colourAt = [&](int along) {
            return c.horizontal ? pixelAt(along, kHeight - 1 - c.across) : pixelAt(c.across, kHeight - 1 - along);
        };
        // Each run's ends and middle, as drawn over a black frame.
        const auto drawnAsExpected = [&] {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
            for (const Run& run : c.runs) {
                for (const int along : {run.from + 3, (run.from + run.to) / 2, run.to - 4}) {
                    if (colourAt(along) != run.rgba) {
                        return false;
                    }
                }
            }
            return true;
        };
        EXPECT_TRUE(runUntil(drawnAsExpected, 20.0)) << [&] {
            std::string drawn;
            for (int along = 0; along < 320; along += 10) {
                drawn += std::to_string(along) + ":" + hex(colourAt(along)) + " ";
            }
            return drawn;
        }();
        webView->removeFromParent();
        events.clear();
    }
}

TEST_F(WebViewTest, ABoxSlidingInFromTheEdgeKeepsItsPagesLayout)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    webView->setJavascriptInterfaceScheme("qfpage");
    // Wholly beyond the view's left edge, then sliding in by 20 pixels a frame.
    webView->setContentSize(Size(400.0f, 200.0f));
    webView->setPosition(Vec2(-400.0f, 60.0f));
    runFrames(1);
    webView->loadHTMLString("<html><body style='margin:0'><script>var resizes = 0;"
                            "addEventListener('resize', function () { ++resizes; });</script></body></html>",
                            "");
    ASSERT_TRUE(waitForEnd());
    // What the page says of itself through the JS interface scheme: its size and how often it was
    // resized.
    const auto ask = [&] {
        const size_t before = events.size();
        webView->evaluateJS("location.href = 'qfpage://' + innerWidth + 'x' + innerHeight + '/' + resizes");
        return runUntil([&] { return events.size() > before; }) ? events.back() : std::string("no answer");
    };
    EXPECT_EQ(ask(), "js:qfpage://400x200/0");
    for (float x = -380.0f; x <= 0.0f; x += 20.0f) {
        webView->setPosition(Vec2(x, 60.0f));
        runFor(0.05);
    }
    EXPECT_EQ(ask(), "js:qfpage://400x200/0");
    EXPECT_TRUE(nativeView(webView)->getFrame().equals(Rect(0.0f, 60.0f, 400.0f, 200.0f)));
}

} // namespace
} // namespace qf::test
