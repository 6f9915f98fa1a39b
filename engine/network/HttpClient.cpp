/*
 * Turns requests into transfer tasks on the main thread, has them performed on other threads and
 * brings the responses back. Both sending calls go through accept, which copies what the transfer
 * needs; send then queues the task for one detached worker, while sendImmediate passes it to
 * _transfers. Either way the response reaches handOver, which queues it and asks the scheduler for
 * a run of dispatchResponseCallbacks. There finishOnMainThread runs the callback and gives back
 * the references that accept took. The request and response queues have a mutex each, and no
 * callback runs while one is held.
 */
#include "network/HttpClient.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qf {
namespace network {

namespace {

// After the requesters' own reset listeners, which take the default fixed priority 1.
constexpr int kResetListenerPriority = 2;
const char* const kGivenUp = "The request was given up before it started";

// Method text by request type, in the order of HttpRequest::Type; UNKNOWN sets none.
const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", nullptr};

const char* methodFor(HttpRequest::Type type)
{
    // A value outside the enum becomes an index past the table, a negative one a huge index, and
    // gets null just as UNKNOWN does through entry 4.
    const auto index = static_cast<size_t>(type);
    return index < sizeof(kMethods) / sizeof(kMethods[0]) ? kMethods[index] : nullptr;
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    static HttpClient* instance = new (std::nothrow) HttpClient();
    return instance;
}

// _transfers is declared last and so constructed last: the queues and mutexes that handOver uses
// exist before it can be called.
HttpClient::HttpClient()
    : _scheduler(Director::getInstance()->getScheduler()),
      _transfers([this](HttpResponse* response) { handOver(response); })
{
    HttpAsynConnection::initialize();
    // The client outlives any one frame; its hand-overs must never reach a freed scheduler.
    if (_scheduler) {
        _scheduler->retain();
    }
}

bool HttpClient::accept(HttpRequest* request, Task* accepted)
{
    Task task;
    task.response = new (std::nothrow) HttpResponse(request);
    // Tested before the request is retained, so a failure leaves no reference behind and *accepted
    // untouched.
    if (!task.response) {
        return false;
    }
    // A second reference beside the one the response's constructor took; finishOnMainThread
    // releases this one itself.
    request->retain();
    task.transfer.method = methodFor(request->getRequestType());
    task.transfer.url = request->getUrl();
    task.transfer.headers = request->getHeaders();
    const bool bodyMethod = request->getRequestType() == HttpRequest::Type::POST ||
                            request->getRequestType() == HttpRequest::Type::PUT;
    // Data set on a GET or DELETE is not copied, and a POST without data leaves sendBody false.
    task.transfer.sendBody = bodyMethod && !request->getRequestData().empty();
    if (task.transfer.sendBody) {
        task.transfer.body = request->getRequestData();
    }
    task.transfer.timeoutSeconds = request->getTimeout();
    task.transfer.activity = request->getActivity();
    task.transfer.pinnedCaFile = request->getPinnedCaFile();
    *accepted = std::move(task);
    return true;
}

// Both listeners are registered together and a reset removes both.
void HttpClient::watchReset()
{
    if (_resetListener && _resetListener->isRegistered()) {
        return;
    }
    const auto listen = [](EventListenerCustom** listener, const char* event, std::function<void()> heard) {
        // After a reset the old listener is unregistered but still holds this client's reference,
        // which must go before the pointer is overwritten.
        if (*listener) {
            (*listener)->release();
        }
        *listener = EventListenerCustom::create(event, [heard](EventCustom*) { heard(); });
        if (*listener) {
            (*listener)->retain();
            Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(*listener,
                                                                                             kResetListenerPriority);
        }
    };
    listen(&_resetListener, Director::EVENT_RESET, [this] { onReset(); });
    listen(&_restartListener, Director::EVENT_RESTART_REQUESTED, [this] { onRestartRequested(); });
}

void HttpClient::onRestartRequested()
{
    for (const Task& task : _transfers.takeAllWaiting()) {
        answerUnstarted(task, kGivenUp);
    }
}

void HttpClient::onReset()
{
    for (const Task& task : _transfers.takeAllWaiting()) {
        answerUnstarted(task, kGivenUp);
    }
    // Called directly because the reset drops the scheduler's queued runs; this also delivers the
    // answers queued just above.
    dispatchResponseCallbacks();
}

void HttpClient::send(HttpRequest* request)
{
    startWorker();
    Task task;
    if (!request || !accept(request, &task)) {
        return;
    }
    watchReset();
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _requestQueue.push_back(std::move(task));
    }
    // A notification that finds nobody waiting does no harm: the worker tests the queue before it
    // sleeps.
    _sleepCondition.notify_one();
}

void HttpClient::sendImmediate(HttpRequest* request)
{
    Task task;
    if (!request || !accept(request, &task)) {
        return;
    }
    watchReset();
    if (Director::getInstance()->isRestartDirectorInNextLoop()) {
        answerUnstarted(task, kGivenUp);
    } else if (!_transfers.push(std::move(task))) {
        answerUnstarted(task, "No thread could be started for the request");
    }
}

void HttpClient::cancelWaiting(HttpRequest* request)
{
    Task task;
    // Only _transfers is searched, so a request queued by send is not found and keeps its place.
    if (request && _transfers.takeWaiting(request, &task)) {
        answerUnstarted(task, kGivenUp);
    }
}

void HttpClient::answerUnstarted(const Task& task, const std::string& reason)
{
    task.fail(reason);
    handOver(task.response);
}

void HttpClient::startWorker()
{
    if (_isInited) {
        return;
    }
    try {
        std::thread(&HttpClient::networkThread, this).detach();
        // Set only once the thread exists: after a failure the requests stay queued and the next
        // send tries again.
        _isInited = true;
    } catch (const std::system_error& error) {
        log("HttpClient: could not start the worker thread: %s", error.what());
    }
}

void HttpClient::networkThread()
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            _sleepCondition.wait(lock, [this] { return !_requestQueue.empty(); });
            task = std::move(_requestQueue.front());
            _requestQueue.pop_front();
        }
        // The connection keeps a reference to task.transfer, so task must outlive it. The queue's
        // lock is already released, so send does not block while the transfer runs.
        HttpAsynConnection connection(task.transfer);
        connection.startRequest();
        // The response must be filled before handOver, since the main thread may read and release
        // it from then on.
        task.complete(connection);
        handOver(task.response);
    }
}

