// What the game gives a sound in the frame it plays it, before the sound has started (its file is
// still decoding), is kept and applied when it starts: a pause, a resume, a seek.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr int kInitializing = static_cast<int>(AudioEngine::AudioState::INITIALIZING);
constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);
constexpr int kPaused = static_cast<int>(AudioEngine::AudioState::PAUSED);

struct Kind {
    const char* name;
    bool streamed;
};

class AudioEngineStartingSoundTest : public AudioTest, public ::testing::WithParamInterface<Kind> {
protected:
    // A file not decoded yet, so that its play starts later: 2 s from one buffer, or 1.5 s streamed.
    std::string freshSound() { return GetParam().streamed ? streamedTone() : wavTone("tone.wav", 2.0); }
    double length() const { return GetParam().streamed ? 1.5 : 2.0; }
};

TEST_P(AudioEngineStartingSoundTest, PausedInItsFirstFrameItStartsPausedAtTheStart)
{
    const int audioID = AudioEngine::play2d(freshSound(), true);
    ASSERT_EQ(AudioEngine::getState(audioID), kInitializing);
    AudioEngine::pause(audioID);
    EXPECT_EQ(AudioEngine::getState(audioID), kPaused);
    runFramesFor(0.6);
    EXPECT_EQ(AudioEngine::getState(audioID), kPaused);
    EXPECT_LT(AudioEngine::getCurrentTime(audioID), 0.01f);

    AudioEngine::resume(audioID);
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    runFramesFor(0.5);
    EXPECT_GT(AudioEngine::getCurrentTime(audioID), 0.2f);
}

// pauseAll, as on going to the background right after a play, and resumeAll on coming back.
TEST_P(AudioEngineStartingSoundTest, PauseAllRightAfterAPlayHolds)
{
    const int audioID = AudioEngine::play2d(freshSound());
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    AudioEngine::pauseAll();
    runFramesFor(length() + 0.3);
    EXPECT_FALSE(finished);
    EXPECT_EQ(AudioEngine::getState(audioID), kPaused);
    AudioEngine::resumeAll();
    EXPECT_TRUE(runFramesUntil([&] { return finished; }, length() + 2.0));
}

TEST_P(AudioEngineStartingSoundTest, SoughtInItsFirstFrameItStartsThere)
{
    const int audioID = AudioEngine::play2d(freshSound());
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 1.0f));
    EXPECT_EQ(AudioEngine::getCurrentTime(audioID), 1.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(audioID, -1.0f));
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    const auto started = Clock::now();
    EXPECT_GE(AudioEngine::getCurrentTime(audioID), 1.0f);
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 3.0));
    // What is left after the time given, not the whole sound.
    const double played = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_LT(played, length() - 1.0 + 0.35);
}

// A time given while it waits paused, before its start or after, is the time it reads and the one it
// resumes at.
TEST_P(AudioEngineStartingSoundTest, PausedInItsFirstFrameItReadsTheTimeItWasGiven)
{
    const int audioID = AudioEngine::play2d(freshSound());
    AudioEngine::pause(audioID);
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 0.5f));
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getDuration(audioID) > 0.0f; }, 3.0));
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(audioID), 0.5f);
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 0.75f));
    runFramesFor(0.3);
    EXPECT_EQ(AudioEngine::getState(audioID), kPaused);
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(audioID), 0.75f);

    AudioEngine::resume(audioID);
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    EXPECT_GE(AudioEngine::getCurrentTime(audioID), 0.75f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AudioEngineStartingSoundTest,
                         ::testing::Values(Kind{"OneBuffer", false}, Kind{"Streamed", true}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
