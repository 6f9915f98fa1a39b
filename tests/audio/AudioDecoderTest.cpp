/*
 * Checks the decoder on sound whose content is known. The format tests write a one-second tone in
 * each container, decode it in chunks and measure the frequency and level of the samples, so a
 * wrong rate, channel order or scale shows up even if the announced numbers are right. The other
 * tests use a short mono WAV to pin down the edges: reading past the end, seeking, refused
 * arguments and the state after close. What the decoder prints is part of its contract here and is
 * captured for comparison.
 */
#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioDecoder;

// Returns only what is printed while the function runs. GoogleTest allows one capture of standard
// output at a time, so calls must not be nested or made inside another capture.
std::string capturedOutput(const std::function<void()>& function)
{
    ::testing::internal::CaptureStdout();
    function();
    return ::testing::internal::GetCapturedStdout();
}

// Frequency by rising zero crossings and RMS level of the first channel of 16-bit PCM, over the
// middle half (lossy codecs overshoot at the onset).
void measure(const std::vector<int16_t>& pcm, int channels, int sampleRate, double* frequency, double* rms)
{
    const size_t frames = pcm.size() / channels;
    int crossings = 0;
    double sum = 0.0;
    // Starts a quarter of the way in, which also gives the first frame a predecessor to compare
    // with; the input needs at least four frames for that. For 44100 frames it covers 11025 up to
    // 33074.
    for (size_t frame = frames / 4; frame < frames * 3 / 4; ++frame) {
        const int previous = pcm[(frame - 1) * channels];
        const int current = pcm[frame * channels];
        // A tone goes from negative to non-negative once per period. In one second of 440 Hz the
        // middle half holds about 220 such crossings, and 220 * 44100 / 22050 gives 440. One
        // crossing more or less moves the result by 2 Hz, which the tolerance of 3 Hz absorbs.
        crossings += previous < 0 && current >= 0 ? 1 : 0;
        sum += (current / 32768.0) * (current / 32768.0);
    }
    *frequency = crossings * static_cast<double>(sampleRate) / (frames / 2);
    *rms = std::sqrt(sum / (frames / 2));
}

// One encoding to try. The file name supplies both the extension and, without its dot, the name of
// the test.
struct FormatCase {
    const char* file;
    int format;
    int sampleRate;
    int channels;
};

class AudioDecoderFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    TempDir folder;
};

// Every format the decoder reads gives the tone back: its rate, channels, announced length and the
// frequency and level of the samples themselves.
TEST_P(AudioDecoderFormatTest, DecodesToneOfKnownFrequency)
{
    const FormatCase& format = GetParam();
    ToneSpec spec;
    spec.format = format.format;
    spec.sampleRate = format.sampleRate;
    spec.channels = format.channels;
    // With exactly one second, the announced frame count must equal the sample rate. That holds
    // for MP3 too, whose frames of 1152 samples do not divide 44100, so padding must not be
    // counted.
    spec.seconds = 1.0;
    const std::string path = folder.path() + format.file;
    ASSERT_TRUE(writeTone(path, spec));

    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(path.c_str()));
    EXPECT_EQ(decoder.sampleRate(), static_cast<uint32_t>(format.sampleRate));
    EXPECT_EQ(decoder.channelCount(), static_cast<uint32_t>(format.channels));
    // Output is 16-bit whatever the source holds, so the 24-bit WAV also gives 2 bytes per
    // channel.
    EXPECT_EQ(decoder.bytesPerFrame(), 2u * format.channels);
    EXPECT_EQ(decoder.totalFrames(), static_cast<uint32_t>(format.sampleRate));

    std::vector<int16_t> pcm(static_cast<size_t>(decoder.totalFrames()) * format.channels);
    const uint32_t chunk = 4410;
    uint32_t framesRead = 0;
    while (framesRead < decoder.totalFrames()) {
        // The last request is cut to what is left, so neither samples nor zero filling can run
        // past the end of pcm. At 48000 frames, ten chunks of 4410 leave a last one of 3900.
        const uint32_t wanted = std::min(chunk, decoder.totalFrames() - framesRead);
        const uint32_t count = decoder.readFrames(wanted, reinterpret_cast<char*>(&pcm[framesRead * format.channels]));
        // Without this stop, a read that gives nothing before the announced end would repeat
        // forever.
        ASSERT_GT(count, 0u) << "at frame " << framesRead;
        framesRead += count;
    }
    EXPECT_EQ(framesRead, decoder.totalFrames());

    double frequency = 0.0;
    double rms = 0.0;
    measure(pcm, format.channels, format.sampleRate, &frequency, &rms);
    EXPECT_NEAR(frequency, 440.0, 3.0);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The margin leaves room
    // for lossy codecs.
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioDecoderFormatTest,
    ::testing::Values(FormatCase{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
                      FormatCase{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
                      FormatCase{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
                      FormatCase{"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
                      FormatCase{"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
                      FormatCase{"tone22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 2}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so the dot goes:
        // tone22k.wav becomes tone22kwav. The results must stay unique.
        std::string name = info.param.file;
        name.erase(name.find('.'), 1);
        return name;
    });

class AudioDecoderTest : public ::testing::Test {
protected:
    // A 16-bit mono WAV of the given frames.
    std::string wav(int frames)
    {
        // The length is worked out at 44100 Hz while rate and channels keep ToneSpec's defaults,
        // so changing those defaults would upset the frame counts the tests rely on. Each call
        // writes the same path again.
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.seconds = frames / 44100.0;
        const std::string path = folder.path() + "tone.wav";
        writeTone(path, spec);
        return path;
    }

    TempDir folder;
};

TEST_F(AudioDecoderTest, FixedCountReadZeroesWhatTheFileNoLongerHas)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(wav(10000).c_str()));
    ASSERT_TRUE(decoder.seek(9000));
    // Filled with a non-zero byte, so that zeros found later must come from the decoder. From
    // frame 9000 of 10000 only 1000 remain, so bytes 2000 to 8819 have to be cleared.
    std::vector<char> buffer(4410 * 2, 0x55);
    EXPECT_EQ(decoder.readFrames(4410, buffer.data()), 1000u);
    for (size_t at = 1000 * 2; at < buffer.size(); ++at) {
        ASSERT_EQ(buffer[at], 0) << "byte " << at;
    }
}

TEST_F(AudioDecoderTest, ReadAtTheEndGivesNothingQuietlyAndSeekingBackReadsAgain)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(wav(1000).c_str()));
    std::vector<char> buffer(1000 * 2);
    EXPECT_EQ(decoder.read(1000, buffer.data()), 1000u);
    const std::vector<char> first = buffer;
    // Starts at 1 so that the 0 expected below can only come from the read. Reaching the end is
    // the normal way for a read loop to stop, hence no output.
    uint32_t count = 1;
    EXPECT_EQ(capturedOutput([&] { count = decoder.read(100, buffer.data()); }), "");
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(decoder.seek(0));
    EXPECT_EQ(decoder.read(1000, buffer.data()), 1000u);
    EXPECT_EQ(buffer, first);
}

// Takes the sample from a decode of the whole file as the reference, then seeks to the same frame
// and reads just that one.
TEST_F(AudioDecoderTest, SeekIsFrameExact)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(wav(5000).c_str()));
    std::vector<int16_t> whole(5000);
    ASSERT_EQ(decoder.readFrames(5000, reinterpret_cast<char*>(whole.data())), 5000u);
    ASSERT_TRUE(decoder.seek(1234));
    int16_t sample = 0;
    ASSERT_EQ(decoder.read(1, reinterpret_cast<char*>(&sample)), 1u);
    EXPECT_EQ(sample, whole[1234]);
}

