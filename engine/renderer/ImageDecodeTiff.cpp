/*
 * Decodes TIFF data through libtiff's RGBA reader, which turns the file's own sample layout into
 * four bytes per pixel. The pixel buffer passes to the image only when the read succeeds.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/ImageCodecUtils.h"
#include "renderer/TiffMemoryStream.h"

#include <cstdlib>

namespace qf {

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLength)
{
    // The open TIFF handle reads through this local, so it must stay alive until TIFFClose.
    TiffMemoryStream source{data, static_cast<uint64_t>(dataLength), 0};
    TIFF* tiff = openTiffMemoryStream(&source);
    if (!tiff) {
        reportAssetProblem("Image", "cannot open the TIFF data");
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing tag leaves the variable at 0, which pixelBufferSize then rejects.
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Four bytes per pixel whatever the file stores: 640 x 480 takes 1228800 bytes.
    const ssize_t size = image_codec::pixelBufferSize(width, height, 4);
    bool decoded = false;
    if (size == 0) {
        reportAssetProblem("Image", "TIFF of %u x %u pixels is not supported", width, height);
    } else if (auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)))) {
        // The raster's 32-bit words hold R, G, B, A from the lowest byte up: RGBA8888 in memory.
        if (TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(pixels),
                                      ORIENTATION_TOPLEFT, 0)) {
            _width = static_cast<int>(width);
            _height = static_cast<int>(height);
            _renderFormat = Texture2D::PixelFormat::RGBA8888;
            // libtiff's RGBA reader delivers colours already multiplied by alpha.
            _hasPremultipliedAlpha = true;
            _data = pixels;
            _dataLen = size;
            decoded = true;
        } else {
            reportAssetProblem("Image", "cannot read the TIFF raster");
            std::free(pixels);
        }
    } else {
        reportAssetProblem("Image", "cannot allocate %zd bytes", size);
    }
    TIFFClose(tiff);
    return decoded;
}

} // namespace qf
