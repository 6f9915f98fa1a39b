// Videos in the running game, read back from its screenshot, headless and in a window: a player's
// picture is drawn over the frame at the upright box of its node's corners (a turned player's too),
// and not at all while an ancestor of its node is hidden.

#include "platform/GameProcess.h"
#include "renderer/Image.h"
#include "support/PixelAssertions.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "ui/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qf::test {
namespace {

// A green scene of 960 × 640 with three players of a blue movie, each 160 × 80: upright at (100, 400)
// (window pixels 100 to 260 across, 160 to 240 down), under a hidden parent at (400, 400), and turned
// a quarter around (800, 200) (upright, window pixels 760 to 840 across, 360 to 520 down).
const char* const kPlayersScript = R"(
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({ r: 0, g: 255, b: 0, a: 255 });
scene.addChild(backdrop);
var playing = 0;
function player(parent, x, y, anchor) {
  var p = qfui.VideoPlayer.create();
  p.setAnchorPoint(anchor, anchor);
  p.setContentSize(160, 80);
  p.setPosition(x, y);
  p.addEventListener(function (sender, event) {
    if (event === 0 && ++playing === 3) { log('all playing'); }
  });
  parent.addChild(p);
  p.setFileName('res/blue.ogv');
  p.play();
  return p;
}
player(scene, 100, 400, 0);
var hidden = new qf.Node();
hidden.setVisible(false);
scene.addChild(hidden);
player(hidden, 400, 400, 0);
player(scene, 800, 200, 0.5).setRotation(90);
qf.Director.getInstance().runWithScene(scene);
)";

bool isBlueRgb(uint32_t rgb)
{
    return (rgb >> 16) < 40 && ((rgb >> 8) & 0xff) < 40 && (rgb & 0xff) > 200;
}

class VideoPlayerGame : public ::testing::TestWithParam<bool> {};

TEST_P(VideoPlayerGame, PicturesAreDrawnAtTheUprightBoxesOfNodesThatAreDrawn)
{
    const bool window = GetParam();
    if (window && !ensureXDisplay()) {
        GTEST_SKIP() << "no X server (Xvfb) for the window";
    }
    if (!canEncode(ClipFormat::OggTheoraVorbis)) {
        GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
    }
    TempDir folder;
    folder.write("bundle/main.js", kPlayersScript);
    ClipRecipe recipe;
    recipe.seconds = 30.0;
    std::string error;
    ASSERT_TRUE(makeClip(folder.write("bundle/res/blue.ogv", ""), recipe, &error)) << error;
    // Six seconds of frames at the display's pace: the movies play well before.
    const std::string screenshot = folder.path() + "frame.png";
    std::vector<std::string> arguments = {"--bundle",     folder.path() + "bundle", "--frames", "360",
                                          "--screenshot", screenshot,               "--timeout", "120"};
    if (!window) {
        arguments.push_back("--headless");
    }
    const GameRun run = runGame(folder, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    ASSERT_NE(run.output.find("JS: all playing"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(image.initWithImageFile(screenshot));
    ASSERT_EQ(image.getWidth(), 960);
    const struct {
        const char* what;
        int x;
        int y;
        bool video;
    } probes[] = {
        {"the upright player's centre", 180, 200, true},
        {"inside the upright player's corner", 105, 235, true},
        {"beside the upright player", 280, 200, false},
        {"the hidden player's centre", 480, 200, false},
        {"the turned player's centre", 800, 440, true},
        {"the turned player's upright box, above its unturned one", 800, 375, true},
        {"the unturned box, beside the turned one", 730, 440, false},
    };
    for (const auto& probe : probes) {
        const uint32_t rgb = rgbAt(image, probe.x, probe.y);
        EXPECT_EQ(isBlueRgb(rgb), probe.video) << probe.what << ": " << std::hex << rgb;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, VideoPlayerGame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InAWindow" : "Headless");
                         });

} // namespace
} // namespace qf::test
