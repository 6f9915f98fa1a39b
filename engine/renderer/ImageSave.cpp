/*
 * Saves an image's pixels as PNG or JPEG, chosen by the extension of the file name. saveToFile
 * checks the format and the amount of data, converts the pixels if the file needs other channels,
 * and hands an EncodeJob through writeImageFile to writePng or writeJpeg. Both keep the library's
 * state in a struct outside the function that calls setjmp, so after an error jump the encoder
 * returns false and its caller can still clean up.
 */
#include "renderer/Image.h"

#include "core/base/Log.h"
#include "core/files/WholeFileWrite.h"
#include "renderer/ImageCodecErrors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace qf {

namespace {

constexpr int kJpegQuality = 100;

// The pixels are borrowed and must outlive the write. Rows follow each other without padding, the
// first row in memory being written first.
struct EncodeJob {
    bool png;
    bool alpha; // 4 bytes per pixel, straight alpha; otherwise 3 bytes
    const unsigned char* pixels;
    int width;
    int height;
};

bool hasPngExtension(const std::string& filename)
{
    static const char kExtension[] = ".png";
    constexpr size_t kLength = sizeof(kExtension) - 1;
    // Without this test, end() - kLength would point before the start of a short name.
    if (filename.size() < kLength) {
        return false;
    }
    return std::equal(filename.end() - kLength, filename.end(), kExtension, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Both pointers start as null, so writePng can tell how far creation got before a failure.
struct PngEncoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The library's error handler jumps back into this function; nothing here is read after the jump.
bool encodePng(PngEncoding* encoding, FILE* file, const EncodeJob& job)
{
    png_structp png = encoding->png;
    png_infop info = encoding->info;
    // Has to come before the other libpng calls here, because the error handler jumps to the place
    // this call records.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(job.width) * (job.alpha ? 4 : 3);
    for (int row = 0; row < job.height; ++row) {
        png_write_row(png, job.pixels + static_cast<size_t>(row) * rowBytes);
    }
    png_write_end(png, info);
    return true;
}

bool writePng(FILE* file, const EncodeJob& job)
{
    PngEncoding encoding;
    encoding.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, image_codec::pngErrorContext("encoding"),
                                           image_codec::reportPngError, image_codec::ignorePngWarning);
    if (encoding.png) {
        encoding.info = png_create_info_struct(encoding.png);
    }
    const bool written = encoding.png && encoding.info && encodePng(&encoding, file, job);
    if (encoding.png) {
        png_destroy_write_struct(&encoding.png, &encoding.info);
    }
    return written;
}

struct JpegEncoding {
    jpeg_compress_struct info{};
    image_codec::JpegErrorManager errors{};
    bool created = false;
};

// The error routine jumps back into this function; nothing here is read after the jump.
bool encodeJpeg(JpegEncoding* encoding, FILE* file, const EncodeJob& job)
{
    jpeg_compress_struct* info = &encoding->info;
    // The error manager must be in place before jpeg_create_compress, which can itself report an
    // error.
    info->err = image_codec::initJpegErrors(&encoding->errors);
    if (setjmp(encoding->errors.recovery)) {
        log("Image: JPEG encoding failed: %s", encoding->errors.message);
        return false;
    }
    jpeg_create_compress(info);
    // Set in the caller's struct, so writeJpeg can read it after a jump. If creation itself fails
    // it stays false and nothing is destroyed.
    encoding->created = true;
    jpeg_stdio_dest(info, file);
    info->image_width = static_cast<JDIMENSION>(job.width);
    info->image_height = static_cast<JDIMENSION>(job.height);
    // Matches the job, since saveToFile sets alpha only for PNG.
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and must come before the quality and sampling
    // factors, which it would overwrite with defaults.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, kJpegQuality, TRUE);
    // Best quality also keeps the colour at full resolution (no chroma subsampling).
    for (int component = 0; component < info->num_components; ++component) {
        info->comp_info[component].h_samp_factor = 1;
        info->comp_info[component].v_samp_factor = 1;
    }
    jpeg_start_compress(info, TRUE);
    const size_t rowBytes = static_cast<size_t>(job.width) * 3;
    // jpeg_write_scanlines advances next_scanline, which both moves the row pointer on and ends
    // the loop.
    while (info->next_scanline < info->image_height) {
        auto row = const_cast<JSAMPROW>(job.pixels + info->next_scanline * rowBytes);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

bool writeJpeg(FILE* file, const EncodeJob& job)
{
    JpegEncoding encoding;
    const bool written = encodeJpeg(&encoding, file, job);
    if (encoding.created) {
        jpeg_destroy_compress(&encoding.info);
    }
    return written;
}

bool writeImageFile(const std::string& filename, const EncodeJob& job)
{
    const bool written = writeFileWhole(filename, [&job](std::FILE* file) {
        return job.png ? writePng(file, job) : writeJpeg(file, job);
    });
    if (!written) {
        log("Image: cannot write \"%s\"", filename.c_str());
    }
    return written;
}

} // namespace

bool Image::saveToFile(const std::string& filename, bool isToRGB)
{
    const bool rgba = _renderFormat == Texture2D::PixelFormat::RGBA8888;
    if (!_data || (!rgba && _renderFormat != Texture2D::PixelFormat::RGB888)) {
        log("Image: only RGBA8888 and RGB888 images can be saved (\"%s\")", filename.c_str());
        return false;
    }
    const size_t pixelCount = static_cast<size_t>(_width) * static_cast<size_t>(_height);
    // The encoders read every row without knowing the buffer's length, so this is the test that
    // keeps them inside _data: 2 x 2 RGBA pixels need 16 bytes.
    if (pixelCount == 0 || static_cast<size_t>(_dataLen) < pixelCount * (rgba ? 4 : 3)) {
        log("Image: the image holds no complete pixels to save (\"%s\")", filename.c_str());
        return false;
    }

    EncodeJob job{hasPngExtension(filename), false, _data, _width, _height};
    job.alpha = job.png && hasAlpha() && !isToRGB;
    // Files hold straight alpha: premultiplied pixels are divided back, and dropping alpha keeps the
    // colours as they are (composited over black when premultiplied).
    std::unique_ptr<unsigned char[]> converted;
    // No copy is made for RGB888, nor for RGBA8888 whose straight alpha is kept; job.pixels then
    // still points at _data.
    if (rgba && !(job.alpha && !_hasPremultipliedAlpha)) {
        converted.reset(new (std::nothrow) unsigned char[pixelCount * (job.alpha ? 4 : 3)]);
        if (!converted) {
            log("Image: cannot allocate the pixels to save \"%s\"", filename.c_str());
            return false;
        }
        const unsigned char* source = _data;
        unsigned char* target = converted.get();
        for (size_t i = 0; i < pixelCount; ++i, source += 4) {
            if (job.alpha) {
                // Adding alpha / 2 rounds to the nearest value: a channel of 64 at alpha 128 gives
                // (16320 + 64) / 128 = 128. A channel above its alpha, such as 200 at alpha 100,
                // would give 510 and is capped at 255. Zero alpha writes 0 and so avoids the
                // division.
                const unsigned int alpha = source[3];
                for (int channel = 0; channel < 3; ++channel) {
                    *target++ = alpha == 0 ? 0
                                           : static_cast<unsigned char>(
                                                 std::min(255u, (source[channel] * 255u + alpha / 2) / alpha));
                }
                *target++ = source[3];
            } else {
                *target++ = source[0];
                *target++ = source[1];
                *target++ = source[2];
            }
        }
        // converted owns these pixels until saveToFile returns, which is after the file is
        // written.
        job.pixels = converted.get();
    }
    return writeImageFile(filename, job);
}

} // namespace qf
