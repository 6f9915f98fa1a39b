/*
 * Decodes still WebP images straight into a buffer the image owns. The header is read first, and
 * its size and alpha flag decide the pixel format, the buffer size and libwebp's output mode. The
 * decoder is then pointed at that buffer, so no copy follows; if decoding fails, the buffer is
 * freed and the data members are reset.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/ImageCodecUtils.h"

#include <webp/decode.h>

#include <cstdlib>

namespace qf {

namespace {

struct WebpStatusText {
    VP8StatusCode status;
    const char* text;
};

constexpr WebpStatusText kWebpStatusTexts[] = {
    {VP8_STATUS_OUT_OF_MEMORY, "out of memory"},
    {VP8_STATUS_INVALID_PARAM, "invalid parameter"},
    {VP8_STATUS_BITSTREAM_ERROR, "damaged data"},
    {VP8_STATUS_UNSUPPORTED_FEATURE, "a feature that is not supported"},
    {VP8_STATUS_SUSPENDED, "decoding suspended"},
    {VP8_STATUS_USER_ABORT, "decoding aborted"},
    {VP8_STATUS_NOT_ENOUGH_DATA, "the file is cut short"},
};

const char* webpStatusText(VP8StatusCode status)
{
    for (const auto& entry : kWebpStatusTexts) {
        if (entry.status == status) {
            return entry.text;
        }
    }
    return "unknown status";
}

} // namespace

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLength)
{
    // WebPInitDecoderConfig must run before any field is used: it clears the structure and fails
    // when header and library versions do not match.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        reportAssetProblem("Image", "WebP decoder version mismatch");
        return false;
    }
    if (WebPGetFeatures(data, static_cast<size_t>(dataLength), &config.input) != VP8_STATUS_OK) {
        reportAssetProblem("Image", "not a readable WebP file");
        return false;
    }
    if (config.input.has_animation) {
        reportAssetProblem("Image", "animated WebP files are not supported");
        return false;
    }
    const int width = config.input.width;
    const int height = config.input.height;
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    // The sign is tested before the casts, since a negative int would turn into a huge unsigned
    // value. A 200 x 100 image takes 80000 bytes with alpha and 60000 without.
    const ssize_t size = width > 0 && height > 0
                             ? image_codec::pixelBufferSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                                            static_cast<uint64_t>(bytesPerPixel))
                             : 0;
    if (size == 0) {
        reportAssetProblem("Image", "WebP of %d x %d pixels is not supported", width, height);
        return false;
    }

    // MODE_rgbA, with its lower-case colours, is libwebp's premultiplied RGBA, which is why the
    // premultiplied flag follows alpha.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _renderFormat = alpha ? Texture2D::PixelFormat::RGBA8888 : Texture2D::PixelFormat::RGB888;
    _hasPremultipliedAlpha = alpha;
    _width = width;
    _height = height;
    _data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!_data) {
        reportAssetProblem("Image", "cannot allocate %zd bytes", size);
        return false;
    }
    _dataLen = size;
    // Makes libwebp write into _data instead of allocating its own output. It checks stride and
    // size against the image, so both must describe this buffer: 200 pixels with alpha give a
    // stride of 800.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = width * bytesPerPixel;
    config.output.u.RGBA.size = static_cast<size_t>(size);
    const VP8StatusCode status = WebPDecode(data, static_cast<size_t>(dataLength), &config);
    // External memory is left alone by this call, so it can run before the status check and _data
    // stays valid on success.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        reportAssetProblem("Image", "WebP decoding failed: %s (status %d)", webpStatusText(status),
                           static_cast<int>(status));
        // The pointer already sits in the member, so it is cleared after the free; otherwise the
        // image would keep a dangling address.
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    return true;
}

} // namespace qf
