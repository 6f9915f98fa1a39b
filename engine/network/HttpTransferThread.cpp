/*
 * Runs transfers on one detached thread. push queues a task and wakes the loop in run, which
 * starts what the queue lets out, drives curl and collects what has ended. An ended transfer
 * either returns to the queue as its redirect's next hop or has its response filled and handed
 * over. The queue is shared between threads and used only under _queueMutex, while _running is
 * touched by the loop alone and needs no lock.
 */
#include "network/HttpTransferThread.h"

#include "core/base/Log.h"

#include <curl/curl.h>

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace qf {
namespace network {

namespace {

// Running transfers check their idle limit at least this often; a push or a cancellation wakes the
// thread at once.
constexpr int kPollRunningMilliseconds = 1000;
constexpr int kPollIdleMilliseconds = 60000;

} // namespace

// Kept on the heap because connection reads task.transfer in place: moving the owning pointer in
// and out of the map leaves that address unchanged. task must stay declared before connection, as
// members are built in that order.
struct HttpTransferThread::Running {
    explicit Running(HttpTransferTask&& started) : task(std::move(started)), connection(task.transfer) {}

    HttpTransferTask task;
    HttpAsynConnection connection; // reads task.transfer
};

HttpTransferThread::HttpTransferThread(HandOver handOver) : _handOver(std::move(handOver)) {}

HttpTransferThread::~HttpTransferThread() = default;

bool HttpTransferThread::startThread()
{
    if (_isStarted) {
        return true;
    }
    CURLM* multi = curl_multi_init();
    if (!multi) {
        log("HttpClient: the transfer thread's multi handle could not be made");
        return false;
    }
    // Set before the thread starts, because run reads it once on entry.
    _multi = multi;
    try {
        // Nothing joins the detached thread, so this object must outlive it.
        std::thread(&HttpTransferThread::run, this).detach();
        _isStarted = true;
    } catch (const std::system_error& error) {
        log("HttpClient: could not start the transfer thread: %s", error.what());
        // Undone so that the next push can try again from the start.
        curl_multi_cleanup(multi);
        _multi = nullptr;
    }
    return _isStarted;
}

bool HttpTransferThread::push(HttpTransferTask&& task)
{
    if (!startThread()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _queue.push(std::move(task));
    }
    // A wake that comes before the thread has reached curl_multi_poll is not lost: that poll then
    // returns at once.
    wake();
    return true;
}

void HttpTransferThread::wake()
{
    if (_multi) {
        curl_multi_wakeup(static_cast<CURLM*>(_multi));
    }
}

bool HttpTransferThread::takeWaiting(const HttpRequest* request, HttpTransferTask* task)
{
    bool wasWaiting = false;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        wasWaiting = _queue.take(request, task);
    }
    wake();
    return wasWaiting;
}

std::vector<HttpTransferTask> HttpTransferThread::takeAllWaiting()
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _queue.takeAll();
}

void HttpTransferThread::run()
{
    CURLM* multi = static_cast<CURLM*>(_multi);
    for (;;) {
        startWaiting();
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        bool anyEnded = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            const auto found = _running.find(message->easy_handle);
            if (found == _running.end()) {
                continue;
            }
            // Ownership leaves the map here, so a redirected transfer is destroyed at the end of
            // this pass while its next hop lives on as a separate task.
            std::unique_ptr<Running> running = std::move(found->second);
            _running.erase(found);
            curl_multi_remove_handle(multi, message->easy_handle);
            running->connection.finish(message->data.result);
            if (!followRedirect(*running)) {
                end(std::move(running));
            }
            anyEnded = true;
        }
        if (!anyEnded) { // an ended transfer may let a waiting one start at once
            curl_multi_poll(multi, nullptr, 0, _running.empty() ? kPollIdleMilliseconds : kPollRunningMilliseconds,
                            nullptr);
        }
    }
}

void HttpTransferThread::startWaiting()
{
    // Tasks are collected under the lock but opened after it is released. The failure paths below
    // call end, which takes the same non-recursive mutex and would deadlock otherwise.
    std::vector<HttpTransferTask> starting;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        HttpTransferTask task;
        while (_queue.startNext(&task)) {
            starting.push_back(std::move(task));
        }
    }
    for (HttpTransferTask& task : starting) {
        // Redirects are followed here, each a transfer of its own that waits for its host.
        task.transfer.followRedirects = false;
        // std::move is only a cast: when the allocation yields null no constructor runs, and task
        // still holds what fail and end need.
        std::unique_ptr<Running> running(new (std::nothrow) Running(std::move(task)));
        if (!running) {
            task.fail("The transfer could not be created");
            end(task);
            continue;
        }
        CURL* handle = static_cast<CURL*>(running->connection.open());
        if (!handle) {
            end(std::move(running)); // given up while it waited, or no handle: it never started
            continue;
        }
        const CURLMcode added = curl_multi_add_handle(static_cast<CURLM*>(_multi), handle);
        if (added != CURLM_OK) {
            // No CURLMSG_DONE will come for a handle that was not added, so the result is supplied
            // by hand.
            running->connection.finish(CURLE_FAILED_INIT);
            end(std::move(running));
            continue;
        }
        _running.emplace(handle, std::move(running));
    }
}

bool HttpTransferThread::followRedirect(Running& running)
{
    const std::string& location = running.connection.redirectURL();
    if (location.empty()) {
        return false;
    }
    // With a limit of 3, hops counted 0, 1 and 2 may redirect again and the one counted 3 fails.
    if (running.task.redirectsFollowed >= HttpAsynConnection::kMaxRedirects) {
        running.task.fail("Maximum (" + std::to_string(HttpAsynConnection::kMaxRedirects) + ") redirects followed");
        // Ends the task directly: the overload taking a Running would call complete, which could
        // overwrite the failure just set.
        end(running.task);
        return true;
    }
    HttpTransferTask next = running.task.redirectedTo(location, running.connection.responseCode());
    // No wake is needed: this is the loop's own thread, and run skips its poll after an ended
    // transfer, so startWaiting looks at the queue next.
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.redirect(std::move(next));
    return true;
}

void HttpTransferThread::end(std::unique_ptr<Running> running)
{
    running->task.complete(running->connection);
    end(running->task);
}

void HttpTransferThread::end(const HttpTransferTask& task)
{
    // Called without the lock, so that the hand-over may itself use functions that take it.
    _handOver(task.response);
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.finish(task);
}

} // namespace network
} // namespace qf
