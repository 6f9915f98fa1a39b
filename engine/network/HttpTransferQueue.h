#pragma once

#include "network/HttpTransferTask.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {
namespace network {

class HttpRequest;
class HttpResponse;

// The immediate requests waiting for a connection and the transfers running. As in a browser, at
// most kMaxConnectionsPerHost transfers run to one host (scheme, host and port) at a time and at
// most kMaxTransfers in all, and a place is kept for every host with requests waiting and none
// running: a host is held back by its own transfers only, never by other hosts' slow ones (a burst
// beside 40 hosts that each lag with six transfers starts at once), and a host's first request starts
// at once while fewer hosts than kMaxTransfers run any. A place that frees goes to the hosts with
// waiting requests in turn (the host served longest ago first), each host's requests in the order
// they were sent. A redirect is a transfer of its own, which waits for, and counts against, the host
// it goes to. Waiting costs no time of a request's timeout. Not thread-safe: its owner locks around
// every call.
class HttpTransferQueue {
public:
    static constexpr size_t kMaxConnectionsPerHost = 6;
    static constexpr size_t kMaxTransfers = 256;

    void push(HttpTransferTask task);
    bool empty() const { return _waitingCount == 0; }
    // Takes the next waiting task that both bounds let start; it counts as running until finish.
    // False when none may start.
    bool startNext(HttpTransferTask* task);
    void finish(const HttpTransferTask& task);
    // The next hop of a running task that was redirected (its response is the task's): the task
    // ends there and the next hop waits in line of the host it goes to, before that host's requests
    // sent after its own, counted against that host once it starts.
    void redirect(HttpTransferTask next);
    // Takes the waiting task of request; false when it is not waiting (running, or never queued).
    bool take(const HttpRequest* request, HttpTransferTask* task);
    // Every waiting task, in the order they were sent.
    std::vector<HttpTransferTask> takeAll();

    // The connection group of a URL: lower-cased scheme, host and port, the scheme's default port
    // when none is written ("http://Example.com/a" and "http://example.com:80/b" share one).
    static std::string hostOf(const std::string& url);

private:
    struct Waiting {
        uint64_t sent; // the order of sending
        HttpTransferTask task;
    };
    // A host with waiting or running transfers.
    struct Host {
        std::deque<Waiting> waiting;
        size_t running = 0;
        uint64_t lastServed = 0; // the turn at which one of its transfers last started; 0: never
    };

    // Leaves the host's record once nothing of it waits or runs.
    void forgetIfIdle(std::unordered_map<std::string, Host>::iterator host);

    std::unordered_map<std::string, Host> _hosts;
    struct Running {
        std::string host; // the one it counts against
        uint64_t sent;
    };
    // The running tasks, by their responses (one per task).
    std::unordered_map<const HttpResponse*, Running> _runningTasks;
    size_t _running = 0;
    size_t _waitingCount = 0;
    uint64_t _sent = 0;
    uint64_t _turn = 0;
};

} // namespace network
} // namespace qf
