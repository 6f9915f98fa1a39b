#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qf {
class Director;
}

namespace qf::test {

// OpenAL Soft is configured once per process, before its first use: with its wave-file writer when
// any test that will run here belongs to a suite named "...OutputTest", else with its null back end.
// Either way no sound card is needed.
bool playsToWaveFile();
// The file the wave writer fills; complete once the engine's device is closed (AudioEngine::end).
std::string waveOutputPath();

// A sound file made with libsndfile: a sine tone, then silence, the pair repeated.
struct ToneSpec {
    int format = 0; // SF_FORMAT_* major | minor
    int sampleRate = 44100;
    int channels = 1;
    double seconds = 0.5;
    double frequency = 440.0;
    double amplitude = 0.5;
    double silenceSeconds = 0.0;
    int repeats = 1;
};
// Writes the file; false (with a test failure) when libsndfile refuses.
bool writeTone(const std::string& path, const ToneSpec& spec);

// A stretch of sound in a recording: where it starts and how long it lasts (seconds), its frequency
// by zero crossings and its RMS level (full scale 1.0).
struct ToneSegment {
    double start = 0.0;
    double length = 0.0;
    double frequency = 0.0;
    double rms = 0.0;
};
// The sounding stretches of a file's first channel, in 10 ms blocks: a block sounds when its RMS is
// above threshold; quiet gaps shorter than minGapSeconds do not split a stretch.
std::vector<ToneSegment> findToneSegments(const std::string& path, double threshold = 0.01,
                                          double minGapSeconds = 0.03);

// The whole file's bytes; empty when it cannot be read.
std::string readAll(const std::string& path);
// How many times part occurs in text (lines of a log, for instance).
size_t occurrences(const std::string& text, const std::string& part);
// The text of one of the sample bundle's boot scripts ("jsb_prepare.js", "jsb_boot.js"), for the
// bundles the end-to-end tests write.
std::string sampleBootScript(const char* name);

// What the director's frame does for sound: the scheduler's update by dt (none while the director
// is paused), then the frame's end.
void runFrame(float dt, bool paused = false);
// Runs a frame of the main thread every 10 ms (with the real delta time) until done() holds or
// timeoutSeconds pass; returns done().
bool runFramesUntil(const std::function<bool()>& done, double timeoutSeconds);
void runFramesFor(double seconds);

// A director for the engine's scheduler, an active application, sound fixtures in a fresh folder;
// the engine is ended and its settings restored afterwards.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a fixture under the test folder and returns its full path.
    std::string tone(const std::string& name, const ToneSpec& spec);
    // A 16-bit WAV tone.
    std::string wavTone(const std::string& name, double seconds, int channels = 1, int sampleRate = 44100);
    // 1.5 s of 16-bit stereo at 192 kHz: 1.15 MB of PCM, so it streams.
    std::string streamedTone(const std::string& name = "stream.wav");

    TempDir folder;
    Director* director = nullptr;
};

} // namespace qf::test
