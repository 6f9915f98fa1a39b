/*
 * Parses TGA data into TgaImage records and turns such a record into an Image. tgaLoadBuffer reads
 * the header, then copies or run-length decodes the pixels and puts their channels into texture
 * order; most refusals come back as a record with a status, so a caller must check that as well as
 * the pointer. Records it loads successfully hold their rows bottom-up. Image::initWithTGAData
 * takes the pixel buffer out of the record and reverses the rows, while the record itself stays
 * with the caller for tgaDestroy.
 */
#include "renderer/ImageTga.h"

#include "core/base/Data.h"
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/ImageCodecUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qf {

namespace {

constexpr long kHeaderSize = 18;
constexpr uint8_t kTypeColorMapped = 1;
constexpr uint8_t kTypeTrueColor = 2;
constexpr uint8_t kTypeGray = 3;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kDescriptorTopDown = 0x20;
// These bits count the alpha bits per pixel; the reader only asks whether the count is zero.
constexpr uint8_t kDescriptorAttributeBits = 0x0F;

// Where the pixels start (after the image ID and any colour map) and how to read them.
struct PixelLayout {
    long offset = kHeaderSize;
    int bytesPerPixel = 0;
    bool alphaBit = false; // a 16-bit pixel's top bit is alpha (else the pixel is opaque)
};

// Turns one file pixel into the layout its texture format expects, in place: BGR(A) becomes
// RGB(A), and a little-endian A1R5G5B5 word becomes R5G5B5A1.
void convertPixel(unsigned char* pixel, const PixelLayout& layout)
{
    // Swapping the outer bytes leaves green, and alpha if present, where they are. One-byte pixels
    // match neither branch and stay unchanged.
    if (layout.bytesPerPixel >= 3) {
        const unsigned char blue = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = blue;
    } else if (layout.bytesPerPixel == 2) {
        // Pure red 0x7C00 without an alpha bit becomes 0xF800 | 1 = 0xF801, stored again with the
        // low byte first.
        const unsigned word = pixel[0] | (pixel[1] << 8);
        const unsigned alpha = layout.alphaBit ? word >> 15 : 1;
        const unsigned converted = ((word & 0x7FFF) << 1) | alpha;
        pixel[0] = static_cast<unsigned char>(converted);
        pixel[1] = static_cast<unsigned char>(converted >> 8);
    }
}

// Pixels the data does not reach stay zero: the buffer comes from calloc.
void decodeRunLength(const unsigned char* buffer, long size, TgaImage* image, const PixelLayout& layout,
                     long pixelCount)
{
    const int mode = layout.bytesPerPixel;
    unsigned char previous[32] = {}; // mode <= 255 / 8
    long position = layout.offset;
    long pendingRun = 0;
    bool repeating = false;
    for (long i = 0; i < pixelCount; ++i) {
        bool reuse = false;
        // pendingRun counts the pixels still to come from the current packet after this one. Only
        // a repeating packet reuses previous; a raw packet reads fresh bytes for each pixel.
        if (pendingRun > 0) {
            --pendingRun;
            reuse = repeating;
        } else {
            if (position >= size) {
                return;
            }
            const unsigned char packet = buffer[position++];
            repeating = (packet & 0x80) != 0;
            // Packet 0x83 means one pixel repeated 4 times: this one and 3 pending. Packet 0x02
            // means 3 raw pixels. Since i runs over the whole image, a packet may cross the end of
            // a row.
            pendingRun = repeating ? packet - 128 : packet;
        }
        if (!reuse) {
            if (size - position < mode) {
                return;
            }
            std::memcpy(previous, buffer + position, static_cast<size_t>(mode));
            position += mode;
            // Converted once, before it is copied, so repeats come out in the right order.
            // Converting again for each repeat would swap red and blue back.
            convertPixel(previous, layout);
        }
        std::memcpy(image->pixels + i * mode, previous, static_cast<size_t>(mode));
    }
}

// Reads the header fields; false when the header is incomplete or describes no pixels.
bool readHeader(const unsigned char* buffer, long size, TgaImage* image, PixelLayout* layout)
{
    if (size < 3) {
        return false;
    }
    // Stored before the full length check, so a buffer of 3 to 17 bytes still leaves its type in
    // the refused record.
    image->type = buffer[2];
    if (size < kHeaderSize) {
        return false;
    }
    // The sides are taken as signed 16-bit values: 0x8000 and above turn negative and are refused
    // by the test at the end.
    image->width = static_cast<int16_t>(buffer[12] | (buffer[13] << 8));
    image->height = static_cast<int16_t>(buffer[14] | (buffer[15] << 8));
    image->pixelDepth = buffer[16];
    image->flipped = (buffer[17] & kDescriptorTopDown) ? 1 : 0;

    // The image ID (byte 0 gives its length) and a colour map (present when byte 1 is 1: bytes 5-6
    // count its entries, byte 7 gives their bits) come before the pixels.
    const long idLength = buffer[0];
    const long colorMapEntries = buffer[1] == 1 ? (buffer[5] | (buffer[6] << 8)) : 0;
    const long colorMapEntryBytes = (buffer[7] + 7) / 8;
    // Example: an ID of 10 bytes and a map of 256 entries with 24 bits each put the pixels at 18 +
    // 10 + 768 = 796.
    layout->offset = kHeaderSize + idLength + colorMapEntries * colorMapEntryBytes;
    layout->bytesPerPixel = image->pixelDepth / 8;
    layout->alphaBit = (buffer[17] & kDescriptorAttributeBits) != 0;
    return image->width > 0 && image->height > 0;
}

} // namespace

// The caller owns the returned record and releases it with tgaDestroy, whatever its status. Null
// means that there was no buffer or no memory for the record.
TgaImage* tgaLoadBuffer(const unsigned char* buffer, long size)
{
    if (!buffer) {
        return nullptr;
    }
    auto* image = new (std::nothrow) TgaImage();
    if (!image) {
        reportAssetProblem("Image", "cannot allocate a TGA record");
        return nullptr;
    }
    PixelLayout layout;
    if (!readHeader(buffer, size, image, &layout)) {
        image->status = kTgaMemoryOrHeaderError;
        return image;
    }
    if (image->type == kTypeColorMapped) {
        image->status = kTgaIndexedColor;
        return image;
    }
    if (image->type != kTypeTrueColor && image->type != kTypeGray && image->type != kTypeRunLength) {
        image->status = kTgaUnsupportedType;
        return image;
    }

    const int mode = layout.bytesPerPixel;
    const bool runLength = image->type == kTypeRunLength;
    // Uncompressed pixels must all be present: a short file fails without allocating anything.
    const uint64_t announced = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) *
                               static_cast<uint64_t>(mode);
    // 100 x 50 pixels of 24 bits need 15000 bytes after the offset. Run-length data has no size
    // known in advance, so decodeRunLength checks it packet by packet instead.
    if (!runLength && static_cast<uint64_t>(layout.offset) + announced > static_cast<uint64_t>(size)) {
        image->status = kTgaReadingError;
        return image;
    }
    const ssize_t total = image_codec::pixelBufferSize(static_cast<uint64_t>(image->width),
                                                       static_cast<uint64_t>(image->height),
                                                       static_cast<uint64_t>(mode));
    if (total == 0) {
        // A pixel depth below 8 gives a mode of 0. That is not a matter of size, so the report is
        // left out and only the status tells of it.
        if (mode > 0) {
            reportAssetProblem("Image", "TGA of %d x %d pixels is larger than decoded images may be (%zu bytes)",
                               image->width, image->height, Image::getMaxDecodedSize());
        }
        image->status = kTgaMemoryOrHeaderError;
        return image;
    }
    // Run-length decoding may stop early and needs zeroed memory, while the plain copy overwrites
    // the whole buffer. It has to come from the malloc family because tgaDestroy releases it with
    // std::free.
    image->pixels = static_cast<unsigned char*>(runLength ? std::calloc(static_cast<size_t>(total), 1)
                                                          : std::malloc(static_cast<size_t>(total)));
    if (!image->pixels) {
        image->status = kTgaMemoryOrHeaderError;
        return image;
    }

    if (runLength) {
        decodeRunLength(buffer, size, image, layout, total / mode);
    } else {
        std::memcpy(image->pixels, buffer + layout.offset, static_cast<size_t>(total));
        for (ssize_t offset = 0; mode >= 2 && offset < total; offset += mode) {
            convertPixel(image->pixels + offset, layout);
        }
    }

    // Set before flipping, because tgaFlipImage replaces the status with an error if it cannot
    // allocate its row. The other order would hide that failure.
    image->status = kTgaOk;
    if (image->flipped) {
        tgaFlipImage(image);
    }
    return image;
}

