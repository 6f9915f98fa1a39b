// The web view in the running game: drawn from WebKit's snapshots into a headless run's screenshot,
// a child X11 window of the game's window at the node's box when the game has a window (and nowhere
// while it has no box to be at, or its node is not drawn), never larger than the part of the box inside the game's view
// (scrolled by what is cut off above it), and a game that runs on, its loads failing, where WebKit's
// sandbox cannot start (in a chroot, or with files it would bind out of its reach).

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/PixelAssertions.h"
#include "support/TempDir.h"
#include "ui/GameWindows.h"
#include "ui/WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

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
page.setOnDidFinishLoading(function (sender, url) { log('web view finished ' + url); });
page.setOnDidFailLoading(function (sender, url) { log('web view failed ' + url); });
page.loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", '');
scene.addChild(page);
qf.Director.getInstance().runWithScene(scene);
)";

// A pixel of the game's window, from its upper-left corner, and its colour as 0xRRGGBB.
struct Pixel {
    int x;
    int y;
    uint32_t rgb;
};

// Runs script headless for frames frames and decodes its last frame into *image, once the game has
// logged awaited and ended with status 0.
void runHeadlessAndDecodeLastFrame(const char* script, const char* frames, const char* awaited, Image* image)
{
    TempDir folder;
    folder.write("bundle/main.js", script);
    const std::string screenshot = folder.path() + "last-frame.png";
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless", "--frames", frames, "--screenshot",
                              screenshot, "--timeout", "120"});
    ASSERT_EQ(game.waitForExit(std::chrono::seconds(150)), 0) << game.output();
    ASSERT_NE(game.output().find(awaited), std::string::npos) << game.output();
    std::ifstream file(screenshot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<ssize_t>(bytes.size())));
    ASSERT_EQ(image->getWidth(), 960);
}

// Runs script headless as runHeadlessAndDecodeLastFrame does and expects its last frame to show each
// pixel.
void expectHeadlessLastFrameShows(const char* script, const char* frames, const char* awaited,
                                  const std::vector<Pixel>& pixels)
{
    Image image;
    runHeadlessAndDecodeLastFrame(script, frames, awaited, &image);
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    for (const Pixel& pixel : pixels) {
        EXPECT_EQ(rgbAt(image, pixel.x, pixel.y), pixel.rgb) << "at " << pixel.x << ", " << pixel.y;
    }
}

TEST(WebViewGameTest, AHeadlessRunsScreenshotShowsThePageAtTheNodesBox)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    expectHeadlessLastFrameShows(kGameScript, "600", "JS: web view finished",
                                 {{200, 390, 0x00ff00u},
                                  {102, 342, 0x00ff00u},
                                  {297, 437, 0x00ff00u},
                                  {90, 390, 0x0000ffu},
                                  {200, 450, 0x0000ffu}});
}

// A game run in a window on the tests' X display, with a connection of the test's to walk its windows.
class WindowedGame {
public:
    explicit WindowedGame(const char* script) { _folder.write("bundle/main.js", script); }
    ~WindowedGame()
    {
        if (display) {
            XCloseDisplay(display);
        }
    }
    WindowedGame(const WindowedGame&) = delete;
    WindowedGame& operator=(const WindowedGame&) = delete;

    // Starts the game, waits until it has logged awaited, then finds its window; a failed step fails
    // the test.
    void start(const char* awaited)
    {
        game = std::make_unique<GameProcess>(
            _folder, std::vector<std::string>{"--bundle", _folder.path() + "bundle", "--timeout", "120"});
        ASSERT_TRUE(game->waitForOutput(awaited, std::chrono::seconds(90))) << game->output();
        display = openDisplayForWalking();
        ASSERT_NE(display, nullptr);
        window = findGameWindow(display);
        ASSERT_NE(window, 0u);
    }

    // Ends the game as a player's desktop would, expecting a clean exit.
    void end()
    {
        game->sendSignal(SIGTERM);
        EXPECT_EQ(game->waitForExit(std::chrono::seconds(30)), 0) << game->output();
    }

    std::unique_ptr<GameProcess> game;
    Display* display = nullptr;
    Window window = 0;

private:
    TempDir _folder;
};

