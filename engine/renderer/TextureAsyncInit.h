#pragma once

#include <functional>
#include <string>

namespace qf {

class Texture2D;

// Re-initialises textures from image files read and decoded off the main thread, by one worker
// thread that takes the requests in order. The worker is made on first use and ends when the
// director resets (requests still in flight then are dropped without their callbacks).
class TextureAsyncInit {
public:
    using Callback = std::function<void(bool initialised)>;

    // The file is searched like every file, now. The texture is retained until the callback, which
    // runs on the main thread at the end of a later scheduler update, never inside this call; it gets
    // false when the file is missing or empty, is not a decodable image, or the texture is null. The
    // callback must not be empty. Main thread only.
    static void initTextureAsync(Texture2D* texture, const std::string& path, const Callback& callback);
};

} // namespace qf
