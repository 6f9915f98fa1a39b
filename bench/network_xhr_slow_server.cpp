// A game that sends an XMLHttpRequest every frame for a minute against a local server that answers
// each after 2 s, the server falling ever further behind: the game executable runs it headless as a
// child process, sampled every 2 ms for its threads (/proc/PID/task) and open descriptors
// (/proc/PID/fd) until it has heard every request end and closed itself. Beside it, as the bare
// program, a child of this benchmark sends the same requests at the same rate through libcurl's
// multi interface on one thread, six connections per host as a browser opens, with the same 10 s
// request timeout, sampled the same way.
//
// The shapes of a game whose server falls behind, each run by the game and, beside it, by a bare
// libcurl client on one thread (multi interface, six connections per host and 32 in all, as the
// engine allows): 40 files asked for at once from a server answering each after 2 s; a request every
// 100 ms (for QF_BENCH_XHR_SECONDS, 60 s unless set) with no timeout and with a 5 s timeout; three
// lagging hosts (that server under three names) with 30 requests each and 3 requests to a fourth,
// fast host. Counters per shape: the requests sent, those that loaded, those the server received, the
// wall time from the first send to the last end and, for the fast host, its slowest load.
//
// Counters: the peak threads and descriptors of both and the game's over the bare program's; of the
// game the requests sent, those that ended (onloadend, counted once per request), those that ended
// more than once, and those that loaded the server's answer; answered_per_sent is 1 when every
// request was answered. QF_BENCH_XHR_SECONDS sets another sending time than 60 s for a quick run.

#include "GameBundleRun.h"
#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kDefaultSendingSeconds = 60.0;
constexpr int kFramesPerSecond = 60;
constexpr int kBareConnectionsPerHost = 6;
constexpr long kBareConnectionsInAll = 32;
constexpr long kBareTimeoutMilliseconds = 10000;
const char* const kSlowAnswerPath = "/late?after=2&text=ok";

double sendingSeconds()
{
    const char* text = std::getenv("QF_BENCH_XHR_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : kDefaultSendingSeconds;
}

size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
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
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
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

// One shape of requests against a server that answers each after 2 s.
struct Shape {
    const char* name;
    int laggingHosts;       // names of the slow server, 1 to 3
    int requestsPerHost;    // 0: one every interval for the sending time
    double intervalSeconds; // between two rounds of sends; 0: all at once
    long timeoutMilliseconds;
    int fastRequests; // to a fourth host, sent after the first round
};

const Shape kShapes[] = {
    {"forty_files_at_once", 1, 40, 0.0, 0, 0},
    {"every_100ms", 1, 0, 0.1, 0, 0},
    {"every_100ms_timeout_5s", 1, 0, 0.1, 5000, 0},
    {"three_lagging_hosts_one_fast", 3, 30, 0.0, 0, 3},
};

const char* const kLaggingNames[] = {"127.0.0.1", "localhost", "127.1"};

struct ShapeResult {
    long sent = 0;
    long loaded = 0;
    long received = 0;
    double seconds = 0.0;
    double fastSlowestSeconds = 0.0;
};

int requestsPerHost(const Shape& shape)
{
    return shape.requestsPerHost > 0 ? shape.requestsPerHost
                                     : static_cast<int>(sendingSeconds() / shape.intervalSeconds);
}

std::vector<std::string> laggingBases(const Shape& shape, const qf::test::TestServer& slow)
{
    std::vector<std::string> bases;
    for (int index = 0; index < shape.laggingHosts; ++index) {
        bases.push_back("http://" + std::string(kLaggingNames[index]) + ":" + std::to_string(slow.port()));
    }
    return bases;
}

std::string shapeGame(const Shape& shape, const std::vector<std::string>& bases, const std::string& fastBase)
{
    std::string hosts;
    for (const std::string& base : bases) {
        hosts += (hosts.empty() ? "'" : ", '") + base + "'";
    }
    return "var HOSTS = [" + hosts + "], FAST = '" + fastBase + "', ROUNDS = " +
           std::to_string(requestsPerHost(shape)) + ", INTERVAL = " + std::to_string(shape.intervalSeconds * 1000.0) +
           ", TIMEOUT = " + std::to_string(shape.timeoutMilliseconds) +
           ", FAST_COUNT = " + std::to_string(shape.fastRequests) + ";\n" + R"JS(
var director = qf.Director.getInstance();
var sent = 0, ended = 0, loaded = 0, fastSlowest = 0, round = 0, start = performance.now();

function sendOne(url, fast) {
    var xhr = new XMLHttpRequest(), sentAt = performance.now();
    if (TIMEOUT > 0) { xhr.timeout = TIMEOUT; }
    xhr.onload = function () {
        ++loaded;
        if (fast) { fastSlowest = Math.max(fastSlowest, performance.now() - sentAt); }
    };
    xhr.onloadend = function () { ++ended; };
    xhr.open('GET', url);
    xhr.send();
    ++sent;
}

var scene = new qf.Scene();
scene.init();
scene.update = function () {
    var elapsed = performance.now() - start;
    while (round < ROUNDS && elapsed >= round * INTERVAL) {
        HOSTS.forEach(function (host) { sendOne(host + '/count?id=' + round + '&after=2', false); });
        if (++round === 1) {
            for (var index = 0; index < FAST_COUNT; ++index) { sendOne(FAST + '/count?id=fast&after=0', true); }
        }
    }
    if (round === ROUNDS && ended === sent) {
        log('shape done: sent=' + sent + ' loaded=' + loaded + ' ms=' + Math.round(performance.now() - start) +
            ' fastms=' + Math.round(fastSlowest));
        scene.unscheduleUpdate();
        close();
    }
};
scene.scheduleUpdate();
director.runWithScene(scene);
)JS";
}

