#pragma once

#include "core/base/Ref.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qf {

class Image;
class Texture2D;

// The registry of loaded textures by key (a full path, or a name chosen for an image made in memory).
// Every public operation runs on the main thread; only image decoding runs on the loading thread.
// Each cached texture holds one reference owned by the cache.
class TextureCache : public Ref {
public:
    using TextureHook = void (*)(TextureCache* cache, Texture2D* texture);

    TextureCache();
    // The loading thread must have ended (waitForQuit) before the cache goes.
    ~TextureCache() override;

    // Returns the texture cached under key or, when there is none, makes one from the image and caches
    // it. The cache owns the result; null on failure.
    Texture2D* addImage(Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;

    void removeAllTextures();
    // Removes the textures held by nobody but the cache.
    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);

    // Called with (cache, texture) after a texture is stored and before a removal releases one.
    void setTextureAddedHook(TextureHook hook) { _textureAddedHook = hook; }
    void setTextureRemovedHook(TextureHook hook) { _textureRemovedHook = hook; }

    // Stops the loading thread and waits for it to end. Main thread.
    void waitForQuit();

    // One line per cached texture, then a summary line.
    std::string getCachedTextureInfo() const;

private:
    void removeEntry(std::unordered_map<std::string, Texture2D*>::iterator entry);

    std::mutex _requestMutex;
    std::condition_variable _sleepCondition;
    std::unordered_map<std::string, Texture2D*> _textures;
    std::thread* _loadingThread = nullptr;
    TextureHook _textureAddedHook = nullptr;
    TextureHook _textureRemovedHook = nullptr;
    bool _needQuit = false;
};

} // namespace qf
