// A 1280 × 720, 30 fps clip (VP8 and Vorbis in WebM, encoded by the benchmark with GStreamer's test
// sources) played for its 10 s by the engine's video player, full screen in a 1280 × 720 view drawn
// at 60 frames a second, against `gst-launch-1.0 playbin` of the same clip into fake sinks. Reports
// the process CPU time of each (all threads), their ratio, the engine's idle CPU time over the same
// span, the pictures decoded, shown and dropped, and the engine's frame time while the video plays.
// The bare player hands the decoder's pictures to its fake sink as they come; a second bare run
// converts them to RGBA first, as the engine must, to show what that conversion costs. The engine's
// CPU time is also split by thread: the main thread (engine frame and texture upload), the
// rasteriser's threads (drawing), demuxing and decoding, colour conversion and the sound.
// A last benchmark makes 1,200 players of the clip one after another, each played a little and
// removed, and reports the resident size along the way.

#include "HeadlessGlesContext.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "platform/ios/GLView.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/video/MoviePipeline.h"
#include "platform/ios/video/MoviePlayer.h"
#include "scene/Scene.h"
#include "support/ProcessResources.h"
#include "ui/UIVideoViewWrapperIos.h"
#include "ui/VideoPlayer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSeconds = 10.0;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);

double cpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Threads by the name their work gives them, in the order of the first match: the rasteriser's
// workers, the playbin's demuxer and its decoders (behind the multiqueue), the video queue where the
// picture is converted and handed to the app sink, and the sound's queue and sink.
const struct {
    const char* prefix;
    const char* share;
} kThreadShares[] = {
    {"llvmpipe", "draw"},    {"matroskademux", "decode"}, {"multiqueue", "decode"}, {"vqueue", "convert"},
    {"aqueue", "audio"},     {"audiosink", "audio"},      {"pulse", "audio"},
};

// CPU seconds of each live thread of this process, by thread id; names come with them.
struct ThreadTimes {
    std::map<long, double> seconds;
    std::map<long, std::string> names;
};

ThreadTimes threadTimes()
{
    ThreadTimes times;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        return times;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        // After the name: state, then fields 4 … 13, then user and system time (fields 14 and 15).
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double user = 0.0;
        double system = 0.0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14) {
                user = std::atof(field.c_str());
            } else if (index == 15) {
                system = std::atof(field.c_str());
            }
        }
        const long id = std::atol(entry->d_name);
        times.seconds[id] = (user + system) / tick;
        times.names[id] = line.substr(open + 1, close - open - 1);
    }
    closedir(tasks);
    return times;
}

// The CPU time each share took between two readings (threads gone by the second one are not seen).
std::map<std::string, double> sharesBetween(const ThreadTimes& before, const ThreadTimes& after)
{
    std::map<std::string, double> shares;
    for (const auto& [id, seconds] : after.seconds) {
        const auto earlier = before.seconds.find(id);
        const double spent = seconds - (earlier == before.seconds.end() ? 0.0 : earlier->second);
        const std::string& name = after.names.at(id);
        std::string share = id == static_cast<long>(getpid()) ? "main" : "other";
        for (const auto& entry : kThreadShares) {
            if (share == "other" && name.compare(0, std::strlen(entry.prefix), entry.prefix) == 0) {
                share = entry.share;
            }
        }
        shares[share] += spent;
    }
    return shares;
}

// The clip, encoded once per run into the temporary folder; empty when encoding failed.
const std::string& clipPath()
{
    static std::string path;
    static bool tried = false;
    if (tried) {
        return path;
    }
    tried = true;
    gst_init(nullptr, nullptr);
    const std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qf_bench_video_"
                             + std::to_string(getpid()) + ".webm";
    const std::string launch =
        "videotestsrc num-buffers=300 pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! videoconvert"
        " ! vp8enc deadline=1 cpu-used=8 target-bitrate=2000000 ! queue ! webmmux name=mux ! filesink location=\"" + file
        + "\" audiotestsrc num-buffers=1000 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 ! audioconvert"
          " ! vorbisenc ! queue ! mux.";
    GstElement* pipeline = gst_parse_launch(launch.c_str(), nullptr);
    if (!pipeline) {
        return path;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        path = file;
    }
    // The clip goes with the run.
    std::atexit([] { std::remove(clipPath().c_str()); });
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return path;
}

