#include "HttpTestSupport.h"

#include "NetworkTestSupport.h"
#include "network/HttpClient.h"
#include "network/HttpResponse.h"

#include <chrono>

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

void recordInto(HttpRequest* request, HttpOutcome* outcome)
{
    const auto start = std::chrono::steady_clock::now();
    request->setResponseCallback([outcome, start](HttpClient*, HttpResponse* response) {
        outcome->done = true;
        outcome->succeed = response->isSucceed();
        outcome->code = response->getResponseCode();
        outcome->header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        outcome->body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        outcome->error = response->getErrorBuffer();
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

} // namespace qf::test
