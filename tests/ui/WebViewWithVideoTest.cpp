// A web view and a video player started close together, in both orders and at several delays: the
// first web page opens WebKit's libraries while GStreamer's threads load their plugins, and the
// game must never hang on it. Each case is a game of its own (WebKit is opened once per process);
// the cases run side by side.

#include "platform/GameProcess.h"
#include "ui/WebViewTestSupport.h"
#include "ui/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// FIRST, SECOND and DELAY are defined before it. The game ends once the page has finished and the
// video has played.
const char* const kGameScript = R"(
var scene = new qf.Scene();
scene.init();
var waiting = 2;
function done(what) {
  log(what);
  if (--waiting === 0) { close(); }
}
var starts = {
  video: function () {
    var video = qfui.VideoPlayer.create();
    video.setAnchorPoint(0, 0);
    video.setContentSize(320, 180);
    video.setPosition(20, 20);
    scene.addChild(video);
    var played = false;
    video.addEventListener(function (sender, event) {
      if (event === 0 && !played) { played = true; done('video played'); }
    });
    video.setFileName('clip.ogv');
    video.play();
  },
  page: function () {
    var page = qfui.WebView.create();
    page.setAnchorPoint(0, 0);
    page.setContentSize(300, 200);
    page.setPosition(400, 300);
    page.setOnDidFinishLoading(function () { done('page finished'); });
    page.setOnDidFailLoading(function (sender, url) { log('page failed ' + url); close(); });
    page.loadHTMLString("<html><body style='background:#0f0'>news</body></html>", '');
    scene.addChild(page);
  }
};
starts[FIRST]();
if (DELAY === 0) { starts[SECOND](); } else { scene.scheduleOnce(starts[SECOND], DELAY); }
qf.Director.getInstance().runWithScene(scene);
)";

struct Start {
    const char* first;
    const char* second;
    double delay;
};

TEST(WebViewWithVideoTest, AWebViewMadeWhileAVideoLoadsOrPlaysNeverHangsTheGame)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    if (!canEncode(ClipFormat::OggTheoraVorbis)) {
        GTEST_SKIP() << "GStreamer cannot encode Theora and Vorbis here";
    }
    TempDir clipFolder;
    ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 180;
    recipe.seconds = 2.0;
    std::string error;
    const std::string clip = clipFolder.path() + "clip.ogv";
    ASSERT_TRUE(makeClip(clip, recipe, &error)) << error;
    std::string clipBytes;
    {
        std::ifstream file(clip, std::ios::binary);
        clipBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Delay 0: the same frame (an intro video and a news page); the others land while the video's
    // threads are still finding and loading their plugins, or once it plays.
    const Start starts[] = {
        {"video", "page", 0.0}, {"video", "page", 0.05}, {"video", "page", 0.3},
        {"page", "video", 0.0}, {"page", "video", 0.05}, {"page", "video", 0.3},
    };
    std::vector<std::unique_ptr<TempDir>> folders;
    std::vector<std::unique_ptr<GameProcess>> games;
    for (const Start& start : starts) {
        folders.push_back(std::make_unique<TempDir>());
        const TempDir& folder = *folders.back();
        folder.write("bundle/clip.ogv", clipBytes);
        folder.write("bundle/main.js", std::string("var FIRST = '") + start.first + "', SECOND = '" + start.second
                                           + "', DELAY = " + std::to_string(start.delay) + ";\n" + kGameScript);
        games.push_back(std::make_unique<GameProcess>(
            folder, std::vector<std::string>{"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"}));
    }
    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(std::string(starts[i].first) + " then " + starts[i].second + " after "
                     + std::to_string(starts[i].delay) + " s");
        EXPECT_EQ(games[i]->waitForExit(std::chrono::seconds(90)), 0) << games[i]->output();
        const std::string output = games[i]->output();
        EXPECT_NE(output.find("JS: page finished"), std::string::npos) << output;
        EXPECT_NE(output.find("JS: video played"), std::string::npos) << output;
    }
}

} // namespace
} // namespace qf::test
