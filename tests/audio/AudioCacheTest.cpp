#include "AudioTestSupport.h"
#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qf::test {
namespace {

using experimental::AudioCache;
using experimental::AudioEngine;

// Opens what the cache keeps to the test.
struct CacheProbe : AudioCache {
    using AudioCache::_bufferId;
    using AudioCache::_duration;
    using AudioCache::_format;
    using AudioCache::_framesDecoded;
    using AudioCache::_queBufferFrames;
    using AudioCache::_queBufferSizes;
    using AudioCache::_totalFrames;
};

class AudioCacheTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // The cache's buffers need the engine's OpenAL context.
        ASSERT_TRUE(AudioEngine::lazyInit());
    }
};

struct SizeCase {
    int channels;
    int frames;
    bool streams;
};

class AudioCacheSizeTest : public AudioCacheTest, public ::testing::WithParamInterface<SizeCase> {};

// Up to 1 MiB of 16-bit PCM is decoded whole and handed to OpenAL in one buffer; one frame more
// streams from three chunks of 0.1 s.
TEST_P(AudioCacheSizeTest, OneMebibyteOfPcmIsTheStreamingThreshold)
{
    const SizeCase& size = GetParam();
    const std::string path = wavTone("tone.wav", size.frames / 44100.0 + 0.1 / 44100.0, size.channels);
    CacheProbe cache;
    cache.setFullPath(path);
    cache.readDataTask(cache.getId());

    ASSERT_EQ(cache.getState(), AudioCache::State::READY);
    EXPECT_EQ(cache._totalFrames, static_cast<uint32_t>(size.frames));
    EXPECT_FLOAT_EQ(cache._duration, size.frames / 44100.0f);
    EXPECT_EQ(cache._format, size.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    const int bytesPerFrame = 2 * size.channels;
    if (size.streams) {
        EXPECT_EQ(cache._queBufferFrames, 4410u);
        for (int32_t bytes : cache._queBufferSizes) {
            EXPECT_EQ(bytes, 4410 * bytesPerFrame);
        }
        EXPECT_EQ(cache._bufferId, AudioCache::INVALID_BUFFER);
    } else {
        EXPECT_EQ(cache._queBufferFrames, 0u);
        EXPECT_EQ(cache._framesDecoded, static_cast<uint32_t>(size.frames));
        ASSERT_TRUE(alIsBuffer(cache._bufferId));
        ALint bufferBytes = 0;
        alGetBufferi(cache._bufferId, AL_SIZE, &bufferBytes);
        EXPECT_EQ(bufferBytes, size.frames * bytesPerFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AudioCacheSizeTest,
                         ::testing::Values(SizeCase{2, 262144, false}, SizeCase{2, 262145, true},
                                           SizeCase{1, 524288, false}, SizeCase{1, 524289, true}));

TEST_F(AudioCacheTest, UndecodableFileFailsAndAnswersLaterCallbacksAtOnce)
{
    CacheProbe cache;
    cache.setFullPath(folder.write("noise.ogg", "not a sound"));
    ::testing::internal::CaptureStdout();
    cache.readDataTask(cache.getId());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(cache.getState(), AudioCache::State::FAILED);
    EXPECT_EQ(cache._bufferId, AudioCache::INVALID_BUFFER);

    int loadResults = 0;
    bool loaded = true;
    cache.addLoadCallback([&](bool result) {
        loaded = result;
        ++loadResults;
    });
    EXPECT_EQ(loadResults, 1);
    EXPECT_FALSE(loaded);
    bool played = false;
    cache.addPlayCallback([&] { played = true; });
    EXPECT_TRUE(played);
}

// Callbacks that arrive while the file decodes: play callbacks run on the decoding thread once it is
// ready, load callbacks later on the main thread, in order of arrival.
TEST_F(AudioCacheTest, WaitingCallbacksRunWhenTheOutcomeIsKnown)
{
    CacheProbe cache;
    cache.setFullPath(wavTone("tone.wav", 0.5));
    std::atomic<bool> played{false};
    std::thread::id playThread;
    cache.addPlayCallback([&] {
        playThread = std::this_thread::get_id();
        played = true;
    });
    std::vector<int> loadOrder;
    cache.addLoadCallback([&](bool loaded) { loadOrder.push_back(loaded ? 1 : -1); });
    cache.addLoadCallback([&](bool loaded) { loadOrder.push_back(loaded ? 2 : -2); });

    std::thread decoding([&] { cache.readDataTask(cache.getId()); });
    decoding.join();
    EXPECT_TRUE(played);
    EXPECT_NE(playThread, std::this_thread::get_id());
    EXPECT_TRUE(loadOrder.empty()) << "load callbacks run on the main thread";
    runFramesUntil([&] { return !loadOrder.empty(); }, 2.0);
    EXPECT_EQ(loadOrder, (std::vector<int>{1, 2}));

    bool loadedAtOnce = false;
    cache.addLoadCallback([&](bool loaded) { loadedAtOnce = loaded; });
    EXPECT_TRUE(loadedAtOnce);
}

// The destructor cancels a decoding task that has not started instead of waiting for it (an
// uncache then holds no frame); the task does nothing when it runs later, or when it is dropped.
// A task already running is waited for.
TEST_F(AudioCacheTest, DestructorCancelsAQueuedTaskAndWaitsForARunningOne)
{
    const std::string path = wavTone("tone.wav", 0.5);
    for (bool taskRuns : {true, false}) {
        auto* cache = new CacheProbe();
        cache->setFullPath(path);
        std::function<void()> task = cache->makeDecodingTask();
        std::thread later([task = std::move(task), taskRuns]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (taskRuns) {
                task();
            }
            task = nullptr;
        });
        const auto start = std::chrono::steady_clock::now();
        delete cache;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        later.join();
        EXPECT_LT(waited, 0.1) << "task runs: " << taskRuns;
    }

    auto* cache = new CacheProbe();
    cache->setFullPath(wavTone("long.wav", 5.0, 2));
    std::atomic<bool> decoded{false};
    cache->addPlayCallback([&] { decoded = true; });
    std::thread decoding(cache->makeDecodingTask());
    while (cache->getState() == AudioCache::State::INITIAL) {
        std::this_thread::yield();
    }
    delete cache;
    EXPECT_TRUE(decoded) << "the destructor returned while its task still ran";
    decoding.join();
}

} // namespace
} // namespace qf::test
