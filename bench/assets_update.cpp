// 200 files of 4 KiB and one of 50 MiB from a local server, with at most 1, 4 or 16 downloads at
// once: an asset update (manifest with md5s, files checked and moved into place), the downloader
// alone, and the same transfers done by bare libcurl multi on one thread writing the files.
// The engine runs as the game does: the main thread wakes for the work handed to it and runs a frame
// (a scheduler update) every 1/60 s. Counters: main_thread_ms_per_frame, the time the main thread
// spent on the engine's side per 1/60 s, and main_thread_max_ms, the worst frame interval.

#include "DownloadTestSupport.h"
#include "assets-update/AssetsManagerEx.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "network/Downloader.h"
#include "platform/ios/MainQueue.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qf::test::DownloadServer;
using qf::test::TempDir;

// All three benchmarks fetch the same 201 files from one shared local server. The asset update and
// the lone downloader start their work, then stay in runMainLoop, which drains posted work, ticks
// the scheduler and times both until a predicate says the work has ended. The curl benchmark
// drives its transfers itself, so it reports no main-thread counters. Each iteration writes into a
// temporary folder of its own.
constexpr int kSmallFiles = 200;
constexpr size_t kSmallSize = 4 * 1024;
constexpr size_t kBigSize = 50 * 1024 * 1024;
constexpr auto kFrame = std::chrono::microseconds(16667);

// The one source of names for the server, the manifest and the output paths, which must agree.
// Index 0 gives "small/0.bin", 199 gives "small/199.bin", and 200, the last, gives "big.bin".
std::string fileName(int index)
{
    return index < kSmallFiles ? "small/" + std::to_string(index) + ".bin" : "big.bin";
}
constexpr int kFileCount = kSmallFiles + 1;

struct Fixture {
    DownloadServer server;
    TempDir bundle;
    std::string builtInManifest;

    Fixture()
    {
        std::string assets;
        for (int index = 0; index < kFileCount; ++index) {
            // The md5 and size in the manifest are taken from the very bytes served, so the two
            // cannot drift apart when the sizes above change.
            const std::string bytes = qf::test::patternedBytes(index < kSmallFiles ? kSmallSize : kBigSize, index + 1);
            server.put(fileName(index), bytes);
            // The separator goes before every entry but the first, since JSON allows no trailing
            // comma.
            assets += (index ? ", \"" : "\"") + fileName(index) + "\": {\"md5\": \"" + qf::test::md5Hex(bytes) +
                      "\", \"size\": " +
                      std::to_string(bytes.size()) + "}";
        }
        const std::string urls = "\"packageUrl\": \"" + server.url("files", "") + "\", \"remoteManifestUrl\": \"" +
                                 server.url("files", "project.manifest") + "\", \"remoteVersionUrl\": \"" +
                                 server.url("files", "version.manifest") + "\"";
        server.put("version.manifest", "{\"version\": \"2.0\"}");
        server.put("project.manifest", "{\"version\": \"2.0\", " + urls + ", \"assets\": {" + assets + "}}");
        // The built-in manifest is older (1.0 against the served 2.0) and lists no assets, so the
        // update finds a newer version in which all 201 files are new.
        builtInManifest = bundle.write("project.manifest", "{\"version\": \"1.0\", " + urls + "}");
    }
};

Fixture& fixture()
{
    // Built on the first call and kept for the whole process. Callers fetch it before their timed
    // loop, which keeps generating and hashing over 50 MiB out of the measurements.
    static Fixture* shared = new Fixture();
    return *shared;
}

// The main thread's loop until done: wakes for posted work, runs a frame every 1/60 s.
struct MainThreadLoad {
    double busySeconds = 0.0;
    // The most work done between two frame ticks, not the time that passed between them; waiting
    // is left out.
    double worstFrameSeconds = 0.0;
    int64_t frames = 0;
};

