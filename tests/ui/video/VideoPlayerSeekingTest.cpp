// A playing movie sought again and again, as a game's scrub bar does, with its pictures drawn every
// frame: GStreamer prints no critical and no warning, and the pictures keep coming.

#include "ui/video/VideoTestSupport.h"

#include <glib.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Every GLib warning and critical of any domain (GStreamer's among them) logged from any thread while
// it lives; other messages go on to GLib's own handler.
class GLibWarningsCaught {
public:
    GLibWarningsCaught() { _previous = g_log_set_default_handler(&GLibWarningsCaught::handle, this); }
    ~GLibWarningsCaught() { g_log_set_default_handler(_previous, nullptr); }
    GLibWarningsCaught(const GLibWarningsCaught&) = delete;
    GLibWarningsCaught& operator=(const GLibWarningsCaught&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }

private:
    static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
    {
        if (!(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
            g_log_default_handler(domain, level, message, nullptr);
            return;
        }
        auto* self = static_cast<GLibWarningsCaught*>(data);
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_lines.push_back(std::string(domain ? domain : "")
                               + (level & G_LOG_LEVEL_CRITICAL ? "-CRITICAL: " : "-WARNING: ")
                               + (message ? message : ""));
    }

    GLogFunc _previous = nullptr;
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

TEST_F(VideoPlayerTest, SeekingAPlayingMovieAgainAndAgainMakesGStreamerSayNothing)
{
    ClipRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.seconds = 4.0;
    recipe.pattern = "ball";
    const std::string path = clip("scrub.ogv", recipe);
    std::vector<int> events;
    VideoPlayer* player = addPlayer(&events, 0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    player->setFileName(path);
    ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
    const video::MoviePlayer* movie = player->getWrapper()->moviePlayer();

    GLibWarningsCaught caught;
    player->play();
    // A seek every 30 to 60 ms (a scrub bar dragged along), to places spread over the clip, for ten
    // seconds; a movie that played to its end plays again.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(10);
    const auto halfway = end - std::chrono::seconds(5);
    auto nextSeek = Clock::now();
    int seeks = 0;
    uint64_t shownByHalfway = 0;
    while (Clock::now() < end) {
        if (Clock::now() < halfway) {
            shownByHalfway = movie->framesShown();
        }
        if (Clock::now() >= nextSeek) {
            player->seekTo(static_cast<float>(std::fmod(seeks * 1.37, 3.6)));
            nextSeek = Clock::now() + std::chrono::milliseconds(30 + (seeks * 7) % 31);
            ++seeks;
        }
        if (has(events, kCompleted)) {
            events.clear();
            player->play();
        }
        drawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    const std::vector<std::string> lines = caught.lines();
    EXPECT_TRUE(lines.empty()) << seeks << " seeks; GLib logged:\n" << testing::PrintToString(lines);
    // Pictures still came in the second half, not only before the first seeks.
    EXPECT_GT(movie->framesShown(), shownByHalfway) << seeks << " seeks";
}

// A time past what GStreamer's positions hold (a script's 1e30 or Infinity) is a time past the end:
// the movie played from there ends at once, without a GStreamer critical or a seek to a negative
// time.
TEST_F(VideoPlayerTest, ATimeBeyondAnyPositionSendsTheMovieToItsEnd)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string path = clip("far.ogv", recipe);
    for (const float seconds : {1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(seconds);
        std::vector<int> events;
        VideoPlayer* player = addPlayer(&events);
        player->setFileName(path);
        ASSERT_TRUE(runUntil([&] { return has(events, kReady); }));
        GLibWarningsCaught caught;
        player->seekTo(seconds);
        player->play();
        ASSERT_TRUE(runUntil([&] { return has(events, kCompleted); }));
        EXPECT_LT(player->getWrapper()->moviePlayer()->framesDecoded(), 10u) << "it played from where it was";
        EXPECT_TRUE(caught.lines().empty()) << testing::PrintToString(caught.lines());
        dropPlayer(player);
    }
}

} // namespace
} // namespace qf::test
