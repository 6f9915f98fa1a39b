#pragma once

#include "network/HttpTransferQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qf {
namespace network {

class HttpRequest;
class HttpResponse;

// Performs the client's immediate requests on one thread of its own over libcurl's multi interface,
// each starting as soon as the queue's bounds let it (HttpTransferQueue); a redirect's next hop is
// queued again, for the host it goes to. Every task pushed ends exactly once: its response, filled,
// goes to the hand-over function, called on that thread. Made once with the client, never destroyed.
class HttpTransferThread {
public:
    using HandOver = std::function<void(HttpResponse* response)>;

    explicit HttpTransferThread(HandOver handOver);
    ~HttpTransferThread();
    HttpTransferThread(const HttpTransferThread&) = delete;
    HttpTransferThread& operator=(const HttpTransferThread&) = delete;

    // Queues the task, starting the thread on the first call; false, leaving the task alone, when
    // the thread cannot run. Main thread.
    bool push(HttpTransferTask&& task);
    // Takes request's task while it waits; false when it is running or not queued. Wakes the thread,
    // so that a running transfer whose activity was just given up ends soon. Any thread.
    bool takeWaiting(const HttpRequest* request, HttpTransferTask* task);
    // Takes every waiting task. Any thread.
    std::vector<HttpTransferTask> takeAllWaiting();

private:
    struct Running;

    bool startThread();
    // Has the thread look at its transfers and the queue at once.
    void wake();
    void run();
    // Opens and adds the transfers the bounds let start; those that may not start end at once.
    void startWaiting();
    // A transfer answered with a redirect goes on as its next hop, queued for the host it goes to
    // (or fails past the most redirects allowed); false when the answer is no redirect.
    bool followRedirect(Running& running);
    // Fills the response from the transfer's connection and ends the task.
    void end(std::unique_ptr<Running> running);
    // Hands the filled response over and frees the task's place in the bounds.
    void end(const HttpTransferTask& task);

    HandOver _handOver;
    std::mutex _queueMutex;
    HttpTransferQueue _queue;
    void* _multi = nullptr; // CURLM, made with the thread
    bool _isStarted = false;
    std::unordered_map<void*, std::unique_ptr<Running>> _running; // by CURL handle; the thread's own
};

} // namespace network
} // namespace qf