void HttpClient::handOver(HttpResponse* response)
{
    {
        std::lock_guard<std::mutex> lock(_responseQueueMutex);
        _responseQueue.push_back(response);
    }
    // Several threads can arrive here, so this mutex lets their calls to the scheduler through one
    // at a time.
    std::lock_guard<std::mutex> lock(_schedulerMutex);
    _scheduler->performFunctionInEngineThread([this] { dispatchResponseCallbacks(); });
}

// Each run takes every response handed over so far: also those whose own run a reset dropped, and
// none when an earlier run took them all.
void HttpClient::dispatchResponseCallbacks()
{
    for (;;) {
        HttpResponse* response = nullptr;
        {
            // The lock covers only the removal: a callback may call sendImmediate, which can reach
            // handOver on this same thread and would deadlock on the mutex.
            std::lock_guard<std::mutex> lock(_responseQueueMutex);
            if (_responseQueue.empty()) {
                return;
            }
            response = _responseQueue.front();
            _responseQueue.pop_front();
        }
        finishOnMainThread(this, response);
    }
}

void HttpClient::finishOnMainThread(HttpClient* client, HttpResponse* response)
{
    HttpRequest* request = response->getHttpRequest();
    // The callback is copied: it may replace itself on the request it was stored in.
    const HttpRequest::Callback callback = request->getResponseCallback();
    if (callback) {
        callback(client, response);
    }
    // This may destroy the response, which releases its own reference to the request; the one from
    // accept keeps the request alive until the next line.
    response->release();
    request->release();
}

} // namespace network
} // namespace qf
