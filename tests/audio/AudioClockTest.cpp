// The audio clock as a rhythm game reads it, every frame: getCurrentTime of a sound decoded into one
// buffer and of a streamed one moves with the sound heard, stands where a stream ran dry, and holds
// at the end until the finish callback has come.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

struct Reading {
    int state;
    float time;
};

class AudioClockTest;

struct SoundKind {
    const char* name;
    // Writes the sound in the test's folder, 1.5 s long.
    std::string (AudioClockTest::*make)();
};

void PrintTo(const SoundKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class AudioClockTest : public AudioTest, public ::testing::WithParamInterface<SoundKind> {
public:
    std::string oneBuffer() { return wavTone("one-buffer.wav", 1.5); }
    std::string streamed() { return streamedTone(); }

protected:
    std::string makeSound() { return (this->*GetParam().make)(); }
};

bool becomesPlaying(int audioID)
{
    return runFramesUntil([audioID] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0);
}

// Read every frame from the start: each reading advances, and by steps of a mixing period or so,
// not by the 0.1 s of a stream buffer.
TEST_P(AudioClockTest, TheTimeAdvancesWithTheSoundHeardFrameByFrame)
{
    const int audioID = AudioEngine::play2d(makeSound());
    ASSERT_TRUE(becomesPlaying(audioID));
    std::vector<float> times;
    runFramesUntil(
        [&] {
            times.push_back(AudioEngine::getCurrentTime(audioID));
            return false;
        },
        1.0);
    std::vector<float> steps;
    for (size_t index = 1; index < times.size(); ++index) {
        ASSERT_GE(times[index], times[index - 1]) << "reading " << index;
        if (times[index] > times[index - 1]) {
            steps.push_back(times[index] - times[index - 1]);
        }
    }
    ASSERT_GE(steps.size(), 5u);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_LT(steps[steps.size() / 2], 0.05f) << "the clock moves in steps of a stream buffer";
    const size_t offTheTenths = std::count_if(times.begin(), times.end(), [](float time) {
        return std::fabs(time * 10.0f - std::round(time * 10.0f)) > 0.01f;
    });
    EXPECT_GT(offTheTenths, times.size() / 2);
    EXPECT_GT(times.back(), 0.6f);
    EXPECT_LT(times.back(), 1.5f);
}

// After the last sample is heard and until the finish callback has come, the id reads playing, at
// its end: the time never goes back to 0. In its own callback the id is gone.
TEST_P(AudioClockTest, AnEndedSoundReadsPlayingAtItsEndUntilItsCallback)
{
    const int audioID = AudioEngine::play2d(makeSound());
    ASSERT_TRUE(becomesPlaying(audioID));
    const float duration = AudioEngine::getDuration(audioID);
    Reading inCallback{};
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int id, const std::string&) {
        inCallback = {AudioEngine::getState(id), AudioEngine::getCurrentTime(id)};
        finished = true;
    });
    std::vector<Reading> readings;
    auto read = [&] {
        if (!finished) {
            readings.push_back({AudioEngine::getState(audioID), AudioEngine::getCurrentTime(audioID)});
        }
        return finished;
    };
    ASSERT_TRUE(runFramesUntil([&] { return read() || readings.back().time > duration - 0.2f; }, 3.0));
    ASSERT_FALSE(finished);
    // No frame runs, so no update sees the end: the sound is over and not yet answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    read();
    ASSERT_TRUE(runFramesUntil(read, 3.0));

    for (size_t index = 0; index < readings.size(); ++index) {
        EXPECT_EQ(readings[index].state, kPlaying) << "reading " << index;
        if (index > 0) {
            EXPECT_GE(readings[index].time, readings[index - 1].time) << "reading " << index;
        }
    }
    EXPECT_NEAR(readings.back().time, duration, 1e-3f);
    EXPECT_EQ(inCallback.state, static_cast<int>(AudioEngine::AudioState::ERROR));
    EXPECT_EQ(inCallback.time, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AudioClockTest,
                         ::testing::Values(SoundKind{"OneBuffer", &AudioClockTest::oneBuffer},
                                           SoundKind{"Streamed", &AudioClockTest::streamed}),
                         [](const ::testing::TestParamInfo<SoundKind>& info) { return std::string(info.param.name); });