// The predicate is checked on this thread before each wait. Wakes that come before the frame is
// due add to frameBusy, and the pass that runs the frame closes the sum: drains of 1 ms and 2 ms,
// then a 3 ms pass with the update, count as one frame of 6 ms.
MainThreadLoad runMainLoop(const std::function<bool()>& done)
{
    qf::Scheduler* scheduler = qf::Director::getInstance()->getScheduler();
    MainThreadLoad load;
    double frameBusy = 0.0;
    auto nextFrame = Clock::now() + kFrame;
    while (!done()) {
        qf::MainQueue::waitForWork(nextFrame);
        // Taken after the wait, so idle time is not counted as load.
        auto start = Clock::now();
        qf::MainQueue::drain();
        if (Clock::now() >= nextFrame) {
            scheduler->update(1.0f / 60.0f);
            // Steps from the previous deadline rather than from now, so late frames are made up.
            // If a drain ends at 50.5 ms with the deadline at 16.667 ms, three passes each run an
            // update before the deadline moves past it.
            nextFrame += kFrame;
            frameBusy += std::chrono::duration<double>(Clock::now() - start).count();
            load.worstFrameSeconds = std::max(load.worstFrameSeconds, frameBusy);
            load.busySeconds += frameBusy;
            frameBusy = 0.0;
            ++load.frames;
        } else {
            frameBusy += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    // Work done since the last frame still belongs to the total, though it adds no frame and
    // cannot become the worst one.
    load.busySeconds += frameBusy;
    return load;
}

void reportLoad(benchmark::State& state, const MainThreadLoad& load)
{
    // A load that ended before its first frame reports 0 instead of dividing by zero. As an
    // example, 0.3 s of work over 150 frames gives 2 ms.
    state.counters["main_thread_ms_per_frame"] =
        load.frames ? load.busySeconds * 1000.0 / static_cast<double>(load.frames) : 0.0;
    state.counters["main_thread_max_ms"] = load.worstFrameSeconds * 1000.0;
}

void assetsManagerUpdate(benchmark::State& state)
{
    Fixture& shared = fixture();
    qf::FileUtils* fileUtils = qf::FileUtils::getInstance();
    MainThreadLoad total;
    for (auto _ : state) {
        TempDir writable;
        fileUtils->setWritablePath(writable.path());
        auto* manager = new qf::extension::AssetsManagerEx(shared.builtInManifest, "assets");
        manager->setMaxConcurrentTask(static_cast<int>(state.range(0)));
        manager->update();
        // Both end states must stop the loop; waiting for success alone would never return after a
        // broken update.
        const MainThreadLoad load = runMainLoop([manager] {
            return manager->getState() == qf::extension::AssetsManagerEx::State::CURRENT_VERSION ||
                   manager->getState() == qf::extension::AssetsManagerEx::State::UPDATE_BROKEN;
        });
        if (manager->getState() != qf::extension::AssetsManagerEx::State::CURRENT_VERSION) {
            state.SkipWithError("the update failed");
        }
        manager->release();
        total.busySeconds += load.busySeconds;
        total.frames += load.frames;
        // Busy time and frames add up over the iterations, giving a weighted mean, while the worst
        // frame is a maximum.
        total.worstFrameSeconds = std::max(total.worstFrameSeconds, load.worstFrameSeconds);
    }
    reportLoad(state, total);
}
BENCHMARK(assetsManagerUpdate)->Arg(1)->Arg(4)->Arg(16)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void downloaderAlone(benchmark::State& state)
{
    Fixture& shared = fixture();
    MainThreadLoad total;
    for (auto _ : state) {
        TempDir storage;
        qf::network::Downloader downloader({static_cast<uint32_t>(state.range(0)), 45, ".tmp"});
        int ended = 0;
        downloader.setOnFileTaskSuccess([&ended](const qf::network::DownloadTask&) { ++ended; });
        // A failed task counts as ended too, or the count would never reach kFileCount and the
        // loop would not finish.
        downloader.setOnTaskError([&ended, &state](const qf::network::DownloadTask&, int, int, const std::string& text) {
            ++ended;
            state.SkipWithError(text.c_str());
        });
        // The small files' names contain this folder. The plain concatenation relies on path()
        // ending in a separator.
        std::filesystem::create_directories(storage.path() + "small");
        for (int index = 0; index < kFileCount; ++index) {
            downloader.createDownloadFileTask(shared.server.url("files", fileName(index)), storage.path() + fileName(index));
        }
        const MainThreadLoad load = runMainLoop([&ended] { return ended == kFileCount; });
        total.busySeconds += load.busySeconds;
        total.frames += load.frames;
        total.worstFrameSeconds = std::max(total.worstFrameSeconds, load.worstFrameSeconds);
    }
    reportLoad(state, total);
}
BENCHMARK(downloaderAlone)->Arg(1)->Arg(4)->Arg(16)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// libcurl expects the number of bytes consumed, while fwrite returns whole items, hence the
// multiplication. A short write returns less than was offered, which makes libcurl fail that
// transfer.
size_t writeToFile(char* bytes, size_t size, size_t count, void* file)
{
    return std::fwrite(bytes, size, count, static_cast<FILE*>(file)) * size;
}

// One thread, one multi handle, at most range(0) transfers at once, each file written as it arrives.
void bareLibcurlMulti(benchmark::State& state)
{
    Fixture& shared = fixture();
    const int limit = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TempDir storage;
        std::filesystem::create_directories(storage.path() + "small");
        CURLM* multi = curl_multi_init();
        int next = 0;
        int running = 0;
        const auto start = [&] {
            FILE* file = std::fopen((storage.path() + fileName(next)).c_str(), "wb");
            CURL* curl = curl_easy_init();
            // libcurl copies the URL string, so the temporary may die at the end of this
            // statement.
            curl_easy_setopt(curl, CURLOPT_URL, shared.server.url("files", fileName(next)).c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
            // The file is attached a second time as private data, because a finished transfer is
            // reported only by its easy handle and its file must be found from that.
            curl_easy_setopt(curl, CURLOPT_PRIVATE, file);
            curl_multi_add_handle(multi, curl);
            ++next;
            ++running;
        };
        // Fills the slots once; afterwards each finished transfer starts at most one more, so
        // running never exceeds limit.
        while (next < kFileCount && running < limit) {
            start();
        }
        while (running > 0) {
            int active = 0;
            curl_multi_perform(multi, &active);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                FILE* file = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &file);
                std::fclose(file);
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                --running;
                if (next < kFileCount) {
                    start();
                }
            }
            // Sleeps until a socket is ready or one of libcurl's timers is due, at most 1 s,
            // instead of spinning on perform.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // By now running is 0, so every easy handle has been removed and cleaned up before its
        // multi handle goes.
        curl_multi_cleanup(multi);
    }
}
BENCHMARK(bareLibcurlMulti)->Arg(1)->Arg(4)->Arg(16)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