class VideoBenchView : public qf::GLView {
public:
    VideoBenchView()
    {
        _frameSize = qf::Size(kWidth, kHeight);
        _designResolutionSize = _frameSize;
        _viewPortRect = qf::Rect(0, 0, kWidth, kHeight);
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    // As the platform's view does: the overlay layer above the finished scene, then the frame is shown.
    void swapBuffers() override
    {
        qf::overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        glFinish();
    }
    void setIMEKeyboardState(bool) override {}
};

qf::Director* director()
{
    static qf::Director* made = nullptr;
    if (!made && makeHeadlessContext(kWidth, kHeight)) {
        made = qf::Director::getInstance();
        auto* view = new VideoBenchView();
        made->setOpenGLView(view);
        view->release();
        made->setProjection(qf::Director::ProjectionKind::ORTHOGRAPHIC_2D);
        made->runWithScene(qf::Scene::create());
        made->mainLoop();
    }
    return made;
}

double gBareCpu = 0.0;
double gConvertingCpu = 0.0;
double gIdleCpu = 0.0;

// gst-launch-1.0 playing the clip with the video sink given; the child's CPU seconds, or -1.
double bareRun(const std::string& clip, const char* videoSink)
{
    const pid_t child = fork();
    if (child == 0) {
        const std::string uri = "uri=file://" + clip;
        const std::string sink = std::string("video-sink=") + videoSink;
        execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", uri.c_str(), sink.c_str(),
               "audio-sink=fakesink sync=true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpuSeconds(usage) : -1.0;
}

void runBare(benchmark::State& state, const char* videoSink, double* result)
{
    const std::string& clip = clipPath();
    if (clip.empty()) {
        state.SkipWithError("the clip could not be encoded");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        cpu = bareRun(clip, videoSink);
        if (cpu < 0.0) {
            state.SkipWithError("gst-launch-1.0 failed (is gstreamer1.0-tools installed?)");
            return;
        }
    }
    *result = cpu;
    state.counters["cpu_s"] = cpu;
}

void BM_GstLaunchPlaybinIntoFakeSinks(benchmark::State& state)
{
    runBare(state, "fakesink sync=true", &gBareCpu);
}

// The same with the pictures converted to RGBA before the fake sink, as the engine has them.
void BM_GstLaunchPlaybinConvertingToRgba(benchmark::State& state)
{
    runBare(state, "videoconvert ! video/x-raw,format=RGBA ! fakesink sync=true", &gConvertingCpu);
}

// Frames of the running engine at 60 Hz for the clip's length, with or without the video.
void runEngine(benchmark::State& state, bool withVideo)
{
    qf::Director* engine = director();
    const std::string& clip = clipPath();
    if (!engine || clip.empty()) {
        state.SkipWithError("no GL ES 2 context or no clip");
        return;
    }
    for (auto _ : state) {
        qf::experimental::ui::VideoPlayer* player = nullptr;
        bool completed = false;
        if (withVideo) {
            player = qf::experimental::ui::VideoPlayer::create();
            player->retain();
            player->setContentSize(qf::Size(kWidth, kHeight));
            player->addEventListener([&](qf::Ref*, qf::experimental::ui::VideoPlayer::EventType event) {
                if (event == qf::experimental::ui::VideoPlayer::EventType::COMPLETED) {
                    completed = true;
                }
            });
            engine->getRunningScene()->addChild(player);
            player->setFileName(clip);
            player->setFullScreenEnabled(true);
            player->play();
        }
        std::vector<double> frameMs;
        const ThreadTimes threadsBefore = threadTimes();
        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (withVideo ? !completed : std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kSeconds)) {
            const auto frameStart = std::chrono::steady_clock::now();
            engine->mainLoop();
            frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            next += kFrameInterval;
            std::this_thread::sleep_until(next);
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(kSeconds * 3)) {
                state.SkipWithError("the video did not complete");
                break;
            }
        }
        const double cpu = processCpuSeconds() - cpuBefore;
        for (const auto& [share, seconds] : sharesBetween(threadsBefore, threadTimes())) {
            state.counters["cpu_" + share + "_s"] = seconds;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(frameMs.begin(), frameMs.end());
        double sum = 0.0;
        for (double ms : frameMs) {
            sum += ms;
        }
        state.counters["cpu_s"] = cpu;
        state.counters["wall_s"] = wall;
        if (!withVideo) {
            gIdleCpu = cpu;
        }
        state.counters["frame_ms_mean"] = frameMs.empty() ? 0.0 : sum / static_cast<double>(frameMs.size());
        state.counters["frame_ms_p99"] = frameMs.empty() ? 0.0 : frameMs[frameMs.size() * 99 / 100];
        if (player) {
            qf::video::MoviePlayer* movie = player->getWrapper()->moviePlayer();
            const double decoded = static_cast<double>(movie->framesDecoded());
            const double shown = static_cast<double>(movie->framesShown());
            state.counters["frames_decoded"] = decoded;
            state.counters["frames_shown"] = shown;
            state.counters["frames_dropped"] = decoded - shown;
            if (gBareCpu > 0.0) {
                state.counters["cpu_ratio_vs_gst_launch"] = cpu / gBareCpu;
            }
            if (gConvertingCpu > 0.0) {
                state.counters["cpu_ratio_vs_gst_launch_converting"] = cpu / gConvertingCpu;
            }
            if (gIdleCpu > 0.0) {
                state.counters["cpu_over_idle_s"] = cpu - gIdleCpu;
            }
            player->addEventListener(nullptr);
            player->removeFromParent();
            player->release();
        }
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
}

void BM_EnginePlaysTheClipFullScreen(benchmark::State& state)
{
    runEngine(state, true);
}

void BM_EngineIdleForTheSameSpan(benchmark::State& state)
{
    runEngine(state, false);
}

constexpr int kPlayersAtOnce = 4;
constexpr int kPlayersInAll = 1200;
constexpr int kPicturesEach = 8;

// Players made, played until each has shown a few pictures and removed, four at a time as a game
// showing clips in turn lets the collector take them, with no pipeline alive between rounds. The
// resident size after 120 players and along the way to 1,200 (MB), and the ratio of the last to the
// first: memory freed by the pipelines' many threads but kept by the C library shows as a ratio
// that grows with the players made. Also the longest frame while the players played.
void BM_PlayersMadeOneAfterAnother(benchmark::State& state)
{
    qf::Director* engine = director();
    const std::string& clip = clipPath();
    if (!engine || clip.empty()) {
        state.SkipWithError("no GL ES 2 context or no clip");
        return;
    }
    using qf::experimental::ui::VideoPlayer;
    for (auto _ : state) {
        int made = 0;
        double first = 0.0;
        double last = 0.0;
        double longestFrameMs = 0.0;
        while (made < kPlayersInAll) {
            std::vector<VideoPlayer*> round;
            for (int i = 0; i < kPlayersAtOnce; ++i) {
                VideoPlayer* player = VideoPlayer::create();
                player->retain();
                player->setAnchorPoint(qf::Vec2::ZERO);
                player->setPosition(qf::Vec2(320.0f * static_cast<float>(i), 0.0f));
                player->setContentSize(qf::Size(320.0f, 180.0f));
                engine->getRunningScene()->addChild(player);
                player->setFileName(clip);
                player->play();
                round.push_back(player);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const auto shownEnough = [&] {
                return std::all_of(round.begin(), round.end(), [](VideoPlayer* player) {
                    const qf::video::MoviePlayer* movie = player->getWrapper()->moviePlayer();
                    return movie->hasFailed() || movie->framesShown() >= kPicturesEach;
                });
            };
            while (!shownEnough() && std::chrono::steady_clock::now() < deadline) {
                const auto frameStart = std::chrono::steady_clock::now();
                engine->mainLoop();
                longestFrameMs = std::max(
                    longestFrameMs,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
                std::this_thread::sleep_for(kFrameInterval);
            }
            for (VideoPlayer* player : round) {
                player->removeFromParent();
                player->release();
            }
            qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
            while (qf::video::MoviePipeline::liveCount() > 0 && std::chrono::steady_clock::now() < deadline) {
                engine->mainLoop();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                state.SkipWithError("the players did not play or their pipelines were not torn down");
                return;
            }
            made += kPlayersAtOnce;
            if (made == 120 || made % 300 == 0) {
                last = qf::test::residentMegabytes();
                first = made == 120 ? last : first;
                state.counters["rss_mb_after_" + std::to_string(made)] = last;
            }
        }
        state.counters["rss_ratio_1200_to_120"] = first > 0.0 ? last / first : 0.0;
        state.counters["frame_ms_longest"] = longestFrameMs;
    }
}

} // namespace

BENCHMARK(BM_GstLaunchPlaybinIntoFakeSinks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_GstLaunchPlaybinConvertingToRgba)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EngineIdleForTheSameSpan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EnginePlaysTheClipFullScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlayersMadeOneAfterAnother)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
