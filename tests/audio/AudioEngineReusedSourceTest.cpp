// A sound that starts on a source an earlier sound played to its end behaves as one on a new source:
// paused in the frame of its play, it holds, silent, until resumed.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);
constexpr int kPaused = static_cast<int>(AudioEngine::AudioState::PAUSED);

// More plays than the engine has sources, so that every source has ended a sound.
constexpr int kEarlierPlays = 30;
constexpr int kPlaysAtOnce = 10;

struct ReuseCase {
    const char* name;
    bool streamed;
    bool pauseAll;
};

class AudioEngineReusedSourceTest : public AudioTest, public ::testing::WithParamInterface<ReuseCase> {
protected:
    // Short effects, a few at a time, each played to its end.
    void playEffectsToTheirEnd()
    {
        const std::string effect = wavTone("effect.wav", 0.05);
        for (int played = 0; played < kEarlierPlays; played += kPlaysAtOnce) {
            int ended = 0;
            for (int index = 0; index < kPlaysAtOnce; ++index) {
                const int audioID = AudioEngine::play2d(effect);
                ASSERT_NE(audioID, AudioEngine::INVALID_ID);
                AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { ++ended; });
            }
            ASSERT_TRUE(runFramesUntil([&] { return ended == kPlaysAtOnce; }, 5.0));
        }
    }

    void pause(int audioID) const
    {
        if (GetParam().pauseAll) {
            AudioEngine::pauseAll();
        } else {
            AudioEngine::pause(audioID);
        }
    }

    void resume(int audioID) const
    {
        if (GetParam().pauseAll) {
            AudioEngine::resumeAll();
        } else {
            AudioEngine::resume(audioID);
        }
    }
};

TEST_P(AudioEngineReusedSourceTest, PausedInTheFrameOfItsPlayItHolds)
{
    playEffectsToTheirEnd();
    // A file not played before, so that the pause comes before the sound has started.
    const double length = GetParam().streamed ? 1.5 : 2.0;
    const std::string voice = GetParam().streamed ? streamedTone("voice.wav") : wavTone("voice.wav", length);
    const int audioID = AudioEngine::play2d(voice);
    ASSERT_NE(audioID, AudioEngine::INVALID_ID);
    int finishes = 0;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { ++finishes; });
    pause(audioID);

    runFramesFor(length + 0.3);
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(AudioEngine::getState(audioID), kPaused);
    EXPECT_LT(AudioEngine::getCurrentTime(audioID), 0.01f);

    resume(audioID);
    EXPECT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    EXPECT_TRUE(runFramesUntil([&] { return finishes > 0; }, length + 3.0));
    runFramesFor(0.2);
    EXPECT_EQ(finishes, 1);
}

const ReuseCase kReuseCases[] = {
    {"OneBufferPause", false, false},
    {"OneBufferPauseAll", false, true},
    {"StreamedPause", true, false},
    {"StreamedPauseAll", true, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, AudioEngineReusedSourceTest, ::testing::ValuesIn(kReuseCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
