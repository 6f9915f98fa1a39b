// TextureCache: asynchronous loading. The loading thread only decodes images; textures are made and
// requesters called back on the main thread by addImageAsyncCallBack.

#include "renderer/TextureCache.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace qf {

namespace {

// The same word the synchronous addImage gives AssetLoad.
constexpr const char* kImage = "Image";

} // namespace

// Takes over the caller's reference to image without retaining it; the destructor gives it up, so
// image must not be null.
TextureCache::AsyncRequest::AsyncRequest(const std::string& givenName, const std::string& fileName,
                                         const TextureCallback& callback, Image* image,
                                         Texture2D::PixelFormat pixelFormat)
    : givenName(givenName), fileName(fileName), callback(callback), image(image), pixelFormat(pixelFormat)
{
}

TextureCache::AsyncRequest::~AsyncRequest()
{
    image->release();
}

// A request that needs decoding is entered twice: in _requestList, which owns it and is used by
// the main thread only, and in _requestQueue, which the loading thread takes from under
// _requestMutex. Two requests for one file are both decoded; the second then finds the first one's
// texture in completeRequest.
void TextureCache::addImageAsync(const std::string& path, const TextureCallback& callback)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    const auto found = _textures.find(fullPath);
    if (found != _textures.end()) {
        if (callback) {
            callback(found->second);
        }
        return;
    }
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        AssetLoad(kImage, path).failReading();
        if (callback) {
            callback(nullptr);
        }
        return;
    }

    // The first request that needs decoding starts the thread, so a cache used only synchronously
    // has none.
    if (!_loadingThread && !startLoadingThread()) {
        if (callback) {
            callback(nullptr);
        }
        return;
    }
    auto* image = new (std::nothrow) Image();
    AsyncRequest* request = image ? new (std::nothrow) AsyncRequest(path, fullPath, callback, image,
                                                                    Texture2D::getDefaultAlphaPixelFormat())
                                  : nullptr;
    if (!request) {
        log("TextureCache: no memory to load \"%s\"", fullPath.c_str());
        // No request exists to own the image yet, so it is released here.
        if (image) {
            image->release();
        }
        if (callback) {
            callback(nullptr);
        }
        return;
    }

    // Only the step from no pending request to one schedules the completion; it runs until the
    // count is back at 0.
    if (_asyncRefCount == 0) {
        scheduleCompletion();
    }
    ++_asyncRefCount;

    _requestList.push_back(request);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
}

// The texture is still made and cached when its decoding ends. The loading thread does not use
// callback, so it can be cleared without a lock.
void TextureCache::unbindImageAsync(const std::string& path)
{
    if (_requestList.empty()) {
        return;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    for (AsyncRequest* request : _requestList) {
        if (request->fileName == fullPath) {
            request->callback = nullptr;
        }
    }
}

void TextureCache::unbindAllImageAsync()
{
    for (AsyncRequest* request : _requestList) {
        request->callback = nullptr;
    }
}

void TextureCache::addImageAsyncCallBack(float /*delta*/)
{
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            // Held only to take one request, so the loading thread can deliver results while
            // textures are made and callbacks run.
            std::lock_guard<std::mutex> lock(_responseMutex);
            if (_responseQueue.empty()) {
                break;
            }
            request = _responseQueue.front();
            _responseQueue.pop_front();
        }
        // A request queued again stays in _requestList and in the count, as it is still pending.
        if (request->fileReplaced && readAgain(request)) {
            continue;
        }
        // Off the list before its callback runs: a callback that calls unbindAllImageAsync would
        // otherwise clear the function being executed.
        _requestList.erase(std::find(_requestList.begin(), _requestList.end(), request));

        // The flag is still set only when readAgain found no memory; the decoded image may then be
        // of the old file, so it is not used.
        Texture2D* texture = request->fileReplaced ? nullptr : completeRequest(*request);
        if (request->callback) {
            request->callback(texture);
        }
        delete request;
        // Lowered after the callback, so when the last request's callback asks for another file to
        // be decoded the count goes 1, 2, 1 and the completion stays scheduled.
        --_asyncRefCount;
    }
    if (_asyncRefCount == 0) {
        unscheduleCompletion();
    }
}

