// A seek to a time at or past the end of a started one-buffer sound is refused with one line that
// says so, at every call, instead of OpenAL's bare error code; the sound plays on where it was.
// Times within the sound are taken as before. A streamed sound's seek past its end, and a time that
// is negative or not a number given to any sound, are refused the same way, each with its line.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

struct ShortSound {
    const char* name;
    double seconds;
    int channels;
    int sampleRate;
    bool preloaded;
};

const ShortSound kSounds[] = {
    {"0.2 s mono, preloaded", 0.2, 1, 44100, true},
    {"0.5 s stereo, not preloaded", 0.5, 2, 22050, false},
    {"3 s mono at 8 kHz, preloaded", 3.0, 1, 8000, true},
};

struct Seek {
    double timeOverLength; // the time sought, as a multiple of the sound's length
    bool taken;
};

const Seek kSeeks[] = {
    {0.5, true}, {0.9, true}, {1.0, false}, {1.01, false}, {2.0, false}, {1e6, false},
    {std::numeric_limits<double>::infinity(), false},
};

class AudioSeekPastEndTest : public AudioTest {};

TEST_F(AudioSeekPastEndTest, ASeekPastTheEndOfAOneBufferSoundIsRefusedWithOneClearLine)
{
    for (const ShortSound& sound : kSounds) {
        SCOPED_TRACE(sound.name);
        const std::string path = wavTone("short.wav", sound.seconds, sound.channels, sound.sampleRate);
        if (sound.preloaded) {
            bool loaded = false;
            AudioEngine::preload(path, [&](bool result) { loaded = result; });
            ASSERT_TRUE(runFramesUntil([&] { return loaded; }, 5.0));
        }
        const int audioID = AudioEngine::play2d(path, true, 0.5f);
        ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 5.0));
        for (const Seek& seek : kSeeks) {
            const float time = static_cast<float>(seek.timeOverLength * sound.seconds);
            SCOPED_TRACE(time);
            for (int call = 0; call < 3; ++call) {
                ::testing::internal::CaptureStdout();
                const bool taken = AudioEngine::setCurrentTime(audioID, time);
                const std::string out = ::testing::internal::GetCapturedStdout();
                EXPECT_EQ(taken, seek.taken) << out;
                EXPECT_EQ(occurrences(out, "error"), 0u) << out;
                EXPECT_EQ(occurrences(out, "is not within the sound"), seek.taken ? 0u : 1u) << out;
            }
            EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
            EXPECT_LT(AudioEngine::getCurrentTime(audioID), sound.seconds);
        }
        AudioEngine::stop(audioID);
        AudioEngine::uncache(path);
    }
}

// The same for a streamed sound past its end, and for a time that is negative or not a number given
// to any sound, started or still starting: refused, each with one line that says why.
TEST_F(AudioSeekPastEndTest, EverySeekOutsideASoundIsRefusedWithOneClearLine)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr const char* kPastTheEnd = "is not within the sound";
    constexpr const char* kNoTime = "is negative or not a number; the seek is refused";
    const struct {
        const char* name;
        bool streamed;
        bool started;
        float time;
        const char* line;
    } cases[] = {
        {"streamed, at its end", true, true, 1.5f, kPastTheEnd},
        {"streamed, past its end", true, true, 2.0f, kPastTheEnd},
        {"streamed, infinity", true, true, kInfinity, kPastTheEnd},
        {"streamed, NaN", true, true, kNaN, kNoTime},
        {"streamed, negative", true, true, -0.5f, kNoTime},
        {"streamed, minus infinity", true, true, -kInfinity, kNoTime},
        {"streamed and starting, NaN", true, false, kNaN, kNoTime},
        {"one buffer, NaN", false, true, kNaN, kNoTime},
        {"one buffer, negative", false, true, -0.01f, kNoTime},
        {"one buffer and starting, negative", false, false, -1.0f, kNoTime},
    };
    const std::string streamed = streamedTone();
    const std::string oneBuffer = wavTone("short.wav", 0.5);
    for (const auto& seek : cases) {
        SCOPED_TRACE(seek.name);
        const int audioID = AudioEngine::play2d(seek.streamed ? streamed : oneBuffer, true, 0.5f);
        if (seek.started) {
            ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 5.0));
        }
        for (int call = 0; call < 2; ++call) {
            ::testing::internal::CaptureStdout();
            EXPECT_FALSE(AudioEngine::setCurrentTime(audioID, seek.time));
            const std::string out = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(occurrences(out, "\n"), 1u) << out;
            EXPECT_EQ(occurrences(out, seek.line), 1u) << out;
        }
        // Refused, the seek changed nothing: the sound starts, and plays, from 0.
        ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 5.0));
        EXPECT_LT(AudioEngine::getCurrentTime(audioID), 0.3f);
        AudioEngine::stop(audioID);
    }
}

} // namespace
} // namespace qf::test
