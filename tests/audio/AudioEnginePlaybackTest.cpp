/*
 * Plays generated tones through AudioEngine in real time and checks what the game can observe:
 * states, current times, preload answers and finish callbacks. Nothing is judged right after
 * play2d unless the file is already decoded. A test first runs frames, because starts and
 * callbacks reach it while frames run, and then compares elapsed time with the tone's length.
 * Short tones stand for sounds held whole in one buffer, while the 1.5 s tone of streamedTone is
 * fed by refills. Callbacks write into locals captured by reference, so each test waits for them
 * before it returns.
 */
#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

// getState gives a plain int, and the tests also compare it with -1, which an id reports once its
// sound is over.
constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

// Runs frames until the id reports playing and gives false after 3 s. A file played for the first
// time still has to be decoded, so the id exists before the sound does.
bool becomesPlaying(int audioID)
{
    return runFramesUntil([audioID] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0);
}

// Measured on the steady clock, so a change of the system time cannot upset the limits below.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using AudioEnginePlaybackTest = AudioTest;

TEST_F(AudioEnginePlaybackTest, PreloadReportsTheOutcomeOnTheMainThread)
{
    const std::string path = wavTone("tone.wav", 0.5);
    std::vector<bool> results;
    AudioEngine::preload(path, [&](bool loaded) { results.push_back(loaded); });
    ASSERT_TRUE(runFramesUntil([&] { return !results.empty(); }, 3.0));
    EXPECT_EQ(results, std::vector<bool>{true});

    // Known outcomes answer at once.
    AudioEngine::preload(path, [&](bool loaded) { results.push_back(loaded); });
    AudioEngine::preload(folder.path() + "missing.wav", [&](bool loaded) { results.push_back(loaded); });
    // No frame runs between the two preloads and this check, so both callbacks must have been
    // called inside preload.
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    AudioEngine::preload(path);

    // Unlike the missing file, this one exists, so its failure is known only after a decoding
    // attempt and the answer needs frames.
    const std::string broken = folder.write("broken.mp3", "ID3 but nothing else");
    ::testing::internal::CaptureStdout();
    AudioEngine::preload(broken, [&](bool loaded) { results.push_back(loaded); });
    // The result is not asserted here, since leaving early would keep stdout captured. A timeout
    // leaves three entries and fails the comparison below.
    runFramesUntil([&] { return results.size() == 4; }, 3.0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, false}));
}

// A preloaded sound starts inside play2d; the first frame after it reports it playing.
TEST_F(AudioEnginePlaybackTest, PreloadedSoundPlaysFromTheNextFrame)
{
    const std::string path = wavTone("tone.wav", 0.5);
    bool loaded = false;
    AudioEngine::preload(path, [&](bool result) { loaded = result; });
    ASSERT_TRUE(runFramesUntil([&] { return loaded; }, 3.0));
    const int audioID = AudioEngine::play2d(path);
    // Much shorter than the 0.5 s tone, so the sound cannot have ended, and too short to hide a
    // late start.
    runFramesFor(0.02);
    EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
}

TEST_F(AudioEnginePlaybackTest, FinishCallbackGetsTheIdAndThePathAsPlayed)
{
    wavTone("short.wav", 0.2);
    // Lets the bare name resolve, so the test can tell the path as played from the full path.
    FileUtils::getInstance()->addSearchPath(folder.path());
    const int audioID = AudioEngine::play2d("short.wav");
    const int stopped = AudioEngine::play2d("short.wav");
    ASSERT_NE(audioID, AudioEngine::INVALID_ID);
    // Keeps the state seen inside the callback: -1 there shows that the id is already released
    // when the game hears of the end.
    struct Call {
        int audioID;
        std::string path;
        int stateDuringCall;
    };
    std::vector<Call> calls;
    for (int id : {audioID, stopped}) {
        AudioEngine::setFinishCallback(id, [&](int finishedID, const std::string& path) {
            calls.push_back({finishedID, path, AudioEngine::getState(finishedID)});
        });
    }
    ASSERT_TRUE(becomesPlaying(stopped));
    AudioEngine::stop(stopped);
    ASSERT_TRUE(runFramesUntil([&] { return !calls.empty(); }, 3.0));
    // Gives a wrong second callback time to arrive before the count is checked.
    runFramesFor(0.1);
    ASSERT_EQ(calls.size(), 1u) << "a stopped sound gets no callback";
    EXPECT_EQ(calls[0].audioID, audioID);
    EXPECT_EQ(calls[0].path, "short.wav");
    EXPECT_EQ(calls[0].stateDuringCall, -1);
}

TEST_F(AudioEnginePlaybackTest, SameFilePlayedTwiceWhileDecodingStartsBoth)
{
    const std::string path = wavTone("tone.wav", 1.0, 2);
    const int first = AudioEngine::play2d(path);
    // Played with no frame in between, so that the second play normally meets a decoding still
    // under way.
    const int second = AudioEngine::play2d(path);
    EXPECT_TRUE(becomesPlaying(first));
    EXPECT_TRUE(becomesPlaying(second));
}

