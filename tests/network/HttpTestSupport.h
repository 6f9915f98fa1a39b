#pragma once

#include "network/HttpRequest.h"

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {

class TestServer;

// What one exchange delivered to its callback.
struct HttpOutcome {
    bool done = false;
    bool succeed = false;
    int code = 0;
    std::string header;
    std::string body;
    std::string error;
    double seconds = 0.0; // from the send to the callback
};

// A request of the given type for url; the caller releases it.
network::HttpRequest* makeRequest(network::HttpRequest::Type type, const std::string& url);
// Sends request (immediately, or queued) and runs frames until its callback ran or timeout.
HttpOutcome perform(network::HttpRequest* request, bool queued = false, double timeoutSeconds = 15.0);
// What response delivered (all but the time).
HttpOutcome outcomeOf(network::HttpResponse* response);
// Installs a callback that stores the exchange into outcome.
void recordInto(network::HttpRequest* request, HttpOutcome* outcome);

// The path of http_server.py's /count route: answers id after the given seconds, counted in group.
std::string countPath(const std::string& id, const std::string& group, double afterSeconds);

// What http_server.py's /count route saw.
struct CountedRequests {
    int most = -1;                    // requests in progress at once, at most
    int mostInGroup = -1;             // the same within one group
    std::vector<std::string> arrived; // their ids, in the order they arrived
    // When each arrived, on std::chrono::steady_clock.
    std::vector<std::chrono::steady_clock::time_point> arrivedAt;
};
// Asked with libcurl alone, outside the client under test.
CountedRequests countedRequests(const TestServer& server);

} // namespace qf::test
