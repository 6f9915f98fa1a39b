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
#include <unordered_set>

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
// Requests whose result has not been delivered yet.
std::unordered_set<Request*> s_requestsInFlight;

void dropThreadPool(EventDispatcher* dispatcher)
{
    // Waits for the running request; the reset then drops the results queued for the main thread.
    delete s_threadPool;
    s_threadPool = nullptr;
    for (Request* request : s_requestsInFlight) {
        delete request;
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
    s_resetListener = dispatcher->addCustomEventListener(Director::EVENT_RESET,
                                                         [dispatcher](EventCustom*) { dropThreadPool(dispatcher); });
    return s_threadPool;
}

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

void finish(Request* request)
{
    s_requestsInFlight.erase(request);
    const bool initialised = request->image && request->texture->initWithImage(request->image);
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
        scheduler->performFunctionInEngineThread([callback] { callback(false); });
        return;
    }
    request->texture = texture;
    request->fileUtils = FileUtils::getInstance();
    request->fullPath = request->fileUtils ? request->fileUtils->fullPathForFilename(path) : std::string();
    request->callback = callback;
    s_requestsInFlight.insert(request);
    pool->pushTask([request, scheduler](int) {
        decode(request);
        scheduler->performFunctionInEngineThread([request] { finish(request); });
    });
}

} // namespace qf