TEST(WebViewGameTest, InAWindowThePageIsAChildWindowAtTheNodesBox)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WindowedGame run(kGameScript);
    run.start("JS: web view finished");
    if (HasFatalFailure()) {
        return;
    }
    Display* display = run.display;
    const Window rootWindow = DefaultRootWindow(display);
    // The page is a child of the game's window, of the node's size.
    const Window gameWindow = run.window;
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
    ASSERT_NE(page, 0u) << run.game->output();
    EXPECT_EQ(pageAttributes.x, 100);
    EXPECT_EQ(pageAttributes.y, 340);
    EXPECT_EQ(colour, 0x00ff00u);
    run.end();
}

// Two pages on a blue scene, in boxes that reach far beyond the 960 × 640 view. A green page in a
// box cycling through huge sizes, positions and scales, ending at 40,000 × 40,000 from (500, -39,700):
// window pixels (500, 340) to (960, 640) show. A striped page (red to 1,300 pixels down, green to
// 1,500, yellow to 3,000) in a 200 × 2,000 box at (100, 0), whose upper 1,360 pixels lie above the
// window: window pixels (100, 0) to (300, 640) show it from 1,360 pixels down (green down to window
// pixel 140, then yellow).
const char* const kHugeBoxesScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 0, b: 255, a: 255 });
scene.addChild(backdrop);
var ended = 0;
function makePage(name, html) {
  var page = qfui.WebView.create();
  page.setAnchorPoint(0, 0);
  page.setOnDidFinishLoading(function () { log(name + ' page finished'); pageEnded(); });
  page.setOnDidFailLoading(function (sender, url) { log(name + ' page failed ' + url); pageEnded(); });
  page.loadHTMLString(html, '');
  scene.addChild(page);
  return page;
}
var huge = makePage('huge', "<html><body style='margin:0;background:#00ff00'></body></html>");
var tall = makePage('tall', "<html><body style='margin:0'><div style='height:1300px;background:#ff0000'></div>" +
  "<div style='height:200px;background:#00ff00'></div><div style='height:1500px;background:#ffff00'></div></body></html>");
tall.setContentSize(200, 2000);
tall.setPosition(100, 0);
var poses = [[4000, 100, -3700, 1], [10000, -5000, -5000, 1], [40000, 500, -39700, 2.5],
             [40000, -20000, -20000, 0.5], [10000, 500, -9700, 3], [40000, 500, -39700, 1]];
var step = 0;
function pose() {
  var p = poses[step];
  huge.setContentSize(p[0], p[0]);
  huge.setPosition(p[1], p[2]);
  huge.setScale(p[3]);
}
pose();
function nextPose() {
  pose();
  if (++step < poses.length) {
    scene.scheduleOnce(function () { nextPose(); }, 0.3);
  } else {
    scene.scheduleOnce(function () { log('final pose'); }, 1.0);
  }
}
function pageEnded() {
  if (++ended === 2) {
    step = 0;
    nextPose();
  }
}
qf.Director.getInstance().runWithScene(scene);
)";

TEST(WebViewGameTest, AHeadlessRunShowsThePartsOfHugeBoxesInsideTheView)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    // The green page's part and the blue scene around it; the striped page green, then yellow.
    const std::vector<Pixel> pixels = {
        {502, 342, 0x00ff00u}, {957, 637, 0x00ff00u}, {700, 500, 0x00ff00u}, {700, 330, 0x0000ffu},
        {490, 500, 0x0000ffu}, {200, 10, 0x00ff00u},  {200, 120, 0x00ff00u}, {200, 170, 0xffff00u},
        {200, 630, 0xffff00u}, {90, 300, 0x0000ffu},  {310, 300, 0x0000ffu},
    };
    expectHeadlessLastFrameShows(kHugeBoxesScript, "900", "JS: final pose", pixels);
}

