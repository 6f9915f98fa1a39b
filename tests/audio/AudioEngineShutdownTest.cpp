#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

using AudioEngineShutdownTest = AudioTest;

// Ending the engine while refill threads stream and decoding tasks run or wait stops and joins all
// of them before the caches they read are freed, and returns promptly.
TEST_F(AudioEngineShutdownTest, EndJoinsPlayersRefillThreadsAndDecodingTasks)
{
    std::vector<std::string> streamed;
    std::vector<std::string> waiting;
    for (int index = 0; index < 6; ++index) {
        streamed.push_back(streamedTone("stream" + std::to_string(index) + ".wav"));
    }
    for (int index = 0; index < 16; ++index) {
        ToneSpec spec;
        spec.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        spec.channels = 2;
        spec.seconds = 5.0;
        waiting.push_back(tone("queued" + std::to_string(index) + ".ogg", spec));
    }
    for (const std::string& path : streamed) {
        ASSERT_NE(AudioEngine::play2d(path, true), AudioEngine::INVALID_ID);
    }
    runFramesFor(0.3);
    for (const std::string& path : waiting) {
        AudioEngine::play2d(path);
    }
    for (int round = 0; round < 2; ++round) {
        const auto start = Clock::now();
        AudioEngine::end();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
        EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
        // A new engine starts over.
        EXPECT_EQ(AudioEngine::play2d(streamed[0]), 0);
        for (const std::string& path : waiting) {
            AudioEngine::preload(path);
        }
    }
}

// Ids restart at 0 with a new back end: the start report of an old sound, still queued for the main
// thread, must not mark the new id 0 as playing.
TEST_F(AudioEngineShutdownTest, IdsOfAnEndedEngineNeverReachTheNextOne)
{
    const std::string path = wavTone("tone.wav", 1.0);
    bool loaded = false;
    AudioEngine::preload(path, [&](bool result) { loaded = result; });
    ASSERT_TRUE(runFramesUntil([&] { return loaded; }, 3.0));
    // Starts inside play2d and queues its "playing" report.
    ASSERT_EQ(AudioEngine::play2d(path), 0);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getState(0), -1);

    ::testing::internal::CaptureStdout();
    ASSERT_EQ(AudioEngine::play2d(folder.write("broken.ogg", "never decodes")), 0);
    runFrame(0.001f);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(AudioEngine::getState(0), static_cast<int>(AudioEngine::AudioState::INITIALIZING));
}

// Restarting the director ends the engine (the scheduler drops the engine's update, and the game
// that set the callbacks starts over); the engine works again afterwards.
TEST_F(AudioEngineShutdownTest, DirectorRestartEndsTheEngine)
{
    // A director with a view, as in the game, sends its events.
    director->getEventDispatcher()->setEnabled(true);
    const std::string path = wavTone("tone.wav", 0.2);
    const int before = AudioEngine::play2d(path, true);
    ASSERT_NE(before, AudioEngine::INVALID_ID);
    bool beforeFinished = false;
    AudioEngine::setFinishCallback(before, [&](int, const std::string&) { beforeFinished = true; });
    director->restart();
    director->mainLoop();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);

    const int after = AudioEngine::play2d(path);
    EXPECT_EQ(after, 0);
    bool afterFinished = false;
    AudioEngine::setFinishCallback(after, [&](int, const std::string&) { afterFinished = true; });
    EXPECT_TRUE(runFramesUntil([&] { return afterFinished; }, 3.0)) << "the update runs after the restart";
    EXPECT_FALSE(beforeFinished);
}

} // namespace
} // namespace qf::test
