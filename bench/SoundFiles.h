#pragma once

// Shared by the audio benchmarks: sound files written with libsndfile into a folder of the program's
// own, and OpenAL Soft pointed at its null back end so that no sound card is needed.

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_audio {

// Call before the first OpenAL use (the library reads its settings once).
inline void useNullOutput()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
}

// The program's folder for its sound files, under the temporary directory; removed with them when
// the program ends.
inline const std::string& scratchFolder()
{
    struct Folder {
        std::string path;
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder{[] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillfen-bench-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern + "/" : std::string("./");
    }()};
    return folder.path;
}

// Music-like content: a melody of tones changing every quarter second, a bass line, a little noise.
inline float musicSample(size_t frame, int sampleRate, int channel)
{
    static const double kNotes[] = {261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9, 523.3};
    const double time = static_cast<double>(frame) / sampleRate;
    const double melody = kNotes[static_cast<size_t>(time * 4.0) % 8] * (channel == 0 ? 1.0 : 1.005);
    const double bass = kNotes[static_cast<size_t>(time) % 8] / 4.0;
    const double noise = ((frame * 2654435761u) >> 16 & 0xFF) / 255.0 - 0.5;
    return static_cast<float>(0.3 * std::sin(2 * M_PI * melody * time) + 0.3 * std::sin(2 * M_PI * bass * time) +
                              0.02 * noise);
}

// Writes seconds of content in the given libsndfile format; false when libsndfile refuses.
inline bool writeSoundFile(const std::string& path, int format, int sampleRate, int channels, double seconds,
                           float (*sample)(size_t frame, int sampleRate, int channel) = musicSample)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const size_t totalFrames = static_cast<size_t>(seconds * sampleRate);
    std::vector<float> block(static_cast<size_t>(sampleRate) * channels);
    bool written = true;
    for (size_t start = 0; start < totalFrames && written; start += sampleRate) {
        const size_t frames = std::min(totalFrames - start, static_cast<size_t>(sampleRate));
        for (size_t frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < channels; ++channel) {
                block[frame * channels + channel] = sample(start + frame, sampleRate, channel);
            }
        }
        written = sf_writef_float(file, block.data(), static_cast<sf_count_t>(frames)) ==
                  static_cast<sf_count_t>(frames);
    }
    sf_close(file);
    return written;
}

} // namespace bench_audio
