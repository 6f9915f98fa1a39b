// Where a running game shows a video, a web page and an edit box's field while it is edited, headless
// and in a window: at the upright box of their node's four corners, however the node is moved,
// scaled, turned, skewed or flipped. Read back from the game's screenshot and, in a window, where
// the page's own X window lies (it is not in the game's frame there).

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/PixelAssertions.h"
#include "support/TempDir.h"
#include "ui/WebViewTestSupport.h"
#include "ui/video/VideoTestSupport.h"

#include <gtest/gtest.h>

// Last: Xlib defines None, Status and Bool, names that C++ headers use.
#include "ui/GameWindows.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>

namespace qf::test {
namespace {

// A black scene of 960 × 640 with three nodes of 120 × 60 anchored at their centres, each in a plain
// parent at the middle of its third of the screen (window pixels 160, 480 and 800 across, 320 down):
// a video player of a blue movie, a web view of a green page and an edit box with a red text of full
// blocks, so large that the field is red all over while edited (but for its side margins). The box
// is opened by a tap at its centre (touches take the view's coordinates, y down). PLACE is where the
// placement's script goes, with node and parent.
const char* const kScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 0, b: 0, a: 255 });
scene.addChild(backdrop);
var shown = 0;
function shows(what) {
  log(what + ' shows');
  if (++shown === 3) { log('all show'); }
}
function place(node, column) {
  var parent = new qf.Node();
  parent.setPosition(160 + 320 * column, 320);
  scene.addChild(parent);
  node.setAnchorPoint(0.5, 0.5);
  node.setContentSize(120, 60);
  parent.addChild(node);
  PLACE
  return node;
}
var video = place(qfui.VideoPlayer.create(), 0);
var playing = false;
video.addEventListener(function (sender, event) {
  if (event === 0 && !playing) { playing = true; shows('video'); }
});
video.setFileName('res/blue.ogv');
video.play();
var page = place(qfui.WebView.create(), 1);
page.setOnDidFinishLoading(function () { shows('page'); });
page.loadHTMLString("<html><body style='margin:0;background:#00ff00'></body></html>", '');
var background = new qfui.Scale9Sprite();
background.init();
var box = place(qfui.EditBox.create({ width: 120, height: 60 }, background), 2);
box.setFontColor({ r: 255, g: 0, b: 0 });
box.setFont('', 200);
box.setString('\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588');
box.setDelegate({ editBoxEditingDidBegin: function () { shows('field'); } });
var director = qf.Director.getInstance();
var frames = 0;
director.getEventDispatcher().addCustomListener('director_after_draw', function () {
  if (++frames !== 2) { return; }
  var centre = box.convertToWorldSpace({ x: 60, y: 30 });
  var touch = new qf.Touch();
  touch.setTouchInfo(1, centre.x, director.getWinSize().height - centre.y);
  [0, 2].forEach(function (code) {
    var event = new qf.EventTouch();
    event.setEventCode(code);
    event.setTouches([touch]);
    director.getEventDispatcher().dispatchEvent(event);
  });
});
director.runWithScene(scene);
)";

struct Placement {
    const char* name;
    // Script placing node (and its parent).
    const char* script;
    // The upright box's centre from the parent's, and its half sides, in window pixels (y down).
    float dx;
    float dy;
    float halfWidth;
    float halfHeight;
};

// Turned by 45°, the box spans 90 × √½ each way; skewed by −20° (its top leaning left, so that its
// lower-left and upper-right corners are not its outermost) it leans 30 × tan 20° each way.
const float kTurned45 = 90.0f * std::sqrt(0.5f);
const float kSkewedHalfWidth = 60.0f + 30.0f * std::tan(20.0f * 3.14159265f / 180.0f);

const Placement kPlacements[] = {
    {"Upright", "", 0.0f, 0.0f, 60.0f, 30.0f},
    {"Moved", "node.setPosition(30, 40);", 30.0f, -40.0f, 60.0f, 30.0f},
    {"Scaled", "node.setScale(1.5);", 0.0f, 0.0f, 90.0f, 45.0f},
    {"TurnedAQuarter", "node.setRotation(90);", 0.0f, 0.0f, 30.0f, 60.0f},
    {"TurnedAHalf", "node.setRotation(180);", 0.0f, 0.0f, 60.0f, 30.0f},
    {"TurnedBy45Degrees", "node.setRotation(45);", 0.0f, 0.0f, kTurned45, kTurned45},
    {"Skewed", "node.setSkewX(-20);", 0.0f, 0.0f, kSkewedHalfWidth, 30.0f},
    {"FlippedAcross", "node.setScaleX(-1);", 0.0f, 0.0f, 60.0f, 30.0f},
    {"FlippedUpsideDown", "node.setScaleY(-1);", 0.0f, 0.0f, 60.0f, 30.0f},
    {"UnderAScaledParent", "parent.setScale(2);", 0.0f, 0.0f, 120.0f, 60.0f},
};

struct Kind {
    const char* what;
    float column;
    uint32_t rgb;
};

const Kind kVideo = {"the video", 160.0f, 0x0000ffu};
const Kind kPage = {"the web page", 480.0f, 0x00ff00u};
const Kind kField = {"the edit field", 800.0f, 0xff0000u};
const uint32_t kBackdrop = 0x000000u;

