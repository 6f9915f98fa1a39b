/*
 * Decodes ETC1 blocks from a PKM container in software into tightly packed RGB888 pixels. The
 * checks on header, sides, block bytes and decoded size come before any member is written, so a
 * file they refuse leaves the image's fields untouched.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/Etc1Decoder.h"
#include "renderer/ImageCodecUtils.h"

#include <cstdlib>

namespace qf {

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLength)
{
    if (dataLength < static_cast<ssize_t>(kPkmHeaderSize) || !isPkmHeader(data)) {
        reportAssetProblem("Image", "not a PKM file of ETC1 data");
        return false;
    }
    const uint32_t width = pkmImageWidth(data);
    const uint32_t height = pkmImageHeight(data);
    if (width == 0 || height == 0) {
        reportAssetProblem("Image", "PKM file of %u x %u pixels holds no image", width, height);
        return false;
    }
    const uint64_t blockBytes = etc1EncodedDataSize(width, height);
    // The subtraction cannot wrap, because the first check has made sure that dataLength covers
    // the header. Bytes beyond the blocks are allowed and ignored.
    if (blockBytes > static_cast<uint64_t>(dataLength) - kPkmHeaderSize) {
        reportAssetProblem("Image", "PKM file is truncated: %llu bytes of ETC1 blocks needed, %zd present",
                           static_cast<unsigned long long>(blockBytes),
                           dataLength - static_cast<ssize_t>(kPkmHeaderSize));
        return false;
    }
    const ssize_t size = image_codec::pixelBufferSize(width, height, 3);
    if (size == 0) {
        reportAssetProblem("Image", "PKM image of %u x %u pixels is too large", width, height);
        return false;
    }

    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _renderFormat = Texture2D::PixelFormat::RGB888;
    _data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!_data) {
        reportAssetProblem("Image", "cannot allocate %zd bytes", size);
        return false;
    }
    // A stride of width * 3 leaves no padding between rows. When decoding fails, the buffer is
    // freed and _data cleared, so no pointer to freed memory stays behind.
    if (etc1DecodeImage(data + kPkmHeaderSize, _data, width, height, 3, width * 3) != 0) {
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    _dataLen = size;
    return true;
}

} // namespace qf
