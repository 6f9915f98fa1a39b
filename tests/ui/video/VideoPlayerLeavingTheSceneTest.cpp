// A player that leaves the scene lets its movie's pipeline go at once, although its script object
// keeps the node until the collector runs (here, until the script lets go of it): the threads and
// descriptors come back without a collection, whichever way the player left. Added again, it loads
// its source anew and plays it on request.

#include "ui/video/VideoTestSupport.h"

#include "platform/ios/video/MoviePipeline.h"
#include "support/ProcessResources.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A few threads and descriptors may come and go beside the player's (the script machine starts
// threads of its own when it first compiles); a pipeline holds some seven of each.
constexpr int kThreadsAside = 4;
constexpr int kDescriptorsAside = 3;

// Descriptors other than those on /proc and /sys, which WebKit's memory monitor (started by any web
// view test before in the same process) opens and keeps.
int descriptorsOutsideProc()
{
    const std::vector<std::string> targets = openDescriptors();
    return static_cast<int>(std::count_if(targets.begin(), targets.end(), [](const std::string& target) {
        return target.compare(0, 6, "/proc/") != 0 && target.compare(0, 5, "/sys/") != 0;
    }));
}

struct LeavingCase {
    const char* way;
    // Script run with `player` in `holder`, which sits in the running scene (runningScene()).
    const char* leave;
    const char* comeBack;
};

const LeavingCase kWaysToLeave[] = {
    {"removed", "player.removeFromParent();", "holder.addChild(player);"},
    {"removed without cleanup", "player.removeFromParent(false);", "holder.addChild(player);"},
    {"its parent removed", "holder.removeFromParent();", "runningScene().addChild(holder);"},
    {"the scene replaced", "qf.Director.getInstance().replaceScene(new qf.Scene());",
     "holder.removeFromParent(); runningScene().addChild(holder);"},
};

class VideoPlayerLeavingTheSceneTest : public VideoPlayerTest {
protected:
    // GLib keeps a few idle threads of GStreamer's task pools for later tasks; here none are kept,
    // so that the threads counted are those that pipelines hold.
    void SetUp() override
    {
        VideoPlayerTest::SetUp();
        _idleThreadsKept = g_thread_pool_get_max_unused_threads();
        g_thread_pool_set_max_unused_threads(0);
    }

    void TearDown() override
    {
        VideoPlayerTest::TearDown();
        g_thread_pool_set_max_unused_threads(_idleThreadsKept);
    }

    // Plays the clip once in a player that is then released and collected, so that what GStreamer
    // starts once per process is running before anything is counted.
    void warmUp(const std::string& path)
    {
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        player->setFileName(path);
        player->play();
        ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
        dropPlayer(player);
        players.clear();
        player->release();
        collectGarbage();
        ASSERT_TRUE(runUntil([] { return video::MoviePipeline::liveCount() == 0; }));
        // A pool thread waits half a second for another task of its pool before it ends.
        runUntil([] { return false; }, 1.5);
    }

    static std::string eventsHeard() { return json("events"); }
    static bool heard(int event) { return json("events.indexOf(" + std::to_string(event) + ") >= 0") == "true"; }

    // The script's player of the clip, in a holder in the running scene, loaded and playing.
    void startPlaying(const std::string& path)
    {
        eval("function runningScene() { return qf.Director.getInstance().getRunningScene(); }"
             "var events = []; var holder = new qf.Node(); runningScene().addChild(holder);"
             "var player = qfui.VideoPlayer.create(); player.setContentSize({width: 160, height: 120});"
             "holder.addChild(player);"
             "player.addEventListener(function (sender, event) { events.push(event); });"
             "player.setFileName('" + path + "');");
        ASSERT_TRUE(runUntil([] { return heard(kReady); })) << eventsHeard();
        eval("player.play();");
        ASSERT_TRUE(runUntil([] { return heard(kPlaying); })) << eventsHeard();
        EXPECT_EQ(video::MoviePipeline::liveCount(), 1);
    }

private:
    int _idleThreadsKept = 0;
};

TEST_F(VideoPlayerLeavingTheSceneTest, ThePipelineGoesWithoutACollectionAndThePlayerAddedAgainPlaysAgain)
{
    ClipRecipe recipe;
    recipe.seconds = 1.0;
    const std::string path = clip("level.ogv", recipe);
    warmUp(path);
    const int threadsBefore = threadCount();
    const int descriptorsBefore = descriptorsOutsideProc();

    for (const LeavingCase& testCase : kWaysToLeave) {
        SCOPED_TRACE(testCase.way);
        startPlaying(path);
        const int threadsPlaying = threadCount();
        const int descriptorsPlaying = descriptorsOutsideProc();
        eval(testCase.leave);
        int threads = 0;
        int descriptors = 0;
        const bool released = runUntil(
            [&] {
                threads = threadCount();
                descriptors = descriptorsOutsideProc();
                return video::MoviePipeline::liveCount() == 0 && threads <= threadsBefore + kThreadsAside
                       && descriptors <= descriptorsBefore + kDescriptorsAside;
            },
            10.0);
        EXPECT_TRUE(released) << video::MoviePipeline::liveCount() << " pipelines, " << threads << " threads ("
                              << threadsBefore << " before, " << threadsPlaying << " playing), " << descriptors
                              << " descriptors (" << descriptorsBefore << " before, " << descriptorsPlaying
                              << " playing)";

        eval("events = [];");
        eval(testCase.comeBack);
        ASSERT_TRUE(runUntil([] { return heard(kReady); })) << eventsHeard();
        EXPECT_EQ(json("player.getFileName()"), "\"" + path + "\"");
        eval("player.play();");
        ASSERT_TRUE(runUntil([] { return heard(kCompleted); })) << eventsHeard();
        EXPECT_EQ(eventsHeard(), "[4,6,0,3]");

        eval("holder.removeFromParent(); player.addEventListener(null);"
             "player = undefined; holder = undefined; events = undefined;");
        ASSERT_TRUE(runUntil([] { return video::MoviePipeline::liveCount() == 0; }));
    }
}

} // namespace
} // namespace qf::test
