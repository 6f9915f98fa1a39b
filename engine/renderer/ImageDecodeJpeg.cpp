/*
 * Turns JPEG bytes into tightly packed 8-bit gray or RGB rows for an Image. The work is split in
 * two because libjpeg leaves by a long jump on fatal errors: decodeJpeg holds the recovery point
 * and stores its results in a JpegDecoding that lives in the caller's frame, so they survive the
 * jump. initWithJpgData then destroys the decoder and either frees the pixels or hands them to the
 * image, whose members change only on success.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/ImageCodecErrors.h"
#include "renderer/ImageCodecUtils.h"

#include <cstdlib>

namespace qf {

namespace {

// Everything the decoding allocates is recorded here, so that the caller frees it whether the
// library returned normally or jumped back on an error.
struct JpegDecoding {
    jpeg_decompress_struct info{};
    image_codec::JpegErrorManager errors{};
    bool created = false;
    unsigned char* pixels = nullptr;
    size_t pixelBytes = 0;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    bool gray = false;
};

// The error routine jumps back into this function; nothing here is read after the jump.
bool decodeJpeg(JpegDecoding* decoding, const unsigned char* data, size_t length)
{
    jpeg_decompress_struct* info = &decoding->info;
    info->err = image_codec::initJpegErrors(&decoding->errors);
    // Set before jpeg_create_decompress, which can itself end in the error routine. When that
    // routine jumps back, setjmp returns 1 and the message is already formatted.
    if (setjmp(decoding->errors.recovery)) {
        reportAssetProblem("Image", "JPEG decoding failed: %s", decoding->errors.message);
        return false;
    }
    jpeg_create_decompress(info);
    decoding->created = true;
    // The library's own working memory (whole-image buffers of progressive files) obeys the same limit.
    info->mem->max_memory_to_use = static_cast<long>(image_codec::maxDecodedBytes());
    jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    jpeg_read_header(info, TRUE);

    decoding->gray = info->jpeg_color_space == JCS_GRAYSCALE;
    // Gray files keep one byte per pixel. Everything else is requested as RGB, and a colour space
    // the library cannot convert ends in the error route.
    if (!decoding->gray) {
        info->out_color_space = JCS_RGB;
    }
    const ssize_t size = image_codec::pixelBufferSize(info->image_width, info->image_height, decoding->gray ? 1 : 3);
    if (size == 0) {
        reportAssetProblem("Image", "JPEG of %u x %u pixels is too large", info->image_width, info->image_height);
        return false;
    }
    jpeg_start_decompress(info);
    decoding->width = info->output_width;
    decoding->height = info->output_height;
    const size_t rowBytes = size_t{info->output_width} * static_cast<size_t>(info->output_components);
    // The buffer is sized from the header but the rows are placed by the output size, so a
    // difference could let them run past its end. A 100 x 50 colour file gives 50 rows of 300
    // bytes, 15000 on both sides.
    if (size_t{info->output_height} * rowBytes != static_cast<size_t>(size)) {
        reportAssetProblem("Image", "JPEG output of %u x %u x %d does not match its header", info->output_width,
                           info->output_height, info->output_components);
        return false;
    }
    decoding->pixelBytes = static_cast<size_t>(size);
    decoding->pixels = static_cast<unsigned char*>(std::malloc(decoding->pixelBytes));
    if (!decoding->pixels) {
        reportAssetProblem("Image", "cannot allocate %zd bytes", size);
        return false;
    }
    while (info->output_scanline < info->output_height) {
        // The library advances output_scanline with each row it delivers, which also moves the
        // target: with 300-byte rows, scanline 2 starts at byte 600.
        JSAMPROW row = decoding->pixels + info->output_scanline * rowBytes;
        if (jpeg_read_scanlines(info, &row, 1) != 1) {
            reportAssetProblem("Image", "JPEG decoding stopped at row %u", info->output_scanline);
            return false;
        }
    }
    return true;
}

} // namespace

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLength)
{
    JpegDecoding decoding;
    const bool decoded = decodeJpeg(&decoding, data, static_cast<size_t>(dataLength));
    if (decoding.created) {
        jpeg_destroy_decompress(&decoding.info);
    }
    if (!decoded) {
        std::free(decoding.pixels);
        return false;
    }
    _renderFormat = decoding.gray ? Texture2D::PixelFormat::I8 : Texture2D::PixelFormat::RGB888;
    _width = static_cast<int>(decoding.width);
    _height = static_cast<int>(decoding.height);
    _hasPremultipliedAlpha = false;
    _data = decoding.pixels;
    _dataLen = static_cast<ssize_t>(decoding.pixelBytes);
    return true;
}

} // namespace qf
