// Every preload is answered once and every id play2d gives is answered once by its finish callback,
// however it ends, unless the game stops it; a play whose failure is already known returns -1.

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

using experimental::AudioEngine;

class AudioEngineAnswersTest : public AudioTest {
protected:
    // Bytes that are no sound file.
    std::string noise(size_t size)
    {
        std::string bytes;
        uint32_t state = 12345;
        for (size_t index = 0; index < size; ++index) {
            state = state * 1103515245u + 12345u;
            bytes.push_back(static_cast<char>(state >> 24));
        }
        return bytes;
    }

    // Each hostile sound file of the table, written under the test folder.
    std::vector<std::string> hostileFiles()
    {
        ToneSpec spec;
        spec.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        spec.seconds = 1.0;
        const std::string ogg = tone("whole.ogg", spec);
        std::vector<int16_t> samples(4000, 1234);
        const std::string folderPath = folder.path() + "folder.wav";
        folder.write("folder.wav/inside.txt", "a folder named like a sound");
        return {
            folder.write("empty.wav", ""),
            folder.write("noise.ogg", noise(4096)),
            folder.write("cut.ogg", readAll(ogg).substr(0, 60)),
            folderPath,
            folder.write("headerless.wav",
                         std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2)),
            folder.write("id3-only.mp3", "ID3 but nothing else"),
        };
    }
};

// A file that does not decode: its play still gets an id (the outcome is not known yet), the id is
// answered once by its finish callback with its own path, the preload answers false; once the
// failure is known, play2d returns -1 with a line.
TEST_F(AudioEngineAnswersTest, UndecodableFilesAnswerEveryIdAndEveryPreload)
{
    for (const std::string& path : hostileFiles()) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStdout();
        const int audioID = AudioEngine::play2d(path);
        std::vector<std::pair<int, std::string>> finished;
        std::vector<bool> preloaded;
        if (audioID != AudioEngine::INVALID_ID) {
            AudioEngine::setFinishCallback(
                audioID, [&](int id, const std::string& filePath) { finished.emplace_back(id, filePath); });
        }
        AudioEngine::preload(path, [&](bool loaded) { preloaded.push_back(loaded); });
        runFramesUntil([&] { return !finished.empty() && !preloaded.empty(); }, 3.0);
        runFramesFor(0.15);
        const int refused = AudioEngine::play2d(path);
        const std::string output = ::testing::internal::GetCapturedStdout();

        ASSERT_NE(audioID, AudioEngine::INVALID_ID);
        EXPECT_EQ(finished, (std::vector<std::pair<int, std::string>>{{audioID, path}}));
        EXPECT_EQ(preloaded, std::vector<bool>{false});
        EXPECT_EQ(AudioEngine::getState(audioID), -1);
        EXPECT_EQ(refused, AudioEngine::INVALID_ID);
        // One line from the decoding, one for the refused play.
        EXPECT_EQ(occurrences(output, "Sound: cannot load \"" + path + "\": not decodable"), 2u) << output;
    }
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

// A preload whose file is uncached (or the engine ended) before its decoding is done is answered
// false, once; the uncache cancels a decoding that has not started instead of waiting for it.
TEST_F(AudioEngineAnswersTest, PreloadsUncachedBeforeTheirDecodingEndAreAnsweredFalse)
{
    std::vector<std::string> paths;
    for (int index = 0; index < 40; ++index) {
        paths.push_back(wavTone("tone" + std::to_string(index) + ".wav", 0.5, 2));
    }
    for (const bool endTheEngine : {false, true}) {
        SCOPED_TRACE(endTheEngine ? "end" : "uncache");
        std::vector<int> answers(paths.size(), 0);
        // A decoding done before the preload asked is answered at once, true; any answer after the
        // uncache or end is false.
        std::vector<int> trueAfterGone(paths.size(), 0);
        std::vector<bool> gone(paths.size(), false);
        for (size_t index = 0; index < paths.size(); ++index) {
            AudioEngine::preload(paths[index], [&, index](bool loaded) {
                ++answers[index];
                trueAfterGone[index] += loaded && gone[index] ? 1 : 0;
            });
            if (!endTheEngine) {
                AudioEngine::uncache(paths[index]);
                gone[index] = true;
            }
        }
        if (endTheEngine) {
            AudioEngine::end();
            gone.assign(paths.size(), true);
        }
        runFramesUntil([&] { return std::count(answers.begin(), answers.end(), 1) == int(paths.size()); }, 5.0);
        runFramesFor(0.1);
        EXPECT_EQ(answers, std::vector<int>(paths.size(), 1));
        EXPECT_EQ(trueAfterGone, std::vector<int>(paths.size(), 0));
    }
}

// A sound that ended and one that could not start are answered; those the game stopped (stop, an
// uncache of their file) are not.
TEST_F(AudioEngineAnswersTest, EndedAndFailedSoundsAreAnsweredButStoppedOnesAreNot)
{
    const std::string good = wavTone("short.wav", 0.1);
    const std::string broken = folder.write("broken.ogg", noise(512));
    // A file that plays: one that fails could fail (and be answered) before the uncache comes.
    const std::string uncachedGood = wavTone("uncached.wav", 2.0);
    std::vector<int> answered;
    auto answer = [&](int id, const std::string&) { answered.push_back(id); };
    ::testing::internal::CaptureStdout();
    const int ends = AudioEngine::play2d(good);
    const int fails = AudioEngine::play2d(broken);
    const int stopped = AudioEngine::play2d(good, true);
    const int uncached = AudioEngine::play2d(uncachedGood);
    for (int id : {ends, fails, stopped, uncached}) {
        ASSERT_NE(id, AudioEngine::INVALID_ID);
        AudioEngine::setFinishCallback(id, answer);
    }
    AudioEngine::stop(stopped);
    AudioEngine::uncache(uncachedGood);
    runFramesFor(0.6);
    ::testing::internal::GetCapturedStdout();
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<int>{ends, fails}));
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

} // namespace
} // namespace qf::test
