// The frame time of preload(p) followed at once by uncache(p), as a level loads and drops its sounds
// in rounds: 500 files of 0.5 s, each preload queuing a decoding behind the others. An uncache
// cancels a decoding that has not started instead of waiting for a decoding thread to reach it.
// Manual time per pair; every preload is answered (false once uncached), counted at the end.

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

constexpr int kFiles = 500;

const bool s_nullOutput = [] {
    bench_audio::useNullOutput();
    return true;
}();

void PreloadThenUncache(benchmark::State& state)
{
    std::vector<std::string> paths;
    for (int index = 0; index < kFiles; ++index) {
        paths.push_back(bench_audio::scratchFolder() + "sound" + std::to_string(index) + ".wav");
        bench_audio::writeSoundFile(paths.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    }
    AudioEngine::lazyInit();
    long answered = 0;
    long asked = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::string& path : paths) {
            AudioEngine::preload(path, [&answered](bool) { ++answered; });
            AudioEngine::uncache(path);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kFiles);
        asked += kFiles;
        bench_audio::runFrame(0.0f);
    }
    for (int frame = 0; frame < 200 && answered < asked; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bench_audio::runFrame(0.005f);
    }
    state.counters["unanswered"] = static_cast<double>(asked - answered);
    AudioEngine::end();
}

BENCHMARK(PreloadThenUncache)->UseManualTime()->Iterations(8)->Unit(benchmark::kMicrosecond);

} // namespace
