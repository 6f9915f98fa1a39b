#include "FrameCapture.h"

#include "core/base/Log.h"
#include "platform/ios/QFEAGLView.h"
#include "renderer/Image.h"

#include <cstdint>
#include <vector>

bool saveShownFrame(const qf::QFEAGLView* view, const std::string& path)
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!view || !view->readPresentedFrame(&pixels, &width, &height)) {
        qf::log("screenshot: no frame has been shown yet");
        return false;
    }
    auto* image = new (std::nothrow) qf::Image();
    if (!image) {
        return false;
    }
    const bool saved = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8)
        && image->saveToFile(path, true);
    image->release();
    if (!saved) {
        qf::log("screenshot: %s could not be written", path.c_str());
    }
    return saved;
}
