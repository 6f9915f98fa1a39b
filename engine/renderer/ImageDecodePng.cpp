/*
 * Decodes PNG bytes held in memory into 8-bit gray, gray-alpha, RGB or RGBA pixels.
 * initWithPngData checks the signature, creates the libpng structures and leaves the reading,
 * where an error may jump back, to decodePng; a shared PngDecoding carries the input position in
 * and the buffers out. Cleanup then follows one path, after which the resulting colour type picks
 * the render format and RGBA pixels may be premultiplied.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/ImageCodecErrors.h"
#include "renderer/ImageCodecUtils.h"

#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

struct PngMemorySource {
    const unsigned char* bytes;
    size_t size;
    size_t offset;
};

// Feeds libpng from the byte array. offset never passes size, so the subtraction cannot wrap; a
// request for more than the remaining bytes goes to png_error, which jumps back into decodePng and
// never reaches the copy.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    std::memcpy(out, source->bytes + source->offset, length);
    source->offset += length;
}

// Everything the decoding allocates is recorded here, so that one cleanup path in the caller frees
// it whether the library returned normally or jumped back on an error.
struct PngDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMemorySource source{};
    png_bytep* rows = nullptr;
    unsigned char* pixels = nullptr;
    size_t pixelBytes = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
};

// The library's error handler jumps back into this function; nothing here is read after the jump.
bool decodePng(PngDecoding* decoding)
{
    png_structp png = decoding->png;
    png_infop info = decoding->info;
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &decoding->source, readFromMemory);
    png_read_info(png, info);
    decoding->width = png_get_image_width(png, info);
    decoding->height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    // Scales the samples to the full 0 to 255 range, so a 4-bit 15 becomes 255. With bitDepth set
    // to 8, neither depth branch below applies.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
        bitDepth = 8;
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    } else if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
    // Applies the requested conversions to info, so the colour type and row size must be read
    // after it: a palette file with transparency goes from type 3 to type 6, four bytes a pixel.
    png_read_update_info(png, info);
    decoding->colorType = png_get_color_type(png, info);

    const size_t rowBytes = png_get_rowbytes(png, info);
    // rowBytes already includes the bytes per pixel, hence the factor 1. Passing this check also
    // bounds the height that sizes the row table.
    const ssize_t size = image_codec::pixelBufferSize(rowBytes, decoding->height, 1);
    if (size == 0) {
        png_error(png, "image too large");
    }
    decoding->pixelBytes = static_cast<size_t>(size);
    decoding->pixels = static_cast<unsigned char*>(std::malloc(decoding->pixelBytes));
    decoding->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * decoding->height));
    // Both pointers are already stored in decoding, so the caller frees whichever allocation
    // succeeded.
    if (!decoding->pixels || !decoding->rows) {
        png_error(png, "out of memory");
    }
    for (png_uint_32 row = 0; row < decoding->height; ++row) {
        decoding->rows[row] = decoding->pixels + row * rowBytes;
    }
    png_read_image(png, decoding->rows);
    // Reads on to the end chunk, so a file cut off right after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

struct PngRenderFormat {
    int colorType;
    Texture2D::PixelFormat format;
};

// Palette has no row here because decodePng expands it to RGB or RGBA before the colour type is
// recorded.
constexpr PngRenderFormat kPngRenderFormats[] = {
    {PNG_COLOR_TYPE_GRAY, Texture2D::PixelFormat::I8},
    {PNG_COLOR_TYPE_RGB, Texture2D::PixelFormat::RGB888},
    {PNG_COLOR_TYPE_GRAY_ALPHA, Texture2D::PixelFormat::AI88},
    {PNG_COLOR_TYPE_RGB_ALPHA, Texture2D::PixelFormat::RGBA8888},
};

} // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLength)
{
    // The length is tested first because png_sig_cmp reads eight bytes.
    if (dataLength < 8 || png_sig_cmp(data, 0, 8) != 0) {
        reportAssetProblem("Image", "not a PNG file");
        return false;
    }
    PngDecoding decoding;
    decoding.source = {data, static_cast<size_t>(dataLength), 0};
    decoding.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, image_codec::pngErrorContext("decoding"),
                                           image_codec::reportPngError,
                                           image_codec::ignorePngWarning);
    if (decoding.png) {
        decoding.info = png_create_info_struct(decoding.png);
    }
    const bool created = decoding.png && decoding.info;
    if (!created) {
        reportAssetProblem("Image", "cannot create the PNG decoder");
    }
    const bool decoded = created && decodePng(&decoding);
    std::free(decoding.rows);
    if (decoding.png) {
        png_destroy_read_struct(&decoding.png, &decoding.info, nullptr);
    }
    if (!decoded) {
        std::free(decoding.pixels);
        return false;
    }

    _width = static_cast<int>(decoding.width);
    _height = static_cast<int>(decoding.height);
    for (const auto& entry : kPngRenderFormats) {
        if (entry.colorType == decoding.colorType) {
            _renderFormat = entry.format;
        }
    }
    _data = decoding.pixels;
    _dataLen = static_cast<ssize_t>(decoding.pixelBytes);
    // premultipliedAlpha takes no arguments, so the pixels, size and format must be in the members
    // first. Gray-alpha pixels stay as stored. A new Image starts with the flag true, so the other
    // cases have to clear it.
    if (decoding.colorType == PNG_COLOR_TYPE_RGB_ALPHA && isPNGPremultipliedAlphaEnabled()) {
        premultipliedAlpha();
    } else {
        _hasPremultipliedAlpha = false;
    }
    return true;
}

} // namespace qf