// The same shape through libcurl alone: one multi handle on this thread, the engine's bounds, the
// timeout (counted from the add, as the script's counts from send()) when the shape has one.
ShapeResult bareShape(const Shape& shape, const std::vector<std::string>& bases, const std::string& fastBase)
{
    struct Transfer {
        bool fast;
        std::chrono::steady_clock::time_point sentAt;
    };
    using Clock = std::chrono::steady_clock;
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kBareConnectionsPerHost));
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kBareConnectionsInAll);
    ShapeResult result;
    const auto add = [&](const std::string& url, bool fast) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        auto* transfer = new Transfer{fast, Clock::now()};
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
        if (shape.timeoutMilliseconds > 0) {
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, shape.timeoutMilliseconds);
        }
        curl_multi_add_handle(multi, easy);
        ++result.sent;
    };
    const int rounds = requestsPerHost(shape);
    const auto start = Clock::now();
    int round = 0;
    long ended = 0;
    while (round < rounds || ended < result.sent) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        while (round < rounds && elapsed >= round * shape.intervalSeconds) {
            for (const std::string& base : bases) {
                add(base + "/count?id=" + std::to_string(round) + "&after=2", false);
            }
            if (++round == 1) {
                for (int index = 0; index < shape.fastRequests; ++index) {
                    add(fastBase + "/count?id=fast&after=0", true);
                }
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result == CURLE_OK && status == 200) {
                ++result.loaded;
                if (transfer->fast) {
                    const double seconds = std::chrono::duration<double>(Clock::now() - transfer->sentAt).count();
                    result.fastSlowestSeconds = std::max(result.fastSlowestSeconds, seconds);
                }
            }
            delete transfer;
            curl_multi_remove_handle(multi, message->easy_handle);
            curl_easy_cleanup(message->easy_handle);
            ++ended;
        }
        curl_multi_poll(multi, nullptr, 0, 5, nullptr);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_multi_cleanup(multi);
    return result;
}

void reportShape(benchmark::State& state, const std::string& who, const ShapeResult& result)
{
    state.counters[who + "_sent"] = static_cast<double>(result.sent);
    state.counters[who + "_loaded"] = static_cast<double>(result.loaded);
    state.counters[who + "_received"] = static_cast<double>(result.received);
    state.counters[who + "_seconds"] = result.seconds;
    state.counters[who + "_fast_slowest_s"] = result.fastSlowestSeconds;
}

// Each client gets servers of its own, so that each server counts only that client's requests.
void BM_XhrSlowServerShape(benchmark::State& state)
{
    const Shape& shape = kShapes[state.range(0)];
    for (auto _ : state) {
        ShapeResult engine;
        {
            qf::test::TestServer slow("http_server.py");
            qf::test::TestServer fast("http_server.py");
            qf::test::TempDir folder;
            const std::vector<std::string> bases = laggingBases(shape, slow);
            if (slow.port() == 0 || fast.port() == 0 ||
                !game_bundle::writeBundle(folder, "shape", shapeGame(shape, bases, fast.url("http", "")))) {
                state.SkipWithError("the servers did not start or the bundle could not be written");
                return;
            }
            const game_bundle::Run run = game_bundle::run(folder, "shape", "shape done");
            const std::string log = game_bundle::readFile(folder.path() + "shape.log");
            const size_t closing = log.find("shape done");
            if (!run.ended || closing == std::string::npos) {
                state.SkipWithError(("the game did not run to its end: ..." + run.lastWords).c_str());
                return;
            }
            const std::string closingLine = log.substr(closing, log.find('\n', closing) - closing);
            engine.sent = reported(closingLine, "sent");
            engine.loaded = reported(closingLine, "loaded");
            engine.seconds = static_cast<double>(reported(closingLine, "ms")) / 1000.0;
            engine.fastSlowestSeconds = static_cast<double>(reported(closingLine, "fastms")) / 1000.0;
            engine.received = static_cast<long>(qf::test::countedRequests(slow).arrived.size());
        }
        ShapeResult bare;
        {
            qf::test::TestServer slow("http_server.py");
            qf::test::TestServer fast("http_server.py");
            bare = bareShape(shape, laggingBases(shape, slow), fast.url("http", ""));
            bare.received = static_cast<long>(qf::test::countedRequests(slow).arrived.size());
        }
        reportShape(state, "game", engine);
        reportShape(state, "bare", bare);
    }
    state.SetLabel(shape.name);
}
BENCHMARK(BM_XhrSlowServerShape)->DenseRange(0, sizeof(kShapes) / sizeof(kShapes[0]) - 1)->Iterations(1)
    ->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
