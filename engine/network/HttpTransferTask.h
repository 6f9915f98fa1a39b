#pragma once

#include "network/HttpAsynConnection.h"

#include <string>

namespace qf {
namespace network {

class HttpResponse;

// One accepted request: what the transfer sends, copied on the main thread, and the response it
// fills. The task holds the client's reference to the request through its response.
struct HttpTransferTask {
    HttpAsynConnection::Request transfer;
    HttpResponse* response = nullptr;
    int redirectsFollowed = 0;

    // The next hop of a transfer answered with a redirect of that status to url, as a browser
    // takes it: a 303 (but of HEAD), and a POST answered 301 or 302, become a GET without a body;
    // the credentials and cookies given are sent to the same host only.
    HttpTransferTask redirectedTo(const std::string& url, int responseCode) const;

    // Fills the response from the connection that performed the transfer.
    void complete(HttpAsynConnection& connection) const;
    // Fills the response of a transfer that failed, or never started, for reason.
    void fail(const std::string& reason) const;
};

} // namespace network
} // namespace qf
