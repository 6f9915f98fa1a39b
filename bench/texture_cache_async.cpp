// Loading 50 PNG files (256 × 256 RGBA) into textures, end to end: asynchronously (requests, then
// frames of the scheduler until every callback has come) and, for comparison, synchronously.
// Counters of the asynchronous run: main_thread_ms, the time the main thread spent inside the
// requests and the frames (texture uploads only; decoding runs on the loading thread), and
// longest_frame_ms, the longest single frame. Compare main_thread_ms with the synchronous time: the
// difference is the decoding the main thread no longer waits for.

#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"

#include "HeadlessGlesContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kImageCount = 50;
constexpr int kSide = 256;

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The 50 files in a temporary folder that goes when the program ends.
class ImageFiles {
public:
    // Failures are not reported here: without a folder, or when an image cannot be saved, the path
    // list stays short and complete() turns false.
    ImageFiles()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qf_bench_textures_XXXXXX";
        if (!mkdtemp(pattern)) {
            return;
        }
        _folder = pattern;
        std::vector<unsigned char> pixels(static_cast<size_t>(kSide * kSide * 4));
        for (int i = 0; i < kImageCount; ++i) {
            for (size_t p = 0; p < pixels.size(); ++p) {
                // A row is 1024 bytes, and 7 × 1024 is a multiple of 256, so p * 7 alone would
                // make all rows equal; p >> 10 adds the row number to tell them apart. The term
                // with i shifts each file's bytes by a different amount.
                pixels[p] = static_cast<unsigned char>((p * 7 + static_cast<size_t>(i) * 13 + (p >> 10)) & 0xFF);
            }
            auto* image = new qf::Image();
            const std::string path = _folder + "/image" + std::to_string(i) + ".png";
            if (image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8) &&
                image->saveToFile(path, false)) {
                _paths.push_back(path);
            }
            image->release();
        }
    }
    ~ImageFiles()
    {
        if (!_folder.empty()) {
            // The overload with an error code does not throw for a file system error, which
            // matters in a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(_folder, ignored);
        }
    }

    bool complete() const { return _paths.size() == kImageCount; }
    const std::vector<std::string>& paths() const { return _paths; }

private:
    std::string _folder;
    std::vector<std::string> _paths;
};

// Context, GPU information and files, made once.
const ImageFiles* sharedFiles()
{
    // The initialiser runs on the first call and its answer is kept, a null one included, so a
    // failed set-up is not tried again by the second benchmark. The context has to exist before
    // the GPU information is gathered. The inner static object lives until the program ends, which
    // is when its folder is removed.
    static const ImageFiles* files = []() -> const ImageFiles* {
        if (!makeHeadlessContext()) {
            return nullptr;
        }
        qf::Configuration::getInstance()->gatherGPUInfo();
        static ImageFiles made;
        return made.complete() ? &made : nullptr;
    }();
    return files;
}

// Each iteration sends all requests, then plays the main loop's part by updating the scheduler
// until the answers are in. The two counters of answers are plain integers, so this depends on
// callbacks running on this thread.
void loadAsynchronously(benchmark::State& state)
{
    const ImageFiles* files = sharedFiles();
    if (!files) {
        state.SkipWithError("no GL ES 2 context or image files");
        return;
    }
    qf::Scheduler* scheduler = qf::Director::getInstance()->getScheduler();
    double mainThreadMilliseconds = 0.0;
    double longestFrameMilliseconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        // A new cache each time, so that no texture from an earlier iteration can be found in it.
        auto* cache = new qf::TextureCache();
        int answered = 0;
        int failed = 0;
        // A failed load counts as answered too; otherwise the loop below would wait for it for
        // ever. The counters are captured by reference and belong to one iteration, so no callback
        // may come after it.
        const auto callback = [&answered, &failed](qf::Texture2D* texture) {
            ++answered;
            failed += texture ? 0 : 1;
        };

        const Clock::time_point requestsStart = Clock::now();
        for (const std::string& path : files->paths()) {
            cache->addImageAsync(path, callback);
        }
        mainThreadMilliseconds += millisecondsBetween(requestsStart, Clock::now());

        while (answered < kImageCount) {
            const Clock::time_point frameStart = Clock::now();
            // A step of zero lets the scheduler do its pending work without moving its time
            // forward.
            scheduler->update(0.0f);
            const double frameMilliseconds = millisecondsBetween(frameStart, Clock::now());
            mainThreadMilliseconds += frameMilliseconds;
            longestFrameMilliseconds = std::max(longestFrameMilliseconds, frameMilliseconds);
            ++frames;
            // Offers the processor to the loading thread between frames. It comes after the
            // frame's time is taken, so waiting here is not counted as main thread work.
            std::this_thread::yield();
        }

        // Taking the cache down is not part of loading, so it stays outside the measured time.
        state.PauseTiming();
        if (failed > 0) {
            state.SkipWithError("a texture failed to load");
        }
        // The loading thread is told to finish before the cache is released.
        cache->waitForQuit();
        cache->release();
        // Lets go of the objects autoreleased during the iteration, so they do not pile up from
        // one to the next.
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        // Waits for GL to finish this iteration's work, which would otherwise run into the next
        // one's time.
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImageCount);
    // The two averaged counters are divided by the number of iterations, while longest_frame_ms is
    // the maximum over all of them. If two iterations take 30 and 50 ms on the main thread,
    // main_thread_ms is 40.
    state.counters["main_thread_ms"] =
        benchmark::Counter(mainThreadMilliseconds, benchmark::Counter::kAvgIterations);
    state.counters["longest_frame_ms"] = longestFrameMilliseconds;
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

// Decoding and upload both happen inside addImage on this thread, so the whole loop over the paths
// is main thread time.
void loadSynchronously(benchmark::State& state)
{
    const ImageFiles* files = sharedFiles();
    if (!files) {
        state.SkipWithError("no GL ES 2 context or image files");
        return;
    }
    for (auto _ : state) {
        auto* cache = new qf::TextureCache();
        for (const std::string& path : files->paths()) {
            if (!cache->addImage(path)) {
                state.SkipWithError("a texture failed to load");
            }
        }
        state.PauseTiming();
        cache->release();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kImageCount);
}

// Real time is needed because decoding happens on another thread: the main thread's processor time
// alone would leave it out and make the two benchmarks impossible to compare.
BENCHMARK(loadAsynchronously)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadSynchronously)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
