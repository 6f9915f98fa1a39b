// Sounds played in one frame start together, as layered stems must: each is prepared (its first
// buffers decoded, on a decoding thread when its file is not read yet) and the frame's sounds start
// with one call once all are prepared, so their sources play the same sample at any instant.
// Before, each started as soon as its own decoding ended, spread over tens of milliseconds. The
// spread is read from the sounds' own playing offsets at one instant, never from the wall clock.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kPlaying = static_cast<int>(AudioEngine::AudioState::PLAYING);

enum class Kind { STREAMED, ONE_BUFFER };

struct Layer {
    Kind kind;
    int channels;
    int sampleRate;
    bool preloaded;
};

struct Frame {
    const char* name;
    int count;
    // The layers of the frame, repeated in turn up to count sounds.
    std::vector<Layer> layers;
    // One file for every sound, else one of its own each.
    bool sharedFile;
};

const Frame kFrames[] = {
    {"24 streamed, each its own file, not preloaded", 24,
     {{Kind::STREAMED, 2, 192000, false}, {Kind::STREAMED, 1, 192000, false}}, false},
    {"24 streamed, one file, preloaded", 24, {{Kind::STREAMED, 2, 192000, true}}, true},
    {"24 one-buffer, each its own file, not preloaded", 24,
     {{Kind::ONE_BUFFER, 1, 44100, false}, {Kind::ONE_BUFFER, 2, 48000, false}}, false},
    {"24 of every kind, mono and stereo", 24,
     {{Kind::STREAMED, 2, 192000, true}, {Kind::ONE_BUFFER, 1, 44100, true},
      {Kind::STREAMED, 1, 192000, false}, {Kind::ONE_BUFFER, 2, 22050, false}}, false},
    {"2 streamed, not preloaded", 2, {{Kind::STREAMED, 2, 192000, false}, {Kind::STREAMED, 1, 192000, false}},
     false},
    {"8 one-buffer and streamed, preloaded", 8,
     {{Kind::ONE_BUFFER, 2, 44100, true}, {Kind::STREAMED, 2, 192000, true}}, false},
};

class AudioStartTogetherTest : public AudioTest {
protected:
    std::string writeLayer(const std::string& name, const Layer& layer)
    {
        // Streamed: more than 1 MiB of PCM; one buffer: a short sound.
        const double bytesPerSecond = 2.0 * layer.channels * layer.sampleRate;
        const double seconds = layer.kind == Kind::STREAMED ? 1.2 * 1048576 / bytesPerSecond : 0.6;
        return wavTone(name, seconds, layer.channels, layer.sampleRate);
    }

    void preload(const std::string& path)
    {
        bool loaded = false;
        AudioEngine::preload(path, [&](bool result) { loaded = result; });
        ASSERT_TRUE(runFramesUntil([&] { return loaded; }, 10.0));
    }

    // The sounds' times at one instant: read twice over until no source moved in between, so that
    // no mixing step fell within the reading.
    static std::vector<float> timesAtOneInstant(const std::vector<int>& audioIDs)
    {
        auto read = [&] {
            std::vector<float> times;
            for (int audioID : audioIDs) {
                times.push_back(AudioEngine::getCurrentTime(audioID));
            }
            return times;
        };
        std::vector<float> times = read();
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::vector<float> again = read();
            if (again == times) {
                break;
            }
            times = again;
        }
        return times;
    }
};

TEST_F(AudioStartTogetherTest, SoundsPlayedInOneFrameStartTogether)
{
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        std::vector<std::string> paths;
        for (int index = 0; index < frame.count; ++index) {
            const Layer& layer = frame.layers[index % frame.layers.size()];
            if (frame.sharedFile && index > 0) {
                paths.push_back(paths.front());
                continue;
            }
            paths.push_back(writeLayer(std::string(frame.name).substr(0, 2) + "-" + std::to_string(index) + ".wav",
                                       layer));
            if (layer.preloaded) {
                preload(paths.back());
            }
        }

        std::vector<int> audioIDs;
        for (const std::string& path : paths) {
            audioIDs.push_back(AudioEngine::play2d(path, true, 0.2f));
            ASSERT_NE(audioIDs.back(), AudioEngine::INVALID_ID);
        }
        ASSERT_TRUE(runFramesUntil(
            [&] {
                return std::all_of(audioIDs.begin(), audioIDs.end(),
                                   [](int audioID) { return AudioEngine::getState(audioID) == kPlaying; });
            },
            10.0));
        runFramesFor(0.15);

        const std::vector<float> times = timesAtOneInstant(audioIDs);
        const auto [earliest, latest] = std::minmax_element(times.begin(), times.end());
        EXPECT_GT(*earliest, 0.0f);
        // The same sample of the mix: apart only by rounding between rates.
        EXPECT_LT(*latest - *earliest, 0.001f) << "from " << *earliest << " s to " << *latest << " s";

        AudioEngine::stopAll();
        AudioEngine::uncacheAll();
    }
}

// A sound paused in the frame it was played waits paused while the others of its frame start; a
// sound stopped in that frame does not hold them back.
TEST_F(AudioStartTogetherTest, APausedOrStoppedSoundOfTheFrameDoesNotHoldTheOthers)
{
    std::vector<std::string> paths;
    for (int index = 0; index < 6; ++index) {
        paths.push_back(writeLayer("layer-" + std::to_string(index) + ".wav", Layer{Kind::STREAMED, 2, 192000, false}));
    }
    std::vector<int> audioIDs;
    for (const std::string& path : paths) {
        audioIDs.push_back(AudioEngine::play2d(path, true, 0.2f));
    }
    AudioEngine::pause(audioIDs[1]);
    AudioEngine::stop(audioIDs[2]);
    const std::vector<int> started = {audioIDs[0], audioIDs[3], audioIDs[4], audioIDs[5]};
    ASSERT_TRUE(runFramesUntil(
        [&] {
            return std::all_of(started.begin(), started.end(),
                               [](int audioID) { return AudioEngine::getState(audioID) == kPlaying; });
        },
        10.0));
    runFramesFor(0.15);
    const std::vector<float> times = timesAtOneInstant(started);
    const auto [earliest, latest] = std::minmax_element(times.begin(), times.end());
    EXPECT_LT(*latest - *earliest, 0.001f);
    EXPECT_EQ(AudioEngine::getState(audioIDs[1]), static_cast<int>(AudioEngine::AudioState::PAUSED));
    EXPECT_LT(AudioEngine::getCurrentTime(audioIDs[1]), 0.01f);
    EXPECT_EQ(AudioEngine::getState(audioIDs[2]), static_cast<int>(AudioEngine::AudioState::ERROR));

    AudioEngine::resume(audioIDs[1]);
    runFramesFor(0.3);
    EXPECT_GT(AudioEngine::getCurrentTime(audioIDs[1]), 0.1f);
}

} // namespace
} // namespace qf::test
