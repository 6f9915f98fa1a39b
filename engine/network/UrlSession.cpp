/*
 * Runs libcurl transfers on one detached thread and sends their results to the main thread. resume
 * and invalidateAndCancel only queue a command and wake that thread; run takes the queued
 * commands, drives the transfers and collects those that ended, over and over. A started transfer
 * is launched or, while its storage path is busy, kept waiting until deliver or cancel frees the
 * path. The mutex covers only the command list, so the transfer containers must be touched from
 * the session thread alone.
 */
#include "network/UrlSession.h"

#include "core/base/Log.h"
#include "network/HttpAsynConnection.h"
#include "network/UrlSessionTransfer.h"
#include "platform/ios/MainQueue.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qf {
namespace network {

namespace {

constexpr int kPollMilliseconds = 1000;

} // namespace

// Once the thread runs, other threads reach this only through post; there multi serves just for
// the wake-up, which libcurl allows from another thread.
struct UrlSession::State {
    struct Command {
        bool isCancel = false;
        TaskRequest request;    // for a start
        DelegateLink delegate;  // for a cancel
    };

    CURLM* multi = nullptr;
    std::mutex commandMutex;
    std::vector<Command> commands;

    // The session thread's own.
    std::unordered_map<CURL*, std::unique_ptr<UrlSessionTransfer>> running;
    // Transfers waiting for another one to the same storage path to end, in arrival order.
    std::deque<std::unique_ptr<UrlSessionTransfer>> waiting;
    // Storage paths of launched file transfers, at most one transfer each; data transfers have an
    // empty path and are never entered.
    std::unordered_set<std::string> busyPaths;

    void post(Command command)
    {
        {
            std::lock_guard<std::mutex> lock(commandMutex);
            commands.push_back(std::move(command));
        }
        // libcurl remembers a wake-up sent outside a poll, so a command queued after run's swap
        // makes the next poll return at once instead of after up to a second.
        curl_multi_wakeup(multi);
    }

