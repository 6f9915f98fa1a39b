/*
 * Gives the sound tests a sound back end without hardware, tone files to play, tools to measure
 * recordings and logs, and a hand-driven frame loop. A static initializer registers a global
 * environment, whose SetUp chooses the OpenAL Soft driver from the tests about to run and writes
 * the configuration before the first test starts. The fixture then brackets each test: the
 * director and the engine's settings are shared by the whole process, so TearDown puts them back
 * for the next test.
 */
#include "AudioTestSupport.h"

#include "audio/AudioEngine.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "platform/ios/PlatformEvents.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace qf::test {

namespace {

using experimental::AudioEngine;

// Set in OpenALEnvironment::SetUp; until then it reads false whatever tests are selected.
bool s_playsToWaveFile = false;

// Holds OpenAL Soft's configuration and the wave writer's output; removed when the program ends.
TempDir& configFolder()
{
    // Created at first use, so it does not depend on the order of static initialization.
    static TempDir folder;
    return folder;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size check comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix, such as 4 - 10.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Honours the test filter through should_run(), so a run that filters out the output tests keeps
// the null driver. Parameterized suites match too, as their instantiation prefix stands before the
// suite name.
bool anyOutputTestWillRun()
{
    const ::testing::UnitTest* unitTest = ::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unitTest->total_test_suite_count(); ++suite) {
        const ::testing::TestSuite* testSuite = unitTest->GetTestSuite(suite);
        if (!endsWith(testSuite->name(), "OutputTest")) {
            continue;
        }
        for (int test = 0; test < testSuite->total_test_count(); ++test) {
            if (testSuite->GetTestInfo(test)->should_run()) {
                return true;
            }
        }
    }
    return false;
}

// Writes OpenAL Soft's configuration and points the library at it before anything opens a device.
class OpenALEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Decided here and not in the static initializer below, because by now all tests are
        // registered and the filter has been applied.
        s_playsToWaveFile = anyOutputTestWillRun();
        const char* driver = s_playsToWaveFile ? "wave" : "null";
        const std::string config = std::string("[general]\n") + "drivers = " + driver + "\n" +
                                   "frequency = 44100\nchannels = stereo\nsample-type = int16\n"
                                   "[wave]\nfile = " + waveOutputPath() + "\n";
        const std::string configPath = configFolder().write("alsoft.conf", config);
        // The last argument overwrites values inherited from the shell, which could otherwise
        // select another configuration or driver.
        setenv("ALSOFT_CONF", configPath.c_str(), 1);
        setenv("ALSOFT_DRIVERS", driver, 1);
    }
};

// Runs before main(). GoogleTest takes ownership of the environment and deletes it.
const bool s_environmentAdded = [] {
    ::testing::AddGlobalTestEnvironment(new OpenALEnvironment());
    return true;
}();

} // namespace

bool playsToWaveFile()
{
    return s_playsToWaveFile;
}

std::string waveOutputPath()
{
    return configFolder().path() + "output.wav";
}

bool writeTone(const std::string& path, const ToneSpec& spec)
{
    SF_INFO info{};
    info.samplerate = spec.sampleRate;
    info.channels = spec.channels;
    info.format = spec.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // There is no handle after a failed open, so a null one asks libsndfile for the error of
        // that last open.
        ADD_FAILURE() << "libsndfile cannot write " << path << ": " << sf_strerror(nullptr);
        return false;
    }
    const auto toneFrames = static_cast<size_t>(spec.seconds * spec.sampleRate);
    const auto silenceFrames = static_cast<size_t>(spec.silenceSeconds * spec.sampleRate);
    // Filled with zeros: the loop below writes only the tone's frames, and the rest is the
    // silence.
    std::vector<float> samples((toneFrames + silenceFrames) * static_cast<size_t>(spec.channels), 0.0f);
    for (size_t frame = 0; frame < toneFrames; ++frame) {
        const double value = spec.amplitude * std::sin(2.0 * M_PI * spec.frequency * frame / spec.sampleRate);
        for (int channel = 0; channel < spec.channels; ++channel) {
            samples[frame * spec.channels + channel] = static_cast<float>(value);
        }
    }
    bool written = true;
    // The same buffer is written each time, so the sine restarts at phase zero with every repeat.
    // The loop stops at the first short write.
    for (int repeat = 0; repeat < spec.repeats && written; ++repeat) {
        const auto frames = static_cast<sf_count_t>(toneFrames + silenceFrames);
        written = sf_writef_float(file, samples.data(), frames) == frames;
    }
    sf_close(file);
    EXPECT_TRUE(written) << path;
    return written;
}

