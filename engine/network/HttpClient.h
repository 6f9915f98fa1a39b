#pragma once

#include "network/HttpTransferThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace qf {

class EventListenerCustom;
class Scheduler;

namespace network {

class HttpRequest;
class HttpResponse;

// Performs HTTP(S) requests off the main thread and runs each request's callback on the main
// thread, through the director's scheduler, once its transfer ended. One per process, never
// destroyed. send, sendImmediate, cancelWaiting and getInstance are main-thread calls.
//
// Every callback runs, exactly once, a director reset notwithstanding: the responses that ended
// before a reset are handed over at the reset itself (which drops the scheduler's queued work), the
// others after it; without that, what a callback gives back (its request's owner, in the first
// place) would be kept for ever. Immediate requests still waiting for a connection when a restart
// is asked for (Director::EVENT_RESTART_REQUESTED) or at a reset are given up there, failed, and
// never started, as is every immediate request sent from then until the reset: the places that free
// in the rest of the restart's frame start nothing of the game that asked for it. The reset's
// hand-overs come after the requesters' own reset listeners, so a requester already knows it was
// discarded when its callback runs.
//
// Every reference count change of requests and responses happens on the main thread: the client
// retains the request and creates its response when it accepts it, the transfer thread only fills
// the response, and the main thread releases both after the callback.
class HttpClient {
public:
    // Created on the first call; takes the director's scheduler, which it keeps alive.
    static HttpClient* getInstance();

    // Queues the request for the client's one worker thread, which performs queued requests one
    // at a time in queue order; their callbacks run in the same order. A null request is ignored,
    // but the worker is started all the same.
    void send(HttpRequest* request);
    // Performs the request on the client's transfer thread, bounded per host and in all as
    // HttpTransferQueue says: at once when both bounds allow, otherwise once they do, each host's
    // requests in the order they were sent. Waiting costs nothing of the request's timeout, which
    // counts from the transfer's start. A null request is ignored.
    void sendImmediate(HttpRequest* request);
    // An immediate request still waiting for a connection is never started: it is answered, failed,
    // through the scheduler like any other. One whose transfer runs, or that is not the client's,
    // is left alone (its activity, given up, ends it).
    void cancelWaiting(HttpRequest* request);

private:
    using Task = HttpTransferTask;

    HttpClient();
    ~HttpClient() = default;

    // Retains the request and creates its response; false when that cannot be done.
    bool accept(HttpRequest* request, Task* accepted);
    void startWorker();
    // Has the director's current event dispatcher tell this client of a restart asked for and of a reset.
    void watchReset();
    void onRestartRequested();
    void networkThread();
    // Fails a task that never started and hands its response over. Any thread.
    void answerUnstarted(const Task& task, const std::string& reason);
    void onReset();
    // Queues the ended transfer's response for dispatchResponseCallbacks. Any thread.
    void handOver(HttpResponse* response);
    // Runs the callbacks of every response handed over, in the order they came.
    void dispatchResponseCallbacks();
    static void finishOnMainThread(HttpClient* client, HttpResponse* response);

    bool _isInited = false; // the worker thread has been started
    Scheduler* _scheduler;
    EventListenerCustom* _resetListener = nullptr;   // retained
    EventListenerCustom* _restartListener = nullptr; // retained
    std::mutex _schedulerMutex;
    std::deque<Task> _requestQueue;
    std::mutex _requestQueueMutex;
    std::deque<HttpResponse*> _responseQueue;
    std::mutex _responseQueueMutex;
    std::condition_variable _sleepCondition;
    HttpTransferThread _transfers;
};

} // namespace network
} // namespace qf
