// A 1280 × 720, 30 fps clip (VP8 and Vorbis in WebM, encoded by the benchmark with GStreamer's test
// sources) played for its 10 s by the engine's video player, full screen in a 1280 × 720 view drawn
// at 60 frames a second, against `gst-launch-1.0 playbin` of the same clip into fake sinks. Reports
// the process CPU time of each (all threads), their ratio, the engine's idle CPU time over the same
// span, the pictures decoded, shown and dropped, and the engine's frame time while the video plays.

#include "HeadlessGlesContext.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "platform/ios/GLView.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/video/MoviePlayer.h"
#include "scene/Scene.h"
#include "ui/UIVideoViewWrapperIos.h"
#include "ui/VideoPlayer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <sys/resource.h>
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

void BM_GstLaunchPlaybinIntoFakeSinks(benchmark::State& state)
{
    const std::string& clip = clipPath();
    if (clip.empty()) {
        state.SkipWithError("the clip could not be encoded");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string uri = "uri=file://" + clip;
            execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", uri.c_str(), "video-sink=fakesink sync=true",
                   "audio-sink=fakesink sync=true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("gst-launch-1.0 failed (is gstreamer1.0-tools installed?)");
            return;
        }
        cpu = cpuSeconds(usage);
    }
    gBareCpu = cpu;
    state.counters["cpu_s"] = cpu;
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
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(frameMs.begin(), frameMs.end());
        double sum = 0.0;
        for (double ms : frameMs) {
            sum += ms;
        }
        state.counters["cpu_s"] = cpu;
        state.counters["wall_s"] = wall;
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

} // namespace

BENCHMARK(BM_GstLaunchPlaybinIntoFakeSinks)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EnginePlaysTheClipFullScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EngineIdleForTheSameSpan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