std::vector<ToneSegment> findToneSegments(const std::string& path, double threshold, double minGapSeconds)
{
    std::vector<ToneSegment> segments;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return segments;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t frames = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by the frames really read, which may be fewer than the header announces.
    std::vector<float> samples(static_cast<size_t>(frames));
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        samples[frame] = interleaved[frame * info.channels];
    }

    const size_t block = static_cast<size_t>(info.samplerate / 100);
    // Rounded to whole blocks: 0.03 s gives 3.
    const size_t minGapBlocks = static_cast<size_t>(minGapSeconds * 100.0 + 0.5);
    auto blockSounds = [&](size_t index) {
        double sum = 0.0;
        for (size_t at = index * block; at < (index + 1) * block; ++at) {
            sum += samples[at] * samples[at];
        }
        return std::sqrt(sum / block) > threshold;
    };
    // A tail shorter than one block is not examined.
    const size_t blocks = samples.size() / block;
    size_t index = 0;
    while (index < blocks) {
        if (!blockSounds(index)) {
            ++index;
            continue;
        }
        size_t first = index;
        size_t last = index;
        size_t quiet = 0;
        // Extends the stretch until minGapBlocks quiet blocks follow each other. With a gap of 3
        // and blocks S S q q S q q q, the two quiet blocks are bridged and last ends at 4.
        for (++index; index < blocks && quiet < minGapBlocks; ++index) {
            if (blockSounds(index)) {
                last = index;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        // Resumes right after the last sounding block; the quiet blocks already seen are simply
        // skipped again.
        index = last + 1;
        // Refine both ends to the first and last sample above the threshold.
        size_t begin = first * block;
        size_t end = (last + 1) * block;
        // A block whose RMS is above the threshold holds at least one sample above it, so the
        // trimming cannot empty the stretch.
        while (begin < end && std::fabs(samples[begin]) <= threshold) {
            ++begin;
        }
        while (end > begin && std::fabs(samples[end - 1]) <= threshold) {
            --end;
        }
        // The frequency from the first to the last rising zero crossing, each placed between its
        // two samples.
        double sum = 0.0;
        int crossings = 0;
        double firstCrossing = 0.0;
        double lastCrossing = 0.0;
        for (size_t at = begin; at < end; ++at) {
            sum += samples[at] * samples[at];
            if (at > begin && samples[at - 1] < 0.0f && samples[at] >= 0.0f) {
                // Linear interpolation: samples of -0.1 and 0.3 put the crossing a quarter of the
                // way from the first to the second.
                const double position = at - 1 + samples[at - 1] / (samples[at - 1] - samples[at]);
                firstCrossing = crossings == 0 ? position : firstCrossing;
                lastCrossing = position;
                ++crossings;
            }
        }
        ToneSegment segment;
        segment.start = static_cast<double>(begin) / info.samplerate;
        segment.length = static_cast<double>(end - begin) / info.samplerate;
        // Crossings enclose one period fewer than their count: 45 of them spread over 4410 samples
        // at 44100 Hz give 44 * 44100 / 4410 = 440 Hz. Fewer than two give no period, hence 0.
        segment.frequency = crossings > 1 ? (crossings - 1) * info.samplerate / (lastCrossing - firstCrossing) : 0.0;
        segment.rms = end > begin ? std::sqrt(sum / (end - begin)) : 0.0;
        segments.push_back(segment);
    }
    return segments;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Matches do not overlap: "aa" occurs twice in "aaaa". The search advances by the length of part,
// which must not be empty.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A missing script gives an empty text, without a test failure.
std::string sampleBootScript(const char* name)
{
    std::ifstream file(std::string(QF_SAMPLE_BUNDLE_DIR) + "/script/" + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The caller passes paused; the director's own state is not consulted.
void runFrame(float dt, bool paused)
{
    Director* director = Director::getInstance();
    if (!paused) {
        director->getScheduler()->update(dt);
    }
    director->runFrameEndFunctions();
}

// done() is asked before the first frame, so a condition that already holds runs none, and once
// more when the time is up.
bool runFramesUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto last = Clock::now();
    while (!done()) {
        if (Clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken before the frame runs, so the time a frame takes counts in the next frame's delta.
        const auto now = Clock::now();
        runFrame(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    return true;
}

void runFramesFor(double seconds)
{
    // The condition never holds, so the timeout is the normal end and the result is ignored.
    runFramesUntil([] { return false; }, seconds);
}

void AudioTest::SetUp()
{
    director = Director::getInstance();
    PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
}

// The engine goes first, while the director is still running. The autorelease pool is cleared
// after the director's last loop, so that objects autoreleased during the shutdown are released
// before the next test.
void AudioTest::TearDown()
{
    AudioEngine::end();
    AudioEngine::setEnabled(true);
    AudioEngine::setMaxAudioInstance(AudioEngine::MAX_AUDIOINSTANCES);
    director->end();
    director->mainLoop();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
}

// Returns the path even if writing failed; writeTone has then already recorded the failure.
std::string AudioTest::tone(const std::string& name, const ToneSpec& spec)
{
    const std::string path = folder.path() + name;
    writeTone(path, spec);
    return path;
}

std::string AudioTest::wavTone(const std::string& name, double seconds, int channels, int sampleRate)
{
    ToneSpec spec;
    spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    spec.seconds = seconds;
    spec.channels = channels;
    spec.sampleRate = sampleRate;
    return tone(name, spec);
}

std::string AudioTest::streamedTone(const std::string& name)
{
    // 1.5 s * 192000 frames * 2 channels * 2 bytes = 1,152,000 bytes, just over 1 MiB (1,048,576).
    // A shorter tone or a lower rate could fall below that.
    return wavTone(name, 1.5, 2, 192000);
}

} // namespace qf::test
