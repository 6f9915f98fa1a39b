#pragma once

#include <functional>
#include <string>

namespace qf {

class Texture2D;

namespace network {

// Textures from images downloaded into memory (data tasks of a downloader made for the call). The
// download runs in the background; decoding, the texture and the callback run on the main thread.
// The callback runs exactly once: inside the call when the answer is known at once (a cached
// texture, an empty URL, a missing texture), otherwise when the download has ended. Callbacks must
// not be empty. Main thread only.
class RemoteImage {
public:
    // loaded is false (and texture null) when the image could not be downloaded or decoded.
    using LoadCallback = std::function<void(bool loaded, Texture2D* texture)>;
    using InitCallback = std::function<void(bool initialised)>;

    // The texture the director's texture cache holds under url, or a new one made from the image at
    // url and cached under it. The texture is not retained for the callback.
    static void loadRemoteImage(const std::string& url, const LoadCallback& callback);
    // Re-initialises texture from the image at url; the cache is not involved. The texture is
    // retained until the callback has run; null gives false.
    static void initRemoteImage(Texture2D* texture, const std::string& url, const InitCallback& callback);
};

} // namespace network
} // namespace qf