TEST(WebViewGameTest, InAWindowNoPageWindowIsLargerThanItsBoxsPartInTheView)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    TempDir folder;
    folder.write("bundle/main.js", kHugeBoxesScript);
    GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--timeout", "120"});
    Display* display = openDisplayForWalking();
    ASSERT_NE(display, nullptr);
    // Every page window while the poses go by, until the last has held for a second.
    Window gameWindow = 0;
    int widest = 0;
    int tallest = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (game.output().find("JS: final pose") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        gameWindow = gameWindow ? gameWindow : findGameWindow(display);
        if (gameWindow) {
            findWindow(display, gameWindow, [&](Window, const XWindowAttributes& a) {
                widest = std::max(widest, a.width);
                tallest = std::max(tallest, a.height);
                return false;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(game.output().find("JS: final pose"), std::string::npos) << game.output();
    ASSERT_NE(gameWindow, 0u);
    EXPECT_LE(widest, 960);
    EXPECT_LE(tallest, 640);
    struct Expected {
        int x;
        int y;
        int width;
        int height;
    };
    for (const Expected& page : {Expected{500, 340, 460, 300}, Expected{100, 0, 200, 640}}) {
        const Window found = findWindow(display, gameWindow, [&](Window, const XWindowAttributes& a) {
            return a.x == page.x && a.y == page.y && a.width == page.width && a.height == page.height;
        });
        EXPECT_NE(found, 0u) << "no page window of " << page.width << " x " << page.height << " at (" << page.x << ", "
                             << page.y << ")";
    }
    XCloseDisplay(display);
    game.sendSignal(SIGTERM);
    EXPECT_EQ(game.waitForExit(std::chrono::seconds(30)), 0) << game.output();
}

// A black scene with a page of four columns, a quarter of its width each (red, green, blue, yellow),
// in a 400 × 200 box whose left 150 pixels lie beyond the window's left edge: window pixels (0, 240)
// to (250, 440) show the box's part of the page, the last 50 pixels of green, then blue and yellow.
const char* const kCutColumnsScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 0, b: 0, a: 255 });
scene.addChild(backdrop);
var page = qfui.WebView.create();
page.setAnchorPoint(0, 0);
page.setContentSize(400, 200);
page.setPosition(-150, 200);
page.setOnDidFinishLoading(function () { log('columns page finished'); });
page.setOnDidFailLoading(function (sender, url) { log('columns page failed ' + url); });
page.loadHTMLString("<html><body style='margin:0;overflow:hidden'><div style='display:flex;height:100vh'>" +
  "<div style='width:25%;background:#ff0000'></div><div style='width:25%;background:#00ff00'></div>" +
  "<div style='width:25%;background:#0000ff'></div><div style='width:25%;background:#ffff00'></div></div></body></html>", '');
scene.addChild(page);
qf.Director.getInstance().runWithScene(scene);
)";

// Along window row 340: each colour's ends and middle, and the scene beyond the box.
const std::vector<Pixel> kCutColumnsPixels = {
    {3, 340, 0x00ff00u},   {25, 340, 0x00ff00u},  {46, 340, 0x00ff00u},  {54, 340, 0x0000ffu},
    {100, 340, 0x0000ffu}, {146, 340, 0x0000ffu}, {154, 340, 0xffff00u}, {200, 340, 0xffff00u},
    {246, 340, 0xffff00u}, {260, 340, 0x000000u}, {100, 230, 0x000000u}, {100, 450, 0x000000u},
};

TEST(WebViewGameTest, AHeadlessRunShowsTheBoxsPartOfAPageLaidOutToItsWindow)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    expectHeadlessLastFrameShows(kCutColumnsScript, "600", "JS: columns page finished", kCutColumnsPixels);
}