// Each channel within 40 of the colour's (a movie's colours pass through YUV).
bool looksLike(uint32_t rgb, uint32_t colour)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((rgb >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) > 40) {
            return false;
        }
    }
    return true;
}

// Probes 9 pixels inside each corner and each side of the kind's box (past the field's side
// margins), at its centre, and 3 pixels outside each side.
void expectShownAtItsBox(const Image& image, const Kind& kind, const Placement& placement)
{
    const float centreX = kind.column + placement.dx;
    const float centreY = 320.0f + placement.dy;
    const float insideX = placement.halfWidth - 9.0f;
    const float insideY = placement.halfHeight - 9.0f;
    const float outsideX = placement.halfWidth + 3.0f;
    const float outsideY = placement.halfHeight + 3.0f;
    const struct {
        float x;
        float y;
        bool inside;
    } probes[] = {
        {0.0f, 0.0f, true},          {-insideX, -insideY, true}, {insideX, -insideY, true}, {-insideX, insideY, true},
        {insideX, insideY, true},    {-insideX, 0.0f, true},     {insideX, 0.0f, true},     {0.0f, -insideY, true},
        {0.0f, insideY, true},       {-outsideX, 0.0f, false},   {outsideX, 0.0f, false},   {0.0f, -outsideY, false},
        {0.0f, outsideY, false},
    };
    for (const auto& probe : probes) {
        const int x = static_cast<int>(std::lround(centreX + probe.x));
        const int y = static_cast<int>(std::lround(centreY + probe.y));
        const uint32_t rgb = rgbAt(image, x, y);
        EXPECT_TRUE(looksLike(rgb, probe.inside ? kind.rgb : kBackdrop))
            << kind.what << " at " << x << ", " << y << (probe.inside ? " (inside)" : " (outside)") << ": "
            << std::hex << rgb;
    }
}

// Whether the page's X window lies at its box (to the pixel) under the game's window, within five
// seconds.
bool pageWindowAtItsBox(const Placement& placement)
{
    Display* display = openDisplayForWalking();
    if (!display) {
        return false;
    }
    const float left = kPage.column + placement.dx - placement.halfWidth;
    const float top = 320.0f + placement.dy - placement.halfHeight;
    const auto near = [](int actual, float expected) { return std::fabs(static_cast<float>(actual) - expected) <= 1.0f; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool found = false;
    do {
        XSync(display, False);
        if (const Window game = findGameWindow(display)) {
            found = findWindow(display, game, [&](Window, const XWindowAttributes& a) {
                        return near(a.x, left) && near(a.y, top) && near(a.width, 2.0f * placement.halfWidth)
                               && near(a.height, 2.0f * placement.halfHeight);
                    }) != 0;
        }
        if (!found) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } while (!found && std::chrono::steady_clock::now() < deadline);
    XCloseDisplay(display);
    return found;
}

class NativeViewPlacementGame : public ::testing::TestWithParam<std::tuple<Placement, bool>> {};

TEST_P(NativeViewPlacementGame, EveryViewShowsAtTheUprightBoxOfItsNodesCorners)
{
    const Placement& placement = std::get<0>(GetParam());
    const bool window = std::get<1>(GetParam());
    ASSERT_TRUE(ensureXDisplay()) << "no X server (Xvfb) for WebKit";
    SKIP_UNLESS_WEB_PAGES_SHOW();
    if (!canEncode(ClipFormat::OggTheoraVorbis)) {
        GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
    }
    TempDir folder;
    std::string script = kScript;
    script.replace(script.find("PLACE"), 5, placement.script);
    folder.write("bundle/main.js", script);
    ClipRecipe recipe;
    recipe.seconds = 30.0;
    std::string error;
    ASSERT_TRUE(makeClip(folder.write("bundle/res/blue.ogv", ""), recipe, &error)) << error;
    // Ten seconds of frames at the display's pace: all three show well before.
    const std::string screenshot = folder.path() + "frame.png";
    std::vector<std::string> arguments = {"--bundle",     folder.path() + "bundle", "--frames",  "600",
                                          "--screenshot", screenshot,               "--timeout", "120"};
    if (!window) {
        arguments.push_back("--headless");
    }
    GameProcess game(folder, arguments);
    ASSERT_TRUE(game.waitForOutput("JS: all show", std::chrono::seconds(90))) << game.output();
    if (window) {
        EXPECT_TRUE(pageWindowAtItsBox(placement)) << "no page window at its box";
    }
    ASSERT_EQ(game.waitForExit(std::chrono::seconds(150)), 0) << game.output();
    Image image;
    ASSERT_TRUE(image.initWithImageFile(screenshot));
    ASSERT_EQ(image.getWidth(), 960);
    expectShownAtItsBox(image, kVideo, placement);
    expectShownAtItsBox(image, kField, placement);
    if (!window) {
        expectShownAtItsBox(image, kPage, placement);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, NativeViewPlacementGame,
                         ::testing::Combine(::testing::ValuesIn(kPlacements), ::testing::Values(false, true)),
                         [](const ::testing::TestParamInfo<std::tuple<Placement, bool>>& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "InAWindow" : "Headless");
                         });

} // namespace
} // namespace qf::test
