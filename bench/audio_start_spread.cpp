// How far apart 24 streamed sounds played in one frame start, as layered stems of one song do: each
// its own file (8 s of 44.1 kHz stereo, 1.4 MB of PCM, so it streams), played in one 60 Hz frame,
// preloaded or read anew; and the same 24 sources in a bare OpenAL program, queued with their first
// three buffers of 0.1 s and started one by one (alSourcePlay in a loop) or with one alSourcePlayv,
// the floor. All on OpenAL Soft's null back end, which mixes in real time in periods of 1024 frames.
// The spread is read from the sounds' own playing positions at one instant (read twice over until no
// mixing step fell within the reading), never from the wall clock. Counters:
// - spread_ms, spread_max_ms: the median and the largest spread over the iterations;
// - start_ms: the median wall-clock time from the first play to the frame all read as playing.
// "Loaded" runs 8 busy threads meanwhile, one per core of the machine the figures come from.
// Manual time: from the first play to all started.

#include "AudioFrame.h"
#include "BareOpenAL.h"
#include "SoundFiles.h"
#include "audio/AudioEngine.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr int kSounds = 24;
constexpr int kSampleRate = 44100;
constexpr double kSeconds = 8.0;
constexpr auto kFrame = std::chrono::microseconds(16667);

const bool s_nullOutput = [] {
    bench_audio::useNullOutput();
    return true;
}();

const std::vector<std::string>& soundFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        for (int index = 0; index < kSounds; ++index) {
            paths.push_back(bench_audio::scratchFolder() + "stem-" + std::to_string(index) + ".wav");
            bench_audio::writeSoundFile(paths.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kSampleRate, 2, kSeconds);
        }
        return paths;
    }();
    return files;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Positions (seconds) read at one instant: read until two readings in a row agree.
std::vector<double> atOneInstant(const std::function<std::vector<double>()>& read)
{
    std::vector<double> positions = read();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::vector<double> again = read();
        if (again == positions) {
            break;
        }
        positions.swap(again);
    }
    return positions;
}

double spread(const std::vector<double>& positions)
{
    const auto [earliest, latest] = std::minmax_element(positions.begin(), positions.end());
    return *latest - *earliest;
}

// Busy threads for the run of the benchmark that asks for a loaded machine.
class Load {
public:
    explicit Load(bool on)
    {
        for (int index = 0; on && index < 8; ++index) {
            _threads.emplace_back([this] {
                while (!_stop) {
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
            });
        }
    }
    ~Load()
    {
        _stop = true;
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

void report(benchmark::State& state, const std::vector<double>& spreads, const std::vector<double>& starts)
{
    state.counters["spread_ms"] = 1000.0 * median(spreads);
    state.counters["spread_max_ms"] = 1000.0 * *std::max_element(spreads.begin(), spreads.end());
    state.counters["start_ms"] = 1000.0 * median(starts);
}

void EngineStartSpread(benchmark::State& state, bool preloaded, bool loaded)
{
    const std::vector<std::string>& files = soundFiles();
    auto frame = [&] {
        std::this_thread::sleep_for(kFrame);
        bench_audio::runFrame(std::chrono::duration<float>(kFrame).count());
    };
    const Load load(loaded);
    std::vector<double> spreads;
    std::vector<double> starts;
    for (auto _ : state) {
        if (preloaded) {
            int ready = 0;
            for (const std::string& file : files) {
                AudioEngine::preload(file, [&](bool) { ++ready; });
            }
            while (ready < kSounds) {
                frame();
            }
        }
        const auto start = Clock::now();
        std::vector<int> audioIDs;
        for (const std::string& file : files) {
            audioIDs.push_back(AudioEngine::play2d(file, true, 0.1f));
        }
        auto allPlaying = [&] {
            return std::all_of(audioIDs.begin(), audioIDs.end(), [](int audioID) {
                return AudioEngine::getState(audioID) == static_cast<int>(AudioEngine::AudioState::PLAYING);
            });
        };
        do {
            frame();
        } while (!allPlaying());
        const double started = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(started);
        starts.push_back(started);
        for (int index = 0; index < 10; ++index) {
            frame();
        }
        spreads.push_back(spread(atOneInstant([&] {
            std::vector<double> times;
            for (int audioID : audioIDs) {
                times.push_back(AudioEngine::getCurrentTime(audioID));
            }
            return times;
        })));
        AudioEngine::stopAll();
        AudioEngine::uncacheAll();
    }
    report(state, spreads, starts);
    AudioEngine::end();
}

// A bare OpenAL program: 24 sources, each given its file's first three buffers of 0.1 s.
void BareOpenALStartSpread(benchmark::State& state, bool together, bool loaded)
{
    const BareOpenALContext openAL;
    if (!openAL.isOpen()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    constexpr int kChunkFrames = kSampleRate / 10;
    std::vector<std::vector<short>> firstChunks;
    for (const std::string& path : soundFiles()) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        firstChunks.emplace_back(static_cast<size_t>(3 * kChunkFrames * info.channels));
        sf_readf_short(file, firstChunks.back().data(), 3 * kChunkFrames);
        sf_close(file);
    }
    std::vector<ALuint> sources(kSounds);
    std::vector<ALuint> buffers(3 * kSounds);
    alGenSources(kSounds, sources.data());
    alGenBuffers(3 * kSounds, buffers.data());
    const Load load(loaded);
    std::vector<double> spreads;
    std::vector<double> starts;
    for (auto _ : state) {
        for (int index = 0; index < kSounds; ++index) {
            alSourceStop(sources[index]);
            alSourcei(sources[index], AL_BUFFER, 0);
            for (int chunk = 0; chunk < 3; ++chunk) {
                const ALuint buffer = buffers[3 * index + chunk];
                alBufferData(buffer, AL_FORMAT_STEREO16, firstChunks[index].data() + chunk * kChunkFrames * 2,
                             kChunkFrames * 4, kSampleRate);
                alSourceQueueBuffers(sources[index], 1, &buffer);
            }
        }
        const auto start = Clock::now();
        if (together) {
            alSourcePlayv(kSounds, sources.data());
        } else {
            for (ALuint source : sources) {
                alSourcePlay(source);
            }
        }
        const double started = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(started);
        starts.push_back(started);
        std::this_thread::sleep_for(10 * kFrame);
        spreads.push_back(spread(atOneInstant([&] {
            std::vector<double> offsets;
            for (ALuint source : sources) {
                ALint offset = 0;
                alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
                offsets.push_back(static_cast<double>(offset) / kSampleRate);
            }
            return offsets;
        })));
    }
    report(state, spreads, starts);
    alDeleteSources(kSounds, sources.data());
    alDeleteBuffers(3 * kSounds, buffers.data());
}

BENCHMARK_CAPTURE(EngineStartSpread, Preloaded, true, false)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineStartSpread, NotPreloaded, false, false)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineStartSpread, NotPreloadedLoaded, false, true)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareOpenALStartSpread, OneByOne, false, false)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareOpenALStartSpread, Together, true, false)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareOpenALStartSpread, TogetherLoaded, true, true)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
