// A one-buffer sound that was not preloaded starts from its first decoded part (0.3 s) instead of
// after its whole file is decoded; the rest follows behind it once decoded, so that it plays, loops,
// seeks and ends as a sound decoded whole does. The rest is held back here (a test switch of the
// cache) to stand for a slow decoding: shorter than the first part, or longer, when the first part
// runs out and the sound plays on from the rest once it comes.

#include "AudioTestSupport.h"
#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

using experimental::AudioCache;
using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);
constexpr int kPaused = static_cast<int>(AudioEngine::AudioState::PAUSED);

struct FirstPartCase {
    const char* name;
    int channels;
    int sampleRate;
    double seconds;
    bool loop;
    // How long the rest is held back once the sound plays: within its first part, or past it.
    double heldSeconds;
    // Paused in the frame it was played, resumed while the rest is held.
    bool pausedFirst;
    // A time past the first part sought while the rest is held; 0 for none.
    double seekWhileHeld;
};

const FirstPartCase kCases[] = {
    {"mono, rest within the first part", 1, 44100, 1.5, false, 0.1, false, 0.0},
    {"stereo, rest within the first part, looping", 2, 48000, 1.2, true, 0.1, false, 0.0},
    {"mono, first part runs out", 1, 22050, 1.5, false, 0.6, false, 0.0},
    {"stereo, first part runs out, looping", 2, 44100, 1.2, true, 0.6, false, 0.0},
    {"stereo, paused first", 2, 44100, 1.5, false, 0.1, true, 0.0},
    {"mono, sought past the first part", 1, 44100, 2.0, false, 0.1, false, 1.2},
};

class AudioFirstPartStartTest : public AudioTest {
protected:
    void TearDown() override
    {
        AudioCache::holdAfterFirstPart(false);
        AudioTest::TearDown();
    }
};

TEST_F(AudioFirstPartStartTest, ASoundNotPreloadedStartsFromItsFirstPart)
{
    for (const FirstPartCase& sound : kCases) {
        SCOPED_TRACE(sound.name);
        const std::string path = wavTone(std::string("first-part-") + std::to_string(&sound - kCases) + ".wav",
                                         sound.seconds, sound.channels, sound.sampleRate);
        AudioCache::holdAfterFirstPart(true);
        int finishes = 0;
        const int audioID = AudioEngine::play2d(path, sound.loop, 0.3f);
        AudioEngine::setFinishCallback(audioID, [&](int, const std::string&) { ++finishes; });
        if (sound.pausedFirst) {
            AudioEngine::pause(audioID);
        }

        // Started while the rest is held back: only the first part was decoded.
        runFramesFor(0.15);
        EXPECT_EQ(AudioEngine::getState(audioID), sound.pausedFirst ? kPaused : kPlaying);
        if (sound.pausedFirst) {
            EXPECT_LT(AudioEngine::getCurrentTime(audioID), 0.01f);
            AudioEngine::resume(audioID);
            runFramesFor(0.15);
        }
        EXPECT_GT(AudioEngine::getCurrentTime(audioID), 0.05f);
        if (sound.seekWhileHeld > 0.0) {
            EXPECT_TRUE(AudioEngine::setCurrentTime(audioID, static_cast<float>(sound.seekWhileHeld)));
            EXPECT_NEAR(AudioEngine::getCurrentTime(audioID), sound.seekWhileHeld, 0.01);
        }
        runFramesFor(sound.heldSeconds);
        EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
        EXPECT_EQ(finishes, 0);

        // The rest plays behind the first part, or from where it ran out, or from the time sought.
        AudioCache::holdAfterFirstPart(false);
        const double pastFirstPart = sound.seekWhileHeld > 0.0 ? sound.seekWhileHeld + 0.05 : 0.4;
        EXPECT_TRUE(runFramesUntil([&] { return AudioEngine::getCurrentTime(audioID) > pastFirstPart; }, 3.0))
            << AudioEngine::getCurrentTime(audioID);
        EXPECT_NEAR(AudioEngine::getDuration(audioID), sound.seconds, 0.01);
        if (sound.loop) {
            // Over the whole sound, not the first part alone: back to the start after its end.
            float last = AudioEngine::getCurrentTime(audioID);
            bool wrapped = false;
            EXPECT_TRUE(runFramesUntil(
                [&] {
                    const float now = AudioEngine::getCurrentTime(audioID);
                    wrapped = wrapped || (now < last && last > static_cast<float>(sound.seconds) - 0.3f);
                    last = now;
                    return wrapped;
                },
                sound.seconds + 3.0));
            EXPECT_EQ(finishes, 0);
            AudioEngine::stop(audioID);
        } else {
            EXPECT_TRUE(runFramesUntil([&] { return finishes > 0; }, sound.seconds + 3.0));
            runFramesFor(0.2);
            EXPECT_EQ(finishes, 1);
        }
        AudioEngine::uncache(path);
    }
}

} // namespace
} // namespace qf::test