TgaImage* tgaLoad(const char* fileName)
{
    FileUtils* files = FileUtils::getInstance();
    if (!fileName || !files) {
        return nullptr;
    }
    // data lives only until this function returns; the record does not refer to it, as the pixels
    // are copied into a buffer of their own.
    const Data data = files->getDataFromFile(fileName);
    if (data.isNull()) {
        return nullptr;
    }
    return tgaLoadBuffer(data.getBytes(), static_cast<long>(data.getSize()));
}

void tgaDestroy(TgaImage* image)
{
    if (!image) {
        return;
    }
    // pixels is null when initWithTGAData has taken or freed the buffer, and freeing null does
    // nothing.
    std::free(image->pixels);
    delete image;
}

namespace {

// TGA image types that are real but not read, by what they hold.
struct UnreadTgaType {
    uint8_t type;
    const char* kind;
};

constexpr UnreadTgaType kUnreadTgaTypes[] = {
    {kTypeColorMapped, "colour-mapped"},
    {9, "run-length colour-mapped"},
    {11, "run-length greyscale"},
};

} // namespace

void logTgaRefusal(const TgaImage* image)
{
    if (image && (image->status == kTgaIndexedColor || image->status == kTgaUnsupportedType)) {
        // readHeader checks no signature, so data of another kind can arrive here with an
        // arbitrary type byte. A type without a row falls through to the general message below.
        for (const auto& unread : kUnreadTgaTypes) {
            if (unread.type == image->type) {
                reportAssetProblem("Image", "%s TGA files (image type %u) are not supported", unread.kind, unread.type);
                return;
            }
        }
    }
    if (image && image->status == kTgaReadingError) {
        reportAssetProblem("Image", "TGA file of %d x %d pixels is cut short", image->width, image->height);
        return;
    }
    reportAssetProblem("Image", "unknown image format");
}

