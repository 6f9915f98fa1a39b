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

    // Fills the response from the connection that performed the transfer.
    void complete(HttpAsynConnection& connection) const;
    // Fills the response of a transfer that failed, or never started, for reason.
    void fail(const std::string& reason) const;
};

} // namespace network
} // namespace qf
