// A game that sends an XMLHttpRequest every frame for a minute against a local server that answers
// each after 2 s, the server falling ever further behind: the game executable runs it headless as a
// child process, sampled every 2 ms for its threads (/proc/PID/task) and open descriptors
// (/proc/PID/fd) until it has heard every request end and closed itself. Beside it, as the bare
// program, a child of this benchmark sends the same requests at the same rate through libcurl's
// multi interface on one thread, six connections per host as a browser opens, with the same 10 s
// request timeout, sampled the same way.
//
// Counters: the peak threads and descriptors of both and the game's over the bare program's; of the
// game the requests sent, those that ended (onloadend, counted once per request), those that ended
// more than once, and those that loaded the server's answer; answered_per_sent is 1 when every
// request was answered. QF_BENCH_XHR_SECONDS sets another sending time than 60 s for a quick run.

#include "GameBundleRun.h"
#include "NetworkTestSupport.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr double kDefaultSendingSeconds = 60.0;
constexpr int kFramesPerSecond = 60;
constexpr int kBareConnectionsPerHost = 6;
constexpr long kBareTimeoutMilliseconds = 10000;
const char* const kSlowAnswerPath = "/late?after=2&text=ok";

double sendingSeconds()
{
    const char* text = std::getenv("QF_BENCH_XHR_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : kDefaultSendingSeconds;
}

// Entries of a /proc folder, "." and ".." left out; 0 once the process is gone.
long countEntries(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        return 0;
    }
    long count = 0;
    while (const dirent* entry = readdir(directory)) {
        count += entry->d_name[0] != '.';
    }
    closedir(directory);
    return count;
}

struct Peaks {
    long threads = 0;
    long descriptors = 0;

    void sample(pid_t process)
    {
        const std::string root = "/proc/" + std::to_string(process);
        threads = std::max(threads, countEntries(root + "/task"));
        descriptors = std::max(descriptors, countEntries(root + "/fd"));
    }
};

// Reads " name=<number>" from the game's closing line; -1 when absent.
long reported(const std::string& closingLine, const std::string& name)
{
    const size_t at = closingLine.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::atol(closingLine.c_str() + at + name.size() + 2);
}

std::string game(const std::string& url, double seconds)
{
    return "var URL = '" + url + "', SECONDS = " + std::to_string(seconds) + ";\n" + R"JS(
var director = qf.Director.getInstance();
var sent = 0, answered = 0, twice = 0, loaded = 0, start = performance.now();

function sendOne() {
    var xhr = new XMLHttpRequest(), ended = false;
    xhr.onload = function () { if (xhr.responseText === 'ok') ++loaded; };
    xhr.onloadend = function () { if (ended) { ++twice; } else { ended = true; ++answered; } };
    xhr.open('GET', URL);
    xhr.send();
    ++sent;
}

var scene = new qf.Scene();
scene.init();
scene.update = function () {
    var elapsed = (performance.now() - start) / 1000;
    if (elapsed < SECONDS) {
        sendOne();
    } else if (answered === sent || elapsed > SECONDS + 120) {
        log('flood done: sent=' + sent + ' answered=' + answered + ' twice=' + twice + ' loaded=' + loaded);
        scene.unscheduleUpdate();
        close();
    }
};
scene.scheduleUpdate();
director.runWithScene(scene);
)JS";
}

// The bare program, in a forked child: one easy handle added per frame time for the sending time,
// then every transfer driven to its end. Exits 0 when every transfer ended.
[[noreturn]] void bareClient(const std::string& url, double seconds)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kBareConnectionsPerHost));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto frame = std::chrono::microseconds(1000000 / kFramesPerSecond);
    auto nextSend = start;
    long sent = 0;
    long ended = 0;
    int running = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now - start < std::chrono::duration<double>(seconds) && now >= nextSend) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kBareTimeoutMilliseconds);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                             +[](char*, size_t size, size_t count, void*) { return size * count; });
            curl_multi_add_handle(multi, easy);
            ++sent;
            nextSend += frame;
        } else if (now - start >= std::chrono::duration<double>(seconds) && ended == sent) {
            break;
        }
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                ++ended;
            }
        }
        curl_multi_poll(multi, nullptr, 0, 1, nullptr);
    }
    curl_multi_cleanup(multi);
    _exit(0);
}

void BM_XhrEveryFrameAgainstASlowServer(benchmark::State& state)
{
    qf::test::TestServer server("http_server.py");
    qf::test::TempDir folder;
    const double seconds = sendingSeconds();
    const std::string url = server.url("http", kSlowAnswerPath);
    if (server.port() == 0 || !game_bundle::writeBundle(folder, "flood", game(url, seconds))) {
        state.SkipWithError("the server did not start or the bundle could not be written");
        return;
    }
    for (auto _ : state) {
        Peaks gamePeaks;
        const game_bundle::Run run =
            game_bundle::run(folder, "flood", "flood done", {}, [&gamePeaks](pid_t child) { gamePeaks.sample(child); });
        if (!run.ended) {
            state.SkipWithError(("the game did not run to its end: ..." + run.lastWords).c_str());
            return;
        }
        Peaks barePeaks;
        const pid_t bare = fork();
        if (bare == 0) {
            bareClient(url, seconds);
        }
        int status = 0;
        rusage usage{};
        if (bare < 0 || !game_bundle::waitForChild(bare, &status, &usage,
                                                   [&barePeaks](pid_t child) { barePeaks.sample(child); }) ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the bare client did not run to its end");
            return;
        }
        // The finalizers' lines follow the closing line in the log.
        const std::string log = game_bundle::readFile(folder.path() + "flood.log");
        const size_t closing = log.find("flood done"); // found: the run ended
        const std::string closingLine = log.substr(closing, log.find('\n', closing) - closing);
        const long sent = reported(closingLine, "sent");
        const long answered = reported(closingLine, "answered");
        state.counters["game_peak_threads"] = static_cast<double>(gamePeaks.threads);
        state.counters["game_peak_fds"] = static_cast<double>(gamePeaks.descriptors);
        state.counters["bare_peak_threads"] = static_cast<double>(barePeaks.threads);
        state.counters["bare_peak_fds"] = static_cast<double>(barePeaks.descriptors);
        state.counters["threads_ratio"] =
            static_cast<double>(gamePeaks.threads) / static_cast<double>(std::max(1L, barePeaks.threads));
        state.counters["fds_ratio"] =
            static_cast<double>(gamePeaks.descriptors) / static_cast<double>(std::max(1L, barePeaks.descriptors));
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["answered"] = static_cast<double>(answered);
        state.counters["answered_twice"] = static_cast<double>(reported(closingLine, "twice"));
        state.counters["loaded"] = static_cast<double>(reported(closingLine, "loaded"));
        state.counters["answered_per_sent"] =
            sent > 0 ? static_cast<double>(answered) / static_cast<double>(sent) : 0.0;
    }
    state.SetLabel(std::to_string(static_cast<int>(seconds)) + " s of one request per frame, 2 s answers");
}
BENCHMARK(BM_XhrEveryFrameAgainstASlowServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