Texture2D* TextureCache::completeRequest(const AsyncRequest& request)
{
    // Another request or a synchronous addImage may have cached the file meanwhile; that texture
    // is used even if this request's own decoding failed.
    const auto found = _textures.find(request.fileName);
    if (found != _textures.end()) {
        return found->second;
    }
    if (!request.loadSuccess) {
        // The loading thread logged why.
        return nullptr;
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return nullptr;
    }
    // A texture without GL storage must not be cached: every later lookup would get it.
    if (!texture->initWithImage(request.image, request.pixelFormat)) {
        AssetLoad(kImage, request.givenName).failDecoding(kNoTexture);
        texture->release();
        return nullptr;
    }
    applyNinePatchInsets(request.image, texture, request.fileName);
    _textures.emplace(request.fileName, texture);
    // Keeps the texture alive through the callback even if the hook or the callback removes it
    // from the cache.
    texture->retain();
    texture->autorelease();
    if (_textureAddedHook) {
        _textureAddedHook(this, texture);
    }
    return texture;
}

// Called after the loading thread has handed the request back, so its fields can be changed
// without a lock until it is queued again. The new image is made before the old one is released,
// so on failure the request still has one for its destructor. A later notice can set the flag
// again and cause another read.
bool TextureCache::readAgain(AsyncRequest* request)
{
    auto* image = new (std::nothrow) Image();
    if (!image) {
        log("TextureCache: no memory to load \"%s\" again", request->fileName.c_str());
        return false;
    }
    request->image->release();
    request->image = image;
    request->loadSuccess = false;
    request->fileReplaced = false;
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
    return true;
}

// Once the thread is joined nothing more arrives in the response queue, so one completion pass
// empties it. Loads queued by the callbacks in that pass are dropped as well.
void TextureCache::waitForQuit()
{
    stopLoadingThread();
    addImageAsyncCallBack(0.0f);
    // After the completion, which may have queued requests to be read again.
    dropUnstartedRequests();
}

// Holds _requestMutex except while decoding and delivering, so the main thread can queue requests
// during a long decode. Quitting is tested before each request: a stop lets the one in hand finish
// and leaves the rest queued.
void TextureCache::loadImage()
{
    std::unique_lock<std::mutex> lock(_requestMutex);
    while (!_needQuit) {
        if (_requestQueue.empty()) {
            // A wait can end without a notification, so both conditions are tested again
            // afterwards.
            _sleepCondition.wait(lock);
            continue;
        }
        AsyncRequest* request = _requestQueue.front();
        _requestQueue.pop_front();
        lock.unlock();

        {
            AssetLoad load(kImage, request->givenName);
            // The right side runs only when decoding failed, to log it.
            request->loadSuccess = request->image->initWithImageFile(request->fileName) || load.failDecoding("");
        }
        {
            std::lock_guard<std::mutex> responseLock(_responseMutex);
            // From here the request belongs to the main thread, which may delete it at once.
            _responseQueue.push_back(request);
        }
        lock.lock();
    }
}

bool TextureCache::startLoadingThread()
{
    // Set without the mutex, as no loading thread exists yet to read it.
    _needQuit = false;
    try {
        _loadingThread = new (std::nothrow) std::thread(&TextureCache::loadImage, this);
    } catch (const std::system_error& error) {
        log("TextureCache: cannot start the loading thread: %s", error.what());
        _loadingThread = nullptr;
    }
    return _loadingThread != nullptr;
}

void TextureCache::stopLoadingThread()
{
    {
        // Under the mutex the flag cannot change between the thread's test of it and its wait, so
        // the wake-up is not lost.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    // Not joinable once joined, so the destructor can repeat this after waitForQuit. The thread
    // object is kept, which stops addImageAsync from starting another.
    if (_loadingThread && _loadingThread->joinable()) {
        _loadingThread->join();
    }
}

void TextureCache::dropUnstartedRequests()
{
    std::deque<AsyncRequest*> unstarted;
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        unstarted.swap(_requestQueue);
    }
    for (AsyncRequest* request : unstarted) {
        // Has to leave the list too, or the destructor would delete it a second time.
        _requestList.erase(std::find(_requestList.begin(), _requestList.end(), request));
        delete request;
        --_asyncRefCount;
    }
    if (_asyncRefCount == 0) {
        unscheduleCompletion();
    }
}

void TextureCache::scheduleCompletion()
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (_completionScheduler || !scheduler) {
        return;
    }
    scheduler->retain();
    _completionScheduler = scheduler;
    scheduler->schedule(static_cast<SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), this, 0.0f, false);
}

void TextureCache::unscheduleCompletion()
{
    if (!_completionScheduler) {
        return;
    }
    Scheduler* scheduler = _completionScheduler;
    _completionScheduler = nullptr;
    // Unscheduled before the release, since the reference held here may be the scheduler's last.
    scheduler->unschedule(static_cast<SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), this);
    scheduler->release();
}

} // namespace qf
