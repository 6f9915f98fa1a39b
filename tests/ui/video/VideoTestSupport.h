#pragma once

// What the video player tests share: clips made with GStreamer's own test sources, the tests' HTTP
// server on 127.0.0.1, and a fixture that puts players
// into the running scene, records their events and runs frames until something happens.

#include "support/LocalHttpServer.h"
#include "ui/UiFixture.h"

#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/video/MoviePlayer.h"
#include "ui/UIVideoViewWrapperIos.h"
#include "ui/VideoPlayer.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

enum class ClipFormat { OggTheoraVorbis, WebmVp8, Mp4H264 };

struct ClipRecipe {
    ClipFormat format = ClipFormat::OggTheoraVorbis;
    int width = 160;
    int height = 120;
    int framesPerSecond = 30;
    double seconds = 1.0;
    // videotestsrc's pattern ("blue", "smpte", ...).
    std::string pattern = "blue";
    bool withSound = true;
};

// Whether this system's GStreamer can encode the format.
bool canEncode(ClipFormat format);
// Encodes the clip into path; false (with the reason in *error) when GStreamer failed.
bool makeClip(const std::string& path, const ClipRecipe& recipe, std::string* error);
// The file suffix of the format (".ogv", ".webm", ".mp4").
const char* clipSuffix(ClipFormat format);

using qf::experimental::ui::VideoPlayer;

// The events as the player's callback hears them (VideoPlayer::EventType values).
constexpr int kPlaying = 0;
constexpr int kPaused = 1;
constexpr int kStopped = 2;
constexpr int kCompleted = 3;
constexpr int kMetadata = 4;
constexpr int kClicked = 5;
constexpr int kReady = 6;

class VideoPlayerTest : public UiScriptTest {
protected:
    void TearDown() override;

    // A clip in the documents folder (made once per test); its full path.
    std::string clip(const std::string& name, const ClipRecipe& recipe);
    // A player in the running scene at (x, y) of size w × h (anchor at its lower-left corner),
    // its events appended to *events.
    VideoPlayer* addPlayer(std::vector<int>* events, float x = 40.0f, float y = 40.0f, float w = 160.0f,
                           float h = 120.0f);
    // Takes the player out of the scene, its listener removed (the test's recording ends).
    static void dropPlayer(VideoPlayer* player);
    // Runs frames (a few milliseconds apart, each with the overlay pass, as the platform's view shows
    // them) until done answers true; false after the timeout.
    bool runUntil(const std::function<bool()>& done, double seconds = 15.0);
    // Whether the events hold value.
    static bool has(const std::vector<int>& events, int value);
    // Runs a frame, then the overlay pass that the platform's view runs before showing it.
    void drawFrame();

    std::vector<VideoPlayer*> players;
};

} // namespace qf::test