TEST_F(AudioEnginePlaybackTest, SeekingAStaticSoundMovesItsOffset)
{
    const int audioID = AudioEngine::play2d(wavTone("tone.wav", 1.0));
    ASSERT_TRUE(becomesPlaying(audioID));
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    // Leaves 0.2 s of the 1 s tone. An ignored seek would finish after about 1 s and break the 0.5
    // s limit below.
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 0.8f));
    EXPECT_GE(AudioEngine::getCurrentTime(audioID), 0.8f);
    const auto seekTime = Clock::now();
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 3.0));
    EXPECT_LT(secondsSince(seekTime), 0.5);
}

TEST_F(AudioEnginePlaybackTest, StaticLoopRepeatsUntilLoopingIsSwitchedOff)
{
    const int audioID = AudioEngine::play2d(wavTone("short.wav", 0.2), true);
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    EXPECT_TRUE(AudioEngine::isLoop(audioID));
    // Long enough to pass the end of the 0.2 s tone three times.
    runFramesFor(0.7);
    EXPECT_FALSE(finished);
    EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
    AudioEngine::setLoop(audioID, false);
    EXPECT_FALSE(AudioEngine::isLoop(audioID));
    EXPECT_TRUE(runFramesUntil([&] { return finished; }, 1.0));
}

TEST_F(AudioEnginePlaybackTest, SeekingAStreamedSoundTakesEffectAtTheNextRefill)
{
    const int audioID = AudioEngine::play2d(streamedTone());
    ASSERT_TRUE(becomesPlaying(audioID));
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    // The tone lasts 1.5 s, so its very end is already out of range. NaN needs its own case
    // because every ordered comparison with it is false.
    EXPECT_FALSE(AudioEngine::setCurrentTime(audioID, 1.5f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(audioID, -0.5f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(audioID, NAN));
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 1.2f));
    const auto seekTime = Clock::now();
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 3.0));
    // At most the 0.3 s already queued, a refill period and the 0.3 s after the seek point.
    EXPECT_LT(secondsSince(seekTime), 1.0);
}

TEST_F(AudioEnginePlaybackTest, StreamedLoopWrapsAroundUntilLoopingIsSwitchedOff)
{
    const int audioID = AudioEngine::play2d(streamedTone(), true);
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(becomesPlaying(audioID));
    runFramesFor(2.0);
    EXPECT_FALSE(finished);
    // After 2.0 s the second pass is about 0.5 s in; a time that did not wrap would read about
    // 2.0.
    EXPECT_LT(AudioEngine::getCurrentTime(audioID), 0.9f) << "the time starts again after the end";
    AudioEngine::setLoop(audioID, false);
    EXPECT_TRUE(runFramesUntil([&] { return finished; }, 2.5));
}

// Holds every refill thread for a while, as a busy machine would: the streams run dry.
void starveRefillsFor(double seconds)
{
    experimental::AudioPlayer::holdRefills(true);
    // Frames go on during the hold, so the engine's updates see the dry sources and could wrongly
    // take them for finished.
    runFramesFor(seconds);
    experimental::AudioPlayer::holdRefills(false);
}

// A stream whose refills fell behind plays on once they catch up; only a non-looping stream's real
// end finishes it.
TEST_F(AudioEnginePlaybackTest, AStarvedStreamPlaysOnAndFinishesOnlyAtItsEnd)
{
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        const int audioID = AudioEngine::play2d(streamedTone(), loop);
        bool finished = false;
        AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
        ASSERT_TRUE(becomesPlaying(audioID));
        runFramesFor(0.2);
        const Clock::time_point starved = Clock::now();
        starveRefillsFor(0.6); // three buffers of 0.1 s run out
        EXPECT_FALSE(finished);
        runFramesFor(0.4);
        EXPECT_FALSE(finished) << "a stream that ran dry is not over";
        EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
        if (loop) {
            runFramesFor(1.5);
            EXPECT_FALSE(finished);
            AudioEngine::stop(audioID);
        } else {
            ASSERT_TRUE(runFramesUntil([&] { return finished; }, 4.0));
            // 1.5 s of sound, 0.2 s of it before the starvation: the rest comes after the pause.
            EXPECT_GT(secondsSince(starved), 1.2);
        }
    }
}

TEST_F(AudioEnginePlaybackTest, PausedStreamKeepsItsPlace)
{
    const int audioID = AudioEngine::play2d(streamedTone());
    ASSERT_TRUE(becomesPlaying(audioID));
    runFramesFor(0.4);
    AudioEngine::pause(audioID);
    const float pausedAt = AudioEngine::getCurrentTime(audioID);
    runFramesFor(0.5);
    // Exact equality is meant: the time may not move at all, even though the pause outlasts the
    // 0.3 s of queued sound.
    EXPECT_EQ(AudioEngine::getCurrentTime(audioID), pausedAt);
    AudioEngine::resume(audioID);
    runFramesFor(0.4);
    // About 0.8 s of the 1.5 s has played by now, so the sound is still alive and has a time to
    // report.
    EXPECT_GT(AudioEngine::getCurrentTime(audioID), pausedAt);
}

} // namespace
} // namespace qf::test
