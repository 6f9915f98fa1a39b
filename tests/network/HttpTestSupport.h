#pragma once

#include "network/HttpRequest.h"

#include <string>
#include <vector>

namespace qf::test {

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
// Installs a callback that stores the exchange into outcome.
void recordInto(network::HttpRequest* request, HttpOutcome* outcome);

} // namespace qf::test