void tgaFlipImage(TgaImage* image)
{
    if (!image || !image->pixels) {
        return;
    }
    const size_t rowSize = static_cast<size_t>(image->width) * static_cast<size_t>(image->pixelDepth / 8);
    auto* row = static_cast<unsigned char*>(std::malloc(rowSize));
    if (!row) {
        image->status = kTgaMemoryOrHeaderError;
        return;
    }
    // With an odd height the middle row stays: of 5 rows, 0 and 4 are swapped, then 1 and 3.
    for (int y = 0; y < image->height / 2; ++y) {
        unsigned char* top = image->pixels + static_cast<size_t>(y) * rowSize;
        unsigned char* bottom = image->pixels + static_cast<size_t>(image->height - 1 - y) * rowSize;
        std::memcpy(row, top, rowSize);
        std::memcpy(top, bottom, rowSize);
        std::memcpy(bottom, row, rowSize);
    }
    std::free(row);
    // Records that the rows are now bottom-up. The function does not test the flag itself, so a
    // second call would turn the rows back.
    image->flipped = 0;
}

namespace {

struct TgaRenderFormat {
    uint8_t type;
    uint8_t pixelDepth;
    Texture2D::PixelFormat format;
};

// Type and depth must both match. Greyscale with 16 bits, for instance, passes tgaLoadBuffer but
// is refused by initWithTGAData.
constexpr TgaRenderFormat kTgaRenderFormats[] = {
    {kTypeTrueColor, 32, Texture2D::PixelFormat::RGBA8888},
    {kTypeTrueColor, 24, Texture2D::PixelFormat::RGB888},
    {kTypeTrueColor, 16, Texture2D::PixelFormat::RGB5A1},
    {kTypeRunLength, 32, Texture2D::PixelFormat::RGBA8888},
    {kTypeRunLength, 24, Texture2D::PixelFormat::RGB888},
    {kTypeRunLength, 16, Texture2D::PixelFormat::RGB5A1},
    {kTypeGray, 8, Texture2D::PixelFormat::I8},
};

// The record keeps its rows bottom-up (the tile-map atlas reads them so); an image holds its top
// row first, as every other decoder gives it. Swapping in place needs no extra buffer.
void reverseRows(unsigned char* pixels, size_t rowSize, int height)
{
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* top = pixels + static_cast<size_t>(y) * rowSize;
        unsigned char* bottom = pixels + static_cast<size_t>(height - 1 - y) * rowSize;
        std::swap_ranges(top, top + rowSize, bottom);
    }
}

} // namespace

// tgaData must not be null. Its pixels are null afterwards in either case, taken over by the image
// on success and freed on refusal, so the caller must not use them again but still has to destroy
// the record.
bool Image::initWithTGAData(TgaImage* tgaData)
{
    const TgaRenderFormat* match = nullptr;
    for (const auto& candidate : kTgaRenderFormats) {
        if (candidate.type == tgaData->type && candidate.pixelDepth == tgaData->pixelDepth) {
            match = &candidate;
        }
    }
    if (!match || !tgaData->pixels) {
        reportAssetProblem("Image", "TGA files of type %u with %u bits per pixel are not supported", tgaData->type,
                           tgaData->pixelDepth);
        std::free(tgaData->pixels);
        tgaData->pixels = nullptr;
        return false;
    }
    _renderFormat = match->format;
    _width = tgaData->width;
    _height = tgaData->height;
    _data = tgaData->pixels;
    tgaData->pixels = nullptr;
    // Only the pixels pointer was cleared, so the depth can still be read from the record: 64 x 32
    // pixels of 16 bits give 4096 bytes.
    _dataLen = static_cast<ssize_t>(_width) * _height * (tgaData->pixelDepth / 8);
    // A file stored top-down has been flipped once by tgaLoadBuffer, so this second reversal
    // brings it back to its stored order.
    reverseRows(_data, static_cast<size_t>(_width) * (tgaData->pixelDepth / 8), _height);
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

} // namespace qf
