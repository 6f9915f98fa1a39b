#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;

constexpr int kSounds = 6;

struct CallbackAction {
    const char* name;
    // What the finish callback of sound index does; ids are the sounds' ids, path their file.
    std::function<void(int index, const std::vector<int>& ids, const std::string& path)> act;
};

class AudioEngineFinishCallbackTest : public AudioTest, public ::testing::WithParamInterface<CallbackAction> {
protected:
    // Plays 24 sounds and checks that each gets a source and that all of them end.
    void expectAllSourcesFree(const std::string& path)
    {
        for (int index = 0; index < AudioEngine::MAX_AUDIOINSTANCES; ++index) {
            ASSERT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID) << "sound " << index;
        }
        EXPECT_TRUE(runFramesUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0));
    }
};

// Sounds of one file start together and end in the same update; their callbacks play, stop,
// uncache or end the engine. Every callback runs exactly once, nothing is freed under the update,
// and afterwards every source is free again.
TEST_P(AudioEngineFinishCallbackTest, CallbacksMayCallBackIntoTheEngine)
{
    const std::string path = wavTone("short.wav", 0.15);
    std::vector<int> ids;
    for (int index = 0; index < kSounds; ++index) {
        ids.push_back(AudioEngine::play2d(path));
        ASSERT_NE(ids.back(), AudioEngine::INVALID_ID);
    }
    std::map<int, int> calls;
    for (int index = 0; index < kSounds; ++index) {
        AudioEngine::setFinishCallback(ids[index], [&, index](int audioID, const std::string& filePath) {
            ++calls[audioID];
            EXPECT_EQ(filePath, path);
            GetParam().act(index, ids, path);
        });
    }
    runFramesUntil([&] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0);
    runFramesFor(0.3);
    for (const auto& call : calls) {
        EXPECT_EQ(call.second, 1) << "id " << call.first;
    }
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    expectAllSourcesFree(path);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, AudioEngineFinishCallbackTest,
    ::testing::Values(
        CallbackAction{"PlaysTheFileAgain",
                       [](int, const std::vector<int>&, const std::string& path) {
                           EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_ID);
                       }},
        CallbackAction{"StopsTheNextSound",
                       [](int index, const std::vector<int>& ids, const std::string&) {
                           AudioEngine::stop(ids[(index + 1) % ids.size()]);
                       }},
        CallbackAction{"StopsItself", [](int index, const std::vector<int>& ids,
                                         const std::string&) { AudioEngine::stop(ids[index]); }},
        CallbackAction{"UncachesItsFile",
                       [](int, const std::vector<int>&, const std::string& path) { AudioEngine::uncache(path); }},
        CallbackAction{"PlaysThenUncachesItsFile",
                       [](int, const std::vector<int>&, const std::string& path) {
                           AudioEngine::play2d(path);
                           AudioEngine::uncache(path);
                       }},
        CallbackAction{"StopsAll", [](int, const std::vector<int>&, const std::string&) { AudioEngine::stopAll(); }},
        CallbackAction{"UncachesAll",
                       [](int, const std::vector<int>&, const std::string&) { AudioEngine::uncacheAll(); }},
        CallbackAction{"EndsTheEngine", [](int, const std::vector<int>&, const std::string&) { AudioEngine::end(); }}),
    [](const ::testing::TestParamInfo<CallbackAction>& info) { return std::string(info.param.name); });

// All 24 sources busy and every sound ending at once: each finish callback can play again, because a
// finished sound's source is free by the time its callback runs.
TEST_F(AudioTest, FinishCallbacksCanReplayWhenEverySourceWasBusy)
{
    const std::string path = wavTone("short.wav", 0.15);
    int replayed = 0;
    for (int index = 0; index < AudioEngine::MAX_AUDIOINSTANCES; ++index) {
        const int audioID = AudioEngine::play2d(path);
        ASSERT_NE(audioID, AudioEngine::INVALID_ID);
        AudioEngine::setFinishCallback(audioID, [&](int, const std::string& filePath) {
            replayed += AudioEngine::play2d(filePath) != AudioEngine::INVALID_ID ? 1 : 0;
        });
    }
    ASSERT_TRUE(runFramesUntil([&] { return replayed == AudioEngine::MAX_AUDIOINSTANCES; }, 3.0)) << replayed;
    EXPECT_TRUE(runFramesUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }, 3.0));
}

} // namespace
} // namespace qf::test
