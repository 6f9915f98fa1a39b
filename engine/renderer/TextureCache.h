#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "core/files/ReplacedFiles.h"
#include "renderer/Texture2D.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qf {

class Image;
class Scheduler;

// The registry of loaded textures by key (a full path, or a name chosen for an image made in memory).
// Every public operation runs on the main thread; only image decoding runs on the loading thread.
// Each cached texture holds one reference owned by the cache; textures returned are not retained for
// the caller.
class TextureCache : public Ref {
public:
    using TextureHook = void (*)(TextureCache* cache, Texture2D* texture);
    using TextureCallback = std::function<void(Texture2D*)>;

    TextureCache();
    // Stops the loading thread when waitForQuit has not; pending requests are dropped without their
    // callbacks.
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // Loads the file once per full path. Null when the file cannot be found, decoded or uploaded.
    Texture2D* addImage(const std::string& path);
    // Returns the texture cached under key or, when there is none, makes one from the image and caches
    // it. Null on failure.
    Texture2D* addImage(Image* image, const std::string& key);
    // The same for an image made from files under a key that is no file's path (a tileset's picture
    // with its colour key, a picture held inside a particle file): the entry goes when a notice of
    // replaced files outdates one of its sources.
    Texture2D* addImage(Image* image, const std::string& key, const std::vector<FileSource>& sources);
    Texture2D* getTextureForKey(const std::string& key) const;
    // The first key holding texture, or "".
    std::string getTextureFilePath(Texture2D* texture) const;
    Vector<Texture2D*> getAllTextures() const;
    // Decodes the file again into the texture cached for it (or loads it when none is).
    bool reloadTexture(const std::string& fileName);
    // Re-initialises the texture cached under srcName from dstName's image and moves it to dstName's
    // full path.
    void renameTextureWithKey(const std::string& srcName, const std::string& dstName);

    // Decodes the file on the loading thread and calls callback (on the main thread, from the
    // scheduler) with the texture, or with null when it could not be made. A cached or missing file
    // is answered before this returns. The callback is copied.
    virtual void addImageAsync(const std::string& path, const TextureCallback& callback);
    // The pending requests for path, or all of them, lose their callbacks; loading goes on.
    virtual void unbindImageAsync(const std::string& path);
    virtual void unbindAllImageAsync();
    // Turns what the loading thread has decoded into textures and calls the requesters back. Scheduled
    // every frame while requests are pending.
    void addImageAsyncCallBack(float delta);

    void removeAllTextures();
    // Removes the textures held by nobody but the cache and script (nativeReferenceCount): one that
    // script still refers to lives on outside the cache, the others are freed (at once, or by the
    // collection that takes their script objects).
    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    // Removes the textures loaded from the files replaced (by full path) and those the notice outdates
    // a source of: the next addImage reads the file again, and so do the asynchronous loads of replaced
    // files under way (what they read may be the old file; they complete with the new one). Called for
    // the files an asset update replaced.
    void removeTexturesOfFiles(const ReplacedFiles& replaced);

    // Called with (cache, texture) after a texture is stored and before a removal releases one.
    void setTextureAddedHook(TextureHook hook) { _textureAddedHook = hook; }
    void setTextureRemovedHook(TextureHook hook) { _textureRemovedHook = hook; }

    // Stops the loading thread and waits for it to end, then completes what it had decoded. Requests
    // it had not started, or that must be read again, are dropped without their callbacks. The thread
    // is not started again.
    void waitForQuit();

    // One line per cached texture, then a summary line.
    std::string getCachedTextureInfo() const;

private:
    // Why a load fails whose image decoded but gave no texture, in the words of its log line.
    static constexpr const char* kNoTexture = "no texture can be made of its pixels";

    struct AsyncRequest {
        AsyncRequest(const std::string& givenName, const std::string& fileName, const TextureCallback& callback,
                     Image* image, Texture2D::PixelFormat pixelFormat);
        ~AsyncRequest();
        AsyncRequest(const AsyncRequest&) = delete;
        AsyncRequest& operator=(const AsyncRequest&) = delete;

        // The name as the game gave it, for the line a failure logs; fileName is its full path.
        std::string givenName;
        std::string fileName;
        TextureCallback callback;
        Image* image;
        Texture2D::PixelFormat pixelFormat;
        bool loadSuccess = false;
        // The file was replaced while the request was pending: the loading thread may have read the
        // old one, so the request is read again before it completes. Main thread only.
        bool fileReplaced = false;
    };
    using TextureMap = std::unordered_map<std::string, Texture2D*>;

    void removeEntry(TextureMap::iterator entry);
    void applyNinePatchInsets(Image* image, Texture2D* texture, const std::string& path);
    Texture2D* completeRequest(const AsyncRequest& request);
    // Queues the request for the loading thread again with a fresh image; false when no image can be
    // had (the request then completes with null).
    bool readAgain(AsyncRequest* request);

    // The loading thread's body.
    void loadImage();
    bool startLoadingThread();
    void stopLoadingThread();
    void dropUnstartedRequests();
    void scheduleCompletion();
    void unscheduleCompletion();

    std::deque<AsyncRequest*> _requestList;
    std::deque<AsyncRequest*> _requestQueue;
    std::deque<AsyncRequest*> _responseQueue;
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    TextureMap _textures;
    // The files the textures under keys that are no file's path were made from, when known.
    std::unordered_map<std::string, std::vector<FileSource>> _sourcesOfKey;
    std::thread* _loadingThread = nullptr;
    TextureHook _textureAddedHook = nullptr;
    TextureHook _textureRemovedHook = nullptr;
    int _asyncRefCount = 0;
    bool _needQuit = false;
    // The scheduler running addImageAsyncCallBack, retained while it does so that the completion can
    // be unscheduled even while the director tears down.
    Scheduler* _completionScheduler = nullptr;
};

} // namespace qf
