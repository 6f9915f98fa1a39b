/*
 * Feeds the decoder files that are empty, noise, cut short or described by unusable headers, and
 * checks that it refuses them with a reason or reads only the sound they hold. The WAV cases are
 * built byte by byte, so that a header can contradict the data behind it, while the cut Ogg and
 * MP3 files are the first halves of tones encoded on the spot. Every case is written to a
 * temporary folder and opened by path. The reasons are looked for in what the decoder prints, so
 * standard output is captured around the open.
 */
#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioDecoder;

// Appends the low size bytes of value, lowest first, as RIFF fields are stored: 44100 (0xAC44) in
// 4 bytes becomes 44 AC 00 00. Bytes above size are dropped.
void putLittleEndian(std::string* bytes, uint32_t value, int size)
{
    for (int index = 0; index < size; ++index) {
        bytes->push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

// A PCM WAV whose header says what the test wants, followed by payloadBytes bytes of sound.
std::string craftedWav(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint32_t announcedDataBytes,
                       size_t payloadBytes)
{
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
    // chunk's header make 36. It follows the real payload even when the data chunk announces
    // another length.
    putLittleEndian(&bytes, static_cast<uint32_t>(36 + payloadBytes), 4);
    bytes += "WAVEfmt ";
    putLittleEndian(&bytes, 16, 4);
    putLittleEndian(&bytes, 1, 2);
    putLittleEndian(&bytes, channels, 2);
    putLittleEndian(&bytes, sampleRate, 4);
    // Bytes per frame, 4 for 16-bit stereo. The byte rate below is derived from it, so a rate or
    // channel count of 0 also gives a byte rate of 0.
    const uint32_t blockAlign = channels * (bitsPerSample / 8u);
    putLittleEndian(&bytes, sampleRate * blockAlign, 4);
    putLittleEndian(&bytes, blockAlign, 2);
    putLittleEndian(&bytes, bitsPerSample, 2);
    bytes += "data";
    putLittleEndian(&bytes, announcedDataBytes, 4);
    for (size_t index = 0; index < payloadBytes; ++index) {
        bytes.push_back(static_cast<char>(index * 37));
    }
    return bytes;
}

// A file to write and the reason expected for its refusal. The message may be any part of the
// printed output in the first test, but must be the whole of openFailure() in the MP3 one.
struct RefusedFile {
    const char* name;
    std::string bytes;
    const char* message;
};

class AudioDecoderHostileFileTest : public ::testing::Test {
protected:
    // Opens the file and reads it to the end in 4410-frame steps; the frames read.
    uint64_t openAndReadAll(const std::string& path, bool* opened)
    {
        AudioDecoder decoder;
        *opened = decoder.open(path.c_str());
        if (!*opened) {
            return 0;
        }
        // Sized only after the open, because the frame size comes from the file: 17640 bytes for
        // 16-bit stereo.
        std::vector<char> buffer(4410 * decoder.bytesPerFrame());
        uint64_t frames = 0;
        // The count starts at 1 only to enter the loop. Each pass adds what it read, and the 0
        // that ends the loop adds nothing.
        for (uint32_t count = 1; count > 0; frames += count) {
            count = decoder.read(4410, buffer.data());
        }
        return frames;
    }

    TempDir folder;
};

// Files whose header describes no playable sound are refused at open with a line saying why.
TEST_F(AudioDecoderHostileFileTest, NoSoundDescribedIsRefusedWithItsReason)
{
    const std::vector<RefusedFile> cases = {
        {"text.wav", "this is not a sound file at all\n", "ExtAudioFileOpenURL FAILED"},
        {"empty.wav", "", "ExtAudioFileOpenURL FAILED"},
        {"zero-channels.wav", craftedWav(0, 44100, 16, 400, 400), "failed"},
        {"rate-zero.wav", craftedWav(1, 0, 16, 400, 400), "failed"},
        {"rate-absurd.wav", craftedWav(1, 2000000000, 16, 400, 400), "failed"},
        {"rate-too-low.wav", craftedWav(1, 500, 16, 400, 400), "Unsupported sample rate 500"},
        {"no-frames.wav", craftedWav(1, 44100, 16, 0, 0), "failed"},
    };
    for (const RefusedFile& refused : cases) {
        const std::string path = folder.write(refused.name, refused.bytes);
        AudioDecoder decoder;
        ::testing::internal::CaptureStdout();
        const bool opened = decoder.open(path.c_str());
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened) << refused.name;
        EXPECT_NE(output.find(refused.message), std::string::npos) << refused.name << ": " << output;
        // A refused open must also leave the decoder closed, not half set up.
        EXPECT_FALSE(decoder.isOpened()) << refused.name;
    }
}

// MP3 files that hold no audio are refused with what is wrong with them, and libmpg123's own notes
// on them stay off standard error.
TEST_F(AudioDecoderHostileFileTest, BrokenMp3FilesAreNamedForWhatIsWrong)
{
    std::string noise;
    for (int index = 0; index < 5000; ++index) {
        noise.push_back(static_cast<char>((index * 7919 + index / 13) & 0xFF));
    }
    // An ID3v2 tag of 16 bytes, and nothing after it.
    const std::string tagOnly = std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + std::string(16, 'A');
    // The tag is listed under two extensions with the same reason expected, so an .ogg name must
    // not hide that the content is a bare ID3 tag.
    const std::vector<RefusedFile> cases = {
        {"empty.mp3", "", "the file is empty"},
        {"noise.mp3", noise, "it holds no MPEG audio frame"},
        {"short.mp3", noise.substr(0, 200), "it holds no MPEG audio frame"},
        {"tag-only.mp3", tagOnly, "it holds no MPEG audio frame"},
        {"tag-only.ogg", tagOnly, "it holds no MPEG audio frame"},
    };
    for (const RefusedFile& refused : cases) {
        const std::string path = folder.write(refused.name, refused.bytes);
        AudioDecoder decoder;
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(decoder.open(path.c_str())) << refused.name;
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << refused.name;
        EXPECT_EQ(decoder.openFailure(), refused.message) << refused.name;
        EXPECT_NE(output.find("ExtAudioFileOpenURL FAILED"), std::string::npos) << refused.name << ": " << output;
    }
}

// The file is a well-formed WAV written by libsndfile, so its three channels are the only ground
// for refusing it.
TEST_F(AudioDecoderHostileFileTest, MoreThanStereoIsRefused)
{
    ToneSpec spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    spec.channels = 3;
    spec.seconds = 0.1;
    const std::string path = folder.path() + "three.wav";
    ASSERT_TRUE(writeTone(path, spec));
    AudioDecoder decoder;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(decoder.open(path.c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("channel count is greater than stereo!"), std::string::npos);
}

// A header that announces far more sound than the file holds: what is there is read, nothing more,
// and the reads end.
TEST_F(AudioDecoderHostileFileTest, TruncatedFilesGiveOnlyWhatTheyHold)
{
    // The header announces 0x7FFFFFF0 bytes, over 536 million stereo frames, but only 4000 bytes
    // follow. At 4 bytes a frame that is 1000 frames, the exact count expected at the end.
    const std::string wavPath = folder.write("truncated.wav", craftedWav(2, 44100, 16, 0x7FFFFFF0u, 4000));

    ToneSpec spec;
    spec.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    spec.seconds = 2.0;
    const std::string oggWhole = folder.path() + "whole.ogg";
    ASSERT_TRUE(writeTone(oggWhole, spec));
    const std::string oggBytes = readAll(oggWhole);
    const std::string oggPath = folder.write("truncated.ogg", oggBytes.substr(0, oggBytes.size() / 2));
    // The spec is reused with only the format changed, so the MP3 also lasts 2 seconds.
    spec.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    const std::string mp3Whole = folder.path() + "whole.mp3";
    ASSERT_TRUE(writeTone(mp3Whole, spec));
    const std::string mp3Bytes = readAll(mp3Whole);
    const std::string mp3Path = folder.write("truncated.mp3", mp3Bytes.substr(0, mp3Bytes.size() / 2));

    // Half an Ogg or MP3 file may be refused or opened, and both pass. Once opened, it must not
    // give more than 88200 frames, 2 seconds at 44100 Hz, and its reads must come to an end or
    // this loop would never finish.
    for (const std::string& path : {wavPath, oggPath, mp3Path}) {
        bool opened = false;
        const uint64_t frames = openAndReadAll(path, &opened);
        if (opened) {
            EXPECT_LE(frames, 2u * 44100u) << path;
        }
    }
    bool opened = false;
    EXPECT_EQ(openAndReadAll(wavPath, &opened), 1000u);
    EXPECT_TRUE(opened);
}

} // namespace
} // namespace qf::test