TEST(WebViewGameTest, InAWindowThePageWindowShowsTheBoxsPartOfAPageLaidOutToItsWindow)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WindowedGame run(kCutColumnsScript);
    run.start("JS: columns page finished");
    if (HasFatalFailure()) {
        return;
    }
    Display* display = run.display;
    const Window gameWindow = run.window;
    // The colours on the screen at the game window's pixels, once the page has drawn them all.
    const auto colourAt = [&](const Pixel& pixel) {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, gameWindow, DefaultRootWindow(display), pixel.x, pixel.y, &x, &y, &child);
        XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        uint32_t colour = 0xffffffffu;
        if (shot) {
            colour = static_cast<uint32_t>(XGetPixel(shot, 0, 0)) & 0xffffffu;
            XDestroyImage(shot);
        }
        return colour;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool drawn = false;
    while (!drawn && std::chrono::steady_clock::now() < deadline) {
        drawn = std::all_of(kCutColumnsPixels.begin(), kCutColumnsPixels.end(),
                            [&](const Pixel& pixel) { return colourAt(pixel) == pixel.rgb; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const Pixel& pixel : kCutColumnsPixels) {
        EXPECT_EQ(colourAt(pixel), pixel.rgb) << "at " << pixel.x << ", " << pixel.y;
    }
    // The page's window is the box's part in the game's window.
    EXPECT_NE(findWindow(display, gameWindow,
                         [](Window, const XWindowAttributes& a) {
                             return a.x == 0 && a.y == 240 && a.width == 250 && a.height == 200;
                         }),
              0u);
    run.end();
}

// A page in a box the size of the 960 × 640 view, then in boxes of 4,000, 10,000 and 40,000 pixels a
// side reaching far beyond it: the frames drawn in the 3 s after each size is set.
const char* const kHugeBoxFramesScript = R"(
var scene = new qf.Scene();
scene.init();
var director = qf.Director.getInstance();
var page = qfui.WebView.create();
page.setAnchorPoint(0, 0);
page.setContentSize(400, 200);
var sizes = [[960, 640, 0, 0], [4000, 4000, 100, -3700], [10000, 10000, -5000, -5000], [40000, 40000, 500, -39700]];
function measure(index) {
  if (index === sizes.length) {
    log('measured');
    close();
    return;
  }
  var size = sizes[index];
  page.setContentSize(size[0], size[1]);
  page.setPosition(size[2], size[3]);
  var start = Date.now();
  var first = director.getTotalFrames();
  var watch = function () {
    if (Date.now() - start < 3000) {
      return;
    }
    scene.unschedule(watch);
    log('frames at ' + size[0] + ': ' + (director.getTotalFrames() - first));
    measure(index + 1);
  };
  scene.schedule(watch);
}
page.setOnDidFinishLoading(function () { measure(0); });
page.setOnDidFailLoading(function (sender, url) { log('huge page failed ' + url); close(); });
page.loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", '');
scene.addChild(page);
director.runWithScene(scene);
)";

TEST(WebViewGameTest, AHugeBoxCostsNoFramesHeadlessOrInAWindow)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        TempDir folder;
        folder.write("bundle/main.js", kHugeBoxFramesScript);
        std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--timeout", "120"};
        if (headless) {
            arguments.push_back("--headless");
        }
        GameProcess game(folder, arguments);
        ASSERT_EQ(game.waitForExit(std::chrono::seconds(150)), 0) << game.output();
        ASSERT_NE(game.output().find("JS: measured"), std::string::npos) << game.output();
        const auto frames = [&](const char* size) {
            const std::string label = std::string("JS: frames at ") + size + ": ";
            const size_t at = game.output().find(label);
            return at == std::string::npos ? -1 : std::atoi(game.output().c_str() + at + label.size());
        };
        // 160 of the 180 frames of 3 s; a machine too busy to draw as many with the page as large as
        // the view may draw two thirds of what it drew then (the load of a busy machine comes and
        // goes between the measurements).
        const int least = std::min(160, frames("960") * 2 / 3);
        for (const char* size : {"4000", "10000", "40000"}) {
            EXPECT_GE(frames(size), least) << size << " pixels a side:\n" << game.output();
        }
    }
}

// Three pages that have no box to be at: one hidden in the scene, one never added to it, one not in it
// that only runs script. The hidden one is shown once the others have loaded.
const char* const kBoxlessPagesScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 0, b: 255, a: 255 });
scene.addChild(backdrop);
var green = "<html><body style='margin:0;background:#00ff00'></body></html>";
function makePage(x, y) {
  var page = qfui.WebView.create();
  page.setAnchorPoint(0, 0);
  page.setContentSize(200, 100);
  page.setPosition(x, y);
  return page;
}
var finished = 0;
function pageFinished() {
  if (++finished < 2) { return; }
  log('pages finished');
  scene.scheduleOnce(function () { hidden.setVisible(true); log('hidden page shown'); }, 1.5);
}
var hidden = makePage(100, 200);
hidden.setVisible(false);
hidden.setOnDidFinishLoading(pageFinished);
hidden.loadHTMLString(green, '');
scene.addChild(hidden);
var outside = makePage(400, 200);
outside.setOnDidFinishLoading(pageFinished);
outside.loadHTMLString(green, '');
var scripted = makePage(400, 400);
scripted.evaluateJS('1 + 1');
qf.Director.getInstance().runWithScene(scene);
)";

