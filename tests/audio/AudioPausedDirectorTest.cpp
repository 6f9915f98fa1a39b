// A sound played while the director is paused (a pause menu's click, a "paused" jingle, its music)
// starts at the end of the frame it is played in, as it does while the game runs: the pause stops
// the game's clock, not its sound. One whose file was not decoded yet starts as soon as its first
// buffers are, with the other sounds of its frame, without waiting for another frame (a paused
// director draws four a second). The frames run as the game's do, through the director.

#include "AudioScriptFixture.h"

#include "platform/ios/MainQueue.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

struct Kind {
    const char* name;
    // More than 1 MiB of decoded sound: it streams. Else one buffer, started from its first part
    // when it is not preloaded.
    bool streamed;
    bool preloaded;
};

const Kind kKinds[] = {
    {"one buffer", false, false},
    {"streamed", true, false},
    {"preloaded", false, true},
};

class AudioPausedDirectorTest : public AudioScriptFixture {
protected:
    void SetUp() override
    {
        AudioScriptFixture::SetUp();
        // Every frame is 0.02 s of the game's clock, however fast it is drawn.
        director->setFixedDeltaTime(0.02f);
    }

    void TearDown() override
    {
        director->resume();
        AudioScriptFixture::TearDown();
    }

    std::string write(const Kind& kind)
    {
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // 1.15 MB of stereo at 192 kHz; or 3 s of mono at 44.1 kHz, far longer than its first part.
        spec.sampleRate = kind.streamed ? 192000 : 44100;
        spec.channels = kind.streamed ? 2 : 1;
        spec.seconds = kind.streamed ? 1.5 : 3.0;
        const std::string path = documents.path() + kind.name + std::string(".wav");
        EXPECT_TRUE(writeTone(path, spec));
        return path;
    }

    // Frames through the director, 10 ms apart, for that long.
    void framesFor(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runFrames(1);
        }
    }

    // Frames until the id's state is not 0 (its file still decoding), at most seconds long.
    void framesWhileStarting(double seconds)
    {
        directorFramesUntil([&] { return json("jsb.AudioEngine.getState(id)") != "0"; }, seconds);
    }
};

TEST_F(AudioPausedDirectorTest, ASoundStartsInTheFrameItIsPlayedPausedOrNot)
{
    for (const Kind& kind : kKinds) {
        for (const bool paused : {false, true}) {
            const std::string name = std::string(kind.name) + (paused ? ", paused" : ", running");
            eval("var path = '" + write(kind) + "'; var loaded = false;");
            if (kind.preloaded) {
                // Answered through the game's clock: before the pause.
                eval("jsb.AudioEngine.preload(path, function (ok) { loaded = ok; });");
                ASSERT_TRUE(runFramesUntil([&] { return json("loaded") == "true"; }, 5.0)) << name;
            }
            if (paused) {
                eval("qf.Director.getInstance().pause();");
            }
            eval("var id = jsb.AudioEngine.play2d(path, true, 0.2);");
            runFrames(1);
            // A sound whose file is ready starts in that frame; another as soon as it is decoded.
            if (!kind.preloaded) {
                framesWhileStarting(5.0);
            }
            EXPECT_EQ(json("jsb.AudioEngine.getState(id)"), "1") << name;
            // It plays on, past the first part it may have started from: not stopped (it would read
            // its whole length), not held at 0.
            framesFor(0.6);
            EXPECT_EQ(json("[jsb.AudioEngine.getState(id), jsb.AudioEngine.getCurrentTime(id) > 0.4,"
                           " jsb.AudioEngine.getCurrentTime(id) < 1.4]"),
                      "[1,true,true]")
                << name << ": " << json("jsb.AudioEngine.getCurrentTime(id)");
            eval("jsb.AudioEngine.stopAll(); jsb.AudioEngine.uncacheAll(); qf.Director.getInstance().resume();");
        }
    }
}

// Sounds whose file was not decoded yet, alone or with a preloaded one in their frame: once the
// frame has ended they start as soon as they are decoded, on the main thread's queue of work, with
// no further frame (none would come for a quarter of a second while paused). The preloaded one
// waits for them only that long, and they start together.
TEST_F(AudioPausedDirectorTest, SoundsNotDecodedYetStartWithoutAnotherFrame)
{
    struct Row {
        const char* name;
        std::vector<Kind> sounds;
    };
    const Row rows[] = {
        {"one buffer", {kKinds[0]}},
        {"streamed", {kKinds[1]}},
        {"one buffer and a preloaded one", {kKinds[0], kKinds[2]}},
        {"streamed, one buffer and a preloaded one", {kKinds[1], kKinds[0], kKinds[2]}},
    };
    for (const Row& row : rows) {
        for (const bool paused : {true, false}) {
            const std::string name = std::string(row.name) + (paused ? ", paused" : ", running");
            eval("var ids = []; var paths = [];");
            for (const Kind& kind : row.sounds) {
                eval("paths.push('" + write(kind) + "');");
                if (kind.preloaded) {
                    eval("var loaded = false; jsb.AudioEngine.preload(paths[paths.length - 1],"
                         " function (ok) { loaded = ok; });");
                    ASSERT_TRUE(runFramesUntil([&] { return json("loaded") == "true"; }, 5.0)) << name;
                }
            }
            if (paused) {
                eval("qf.Director.getInstance().pause();");
            }
            // Played in one frame, which then ends.
            eval("paths.forEach(function (path) { ids.push(jsb.AudioEngine.play2d(path, true, 0.2)); });");
            runFrames(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            auto states = [&] { return json("ids.map(function (id) { return jsb.AudioEngine.getState(id); })"); };
            const std::string playing = json("ids.map(function () { return 1; })");
            while (states() != playing && std::chrono::steady_clock::now() < deadline) {
                MainQueue::waitForWork(deadline);
                MainQueue::drain();
            }
            EXPECT_EQ(states(), playing) << name;
            // Together: the same sample at one instant (read again until no mixing step fell within
            // the reading), whatever each waited for.
            if (row.sounds.size() > 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                eval("var times = [], again = [];"
                     "function read() { return ids.map(function (id) { return jsb.AudioEngine.getCurrentTime(id); }); }"
                     "for (var i = 0; i < 200 && (i === 0 || String(times) !== String(again)); ++i) {"
                     "  times = again.length ? again : read(); again = read(); }");
                EXPECT_EQ(json("times.every(function (t) { return t > 0; }) &&"
                               " Math.max.apply(null, times) - Math.min.apply(null, times) < 0.001"),
                          "true")
                    << name << ": " << json("times");
            }
            eval("jsb.AudioEngine.stopAll(); jsb.AudioEngine.uncacheAll(); qf.Director.getInstance().resume();");
        }
    }
}

} // namespace
} // namespace qf::test