// Sounds that end in the same update are answered one after the other: in the first one's callback
// the others still read playing at their end, and one it stops is not answered, so that every id
// counts once, as finished or as stopped.
TEST_F(AudioTest, SoundsEndingTogetherReadPlayingUntilTheirOwnCallback)
{
    const std::string path = wavTone("short.wav", 0.3);
    std::vector<int> ids;
    for (int index = 0; index < 3; ++index) {
        ids.push_back(AudioEngine::play2d(path));
        ASSERT_NE(ids.back(), AudioEngine::INVALID_ID);
    }
    std::vector<int> answered;
    std::vector<Reading> othersInFirstCallback;
    int stopped = AudioEngine::INVALID_ID;
    for (int id : ids) {
        AudioEngine::setFinishCallback(id, [&](int finishedID, const std::string&) {
            if (answered.empty()) {
                for (int other : ids) {
                    if (other != finishedID) {
                        othersInFirstCallback.push_back(
                            {AudioEngine::getState(other), AudioEngine::getCurrentTime(other)});
                    }
                }
                stopped = finishedID == ids.back() ? ids.front() : ids.back();
                AudioEngine::stop(stopped);
            }
            answered.push_back(finishedID);
        });
    }
    ASSERT_TRUE(runFramesUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0));
    runFramesFor(0.1);
    ASSERT_EQ(othersInFirstCallback.size(), 2u);
    for (const Reading& reading : othersInFirstCallback) {
        EXPECT_EQ(reading.state, kPlaying);
        // At its end, or within a mixing period of it when it started one period later.
        EXPECT_GT(reading.time, 0.27f);
        EXPECT_LE(reading.time, 0.3f);
    }
    ASSERT_EQ(answered.size(), 2u) << "the stopped sound is not answered";
    EXPECT_EQ(std::count(answered.begin(), answered.end(), stopped), 0);
}

// Holds every refill thread, as a busy machine would, until a stream's three buffers have played:
// the stream says so in one line when it goes on, and its clock stands where the sound stopped
// being heard, then goes on from there.
TEST_F(AudioTest, ADryStreamSaysSoAndItsClockStandsWhereTheSoundStopped)
{
    const int audioID = AudioEngine::play2d(streamedTone("dry.wav"));
    ASSERT_TRUE(becomesPlaying(audioID));
    runFramesFor(0.2);
    ::testing::internal::CaptureStdout();
    experimental::AudioPlayer::holdRefills(true);
    const float atHold = AudioEngine::getCurrentTime(audioID);
    runFramesFor(0.8); // what is queued plays out
    const float dry = AudioEngine::getCurrentTime(audioID);
    runFramesFor(0.2);
    const float stillDry = AudioEngine::getCurrentTime(audioID);
    const int stateWhileDry = AudioEngine::getState(audioID);
    experimental::AudioPlayer::holdRefills(false);
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    std::vector<float> after;
    ASSERT_TRUE(runFramesUntil(
        [&] {
            if (!finished) {
                after.push_back(AudioEngine::getCurrentTime(audioID));
            }
            return finished;
        },
        4.0));
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(stateWhileDry, kPlaying);
    EXPECT_EQ(dry, stillDry) << "nothing is heard";
    // What was queued at the hold was heard: one to three buffers of 0.1 s, and one more that a
    // refill under way at the hold queued.
    EXPECT_GT(dry - atHold, 0.1f);
    EXPECT_LE(dry - atHold, 0.41f);
    ASSERT_FALSE(after.empty());
    EXPECT_GE(after.front(), dry);
    EXPECT_LT(after.front(), dry + 0.1f) << "it goes on where it stopped being heard";
    // One line for it (a busy machine may add lines of its own, at other times).
    char line[128];
    std::snprintf(line, sizeof(line), "dry.wav ran dry at %.3f s", dry);
    EXPECT_EQ(occurrences(output, line), 1u) << output;
}

// A stopped source cannot pause: a stream the game pauses while it is dry waits, refilled, for the
// game's resume instead of playing on when its refill thread catches up.
TEST_F(AudioTest, ADryStreamPausedMeanwhileWaitsForItsResume)
{
    const int audioID = AudioEngine::play2d(streamedTone());
    ASSERT_TRUE(becomesPlaying(audioID));
    runFramesFor(0.2);
    ::testing::internal::CaptureStdout();
    experimental::AudioPlayer::holdRefills(true);
    runFramesFor(0.6);
    AudioEngine::pause(audioID);
    experimental::AudioPlayer::holdRefills(false);
    runFramesFor(0.3);
    const float paused = AudioEngine::getCurrentTime(audioID);
    runFramesFor(0.3);
    const float stillPaused = AudioEngine::getCurrentTime(audioID);
    AudioEngine::resume(audioID);
    runFramesFor(0.3);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stillPaused, paused) << "a paused sound is not heard";
    EXPECT_GT(AudioEngine::getCurrentTime(audioID), paused + 0.1f);
    EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
    EXPECT_GE(occurrences(output, "ran dry"), 1u) << output;
}

// A seek reads as the time sought from the call on, also once the stream has gone there and waits
// paused (never a frame before it), and the sound plays on from there when resumed.
TEST_F(AudioTest, ASoughtStreamReadsFromTheTimeSoughtOn)
{
    const int audioID = AudioEngine::play2d(streamedTone());
    ASSERT_TRUE(becomesPlaying(audioID));
    AudioEngine::pause(audioID);
    const float sought = 0.7123f; // 136761.6 frames at 192 kHz
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, sought));
    EXPECT_EQ(AudioEngine::getCurrentTime(audioID), sought);
    runFramesFor(0.3);
    const float waiting = AudioEngine::getCurrentTime(audioID);
    EXPECT_GE(waiting, sought);
    EXPECT_LT(waiting, sought + 1e-4f);
    AudioEngine::resume(audioID);
    runFramesFor(0.3);
    EXPECT_GT(AudioEngine::getCurrentTime(audioID), sought + 0.1f);
}

} // namespace
} // namespace qf::test
