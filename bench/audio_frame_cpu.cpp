// Main-thread CPU time of one 60 Hz frame of the scheduler while the audio engine plays 24 sounds
// (12 from decoded buffers, 12 streamed by their refill threads, all looping), against the same
// frame with no sound. The CPU column is the main thread's own time; the engine's update runs every
// 0.05 s, so about every third frame.

#include "AudioFrame.h"
#include "SoundFiles.h"
#include "audio/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(16667);

const bool s_nullOutput = [] {
    bench_audio::useNullOutput();
    return true;
}();

void runFrames(benchmark::State& state)
{
    auto nextFrame = Clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        nextFrame += kFrame;
        std::this_thread::sleep_until(nextFrame);
        state.ResumeTiming();
        bench_audio::runFrame(1.0f / 60.0f);
    }
}

void FrameWithoutSound(benchmark::State& state)
{
    runFrames(state);
}

void FrameWith24Sounds(benchmark::State& state)
{
    const std::string folder = bench_audio::scratchFolder();
    const std::string buffered = folder + "buffered.ogg";
    const std::string streamed = folder + "streamed.ogg";
    bench_audio::writeSoundFile(buffered, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 4.0);
    bench_audio::writeSoundFile(streamed, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 30.0);
    std::vector<int> ids;
    for (int index = 0; index < 12; ++index) {
        ids.push_back(AudioEngine::play2d(buffered, true, 0.5f));
        ids.push_back(AudioEngine::play2d(streamed, true, 0.5f));
    }
    const auto allPlaying = [&ids] {
        for (int audioID : ids) {
            if (AudioEngine::getState(audioID) != static_cast<int>(AudioEngine::AudioState::PLAYING)) {
                return false;
            }
        }
        return true;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!allPlaying() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bench_audio::runFrame(0.005f);
    }
    if (!allPlaying()) {
        state.SkipWithError("the sounds did not start");
        AudioEngine::end();
        return;
    }
    runFrames(state);
    state.counters["sounds"] = AudioEngine::getPlayingAudioCount();
    AudioEngine::end();
}

BENCHMARK(FrameWithoutSound)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameWith24Sounds)->Iterations(600)->Unit(benchmark::kMicrosecond);

} // namespace
