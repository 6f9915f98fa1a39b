// The time from play2d of a preloaded sound to its first sample in the output: the sound starts at
// the end of the frame it is played in, and its playing offset moves once OpenAL Soft's mixer has written its
// first samples to the device (here its null back end, which mixes in real time like a sound card,
// in periods of 1024 frames at 44.1 kHz). Manual time per play: the mean, and the shortest and
// longest play as counters.

#include "AudioFrame.h"
#include "SoundFiles.h"
#include "audio/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using qf::experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

const bool s_nullOutput = [] {
    bench_audio::useNullOutput();
    return true;
}();

void PlayToFirstOutputSample(benchmark::State& state)
{
    const std::string path = bench_audio::scratchFolder() + "blip.wav";
    bench_audio::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.2);
    bool loaded = false;
    AudioEngine::preload(path, [&](bool result) { loaded = result; });
    while (!loaded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bench_audio::runFrame(0.001f);
    }

    double shortest = 1e9;
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int audioID = AudioEngine::play2d(path);
        // The frame's end starts the sound; the offset then tells whether the mixer has taken
        // samples of it.
        bench_audio::runFrame(0.0f);
        while (AudioEngine::getCurrentTime(audioID) <= 0.0f) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            bench_audio::runFrame(0.0f);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        shortest = std::min(shortest, seconds);
        longest = std::max(longest, seconds);
        AudioEngine::stop(audioID);
        // Lands the next play at a different place in the mixer's period.
        std::this_thread::sleep_for(std::chrono::microseconds(3700));
    }
    state.counters["min_ms"] = shortest * 1000.0;
    state.counters["max_ms"] = longest * 1000.0;
    AudioEngine::end();
}

BENCHMARK(PlayToFirstOutputSample)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
