#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

// How a sound reaches OpenAL: decoded whole into one buffer, or streamed from the file.
struct Path {
    const char* name;
    int sampleRate;
    int channels;
};

// Up to 1 MiB of PCM plays from one buffer; 1.5 s of 192 kHz stereo (1.15 MB) streams.
const Path kPreloaded{"Preloaded", 44100, 1};
const Path kStreamed{"Streamed", 192000, 2};

// Plays through OpenAL Soft's wave-file writer and reads back what came out.
class AudioOutputTest : public AudioTest, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        ASSERT_TRUE(playsToWaveFile());
        ASSERT_TRUE(AudioEngine::lazyInit());
    }

    std::string sound(double toneSeconds, double silenceSeconds = 0.0, int repeats = 1)
    {
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.sampleRate = GetParam().sampleRate;
        spec.channels = GetParam().channels;
        spec.seconds = toneSeconds;
        spec.silenceSeconds = silenceSeconds;
        spec.repeats = repeats;
        return tone("sound.wav", spec);
    }

    // Plays and waits until the sound has ended by itself.
    void playToTheEnd(const std::string& path, float volume = 1.0f)
    {
        bool finished = false;
        const int audioID = AudioEngine::play2d(path, false, volume);
        ASSERT_NE(audioID, AudioEngine::INVALID_ID);
        AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
        ASSERT_TRUE(runFramesUntil([&] { return finished; }, 10.0));
    }

    // Closes the device, which completes the file.
    std::vector<ToneSegment> output()
    {
        AudioEngine::end();
        return findToneSegments(waveOutputPath());
    }
};

TEST_P(AudioOutputTest, ToneLandsAtItsFrequencyAndLength)
{
    const double seconds = GetParam().sampleRate == kStreamed.sampleRate ? 1.5 : 0.5;
    playToTheEnd(sound(seconds));
    const std::vector<ToneSegment> segments = output();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].frequency, 440.0, 3.0);
    EXPECT_NEAR(segments[0].length, seconds, 0.02);
    EXPECT_GT(segments[0].rms, 0.1);
}

TEST_P(AudioOutputTest, VolumeScalesTheLevel)
{
    const std::string path = sound(GetParam().sampleRate == kStreamed.sampleRate ? 1.5 : 0.4);
    playToTheEnd(path, 1.0f);
    runFramesFor(0.2);
    playToTheEnd(path, 0.5f);
    const std::vector<ToneSegment> segments = output();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[1].rms / segments[0].rms, 0.5, 0.03);
    EXPECT_NEAR(segments[1].frequency, 440.0, 3.0);
}

TEST_P(AudioOutputTest, PauseLeavesAGapAndLosesNothing)
{
    const double seconds = GetParam().sampleRate == kStreamed.sampleRate ? 1.5 : 1.0;
    const int audioID = AudioEngine::play2d(sound(seconds));
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    runFramesFor(0.3);
    AudioEngine::pause(audioID);
    runFramesFor(0.4);
    AudioEngine::resume(audioID);
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 5.0));

    const std::vector<ToneSegment> segments = output();
    ASSERT_EQ(segments.size(), 2u);
    const double gap = segments[1].start - (segments[0].start + segments[0].length);
    EXPECT_NEAR(gap, 0.4, 0.08);
    EXPECT_NEAR(segments[0].length + segments[1].length, seconds, 0.03);
}

// Sought while paused, from the tone into the silence after it: on resume nothing of the tone is
// heard again (a stream's buffers queued before the seek are not played first).
TEST_P(AudioOutputTest, ASeekWhilePausedResumesAtTheTimeGiven)
{
    const int audioID = AudioEngine::play2d(sound(1.0, 1.0));
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    runFramesFor(0.3);
    AudioEngine::pause(audioID);
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, 1.2f));
    runFramesFor(0.3);
    AudioEngine::resume(audioID);
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 5.0));

    const std::vector<ToneSegment> segments = output();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_LT(segments[0].length, 0.9);
}

TEST_P(AudioOutputTest, LoopingRepeatsTheSound)
{
    const bool streamed = GetParam().sampleRate == kStreamed.sampleRate;
    // Preloaded: 0.2 s of tone in 0.3 s. Streamed: two periods of 0.5 s of tone in 0.75 s.
    const double toneSeconds = streamed ? 0.5 : 0.2;
    const double period = streamed ? 0.75 : 0.3;
    const std::string path = sound(toneSeconds, period - toneSeconds, streamed ? 2 : 1);
    const int audioID = AudioEngine::play2d(path, true);
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 3.0));
    const double files = streamed ? 2.3 : 3.3;
    runFramesFor(files * (streamed ? 1.5 : 0.3));
    AudioEngine::stop(audioID);

    const std::vector<ToneSegment> segments = output();
    const size_t expected = streamed ? 4 : 3;
    ASSERT_GE(segments.size(), expected);
    for (size_t index = 0; index + 1 < segments.size(); ++index) {
        EXPECT_NEAR(segments[index].length, toneSeconds, 0.02) << "segment " << index;
        EXPECT_NEAR(segments[index + 1].start - segments[index].start, period, 0.02) << "segment " << index;
        EXPECT_NEAR(segments[index].frequency, 440.0, 4.0) << "segment " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, AudioOutputTest, ::testing::Values(kPreloaded, kStreamed),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qf::test
