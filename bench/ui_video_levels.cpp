// A game that plays a short clip per level: the game executable runs, headless, a script that makes
// each level a scene with a video player of a 3 s clip (VP8 and Vorbis in WebM, 640 × 360), plays
// it once it is ready and, when it completes, removes the player and goes on to the next level,
// never asking for a collection. Beside it, in the same run and for the same time, a bare GStreamer
// program plays the same clip in a loop (a playbin made, played to its end and freed per level, its
// pictures converted to RGBA as the engine has them). The threads, open descriptors and resident
// size of both are read from /proc at intervals and printed; the counters are the figures after
// the first tenth of the run and at its end, the growth from one to the other (a run whose figures
// level off stays near 1), the peaks, and the end figures of the game over those of the bare program.
// The run takes 10 minutes; QF_BENCH_VIDEO_LEVELS_SECONDS gives another length.

#include "GameBundleRun.h"
#include "support/ProcessResources.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qf::test::descriptorCount;
using qf::test::residentMegabytes;
using qf::test::threadCount;

constexpr int kDefaultSeconds = 600;
constexpr int kSamples = 20;

int runSeconds()
{
    const char* text = std::getenv("QF_BENCH_VIDEO_LEVELS_SECONDS");
    const int seconds = text ? std::atoi(text) : kDefaultSeconds;
    return seconds > 0 ? seconds : kDefaultSeconds;
}

