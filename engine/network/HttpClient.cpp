#include "network/HttpClient.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qf {
namespace network {

namespace {

const char* const kExpiryKey = "HttpClient.expireWaiting";
// After the requesters' own reset listeners, which take the default fixed priority 1.
constexpr int kResetListenerPriority = 2;
const char* const kGivenUp = "The request was given up before it started";

// Method text by request type, in the order of HttpRequest::Type; UNKNOWN sets none.
const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", nullptr};

const char* methodFor(HttpRequest::Type type)
{
    const auto index = static_cast<size_t>(type);
    return index < sizeof(kMethods) / sizeof(kMethods[0]) ? kMethods[index] : nullptr;
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    static HttpClient* instance = new (std::nothrow) HttpClient();
    return instance;
}

HttpClient::HttpClient() : _scheduler(Director::getInstance()->getScheduler())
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
    if (!task.response) {
        return false;
    }
    request->retain();
    task.transfer.method = methodFor(request->getRequestType());
    task.transfer.url = request->getUrl();
    task.transfer.headers = request->getHeaders();
    const bool bodyMethod = request->getRequestType() == HttpRequest::Type::POST ||
                            request->getRequestType() == HttpRequest::Type::PUT;
    task.transfer.sendBody = bodyMethod && !request->getRequestData().empty();
    if (task.transfer.sendBody) {
        task.transfer.body = request->getRequestData();
    }
    task.transfer.timeoutSeconds = request->getTimeout();
    task.transfer.sentAt = HttpAsynConnection::Request::Clock::now(); // the timeout counts from here
    task.transfer.activity = request->getActivity();
    task.transfer.pinnedCaFile = request->getPinnedCaFile();
    *accepted = std::move(task);
    return true;
}

void HttpClient::watchReset()
{
    if (_resetListener && _resetListener->isRegistered()) {
        return;
    }
    if (_resetListener) {
        _resetListener->release();
    }
    _resetListener = EventListenerCustom::create(Director::EVENT_RESET, [this](EventCustom*) { onReset(); });
    if (_resetListener) {
        _resetListener->retain();
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_resetListener,
                                                                                         kResetListenerPriority);
    }
}

void HttpClient::onReset()
{
    std::vector<Task> waiting;
    {
        std::lock_guard<std::mutex> lock(_transferQueueMutex);
        waiting = _transferQueue.takeAll();
    }
    for (const Task& task : waiting) {
        answerUnstarted(task, kGivenUp);
    }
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
    _sleepCondition.notify_one();
}

void HttpClient::sendImmediate(HttpRequest* request)
{
    Task task;
    if (!request || !accept(request, &task)) {
        return;
    }
    watchReset();
    watchWaiting();
    bool startThread = false;
    {
        std::lock_guard<std::mutex> lock(_transferQueueMutex);
        _transferQueue.push(std::move(task));
        startThread = _requestThreads < HttpTransferQueue::kMaxTransferThreads && _transferQueue.canStart();
        if (startThread) {
            ++_requestThreads;
        }
    }
    if (startThread) {
        startRequestThread();
    }
}

void HttpClient::cancelWaiting(HttpRequest* request)
{
    Task task;
    bool wasWaiting = false;
    {
        std::lock_guard<std::mutex> lock(_transferQueueMutex);
        wasWaiting = request && _transferQueue.take(request, &task);
    }
    if (wasWaiting) {
        answerUnstarted(task, kGivenUp);
    }
}

void HttpClient::startRequestThread()
{
    try {
        std::thread(&HttpClient::networkThreadAlone, this).detach();
        return;
    } catch (const std::system_error& error) {
        log("HttpClient: could not start a request thread: %s", error.what());
    }
    // Requests wait for a running thread to take them; with none left, nothing would.
    std::vector<Task> stranded;
    {
        std::lock_guard<std::mutex> lock(_transferQueueMutex);
        if (--_requestThreads == 0) {
            stranded = _transferQueue.takeAll();
        }
    }
    for (const Task& task : stranded) {
        answerUnstarted(task, "No thread could be started for the request");
    }
}

void HttpClient::watchWaiting()
{
    if (!_scheduler->isScheduled(kExpiryKey, this)) {
        _scheduler->schedule([this](float) { expireWaiting(); }, this, 0.0f, Scheduler::REPEAT_ALWAYS, 0.0f, false,
                             kExpiryKey);
    }
}

void HttpClient::expireWaiting()
{
    std::vector<Task> expired;
    bool noneWaiting = false;
    {
        std::lock_guard<std::mutex> lock(_transferQueueMutex);
        expired = _transferQueue.takeExpired(HttpAsynConnection::Request::Clock::now());
        noneWaiting = _transferQueue.empty();
    }
    for (const Task& task : expired) {
        answerUnstarted(task, HttpAsynConnection::reasonNotToStart(task.transfer));
    }
    if (noneWaiting) {
        _scheduler->unschedule(kExpiryKey, this);
    }
}

void HttpClient::answerUnstarted(const Task& task, const std::string& reason)
{
    task.response->setResponseCode(-1);
    task.response->setSucceed(false);
    task.response->setErrorBuffer(reason);
    handOver(task.response);
}

void HttpClient::startWorker()
{
    if (_isInited) {
        return;
    }
    try {
        std::thread(&HttpClient::networkThread, this).detach();
        _isInited = true;
    } catch (const std::system_error& error) {
        log("HttpClient: could not start the worker thread: %s", error.what());
    }
}

void HttpClient::networkThread()
{
    std::string errorText;
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            _sleepCondition.wait(lock, [this] { return !_requestQueue.empty(); });
            task = std::move(_requestQueue.front());
            _requestQueue.pop_front();
        }
        processTask(task, &errorText);
        handOver(task.response);
    }
}

void HttpClient::networkThreadAlone()
{
    std::string errorText;
    Task task;
    std::unique_lock<std::mutex> lock(_transferQueueMutex);
    while (_transferQueue.startNext(&task)) {
        lock.unlock();
        processTask(task, &errorText);
        handOver(task.response);
        lock.lock();
        _transferQueue.finish(task);
    }
    --_requestThreads;
}

void HttpClient::handOver(HttpResponse* response)
{
    {
        std::lock_guard<std::mutex> lock(_responseQueueMutex);
        _responseQueue.push_back(response);
    }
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
    response->release();
    request->release();
}

void HttpClient::processTask(const Task& task, std::string* errorText)
{
    HttpResponse* response = task.response;
    HttpAsynConnection connection(task.transfer);
    connection.startRequest();
    errorText->clear();
    if (connection.failed()) {
        *errorText = connection.connError();
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(*errorText);
        return;
    }
    std::string header = "HTTP/1.1 " + std::to_string(connection.responseCode()) + " " + connection.statusString();
    for (const auto& field : connection.responseHeader()) {
        header += "\n" + field.first + ": " + field.second;
    }
    response->getResponseHeader()->assign(header.begin(), header.end());
    response->getResponseData()->swap(connection.responseData());
    response->setResponseCode(connection.responseCode());
    response->setSucceed(true);
}

} // namespace network
} // namespace qf
