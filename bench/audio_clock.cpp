// The audio clock as a rhythm game reads it: getCurrentTime every 60 Hz frame for 5 s, of a sound
// decoded into one buffer (5.5 s of mono, 485 kB of PCM) and of a streamed one (10 s of stereo,
// 1.76 MB), beside a bare OpenAL program reading its source's offset and LÖVE reading `tell()` of a
// static and a streaming source, all on OpenAL Soft's null back end, which mixes in real time in
// periods of 1024 frames at 44.1 kHz (23.2 ms). Counters per sound:
// - changed: the share of frames in which the time moved (in %);
// - step_ms, step_max_ms: the median and the largest move;
// - lag_ms, lag_min_ms, lag_max_ms: the median, least and most of the wall-clock time since the
//   play minus the time read, over the frames from its first move on (what is behind the sound
//   heard, the mixer's start included).
// Manual time: the 5 s of reading.

#include "AudioFrame.h"
#include "BareOpenAL.h"
#include "SoundFiles.h"
#include "audio/AudioEngine.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::experimental::AudioEngine;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr int kFrames = 300;

const bool s_nullOutput = [] {
    bench_audio::useNullOutput();
    return true;
}();

// One frame's reading: seconds since the play, and the sound's time.
struct Reading {
    double wall;
    double time;
};

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void report(benchmark::State& state, const std::vector<Reading>& readings)
{
    std::vector<double> steps;
    std::vector<double> lags;
    bool moved = false;
    for (size_t index = 1; index < readings.size(); ++index) {
        const double step = readings[index].time - readings[index - 1].time;
        if (step > 0.0) {
            steps.push_back(step);
            moved = true;
        }
        if (moved) {
            lags.push_back(readings[index].wall - readings[index].time);
        }
    }
    state.counters["changed"] = readings.size() > 1 ? 100.0 * steps.size() / (readings.size() - 1) : 0.0;
    state.counters["step_ms"] = 1000.0 * median(steps);
    state.counters["step_max_ms"] = steps.empty() ? 0.0 : 1000.0 * *std::max_element(steps.begin(), steps.end());
    state.counters["lag_ms"] = 1000.0 * median(lags);
    state.counters["lag_min_ms"] = lags.empty() ? 0.0 : 1000.0 * *std::min_element(lags.begin(), lags.end());
    state.counters["lag_max_ms"] = lags.empty() ? 0.0 : 1000.0 * *std::max_element(lags.begin(), lags.end());
    state.SetIterationTime(readings.empty() ? 0.0 : readings.back().wall);
}

// Calls frame every 60 Hz frame for kFrames frames from start, collecting what read gives.
std::vector<Reading> readFrames(Clock::time_point start, const std::function<void()>& frame,
                                const std::function<double()>& read)
{
    std::vector<Reading> readings;
    for (int index = 1; index <= kFrames; ++index) {
        std::this_thread::sleep_until(start + index * kFrame);
        frame();
        readings.push_back({std::chrono::duration<double>(Clock::now() - start).count(), read()});
    }
    return readings;
}

struct SoundSpec {
    const char* name;
    int channels;
    double seconds;
};
constexpr SoundSpec kOneBuffer{"one-buffer.wav", 1, 5.5};
constexpr SoundSpec kStreamed{"streamed.wav", 2, 10.0};

// The sound's file at 44.1 kHz, written on first use.
std::string soundFile(const SoundSpec& spec)
{
    const std::string file = bench_audio::scratchFolder() + spec.name;
    if (!std::filesystem::exists(file)) {
        bench_audio::writeSoundFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, spec.channels, spec.seconds);
    }
    return file;
}

// The engine: the sound preloaded, played, and read after each frame's scheduler update.
void EngineClock(benchmark::State& state, const SoundSpec& sound)
{
    const std::string path = soundFile(sound);
    bool loaded = false;
    AudioEngine::preload(path, [&](bool result) { loaded = result; });
    while (!loaded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bench_audio::runFrame(0.001f);
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const int audioID = AudioEngine::play2d(path);
        const auto readings = readFrames(
            start, [&] { bench_audio::runFrame(std::chrono::duration<float>(kFrame).count()); },
            [&] { return AudioEngine::getCurrentTime(audioID); });
        AudioEngine::stop(audioID);
        report(state, readings);
    }
    AudioEngine::end();
}

// A bare OpenAL program: the whole sound in one buffer, its source's offset read every frame.
void BareOpenALClock(benchmark::State& state)
{
    const BareOpenALContext openAL;
    if (!openAL.isOpen()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(soundFile(kOneBuffer).c_str(), SFM_READ, &info);
    std::vector<short> pcm(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_short(file, pcm.data(), info.frames);
    sf_close(file);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(short)),
                 info.samplerate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    for (auto _ : state) {
        const auto start = Clock::now();
        alSourcePlay(source);
        const auto readings = readFrames(start, [] {}, [&] {
            float offset = 0.0f;
            alGetSourcef(source, AL_SEC_OFFSET, &offset);
            return static_cast<double>(offset);
        });
        alSourceStop(source);
        report(state, readings);
    }
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

// LÖVE, run headless as a child: its source ("static" or "stream") played and `tell()` read every
// frame of its own 60 Hz loop; the readings come back as lines "wall time".
void LoveClock(benchmark::State& state, const char* kind, const SoundSpec& sound)
{
    const std::string path = soundFile(sound);
    const std::string game = bench_audio::scratchFolder() + "love-" + kind + "/";
    std::filesystem::create_directories(game);
    std::ofstream(game + "conf.lua") << "function love.conf(t) t.window = nil t.modules.window = false "
                                        "t.modules.graphics = false end\n";
    std::ofstream(game + "main.lua")
        << "function love.run() return function()\n"
           "  local file = io.open('" << path << "', 'rb') local bytes = file:read('*a') file:close()\n"
           "  local data = love.filesystem.newFileData(bytes, 'sound.wav')\n"
           "  local source = love.audio.newSource(data, '" << kind << "')\n"
           "  local start = love.timer.getTime() source:play()\n"
           "  for frame = 1, " << kFrames << " do\n"
           "    while love.timer.getTime() < start + frame / 60 do love.timer.sleep(0.0005) end\n"
           "    print(string.format('%.6f %.6f', love.timer.getTime() - start, source:tell()))\n"
           "  end\n"
           "  return 0\n"
           "end end\n";
    for (auto _ : state) {
        const std::string command = "ALSOFT_DRIVERS=null love " + game + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("love cannot be run");
            return;
        }
        std::vector<Reading> readings;
        Reading reading{};
        while (std::fscanf(pipe, "%lf %lf", &reading.wall, &reading.time) == 2) {
            readings.push_back(reading);
        }
        if (pclose(pipe) != 0 || readings.size() != static_cast<size_t>(kFrames)) {
            state.SkipWithError("love did not run (apt-get install love)");
            return;
        }
        report(state, readings);
    }
}

BENCHMARK_CAPTURE(EngineClock, OneBuffer, kOneBuffer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EngineClock, Streamed, kStreamed)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareOpenALClock)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LoveClock, Static, "static", kOneBuffer)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(LoveClock, Stream, "stream", kStreamed)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
