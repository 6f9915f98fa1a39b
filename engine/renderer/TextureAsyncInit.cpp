/*
 * Loads an image into an existing texture with the slow part on a worker thread. Each call makes a
 * numbered Request, which the worker fills with a decoded image; finish then runs on the main
 * thread, uploads the image, deletes the request and reports to the callback. The map of requests
 * in flight owns them and is touched on the main thread only. A director reset ends the worker
 * first and then deletes what is left in the map.
 */
#include "renderer/TextureAsyncInit.h"

#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "core/base/Scheduler.h"
#include "core/base/ThreadPool.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"

#include <new>
#include <cstdint>
#include <unordered_map>

namespace qf {

namespace {

// One call's state. Made, finished and deleted on the main thread; the worker only reads the path
// and stores the image.
struct Request {
    ~Request()
    {
        if (image) {
            image->release();
        }
    }

    RefPtr<Texture2D> texture;
    std::string fullPath;
    FileUtils* fileUtils = nullptr;
    TextureAsyncInit::Callback callback;
    Image* image = nullptr; // decoded by the worker
};

experimental::ThreadPool* s_threadPool = nullptr;
EventListenerCustom* s_resetListener = nullptr;
// Requests whose result has not been delivered yet, by number: a result queued for the main thread
// finds its request only while it is here.
std::unordered_map<uint64_t, Request*> s_requestsInFlight;
uint64_t s_lastRequestNumber = 0;

void dropThreadPool(EventDispatcher* dispatcher)
{
    // Waits for the running request, so no worker uses a request any more.
    delete s_threadPool;
    s_threadPool = nullptr;
    // Deleting a request also lets go of its texture and any decoded image. A finish already
    // queued for it will not find its number.
    for (const auto& entry : s_requestsInFlight) {
        delete entry.second;
    }
    s_requestsInFlight.clear();
    dispatcher->removeEventListener(s_resetListener);
    s_resetListener = nullptr;
}

experimental::ThreadPool* getThreadPool()
{
    if (s_threadPool) {
        return s_threadPool;
    }
    s_threadPool = experimental::ThreadPool::newSingleThreadPool();
    if (!s_threadPool) {
        return nullptr;
    }
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Added together with the pool and removed with it, so there is one listener for each pool's
    // lifetime.
    s_resetListener = dispatcher->addCustomEventListener(Director::EVENT_RESET,
                                                         [dispatcher](EventCustom*) { dropThreadPool(dispatcher); });
    return s_threadPool;
}

// Runs on the worker. Every failure leaves the image null, which is the one sign finish needs.
void decode(Request* request)
{
    const Data data = request->fileUtils ? request->fileUtils->getDataFromFile(request->fullPath) : Data();
    if (data.isNull()) {
        return;
    }
    auto* image = new (std::nothrow) Image();
    if (image && !image->initWithImageData(data.getBytes(), data.getSize())) {
        image->release();
        image = nullptr;
    }
    request->image = image;
}

// Takes a number and not a pointer, because a reset may have deleted the request since this was
// queued. Numbers keep rising across resets, so an old result cannot match a newer request.
void finish(uint64_t number)
{
    const auto found = s_requestsInFlight.find(number);
    if (found == s_requestsInFlight.end()) {
        return; // dropped by a reset
    }
    Request* request = found->second;
    s_requestsInFlight.erase(found);
    const bool initialised = request->image && request->texture->initWithImage(request->image);
    // The callback is taken out and the request deleted before the call, so the callback may start
    // another load or cause a reset with nothing of this request left behind.
    const TextureAsyncInit::Callback callback = std::move(request->callback);
    delete request;
    callback(initialised);
}

} // namespace

void TextureAsyncInit::initTextureAsync(Texture2D* texture, const std::string& path, const Callback& callback)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    experimental::ThreadPool* pool = texture ? getThreadPool() : nullptr;
    auto* request = pool ? new (std::nothrow) Request() : nullptr;
    if (!request) {
        // Queued even though the outcome is known, as the callback must not run inside this call.
        scheduler->performFunctionInEngineThread([callback] { callback(false); });
        return;
    }
    request->texture = texture;
    request->fileUtils = FileUtils::getInstance();
    request->fullPath = request->fileUtils ? request->fileUtils->fullPathForFilename(path) : std::string();
    request->callback = callback;
    const uint64_t number = ++s_lastRequestNumber;
    // From here the map owns the request; the task only borrows the pointer.
    s_requestsInFlight.emplace(number, request);
    // The scheduler is captured so that the worker need not ask the director for it.
    pool->pushTask([request, number, scheduler](int) {
        decode(request);
        scheduler->performFunctionInEngineThread([number] { finish(number); });
    });
}

} // namespace qf
