// A seek to a time at or past the end of a started one-buffer sound is refused with one line that
// says so, at every call, instead of OpenAL's bare error code; the sound plays on where it was.
// Times within the sound are taken as before.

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

} // namespace
} // namespace qf::test