bool exitedCleanly(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Encoded by gst-launch-1.0 in a child, so that this process starts no GStreamer thread before it
// forks the bare program.
bool encodeClip(const std::string& path, const std::string& logPath)
{
    const std::string launchLine =
        "videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1 ! videoconvert"
        " ! vp8enc deadline=1 cpu-used=8 ! queue ! webmmux name=mux ! filesink location=" + path
        + " audiotestsrc num-buffers=300 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 ! audioconvert"
          " ! vorbisenc ! queue ! mux.";
    std::vector<std::string> arguments = {"gst-launch-1.0", "-q"};
    for (size_t start = 0; start < launchLine.size();) {
        const size_t space = launchLine.find(' ', start);
        const size_t end = space == std::string::npos ? launchLine.size() : space;
        if (end > start) {
            arguments.push_back(launchLine.substr(start, end - start));
        }
        start = end + 1;
    }
    const pid_t child = game_bundle::launch(arguments, logPath);
    return child > 0 && exitedCleanly(child);
}

// The game: a level per clip, the player removed when it completes; it ends itself after seconds.
std::string game(const std::string& clip, int seconds)
{
    return "var CLIP = '" + clip + "', SECONDS = " + std::to_string(seconds) + ";\n" + R"JS(
var director = qf.Director.getInstance();
var started = Date.now();
var levels = 0;

function level() {
    if (Date.now() - started >= SECONDS * 1000) {
        log('levels done: ' + levels);
        close();
        return;
    }
    ++levels;
    var scene = new qf.Scene();
    scene.init();
    var player = qfui.VideoPlayer.create();
    player.setContentSize({width: 320, height: 180});
    player.setPosition(320, 240);
    scene.addChild(player);
    player.addEventListener(function (sender, event) {
        if (event === 6) {
            sender.play();
        } else if (event === 3) {
            sender.removeFromParent();
            level();
        }
    });
    player.setFileName(CLIP);
    if (director.getRunningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
}

level();
)JS";
}

// The bare program, in a child forked from this process: the clip played to its end again and
// again, a playbin per round, for seconds. Prints the rounds played; exits 0 when each ended well.
[[noreturn]] void playClipInALoop(const std::string& clip, int seconds)
{
    gst_init(nullptr, nullptr);
    const std::string uri = "file://" + clip;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int rounds = 0;
    bool failed = false;
    while (!failed && Clock::now() < end) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* pictures =
            gst_parse_bin_from_description("videoconvert ! video/x-raw,format=RGBA ! fakesink sync=true", TRUE, nullptr);
        if (!playbin || !pictures) {
            std::printf("bare: playbin or the picture sink is missing\n");
            _exit(1);
        }
        g_object_set(playbin, "uri", uri.c_str(), "video-sink", pictures, nullptr);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(playbin);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                         static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        failed = !message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS;
        if (message) {
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        ++rounds;
    }
    std::printf("rounds done: %d%s\n", rounds, failed ? " (the last failed)" : "");
    std::fflush(stdout);
    _exit(failed ? 1 : 0);
}

struct Sample {
    double seconds = 0.0;
    int threads = 0;
    int descriptors = 0;
    double residentMB = 0.0;
};

Sample sample(pid_t pid, double seconds)
{
    return Sample{seconds, threadCount(pid), descriptorCount(pid), residentMegabytes(pid)};
}

// What the samples of one program say, as counters prefixed with its name.
void count(benchmark::State& state, const std::string& name, const std::vector<Sample>& samples)
{
    // Samples are taken every twentieth of the run: the second is at its first tenth.
    const Sample& early = samples[std::min<size_t>(samples.size() - 1, 1)];
    const Sample& last = samples.back();
    Sample peak;
    for (const Sample& each : samples) {
        peak.threads = std::max(peak.threads, each.threads);
        peak.descriptors = std::max(peak.descriptors, each.descriptors);
        peak.residentMB = std::max(peak.residentMB, each.residentMB);
    }
    const auto put = [&](const std::string& what, double earlyValue, double lastValue, double peakValue) {
        state.counters[name + "_" + what + "_early"] = earlyValue;
        state.counters[name + "_" + what + "_end"] = lastValue;
        state.counters[name + "_" + what + "_peak"] = peakValue;
        state.counters[name + "_" + what + "_growth"] = earlyValue > 0.0 ? lastValue / earlyValue : 0.0;
    };
    put("threads", early.threads, last.threads, peak.threads);
    put("fds", early.descriptors, last.descriptors, peak.descriptors);
    put("rss_mb", early.residentMB, last.residentMB, peak.residentMB);
}

void BM_ClipPerLevelAgainstBareGStreamer(benchmark::State& state)
{
    const int seconds = runSeconds();
    qf::test::TempDir folder;
    const std::string clip = folder.path() + "level.webm";
    if (!encodeClip(clip, folder.path() + "encode.log")) {
        state.SkipWithError("the clip could not be encoded (is gstreamer1.0-tools installed?)");
        return;
    }
    if (!game_bundle::writeBundle(folder, "game", game(clip, seconds))) {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    for (auto _ : state) {
        // The timeout only guards against a game that never ends itself.
        const pid_t engine = game_bundle::launch({QF_QUILLFEN_EXECUTABLE, "--bundle", folder.path() + "game", "--documents",
                                     folder.path() + "documents", "--headless", "--timeout",
                                     std::to_string(seconds + 120)},
                                    folder.path() + "game.log");
        const pid_t bare = fork();
        if (bare == 0) {
            game_bundle::redirectOutput(folder.path() + "bare.log");
            playClipInALoop(clip, seconds);
        }
        if (engine < 0 || bare < 0) {
            state.SkipWithError("the programs could not be started");
            return;
        }
        std::vector<Sample> engineSamples;
        std::vector<Sample> bareSamples;
        const auto start = Clock::now();
        const auto interval = std::chrono::duration<double>(static_cast<double>(seconds) / kSamples);
        std::printf("%8s | %28s | %28s\n", "seconds", "game: threads, fds, RSS MB", "bare: threads, fds, RSS MB");
        for (int index = 1; index < kSamples; ++index) {
            std::this_thread::sleep_until(start + interval * index);
            const double at = std::chrono::duration<double>(Clock::now() - start).count();
            const Sample game = sample(engine, at);
            const Sample plain = sample(bare, at);
            if (game.threads < 0 || plain.threads < 0) {
                break;
            }
            engineSamples.push_back(game);
            bareSamples.push_back(plain);
            std::printf("%8.0f | %8d %8d %10.1f | %8d %8d %10.1f\n", at, game.threads, game.descriptors, game.residentMB,
                        plain.threads, plain.descriptors, plain.residentMB);
            std::fflush(stdout);
        }
        const bool gameEnded = exitedCleanly(engine);
        const bool bareEnded = exitedCleanly(bare);
        const std::string gameLog = game_bundle::readFile(folder.path() + "game.log");
        const std::string bareLog = game_bundle::readFile(folder.path() + "bare.log");
        const size_t levelsAt = gameLog.find("levels done: ");
        const size_t roundsAt = bareLog.find("rounds done: ");
        if (!gameEnded || !bareEnded || levelsAt == std::string::npos || roundsAt == std::string::npos
            || engineSamples.empty()) {
            const std::string why = "a program did not run to its end: ..."
                                    + gameLog.substr(gameLog.size() > 300 ? gameLog.size() - 300 : 0) + " / " + bareLog;
            state.SkipWithError(why.c_str());
            return;
        }
        state.counters["game_levels"] = std::atof(gameLog.c_str() + levelsAt + 13);
        state.counters["bare_levels"] = std::atof(bareLog.c_str() + roundsAt + 13);
        count(state, "game", engineSamples);
        count(state, "bare", bareSamples);
        const Sample& game = engineSamples.back();
        const Sample& plain = bareSamples.back();
        state.counters["ratio_threads_end"] = static_cast<double>(game.threads) / plain.threads;
        state.counters["ratio_fds_end"] = static_cast<double>(game.descriptors) / plain.descriptors;
        state.counters["ratio_rss_end"] = game.residentMB / plain.residentMB;
    }
    state.SetLabel(std::to_string(seconds) + " s of a 3 s clip per level");
}
BENCHMARK(BM_ClipPerLevelAgainstBareGStreamer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
