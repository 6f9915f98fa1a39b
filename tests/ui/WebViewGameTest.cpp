// The web view in the running game: drawn from WebKit's snapshots into a headless run's screenshot,
// and a child X11 window of the game's window at the node's box when the game has a window.

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/TempDir.h"
#include "ui/WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace qf::test {
namespace {

// A blue scene with a green page in a 200 × 100 web view at (100, 200) of the 960 × 640 screen:
// window pixels (100, 340) to (300, 440).
const char* const kGameScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 0, b: 255, a: 255 });
scene.addChild(backdrop);
var page = qfui.WebView.create();
page.setAnchorPoint(0, 0);
page.setContentSize(200, 100);
page.setPosition(100, 200);
page.setOnDidFinishLoading(function (sender, url) { qf.log('web view finished ' + url); });
page.setOnDidFailLoading(function (sender, url) { qf.log('web view failed ' + url); });
page.loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", '');
scene.addChild(page);
qf.Director.getInstance().runWithScene(scene);
)";

// The RGBA pixel of a decoded image at (x, y) from its upper-left corner, as 0xRRGGBB.
uint32_t rgbAt(Image* image, int x, int y)
{
    const int channels = static_cast<int>(image->getDataLen() / (image->getWidth() * image->getHeight()));
    const unsigned char* pixel = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * channels;
    return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

TEST(WebViewGameTest, AHeadlessRunsScreenshotShowsThePageAtTheNodesBox)
{
    ASSERT_TRUE(ensureXDisplay());
    TempDir folder;
    folder.write("bundle/main.js", kGameScript);
    const std::string screenshot = folder.path() + "page.png";
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless", "--frames", "600", "--screenshot",
                              screenshot, "--timeout", "120"});
    ASSERT_EQ(game.waitForExit(std::chrono::seconds(150)), 0) << game.output();
    EXPECT_NE(game.output().find("web view finished"), std::string::npos) << game.output();
    std::ifstream file(screenshot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<ssize_t>(bytes.size())));
    ASSERT_EQ(image->getWidth(), 960);
    EXPECT_EQ(rgbAt(image, 200, 390), 0x00ff00u);
    EXPECT_EQ(rgbAt(image, 102, 342), 0x00ff00u);
    EXPECT_EQ(rgbAt(image, 297, 437), 0x00ff00u);
    EXPECT_EQ(rgbAt(image, 90, 390), 0x0000ffu);
    EXPECT_EQ(rgbAt(image, 200, 450), 0x0000ffu);
    image->release();
}

// The first mapped window, depth first under window, whose attributes pass the test.
Window findWindow(Display* display, Window window, const std::function<bool(Window, const XWindowAttributes&)>& test)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && test(children[i], attributes)) {
            found = children[i];
        } else {
            found = findWindow(display, children[i], test);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

TEST(WebViewGameTest, InAWindowThePageIsAChildWindowAtTheNodesBox)
{
    ASSERT_TRUE(ensureXDisplay());
    TempDir folder;
    folder.write("bundle/main.js", kGameScript);
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--timeout", "120"});
    ASSERT_TRUE(game.waitForOutput("web view finished", std::chrono::seconds(90))) << game.output();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window rootWindow = DefaultRootWindow(display);
    // The game's window is the 960 × 640 one; the page is its child of the node's size.
    const Window gameWindow = findWindow(display, rootWindow, [](Window, const XWindowAttributes& a) {
        return a.width == 960 && a.height == 640;
    });
    ASSERT_NE(gameWindow, 0u);
    Window page = 0;
    XWindowAttributes pageAttributes{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t colour = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        page = findWindow(display, gameWindow, [](Window, const XWindowAttributes& a) {
            return a.width == 200 && a.height == 100;
        });
        if (page && XGetWindowAttributes(display, page, &pageAttributes) && pageAttributes.x == 100
            && pageAttributes.y == 340) {
            int x = 0;
            int y = 0;
            Window child = 0;
            XTranslateCoordinates(display, page, rootWindow, 100, 50, &x, &y, &child);
            XImage* shot = XGetImage(display, rootWindow, x, y, 1, 1, AllPlanes, ZPixmap);
            if (shot) {
                colour = static_cast<uint32_t>(XGetPixel(shot, 0, 0)) & 0xffffffu;
                XDestroyImage(shot);
            }
            if (colour == 0x00ff00u) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(page, 0u) << game.output();
    EXPECT_EQ(pageAttributes.x, 100);
    EXPECT_EQ(pageAttributes.y, 340);
    EXPECT_EQ(colour, 0x00ff00u);
    XCloseDisplay(display);
    game.sendSignal(SIGTERM);
    EXPECT_EQ(game.waitForExit(std::chrono::seconds(30)), 0) << game.output();
}

} // namespace
} // namespace qf::test