TEST(WebViewGameTest, InAWindowAPageWithoutABoxShowsNowhereUntilItHasOne)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WindowedGame run(kBoxlessPagesScript);
    run.start("JS: pages finished");
    if (HasFatalFailure()) {
        return;
    }
    Display* display = run.display;
    const Window gameWindow = run.window;
    const auto anyWindow = [](Window, const XWindowAttributes&) { return true; };
    // Time for a page window to be mapped, were one to be.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XWindowAttributes shown{};
    const Window early = findWindow(display, gameWindow, anyWindow);
    if (early) {
        XGetWindowAttributes(display, early, &shown);
    }
    EXPECT_EQ(early, 0u) << "a page window of " << shown.width << " x " << shown.height << " at (" << shown.x << ", "
                         << shown.y << ")";

    // Shown, the hidden page goes to its node's box.
    ASSERT_TRUE(run.game->waitForOutput("JS: hidden page shown", std::chrono::seconds(30))) << run.game->output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Window page = 0;
    while (!page && std::chrono::steady_clock::now() < deadline) {
        XSync(display, False);
        page = findWindow(display, gameWindow, [](Window, const XWindowAttributes& a) {
            return a.width == 200 && a.height == 100 && a.x == 100 && a.y == 340;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(page, 0u);
    run.end();
}

// The green page of kGameScript in a holder the game hides 3 s after the page finished, then shows 3 s
// later.
const char* const kHiddenAncestorScript = R"(
var scene = new qf.Scene();
scene.init();
var holder = new qf.Node();
scene.addChild(holder);
var page = qfui.WebView.create();
page.setAnchorPoint(0, 0);
page.setContentSize(200, 100);
page.setPosition(100, 200);
var since = 0, step = 'loading';
page.setOnDidFinishLoading(function () { log('page finished'); step = 'shown'; since = Date.now(); });
page.loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", '');
holder.addChild(page);
var director = qf.Director.getInstance();
director.getEventDispatcher().addCustomListener('director_after_draw', function () {
  if (step === 'shown' && Date.now() - since > 3000) {
    holder.setVisible(false); step = 'hidden'; since = Date.now(); log('page hidden');
  } else if (step === 'hidden' && Date.now() - since > 3000) {
    holder.setVisible(true); step = 'shown again'; log('page shown');
  }
});
director.runWithScene(scene);
)";

// A page whose node is not drawn (an ancestor hidden) is no window on the screen, and comes back with
// the ancestor.
TEST(WebViewGameTest, InAWindowAPageUnderAHiddenAncestorShowsNowhere)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WindowedGame run(kHiddenAncestorScript);
    run.start("JS: page finished");
    if (HasFatalFailure()) {
        return;
    }
    Display* display = run.display;
    const Window gameWindow = run.window;
    // Whether the page's window is on the screen at its box within the time.
    const auto pageMappedWithin = [&](bool mapped, std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        do {
            XSync(display, False);
            const Window page = findWindow(display, gameWindow, [](Window, const XWindowAttributes& a) {
                return a.width == 200 && a.height == 100 && a.x == 100 && a.y == 340;
            });
            if ((page != 0) == mapped) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    EXPECT_TRUE(pageMappedWithin(true, std::chrono::milliseconds(2500)));
    ASSERT_TRUE(run.game->waitForOutput("JS: page hidden", std::chrono::seconds(30))) << run.game->output();
    EXPECT_TRUE(pageMappedWithin(false, std::chrono::milliseconds(2500)));
    ASSERT_TRUE(run.game->waitForOutput("JS: page shown", std::chrono::seconds(30))) << run.game->output();
    EXPECT_TRUE(pageMappedWithin(true, std::chrono::milliseconds(2500)));
    run.end();
}

// The game, in a chroot whose "/" is a plain folder holding bind mounts of the real one's folders (as
// a chroot made by hand, or many a container's root): there bubblewrap cannot make "/" a slave mount,
// so WebKit's sandbox cannot start. Made in a mount namespace of the game's own, which the mounts
// leave with. The exit status, -1 for a signal or a game still running after the time, or 77 when no
// chroot could be made here (it needs root).
int runGameInChroot(const TempDir& folder, std::vector<std::string> arguments, std::chrono::seconds timeout)
{
    // Everything the child needs is made before it is forked: it only makes system calls.
    const std::string root = folder.path() + "root";
    mkdir(root.c_str(), 0755);
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> links;
    if (DIR* top = opendir("/")) {
        while (dirent* entry = readdir(top)) {
            const std::string name = entry->d_name;
            struct stat status {};
            if (name == "." || name == ".." || lstat(("/" + name).c_str(), &status) != 0) {
                continue;
            }
            if (S_ISLNK(status.st_mode)) {
                char target[4096] = {};
                if (readlink(("/" + name).c_str(), target, sizeof target - 1) > 0) {
                    links.emplace_back(target, root + "/" + name);
                }
            } else if (S_ISDIR(status.st_mode)) {
                folders.push_back(name);
                mkdir((root + "/" + name).c_str(), 0755);
            }
        }
        closedir(top);
    }
    std::vector<std::pair<std::string, std::string>> mounts;
    for (const std::string& name : folders) {
        mounts.emplace_back("/" + name, root + "/" + name);
    }
    arguments.insert(arguments.begin(), {QF_QUILLFEN_EXECUTABLE, "--documents", folder.path() + "Documents"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string outputPath = folder.path() + "output.txt";

    const pid_t child = fork();
    if (child == 0) {
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        for (const auto& link : links) {
            symlink(link.first.c_str(), link.second.c_str());
        }
        for (const auto& bind : mounts) {
            if (mount(bind.first.c_str(), bind.second.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                _exit(77);
            }
        }
        if (chroot(root.c_str()) != 0 || chdir("/") != 0) {
            _exit(77);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A game that loads one page and ends as soon as the load finishes or fails.
const char* const kOnePageLoadScript = R"(
var scene = new qf.Scene();
scene.init();
var page = qfui.WebView.create();
page.setContentSize(200, 100);
page.setOnDidFinishLoading(function (sender, url) { log('page finished ' + url); close(); });
page.setOnDidFailLoading(function (sender, url) { log('page failed ' + url); close(); });
page.loadURL('http://127.0.0.1:9/news.html');
scene.addChild(page);
qf.Director.getInstance().runWithScene(scene);
)";

TEST(WebViewGameTest, WhereWebKitsSandboxCannotStartTheGameRunsOnAndLoadsFail)
{
    ASSERT_TRUE(ensureXDisplay());
    TempDir folder;
    folder.write("bundle/main.js", kOnePageLoadScript);
    const int status =
        runGameInChroot(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"},
                        std::chrono::seconds(90));
    std::ifstream file(folder.path() + "output.txt");
    const std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (status == 77) {
        GTEST_SKIP() << "no chroot can be made here (it needs root, outside any chroot)";
    }
    EXPECT_EQ(status, 0) << output;
    // Where the sandbox cannot start outside the chroot either, its first reason is told.
    const std::string why = whyWebPagesCannotShow().empty() ? "(bwrap: Failed to make / slave" : "(bwrap: ";
    EXPECT_NE(output.find("WebView: WebKit's sandbox cannot start here " + why), std::string::npos) << output;
    EXPECT_NE(output.find("JS: page failed http://127.0.0.1:9/news.html"), std::string::npos) << output;
}

// The game with an environment that leads WebKit's launcher to bind a file or folder bubblewrap
// cannot reach (a name under a file, as a player's X authority file in a folder they may not read
// would be for them): no pages, a line saying why, and a game that runs on to its end.
TEST(WebViewGameTest, WhereWebKitsSandboxCannotBindWhatItNeedsTheGameRunsOnAndLoadsFail)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"XAUTHORITY", "/dev/null/Xauthority"},
        {"XDG_RUNTIME_DIR", "/dev/null/runtime"},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.variable);
        TempDir folder;
        folder.write("bundle/main.js", kOnePageLoadScript);
        GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"},
                         {{run.variable, run.value}});
        EXPECT_EQ(game.waitForExit(std::chrono::seconds(90)), 0) << game.output();
        EXPECT_NE(game.output().find("WebView: WebKit's sandbox cannot start here (bwrap: "), std::string::npos)
            << game.output();
        EXPECT_NE(game.output().find(run.value), std::string::npos) << game.output();
        EXPECT_NE(game.output().find("JS: page failed http://127.0.0.1:9/news.html"), std::string::npos)
            << game.output();
    }
}

} // namespace
} // namespace qf::test
