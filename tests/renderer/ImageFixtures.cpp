/*
 * Builds image files in memory for tests. PNG, JPEG, TIFF and WebP data comes from the usual codec
 * libraries, while the QFZ, PVR, PKM and TGA containers are written field by field with the append
 * helpers, which fix the byte order. Pixel buffers must be as long as the given dimensions imply,
 * since the encoders read them without a check. The container writers store dimensions and formats
 * as passed, so a header may disagree with its body.
 */
#include "ImageFixtures.h"

#include "support/TempDir.h"

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace qf::test {

namespace {

void appendBigEndian16(Bytes* bytes, uint16_t value)
{
    bytes->push_back(static_cast<unsigned char>(value >> 8));
    bytes->push_back(static_cast<unsigned char>(value));
}

// Writes the high half first, so 0x01020304 becomes 01 02 03 04.
void appendBigEndian32(Bytes* bytes, uint32_t value)
{
    appendBigEndian16(bytes, static_cast<uint16_t>(value >> 16));
    appendBigEndian16(bytes, static_cast<uint16_t>(value));
}

void appendLittleEndian16(Bytes* bytes, uint16_t value)
{
    bytes->push_back(static_cast<unsigned char>(value));
    bytes->push_back(static_cast<unsigned char>(value >> 8));
}

// Callback for libpng, which may call it many times per image; the io pointer is the output vector
// given to png_set_write_fn(), and each call appends to it.
void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The window bits also pick the wrapper: 15 gives a zlib stream, and adding 16 gives a gzip
// stream.
Bytes deflateWithWindowBits(const Bytes& bytes, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // The input is compressed by a single deflate() call, so the buffer must hold the whole
    // result. deflateBound() gives the upper limit for the settings chosen in deflateInit2().
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream is released before the status check so that the throw does not leak it.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

} // namespace

// Writes the low half first, so 0x01020304 becomes 04 03 02 01.
void appendLittleEndian32(Bytes* bytes, uint32_t value)
{
    appendLittleEndian16(bytes, static_cast<uint16_t>(value));
    appendLittleEndian16(bytes, static_cast<uint16_t>(value >> 16));
}

// The rows must already be packed in the layout that colour type and bit depth demand. The row
// size is found by dividing by the height, which therefore must not be zero: 2 bytes for an 8x2
// image at 1 bit give 1 byte per row.
Bytes encodePng(int width, int height, int colorType, int bitDepth, const Bytes& rows, const PngPalette& palette,
                bool interlaced)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, writeToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // Takes whole RGB triples only; 7 bytes give two entries and the last byte is ignored.
    for (size_t i = 0; i + 2 < palette.rgb.size(); i += 3) {
        entries.push_back({palette.rgb[i], palette.rgb[i + 1], palette.rgb[i + 2]});
    }
    if (!entries.empty()) {
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    }
    // The alpha list may be shorter than the palette; PNG treats the remaining entries as opaque.
    if (!palette.alpha.empty()) {
        png_set_tRNS(png, info, palette.alpha.data(), static_cast<int>(palette.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    const size_t rowBytes = rows.size() / static_cast<size_t>(height);
    std::vector<png_bytep> rowPointers;
    for (int row = 0; row < height; ++row) {
        rowPointers.push_back(const_cast<png_bytep>(rows.data() + static_cast<size_t>(row) * rowBytes));
    }
    // Adam7 goes over the image in several passes, so libpng gets pointers to all rows at once and
    // runs the passes itself.
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Any channel count other than 4 is encoded as RGB, so the pixels must then have 3 bytes each.
Bytes encodePngPixels(int width, int height, int channels, const Bytes& pixels)
{
    return encodePng(width, height, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, pixels);
}

Bytes encodeJpeg(int width, int height, int components, const Bytes& pixels)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress(), which can already report
    // errors. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows the memory itself. Pointer and size are final
    // only after jpeg_finish_compress(), and the caller has to free the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // that is set afterwards. Even at 100 JPEG is lossy, and decoded values may differ slightly.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines() advances next_scanline, which ends the loop. At width 4 with 3
        // components, scanline 2 starts at byte 24.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * static_cast<size_t>(width) * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes encodeTiff(int width, int height, int samplesPerPixel, const Bytes& pixels, bool bigEndian)
{
    TempDir folder;
    const std::string path = folder.path() + "image.tif";
    // In libtiff modes "b" means big-endian and "l" little-endian; "b" does not stand for binary
    // here.
    TIFF* tiff = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
    if (!tiff) {
        throw std::runtime_error("TIFFOpen failed");
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    // RGB accounts for three samples, so the fourth must be declared. Unassociated alpha means the
    // colours are not premultiplied.
    if (samplesPerPixel == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const size_t rowBytes = static_cast<size_t>(width) * samplesPerPixel;
    for (int row = 0; row < height; ++row) {
        TIFFWriteScanline(tiff, const_cast<unsigned char*>(pixels.data() + row * rowBytes), static_cast<uint32_t>(row),
                          0);
    }
    // Closing writes out the remaining data and the directory, so the file can be read back only
    // after this.
    TIFFClose(tiff);
    return readFile(path);
}

// Lossless, but with the library defaults the colour of fully transparent pixels may change. A
// size of 0 signals failure, and the output belongs to libwebp's allocator, hence WebPFree().
Bytes encodeWebp(int width, int height, int channels, const Bytes& pixels)
{
    uint8_t* output = nullptr;
    const size_t size = channels == 4
                            ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output)
                            : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &output);
    if (size == 0) {
        throw std::runtime_error("WebP encoding failed");
    }
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

Bytes gzipWrap(const Bytes& bytes)
{
    return deflateWithWindowBits(bytes, 15 + 16);
}

// The big-endian header takes 4 + 2 + 2 + 4 + 4 = 16 bytes and ends with the uncompressed size; a
// zlib stream follows.
Bytes qfzWrap(const Bytes& bytes)
{
    Bytes out = {'Q', 'F', 'Z', '!'};
    appendBigEndian16(&out, 0); // zlib
    appendBigEndian16(&out, 2); // version
    appendBigEndian32(&out, 0); // reserved
    appendBigEndian32(&out, static_cast<uint32_t>(bytes.size()));
    const Bytes body = deflateWithWindowBits(bytes, 15);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The header is 13 little-endian words, which makes the 52 bytes stated in the first one.
// dataLength is written as given, not taken from pixelData, so a test can make the two disagree.
Bytes pvrV2File(uint32_t width, uint32_t height, uint8_t pixelType, uint32_t dataLength, const Bytes& pixelData)
{
    Bytes out;
    appendLittleEndian32(&out, 52);
    appendLittleEndian32(&out, height);
    appendLittleEndian32(&out, width);
    appendLittleEndian32(&out, 0); // mipmap count, not read
    appendLittleEndian32(&out, 0x8000u | pixelType);
    appendLittleEndian32(&out, dataLength);
    for (int i = 0; i < 5; ++i) {
        appendLittleEndian32(&out, 0); // bits per pixel and the four masks, not read
    }
    out.insert(out.end(), {'P', 'V', 'R', '!'});
    appendLittleEndian32(&out, 1);
    out.insert(out.end(), pixelData.begin(), pixelData.end());
    return out;
}

// Channel names fill the low four bytes and bit counts the high four: "rgba" with 8 bits each
// gives 0x0808080861626772. Shorter names leave zero bytes. The values are widened to 64 bits
// first, since shifting an int by 32 or more is undefined.
uint64_t pvrV3ChannelFormat(const char* names, uint8_t bits0, uint8_t bits1, uint8_t bits2, uint8_t bits3)
{
    uint64_t format = 0;
    for (int i = 0; i < 4 && names[i] != '\0'; ++i) {
        format |= uint64_t{static_cast<uint8_t>(names[i])} << (8 * i);
    }
    return format | (uint64_t{bits0} << 32) | (uint64_t{bits1} << 40) | (uint64_t{bits2} << 48) |
           (uint64_t{bits3} << 56);
}

// The fixed part is 52 bytes, with the 64-bit format split low half first. Only the metadata size
// is computed; the mipmap count is not checked against the pixel data.
Bytes pvrV3File(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmapCount, uint32_t flags,
                const Bytes& metadata, const Bytes& pixelData)
{
    Bytes out = {0x50, 0x56, 0x52, 0x03};
    appendLittleEndian32(&out, flags);
    appendLittleEndian32(&out, static_cast<uint32_t>(pixelFormat));
    appendLittleEndian32(&out, static_cast<uint32_t>(pixelFormat >> 32));
    appendLittleEndian32(&out, 0); // colour space
    appendLittleEndian32(&out, 0); // channel type
    appendLittleEndian32(&out, height);
    appendLittleEndian32(&out, width);
    appendLittleEndian32(&out, 1); // depth
    appendLittleEndian32(&out, 1); // surfaces
    appendLittleEndian32(&out, 1); // faces
    appendLittleEndian32(&out, mipmapCount);
    appendLittleEndian32(&out, static_cast<uint32_t>(metadata.size()));
    out.insert(out.end(), metadata.begin(), metadata.end());
    out.insert(out.end(), pixelData.begin(), pixelData.end());
    return out;
}

// The big-endian header is 16 bytes. ETC1 blocks cover 4x4 pixels, so the encoded size is normally
// the real one rounded up to a multiple of 4, such as 8 for 5.
Bytes pkmFile(uint16_t encodedWidth, uint16_t encodedHeight, uint16_t width, uint16_t height, const Bytes& blocks,
              uint16_t format)
{
    Bytes out = {'P', 'K', 'M', ' ', '1', '0'};
    appendBigEndian16(&out, format);
    appendBigEndian16(&out, encodedWidth);
    appendBigEndian16(&out, encodedHeight);
    appendBigEndian16(&out, width);
    appendBigEndian16(&out, height);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// Builds a block of 8 bytes in one flat colour. Both halves share a base colour, as 0xA becomes
// 0xAA, and a table, as 5 becomes 0xB4. Colours must be 0 to 15, table 0 to 7 and index 0 to 3.
Bytes etc1IndividualBlock(uint8_t red4, uint8_t green4, uint8_t blue4, uint8_t table, uint8_t index)
{
    Bytes block = {
        static_cast<unsigned char>((red4 << 4) | red4),
        static_cast<unsigned char>((green4 << 4) | green4),
        static_cast<unsigned char>((blue4 << 4) | blue4),
        static_cast<unsigned char>((table << 5) | (table << 2)), // individual mode, no flip
    };
    // The high index bits of all 16 pixels come first, then the low bits, so index 2 gives FF FF
    // 00 00.
    appendBigEndian16(&block, (index & 2) ? 0xFFFF : 0);
    appendBigEndian16(&block, (index & 1) ? 0xFFFF : 0);
    return block;
}

// Header bytes that are not set here stay zero, so there is no image id and no colour map. Sizes
// are little-endian, 300 giving 2C 01, and being signed they allow negative test values: -1 gives
// FF FF.
Bytes tgaFile(uint8_t type, int16_t width, int16_t height, uint8_t pixelDepth, uint8_t descriptor, const Bytes& body)
{
    Bytes out(18, 0);
    out[2] = type;
    out[12] = static_cast<unsigned char>(width);
    out[13] = static_cast<unsigned char>(static_cast<uint16_t>(width) >> 8);
    out[14] = static_cast<unsigned char>(height);
    out[15] = static_cast<unsigned char>(static_cast<uint16_t>(height) >> 8);
    out[16] = pixelDepth;
    out[17] = descriptor;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace qf::test