    void start(TaskRequest request);
    void launch(std::unique_ptr<UrlSessionTransfer> transfer);
    void complete(CURL* handle, CURLcode code);
    void deliver(std::unique_ptr<UrlSessionTransfer> transfer);
    void releasePath(const std::string& path);
    void cancel(const DelegateLink& delegate);
};

UrlSession* UrlSession::shared()
{
    // Runs once: a failed start is remembered as null and not tried again.
    static UrlSession* session = [] {
        HttpAsynConnection::initialize(); // the library's global set-up, on the main thread
        auto* made = new (std::nothrow) UrlSession();
        if (made && !made->startThread()) {
            log("Downloader: the download thread could not be started");
            return static_cast<UrlSession*>(nullptr); // kept, never destroyed: its state may be half made
        }
        return made;
    }();
    return session;
}

uint64_t UrlSession::nextTaskId()
{
    static std::atomic<uint64_t> lastTaskId{0};
    return ++lastTaskId;
}

UrlSession::UrlSession() : _state(new (std::nothrow) State()) {}

UrlSession::~UrlSession() = default;

bool UrlSession::startThread()
{
    if (!_state || !(_state->multi = curl_multi_init())) {
        return false;
    }
    try {
        std::thread(&UrlSession::run, this).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void UrlSession::resume(TaskRequest request)
{
    State::Command command;
    command.request = std::move(request);
    _state->post(std::move(command));
}

void UrlSession::invalidateAndCancel(const DelegateLink& delegate)
{
    State::Command command;
    command.isCancel = true;
    command.delegate = delegate;
    _state->post(std::move(command));
}

void UrlSession::run()
{
    State& state = *_state;
    for (;;) {
        std::vector<State::Command> batch;
        {
            std::lock_guard<std::mutex> lock(state.commandMutex);
            // Taking the whole list keeps the lock short, and handling it in order lets a cancel
            // reach the starts posted before it.
            batch.swap(state.commands);
        }
        for (State::Command& command : batch) {
            if (command.isCancel) {
                state.cancel(command.delegate);
            } else {
                state.start(std::move(command.request));
            }
        }
        int runningCount = 0;
        curl_multi_perform(state.multi, &runningCount);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(state.multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                // The message becomes invalid when complete removes the handle, so both values are
                // read from it first.
                state.complete(message->easy_handle, message->data.result);
            }
        }
        curl_multi_poll(state.multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

void UrlSession::State::start(TaskRequest request)
{
    std::unique_ptr<UrlSessionTransfer> transfer(new (std::nothrow) UrlSessionTransfer(std::move(request)));
    if (!transfer) {
        return;
    }
    const std::string& path = transfer->request().storagePath;
    if (!path.empty() && busyPaths.count(path) != 0) {
        waiting.push_back(std::move(transfer));
        return;
    }
    launch(std::move(transfer));
}

void UrlSession::State::launch(std::unique_ptr<UrlSessionTransfer> transfer)
{
    if (!transfer->request().storagePath.empty()) {
        busyPaths.insert(transfer->request().storagePath);
    }
    CURL* handle = nullptr;
    if (transfer->open()) {
        handle = static_cast<CURL*>(transfer->handle());
    }
    // A transfer that cannot start still goes through deliver, which posts its result and hands
    // the path to the next one waiting.
    if (!handle || curl_multi_add_handle(multi, handle) != CURLM_OK) {
        if (handle) {
            transfer->finish(CURLE_FAILED_INIT);
        }
        deliver(std::move(transfer));
        return;
    }
    running[handle] = std::move(transfer);
}

void UrlSession::State::complete(CURL* handle, CURLcode code)
{
    const auto found = running.find(handle);
    if (found == running.end()) {
        return;
    }
    std::unique_ptr<UrlSessionTransfer> transfer = std::move(found->second);
    // The entry leaves the map first, because deliver may launch a waiting transfer and add to it.
    running.erase(found);
    curl_multi_remove_handle(multi, handle);
    transfer->finish(code);
    deliver(std::move(transfer));
}

void UrlSession::State::deliver(std::unique_ptr<UrlSessionTransfer> transfer)
{
    const TaskRequest& request = transfer->request();
    // The link is copied here but followed only on the main thread, so a delegate that clears it
    // before then is not called.
    MainQueue::post([link = request.delegate, taskId = request.taskId,
                     result = std::move(transfer->result())]() mutable {
        if (UrlSessionDelegate* delegate = *link) {
            delegate->sessionTaskDidComplete(taskId, result);
        }
    });
    const std::string path = request.storagePath;
    transfer.reset(); // closes the file before another transfer may open it
    releasePath(path);
}

void UrlSession::State::releasePath(const std::string& path)
{
    if (path.empty() || busyPaths.erase(path) == 0) {
        return;
    }
    for (auto next = waiting.begin(); next != waiting.end(); ++next) {
        if ((*next)->request().storagePath == path) {
            std::unique_ptr<UrlSessionTransfer> transfer = std::move(*next);
            waiting.erase(next);
            launch(std::move(transfer));
            // launch can fail and come back here through deliver, changing waiting, so the loop's
            // iterator must not be used again.
            return;
        }
    }
}

void UrlSession::State::cancel(const DelegateLink& delegate)
{
    // Paths are released only after both loops: releasing launches waiting transfers, which would
    // change running during the walk and could start one of this same delegate.
    std::vector<std::string> freedPaths;
    for (auto entry = running.begin(); entry != running.end();) {
        // Compares the links themselves, which still match after the delegate has cleared the
        // pointer inside.
        if (entry->second->request().delegate != delegate) {
            ++entry;
            continue;
        }
        curl_multi_remove_handle(multi, entry->first);
        // No result is posted for a cancelled transfer.
        entry->second->cancel();
        freedPaths.push_back(entry->second->request().storagePath);
        entry = running.erase(entry);
    }
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        entry = (*entry)->request().delegate == delegate ? waiting.erase(entry) : entry + 1;
    }
    for (const std::string& path : freedPaths) {
        releasePath(path);
    }
}

} // namespace network
} // namespace qf
