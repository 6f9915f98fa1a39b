// A sound file that an update replaced while the engine still holds what it read of the old one is
// read again at its next play: the new file plays, whatever its channel count, rate or length, and
// however it was put in place. Before, the cached format was handed to OpenAL with frames decoded
// from the new file, which overran the buffers (a heap overflow under AddressSanitizer), or the old
// sound played on. A sound started before the replacement plays on from what was read before.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

struct SoundShape {
    double seconds;
    int channels;
    int sampleRate;
};

// Streamed: more than 1 MiB of PCM. One buffer: less.
constexpr SoundShape kStreamedStereo{1.5, 2, 192000};
constexpr SoundShape kStreamedMono{3.0, 1, 192000};
constexpr SoundShape kStreamedStereoOtherRate{3.2, 2, 96000};
constexpr SoundShape kOneBufferMono{0.5, 1, 44100};
constexpr SoundShape kOneBufferStereo{0.8, 2, 22050};

struct Replacement {
    const char* name;
    SoundShape before;
    SoundShape after;
};

const Replacement kReplacements[] = {
    {"streamed stereo by streamed mono", kStreamedStereo, kStreamedMono},
    {"streamed mono by streamed stereo", kStreamedMono, kStreamedStereo},
    {"streamed by another rate", kStreamedStereo, kStreamedStereoOtherRate},
    {"streamed by one buffer", kStreamedStereo, kOneBufferMono},
    {"one buffer by streamed", kOneBufferMono, kStreamedMono},
    {"one buffer mono by one buffer stereo", kOneBufferMono, kOneBufferStereo},
    {"one buffer by the same format, longer", kOneBufferMono, SoundShape{0.9, 1, 44100}},
};

// How the old sound was held, and how the update put the new file in place.
struct Way {
    const char* name;
    bool preloaded;     // preloaded; else played and stopped
    bool movedIntoPlace; // written beside and renamed over; else rewritten in place
};

const Way kWays[] = {
    {"preloaded, moved into place", true, true},
    {"preloaded, rewritten in place", true, false},
    {"played, moved into place", false, true},
    {"played, rewritten in place", false, false},
};

class AudioReplacedFileTest : public AudioTest {
protected:
    void writeSound(const std::string& name, const SoundShape& shape)
    {
        wavTone(name, shape.seconds, shape.channels, shape.sampleRate);
    }

    int playUntilStarted(const std::string& path, bool loop = false)
    {
        const int audioID = AudioEngine::play2d(path, loop);
        EXPECT_NE(audioID, AudioEngine::INVALID_ID);
        EXPECT_TRUE(runFramesUntil([&] { return AudioEngine::getState(audioID) == kPlaying; }, 5.0));
        return audioID;
    }
};

TEST_F(AudioReplacedFileTest, TheNextPlayOfAReplacedFilePlaysTheNewFile)
{
    for (const Replacement& replacement : kReplacements) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(replacement.name) + ", " + way.name);
            const std::string name = "sound.wav";
            const std::string path = folder.path() + name;
            writeSound(name, replacement.before);
            if (way.preloaded) {
                bool loaded = false;
                AudioEngine::preload(path, [&](bool result) { loaded = result; });
                ASSERT_TRUE(runFramesUntil([&] { return loaded; }, 5.0));
            } else {
                AudioEngine::stop(playUntilStarted(path));
            }

            if (way.movedIntoPlace) {
                writeSound("update.wav", replacement.after);
                std::filesystem::rename(folder.path() + "update.wav", path);
            } else {
                writeSound(name, replacement.after);
            }

            const int audioID = playUntilStarted(path, true);
            EXPECT_NEAR(AudioEngine::getDuration(audioID), replacement.after.seconds, 0.01);
            // A seek makes a stream decode from the file again; the refills go on meanwhile.
            EXPECT_TRUE(AudioEngine::setCurrentTime(audioID, replacement.after.seconds / 2));
            runFramesFor(0.4);
            EXPECT_EQ(AudioEngine::getState(audioID), kPlaying);
            EXPECT_GT(AudioEngine::getCurrentTime(audioID), 0.0f);
            AudioEngine::stop(audioID);
            AudioEngine::uncache(path);
        }
    }
}

// The old sound still playing when its file is replaced keeps its own length and format; the new
// play beside it gets the new file; once both are stopped, a third play reads the new file too.
TEST_F(AudioReplacedFileTest, ASoundPlayingAcrossTheReplacementPlaysOn)
{
    for (const Replacement& replacement : kReplacements) {
        SCOPED_TRACE(replacement.name);
        const std::string path = folder.path() + "sound.wav";
        writeSound("sound.wav", replacement.before);
        const int oldID = playUntilStarted(path, true);

        writeSound("update.wav", replacement.after);
        std::filesystem::rename(folder.path() + "update.wav", path);
        const int newID = playUntilStarted(path, true);

        EXPECT_NEAR(AudioEngine::getDuration(oldID), replacement.before.seconds, 0.01);
        EXPECT_NEAR(AudioEngine::getDuration(newID), replacement.after.seconds, 0.01);
        EXPECT_TRUE(AudioEngine::setCurrentTime(oldID, replacement.before.seconds / 2));
        EXPECT_TRUE(AudioEngine::setCurrentTime(newID, replacement.after.seconds / 2));
        runFramesFor(0.4);
        EXPECT_EQ(AudioEngine::getState(oldID), kPlaying);
        EXPECT_EQ(AudioEngine::getState(newID), kPlaying);
        AudioEngine::stop(oldID);
        AudioEngine::stop(newID);

        const int thirdID = playUntilStarted(path);
        EXPECT_NEAR(AudioEngine::getDuration(thirdID), replacement.after.seconds, 0.01);
        AudioEngine::stop(thirdID);
        AudioEngine::uncache(path);
    }
}

} // namespace
} // namespace qf::test
