// A variable-bitrate MP3 without a Xing header, as GStreamer's lamemp3enc writes it, announces no
// length: one estimated from its first frame falls far short. The engine measures it, and plays,
// seeks and ends at its true end.

#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioDecoder;
using experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 30.0;
constexpr int kRate = 22050;

class AudioVbrMp3Test : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        if (std::system("gst-inspect-1.0 lamemp3enc > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "GStreamer's lamemp3enc (gstreamer1.0-plugins-good, gstreamer1.0-tools) is missing";
        }
        // 30 s of mono tone, 1.3 MB of PCM: it streams, as music does.
        path = folder.path() + "vbr.mp3";
        const std::string command =
            "gst-launch-1.0 -q audiotestsrc num-buffers=" + std::to_string(static_cast<int>(kSeconds * 10)) +
            " samplesperbuffer=" + std::to_string(kRate / 10) + " wave=sine freq=440 ! audio/x-raw,rate=" +
            std::to_string(kRate) + ",channels=1 ! lamemp3enc target=quality quality=4 ! filesink location=" + path +
            " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string path;
};

TEST_F(AudioVbrMp3Test, TheDecoderMeasuresAndReadsTheWholeFile)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(path.c_str()));
    EXPECT_EQ(decoder.sampleRate(), static_cast<uint32_t>(kRate));
    // The encoder adds up to a frame or two of delay and padding.
    EXPECT_GE(decoder.totalFrames(), kSeconds * kRate);
    EXPECT_LT(decoder.totalFrames(), (kSeconds + 0.2) * kRate);

    std::vector<char> buffer(4410 * decoder.bytesPerFrame());
    uint64_t frames = 0;
    for (uint32_t count = 1; count > 0; frames += count) {
        count = decoder.read(4410, buffer.data());
    }
    EXPECT_EQ(frames, decoder.totalFrames());
    ASSERT_TRUE(decoder.seek(static_cast<uint32_t>((kSeconds - 1.0) * kRate)));
    EXPECT_EQ(decoder.readFrames(4410, buffer.data()), 4410u);
}

TEST_F(AudioVbrMp3Test, ItPlaysSeeksAndEndsAtItsTrueEnd)
{
    const int audioID = AudioEngine::play2d(path);
    bool finished = false;
    AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == 1; }, 3.0));
    EXPECT_NEAR(AudioEngine::getDuration(audioID), kSeconds, 0.2);
    runFramesFor(0.3);
    EXPECT_FALSE(finished);
    ASSERT_TRUE(AudioEngine::setCurrentTime(audioID, static_cast<float>(kSeconds - 1.0)));
    const auto sought = Clock::now();
    ASSERT_TRUE(runFramesUntil([&] { return finished; }, 4.0));
    EXPECT_GT(std::chrono::duration<double>(Clock::now() - sought).count(), 0.8);
}

} // namespace
} // namespace qf::test
