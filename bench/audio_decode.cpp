// Decoding 3 minutes of Ogg Vorbis and of MP3 (44.1 kHz stereo) through AudioDecoder, in the 0.1 s
// chunks a streaming player reads, and through the bare libsndfile calls it wraps. Compare each
// Decoder* time with its Bare* twin: the ratio should stay at or below 1.1.

#include "SoundFiles.h"
#include "audio/AudioDecoder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Each benchmark passes a file name and format to one of two matching loops, and both twins of a
// format read the same file. An iteration opens the file, reads it to its end and closes it, so
// opening is part of the time. The frames counter shows whether twins decoded equal amounts; 180 s
// at 44.1 kHz is 7,938,000 frames.
constexpr double kSeconds = 180.0;
constexpr int kSampleRate = 44100;
// 0.1 s at 44100 Hz. A file of exactly 180 s takes 1800 full reads and one more that returns 0.
constexpr int kChunkFrames = 4410;

// The 3-minute file of one format, written on first use.
const std::string& soundFile(const std::string& name, int format)
{
    // Keyed by name alone, so a name must always come with the same format.
    static std::map<std::string, std::string> written;
    auto found = written.find(name);
    if (found == written.end()) {
        const std::string path = bench_audio::scratchFolder() + name;
        if (!bench_audio::writeSoundFile(path, format, kSampleRate, 2, kSeconds)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
        // Recorded even when writing failed, so the write is not tried again.
        found = written.emplace(name, path).first;
    }
    // The reference stays valid, as std::map does not move its entries when others are added.
    return found->second;
}

void decodeThroughDecoder(benchmark::State& state, const char* name, int format)
{
    const std::string& path = soundFile(name, format);
    // Four bytes a frame: two channels of 16-bit samples, 17640 bytes in all.
    std::vector<char> chunk(kChunkFrames * 4);
    uint64_t frames = 0;
    for (auto _ : state) {
        qf::experimental::AudioDecoder decoder;
        if (!decoder.open(path.c_str())) {
            state.SkipWithError("open failed");
            return;
        }
        // The 1 only lets the loop start. A short read goes on; a count of 0 ends it.
        for (uint32_t count = 1; count > 0;) {
            count = decoder.readFrames(kChunkFrames, chunk.data());
            frames += count;
        }
        decoder.close();
        benchmark::DoNotOptimize(chunk.data());
    }
    state.counters["frames"] = static_cast<double>(frames) / state.iterations();
}

void decodeThroughLibsndfile(benchmark::State& state, const char* name, int format)
{
    const std::string& path = soundFile(name, format);
    // Two shorts a frame, the same 17640 bytes as the decoder's chunk; sf_readf_short counts
    // frames, not samples.
    std::vector<short> chunk(kChunkFrames * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        for (sf_count_t count = 1; count > 0;) {
            count = sf_readf_short(file, chunk.data(), kChunkFrames);
            frames += static_cast<uint64_t>(count);
        }
        sf_close(file);
        benchmark::DoNotOptimize(chunk.data());
    }
    // The sum covers all iterations, so dividing gives the frames of one pass.
    state.counters["frames"] = static_cast<double>(frames) / state.iterations();
}

void DecoderOgg(benchmark::State& state)
{
    decodeThroughDecoder(state, "music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}
void BareOgg(benchmark::State& state)
{
    decodeThroughLibsndfile(state, "music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}
void DecoderMp3(benchmark::State& state)
{
    decodeThroughDecoder(state, "music.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}
void BareMp3(benchmark::State& state)
{
    decodeThroughLibsndfile(state, "music.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

BENCHMARK(DecoderOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(DecoderMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareMp3)->Unit(benchmark::kMillisecond);

} // namespace
