#include "network/RemoteImage.h"

#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "network/Downloader.h"
#include "platform/ios/MainQueue.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <new>
#include <utility>
#include <vector>

namespace qf {
namespace network {

namespace {

// The body of a finished download, or null when it failed.
using FetchEnd = std::function<void(std::vector<unsigned char>* body)>;

// A downloader is never deleted inside its own callback: it goes on the main queue's next pass.
void retire(Downloader* downloader)
{
    MainQueue::post([downloader] { delete downloader; });
}

void fetch(const std::string& url, const FetchEnd& end)
{
    auto* downloader = new (std::nothrow) Downloader();
    if (!downloader) {
        end(nullptr);
        return;
    }
    downloader->onDataTaskSuccess = [downloader, end](const DownloadTask&, std::vector<unsigned char>& body) {
        end(&body);
        retire(downloader);
    };
    downloader->setOnTaskError([downloader, end](const DownloadTask&, int, int, const std::string&) {
        end(nullptr);
        retire(downloader);
    });
    downloader->createDownloadDataTask(url);
}

// A new image decoded from the body (released by the caller), or null.
Image* decodedImage(const std::vector<unsigned char>* body)
{
    if (!body || body->empty()) {
        return nullptr;
    }
    auto* image = new (std::nothrow) Image();
    if (image && !image->initWithImageData(body->data(), static_cast<ssize_t>(body->size()))) {
        image->release();
        image = nullptr;
    }
    return image;
}

} // namespace

void RemoteImage::loadRemoteImage(const std::string& url, const LoadCallback& callback)
{
    if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
        if (Texture2D* texture = cache->getTextureForKey(url)) {
            callback(true, texture);
            return;
        }
    }
    fetch(url, [url, callback](std::vector<unsigned char>* body) {
        Texture2D* texture = nullptr;
        if (Image* image = decodedImage(body)) {
            // The cache of the moment: a restart may have replaced the one there was at the call.
            if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
                texture = cache->addImage(image, url);
            }
            image->release();
        }
        callback(texture != nullptr, texture);
    });
}

void RemoteImage::initRemoteImage(Texture2D* texture, const std::string& url, const InitCallback& callback)
{
    if (!texture) {
        callback(false);
        return;
    }
    fetch(url, [target = RefPtr<Texture2D>(texture), callback](std::vector<unsigned char>* body) {
        bool initialised = false;
        if (Image* image = decodedImage(body)) {
            initialised = target->initWithImage(image);
            image->release();
        }
        callback(initialised);
    });
}

} // namespace network
} // namespace qf