// Refused arguments print their line and give 0 or false, in the order the checks run.
TEST_F(AudioDecoderTest, RefusedArgumentsPrintTheirLine)
{
    AudioDecoder decoder;
    char buffer[64];
    // The call returns true when the decoder refused, which lets reads that give 0 and seeks or
    // opens that give false share one table. The messages are matched as written, including the
    // number in parentheses.
    struct Case {
        std::function<bool()> call;
        const char* message;
    };
    const std::vector<Case> closedCases = {
        {[&] { return decoder.read(1, buffer) == 0; }, "E/AudioDecoder (135): (!isOpened()) failed, message: decoder isn't openned"},
        {[&] { return !decoder.seek(0); }, "E/AudioDecoder (178): (!isOpened()) failed, message: decoder isn't openned"},
        {[&] { return !decoder.open(""); }, "E/AudioDecoder (56): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!"},
        {[&] { return !decoder.open(nullptr); }, "Invalid path!"},
    };
    for (const Case& refused : closedCases) {
        bool result = false;
        EXPECT_NE(capturedOutput([&] { result = refused.call(); }).find(refused.message), std::string::npos)
            << refused.message;
        EXPECT_TRUE(result) << refused.message;
    }

    // From here on the decoder is open, so the check for an open file passes and each call fails
    // on its one bad argument.
    ASSERT_TRUE(decoder.open(wav(100).c_str()));
    const std::vector<Case> openCases = {
        {[&] { return decoder.read(0, buffer) == 0; }, "E/AudioDecoder (137): (framesToRead == 0) failed, message: frameToRead is 0"},
        {[&] { return decoder.read(AudioDecoder::INVALID_FRAME_INDEX, buffer) == 0; },
         "E/AudioDecoder (136): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX"},
        {[&] { return decoder.read(1, nullptr) == 0; }, "E/AudioDecoder (138): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr"},
        {[&] { return !decoder.seek(AudioDecoder::INVALID_FRAME_INDEX); },
         "E/AudioDecoder (179): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX"},
    };
    for (const Case& refused : openCases) {
        bool result = false;
        EXPECT_NE(capturedOutput([&] { result = refused.call(); }).find(refused.message), std::string::npos)
            << refused.message;
        EXPECT_TRUE(result) << refused.message;
    }
}

// After close the getters answer 0 instead of repeating the last file's values.
TEST_F(AudioDecoderTest, CloseForgetsTheFile)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(wav(100).c_str()));
    decoder.close();
    EXPECT_FALSE(decoder.isOpened());
    EXPECT_EQ(decoder.totalFrames(), 0u);
    EXPECT_EQ(decoder.sampleRate(), 0u);
    EXPECT_EQ(decoder.channelCount(), 0u);
    EXPECT_EQ(decoder.bytesPerFrame(), 0u);
}

} // namespace
} // namespace qf::test
