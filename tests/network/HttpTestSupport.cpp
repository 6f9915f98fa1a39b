#include "HttpTestSupport.h"

#include "NetworkTestSupport.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace qf::test {

using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url)
{
    auto* request = new HttpRequest();
    request->setRequestType(type);
    request->setUrl(url);
    return request;
}

HttpOutcome outcomeOf(HttpResponse* response)
{
    HttpOutcome outcome;
    outcome.done = true;
    outcome.succeed = response->isSucceed();
    outcome.code = response->getResponseCode();
    outcome.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
    outcome.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
    outcome.error = response->getErrorBuffer();
    return outcome;
}

void recordInto(HttpRequest* request, HttpOutcome* outcome)
{
    const auto start = std::chrono::steady_clock::now();
    request->setResponseCallback([outcome, start](HttpClient*, HttpResponse* response) {
        *outcome = outcomeOf(response);
        outcome->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}

HttpOutcome perform(HttpRequest* request, bool queued, double timeoutSeconds)
{
    HttpOutcome outcome;
    recordInto(request, &outcome);
    if (queued) {
        HttpClient::getInstance()->send(request);
    } else {
        HttpClient::getInstance()->sendImmediate(request);
    }
    if (!pumpUntil([&] { return outcome.done; }, timeoutSeconds)) {
        request->setResponseCallback(nullptr); // a late completion must not reach this frame
    }
    return outcome;
}

std::string countPath(const std::string& id, const std::string& group, double afterSeconds)
{
    std::ostringstream path;
    path << "/count?id=" << id << "&group=" << group << "&after=" << afterSeconds;
    return path.str();
}

CountedRequests countedRequests(const TestServer& server)
{
    std::string body;
    const std::string url = server.url("http", "/counted");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* bytes, size_t size, size_t count, void* text) {
        static_cast<std::string*>(text)->append(bytes, size * count);
        return size * count;
    });
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    CountedRequests counted;
    std::istringstream words(body);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (name == "most") {
            counted.most = std::atoi(value.c_str());
        } else if (name == "mostInGroup") {
            counted.mostInGroup = std::atoi(value.c_str());
        } else if (name == "arrived") {
            std::istringstream ids(value);
            std::string id;
            while (std::getline(ids, id, ',')) {
                counted.arrived.push_back(id);
            }
        } else if (name == "at") {
            std::istringstream times(value);
            std::string milliseconds;
            while (std::getline(times, milliseconds, ',')) {
                counted.arrivedAt.push_back(std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double, std::milli>(std::atof(milliseconds.c_str())))));
            }
        }
    }
    return counted;
}

} // namespace qf::test
