#pragma once

#include "network/HttpTransferTask.h"

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {
namespace network {

class HttpRequest;

// The immediate requests waiting for a connection, in the order they were sent, and the transfers
// running. As in a browser, at most kMaxConnectionsPerHost transfers run to one host (scheme, host
// and port) at a time and at most kMaxTransfers in all; the rest wait, each host's in the order they
// were sent, and a host whose connections are all busy holds back no other host's requests. Waiting
// costs no time of a request's timeout. Not thread-safe: its owner locks around every call.
class HttpTransferQueue {
public:
    static constexpr size_t kMaxConnectionsPerHost = 6;
    static constexpr size_t kMaxTransfers = 32;

    void push(HttpTransferTask task);
    bool empty() const { return _waiting.empty(); }
    // Takes the first waiting task that both bounds let start; it counts as running until finish.
    // False when none may start.
    bool startNext(HttpTransferTask* task);
    void finish(const HttpTransferTask& task);
    // Takes the waiting task of request; false when it is not waiting (running, or never queued).
    bool take(const HttpRequest* request, HttpTransferTask* task);
    std::vector<HttpTransferTask> takeAll();

    // The connection group of a URL: lower-cased scheme, host and port, the scheme's default port
    // when none is written ("http://Example.com/a" and "http://example.com:80/b" share one).
    static std::string hostOf(const std::string& url);

private:
    struct Waiting {
        std::string host;
        HttpTransferTask task;
    };

    bool mayStart(const std::string& host) const;

    std::deque<Waiting> _waiting;
    std::unordered_map<std::string, size_t> _runningByHost;
    size_t _running = 0;
};

} // namespace network
} // namespace qf
