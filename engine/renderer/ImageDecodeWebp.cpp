#include "renderer/Image.h"

#include "core/base/Log.h"
#include "renderer/ImageCodecUtils.h"

#include <webp/decode.h>

#include <cstdlib>

namespace qf {

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLength)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        log("Image: WebP decoder version mismatch");
        return false;
    }
    if (WebPGetFeatures(data, static_cast<size_t>(dataLength), &config.input) != VP8_STATUS_OK) {
        log("Image: not a readable WebP file");
        return false;
    }
    const int width = config.input.width;
    const int height = config.input.height;
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    const ssize_t size = width > 0 && height > 0
                             ? image_codec::pixelBufferSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                                            static_cast<uint64_t>(bytesPerPixel))
                             : 0;
    if (size == 0) {
        log("Image: WebP of %d x %d pixels is not supported", width, height);
        return false;
    }

    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _renderFormat = alpha ? Texture2D::PixelFormat::RGBA8888 : Texture2D::PixelFormat::RGB888;
    _hasPremultipliedAlpha = alpha;
    _width = width;
    _height = height;
    _data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!_data) {
        log("Image: cannot allocate %zd bytes", size);
        return false;
    }
    _dataLen = size;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = width * bytesPerPixel;
    config.output.u.RGBA.size = static_cast<size_t>(size);
    const VP8StatusCode status = WebPDecode(data, static_cast<size_t>(dataLength), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        log("Image: WebP decoding failed (status %d)", static_cast<int>(status));
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    return true;
}

} // namespace qf
