// 1,000 small GETs over one kept-alive connection to a local server: the HTTP client's queued path
// (callbacks on the main thread, frames run back to back) against the same loop with bare libcurl.
// Counters: requests_per_second, and for the client main_thread_ms_per_frame, the time the main
// thread spent in each frame's scheduler update while the requests completed.

#include "NetworkTestSupport.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>

namespace {

constexpr int kRequests = 1000;

using Clock = std::chrono::steady_clock;

qf::test::TestServer& server()
{
    static qf::test::TestServer* shared = new qf::test::TestServer("http_server.py");
    return *shared;
}

void httpClientQueued(benchmark::State& state)
{
    const std::string url = server().url("http", "/hello");
    qf::Scheduler* scheduler = qf::Director::getInstance()->getScheduler();
    qf::network::HttpClient* client = qf::network::HttpClient::getInstance();
    double frameSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        int completed = 0;
        for (int index = 0; index < kRequests; ++index) {
            auto* request = new qf::network::HttpRequest();
            request->setRequestType(qf::network::HttpRequest::Type::GET);
            request->setUrl(url);
            request->setResponseCallback([&completed](qf::network::HttpClient*, qf::network::HttpResponse*) { ++completed; });
            client->send(request);
            request->release();
        }
        while (completed < kRequests) {
            const auto start = Clock::now();
            scheduler->update(1.0f / 60.0f);
            frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            ++frames;
        }
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(kRequests), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["main_thread_ms_per_frame"] = frames ? frameSeconds * 1000.0 / static_cast<double>(frames) : 0.0;
}
BENCHMARK(httpClientQueued)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void bareLibcurl(benchmark::State& state)
{
    const std::string url = server().url("http", "/hello");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state) {
        for (int index = 0; index < kRequests; ++index) {
            curl_easy_perform(curl);
        }
    }
    curl_easy_cleanup(curl);
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(kRequests), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(bareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
