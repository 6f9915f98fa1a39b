/*
 * Reads PVR containers of version 2 or 3 into an image whose mipmap levels are either slices of
 * one copied buffer or separately decoded pixel buffers. Each version's reader picks a texture
 * format the device can take and describes the data in a PvrLayout. checkPvrSize must accept that
 * layout before copyData fills _data and readPvrLevels walks it from the largest level down, since
 * the walk relies on nonzero, bounded sides. Where the device lacks PVRTC or ETC support the
 * levels are decoded in software, and _data ends up as the pixels of level 0 instead of the copied
 * file bytes.
 */
#include "renderer/Image.h"

#include "core/base/Configuration.h"
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "renderer/Etc1Decoder.h"
#include "renderer/ImageCodecUtils.h"
#include "renderer/PvrtcDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qf {

namespace {

using PixelFormat = Texture2D::PixelFormat;
using image_codec::readLittleEndian32;

// Both versions are read through a fixed header of this size. The furthest field, version 3's
// metadata length at offset 48, ends exactly at 52, so one length check at the start of each
// reader covers all its header reads.
constexpr ssize_t kPvrHeaderSize = 52;
// Far beyond any texture; keeps every level-size product well inside 64 bits.
constexpr uint32_t kMaxPvrSide = 1u << 20;

// How the levels of a pixel format are sized and, without device support, decoded.
enum class LevelKind { Plain, Bgra, Pvrtc2, Pvrtc4, Etc1 };

// format is what the texture holds when the device supports it, kind how the file stores the
// levels. substituteForDevice may replace the format, but kind stays as it is, so the level walk
// still knows what it has to decode.
struct PvrV2Format {
    uint8_t pixelType;
    PixelFormat format;
    LevelKind kind;
};

// Looked up by the low byte of the header word at offset 16. A type without a row, such as 0x14,
// is refused.
constexpr PvrV2Format kPvrV2Formats[] = {
    {0x10, PixelFormat::RGBA4444, LevelKind::Plain}, {0x11, PixelFormat::RGB5A1, LevelKind::Plain},
    {0x12, PixelFormat::RGBA8888, LevelKind::Plain}, {0x13, PixelFormat::RGB565, LevelKind::Plain},
    {0x15, PixelFormat::RGB888, LevelKind::Plain},   {0x16, PixelFormat::I8, LevelKind::Plain},
    {0x17, PixelFormat::AI88, LevelKind::Plain},     {0x18, PixelFormat::PVRTC2A, LevelKind::Pvrtc2},
    {0x19, PixelFormat::PVRTC4A, LevelKind::Pvrtc4}, {0x1A, PixelFormat::BGRA8888, LevelKind::Bgra},
    {0x1B, PixelFormat::A8, LevelKind::Plain},
};

// An uncompressed version-3 pixel format: channel names from the lowest byte up, bit counts in the
// high word in the same order.
constexpr uint64_t channelFormat(const char* names, uint8_t bits0, uint8_t bits1 = 0, uint8_t bits2 = 0,
                                 uint8_t bits3 = 0)
{
    // Example: "rgb" with 5, 6, 5 puts 0x72, 0x67, 0x62 into the low word and the bit counts into
    // the high word, giving 0x0005060500626772. Each part is widened to 64 bits before its shift,
    // as shifts of 32 and more would not fit an int.
    uint64_t format = 0;
    for (int i = 0; i < 4 && names[i] != '\0'; ++i) {
        format |= uint64_t{static_cast<uint8_t>(names[i])} << (8 * i);
    }
    return format | (uint64_t{bits0} << 32) | (uint64_t{bits1} << 40) | (uint64_t{bits2} << 48) |
           (uint64_t{bits3} << 56);
}

struct PvrV3Format {
    uint64_t pixelFormat;
    PixelFormat format;
    LevelKind kind;
};

// The small numbers stand for compressed formats and have a zero high word. The channelFormat rows
// all have a nonzero bit count there, so the two groups cannot collide.
constexpr PvrV3Format kPvrV3Formats[] = {
    {0, PixelFormat::PVRTC2, LevelKind::Pvrtc2},
    {1, PixelFormat::PVRTC2A, LevelKind::Pvrtc2},
    {2, PixelFormat::PVRTC4, LevelKind::Pvrtc4},
    {3, PixelFormat::PVRTC4A, LevelKind::Pvrtc4},
    {6, PixelFormat::ETC, LevelKind::Etc1},
    {channelFormat("bgra", 8, 8, 8, 8), PixelFormat::BGRA8888, LevelKind::Bgra},
    {channelFormat("rgba", 8, 8, 8, 8), PixelFormat::RGBA8888, LevelKind::Plain},
    {channelFormat("rgba", 4, 4, 4, 4), PixelFormat::RGBA4444, LevelKind::Plain},
    {channelFormat("rgba", 5, 5, 5, 1), PixelFormat::RGB5A1, LevelKind::Plain},
    {channelFormat("rgb", 5, 6, 5), PixelFormat::RGB565, LevelKind::Plain},
    {channelFormat("rgb", 8, 8, 8), PixelFormat::RGB888, LevelKind::Plain},
    {channelFormat("a", 8), PixelFormat::A8, LevelKind::Plain},
    {channelFormat("l", 8), PixelFormat::I8, LevelKind::Plain},
    {channelFormat("la", 8, 8), PixelFormat::AI88, LevelKind::Plain},
};

// The defaults also serve when there is no Configuration: compressed levels are then decoded in
// software, BGRA pixels are refused, and version-2 files need sides that are powers of two.
struct DeviceSupport {
    bool npot = false;
    bool pvrtc = false;
    bool etc = false;
    bool bgra8888 = false;
};

DeviceSupport queryDeviceSupport()
{
    const Configuration* configuration = Configuration::getInstance();
    if (!configuration) {
        return {};
    }
    // The values are matched to the fields by position. All four are bools, so a changed order
    // would compile and swap the meanings silently.
    return {configuration->supportsNPOT(), configuration->supportsPVRTC(), configuration->supportsETC(),
            configuration->supportsBGRA8888()};
}

// Has to test the same support flags as substituteForDevice. If the two disagreed, the texture
// format would say RGBA8888 or RGB888 while the levels still held compressed blocks, or the other
// way round.
bool needsSoftwareDecoding(LevelKind kind, const DeviceSupport& support)
{
    return ((kind == LevelKind::Pvrtc2 || kind == LevelKind::Pvrtc4) && !support.pvrtc) ||
           (kind == LevelKind::Etc1 && !support.etc);
}

// The format the texture will hold: compressed formats the device cannot sample become the
// format their software decoder produces. Null when the texture table has no row for it.
const Texture2D::PixelFormatInfo* substituteForDevice(PixelFormat* format, const DeviceSupport& support)
{
    switch (*format) {
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
        if (!support.pvrtc) {
            *format = PixelFormat::RGBA8888;
        }
        break;
    case PixelFormat::ETC:
        if (!support.etc) {
            *format = PixelFormat::RGB888;
        }
        break;
    default: break;
    }
    // The lookup comes after the substitution, so the caller gets the bits per pixel of the format
    // the texture will really hold, not of the one in the file.
    const auto& table = Texture2D::getPixelFormatInfoTable();
    const auto found = table.find(*format);
    return found == table.end() ? nullptr : &found->second;
}

} // namespace

// Carries what the walk needs from either header, so checkPvrSize and readPvrLevels work without
// knowing the version. Version 2 passes the byte count it announces and a levelCount of -1;
// version 3 passes its own count and the bytes after the metadata.
struct Image::PvrLayout {
    LevelKind kind;
    uint32_t width;
    uint32_t height;
    int bitsPerPixel;    // of the texture format, for levels kept as they are
    bool softwareDecode; // levels are decoded into buffers of their own
    ssize_t total;       // bytes of level data at the start of _data
    int levelCount;      // -1: as many levels as the data holds
};

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLength)
{
    // Version 3 is tried after any failure of version 2, also when a version-2 file was recognised
    // and then refused. Its own signature check ends that second attempt without another report.
    return initWithPVRv2Data(data, dataLength) || initWithPVRv3Data(data, dataLength);
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLength)
{
    if (dataLength < kPvrHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    // Version 2 takes premultiplication from this setting and not from the file, while version 3
    // reads it from bit 1 of its flags word.
    _hasPremultipliedAlpha = isPVRImagesHavePremultipliedAlpha();
    const uint8_t pixelType = static_cast<uint8_t>(readLittleEndian32(data + 16) & 0xFF);
    const uint32_t height = readLittleEndian32(data + 4);
    const uint32_t width = readLittleEndian32(data + 8);
    const DeviceSupport support = queryDeviceSupport();
    if (!support.npot && (!image_codec::isPowerOfTwo(width) || !image_codec::isPowerOfTwo(height))) {
        reportAssetProblem("Image", "PVR of %u x %u pixels: sides must be powers of two on this device", width, height);
        return false;
    }

    const auto* entry = std::find_if(std::begin(kPvrV2Formats), std::end(kPvrV2Formats),
                                     [pixelType](const PvrV2Format& format) { return format.pixelType == pixelType; });
    if (entry == std::end(kPvrV2Formats)) {
        reportAssetProblem("Image", "PVR pixel type 0x%02X is not supported", pixelType);
        return false;
    }
    PixelFormat format = entry->format;
    const Texture2D::PixelFormatInfo* info = substituteForDevice(&format, support);
    if (!info) {
        reportAssetProblem("Image", "PVR pixel type 0x%02X has no texture format on this device", pixelType);
        return false;
    }
    if (entry->kind == LevelKind::Bgra && !support.bgra8888) {
        reportAssetProblem("Image", "PVR holds BGRA8888 pixels, which this device does not support");
        return false;
    }
    const uint32_t announced = readLittleEndian32(data + 20);
    if (announced > static_cast<uint64_t>(dataLength - kPvrHeaderSize)) {
        reportAssetProblem("Image", "PVR announces %u bytes of pixel data, %zd present", announced,
                           dataLength - kPvrHeaderSize);
        return false;
    }

    // With -1 the walk goes on until the announced bytes are used up. An announced count of 0
    // yields no level, and readPvrLevels then tries the whole copied data as a single level, which
    // it accepts only without software decoding.
    const PvrLayout layout{entry->kind, width, height, info->bitsPerPixel, needsSoftwareDecoding(entry->kind, support),
                           static_cast<ssize_t>(announced), -1};
    if (!checkPvrSize(layout)) {
        return false;
    }
    _renderFormat = format;
    // Must be zero before the walk, which increments it for each finished level and uses it on
    // failure as the number of decoded buffers to delete.
    _numberOfMipmaps = 0;
    return copyData(data, kPvrHeaderSize, dataLength - kPvrHeaderSize) && readPvrLevels(layout);
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLength)
{
    static const unsigned char kVersion3[4] = {0x50, 0x56, 0x52, 0x03};
    if (dataLength < kPvrHeaderSize || std::memcmp(data, kVersion3, 4) != 0) {
        return false; // a version-2 file, whose decoder has said why it failed
    }
    const uint64_t pixelFormat = image_codec::readLittleEndian64(data + 8);
    const DeviceSupport support = queryDeviceSupport();
    const auto* entry = std::find_if(std::begin(kPvrV3Formats), std::end(kPvrV3Formats),
                                     [pixelFormat](const PvrV3Format& format) { return format.pixelFormat == pixelFormat; });
    if (entry == std::end(kPvrV3Formats) || (entry->kind == LevelKind::Bgra && !support.bgra8888)) {
        reportAssetProblem("Image", "PVR pixel format 0x%016llX is not supported",
                           static_cast<unsigned long long>(pixelFormat));
        return false;
    }
    PixelFormat format = entry->format;
    const Texture2D::PixelFormatInfo* info = substituteForDevice(&format, support);
    if (!info) {
        reportAssetProblem("Image", "PVR pixel format 0x%016llX has no texture format on this device",
                           static_cast<unsigned long long>(pixelFormat));
        return false;
    }
    _renderFormat = format;
    _hasPremultipliedAlpha = (readLittleEndian32(data + 4) & 2) != 0;

    const uint32_t height = readLittleEndian32(data + 24);
    const uint32_t width = readLittleEndian32(data + 28);
    const uint32_t metadataLength = readLittleEndian32(data + 48);
    if (metadataLength > static_cast<uint64_t>(dataLength - kPvrHeaderSize)) {
        reportAssetProblem("Image", "PVR metadata of %u bytes runs past the end of the file", metadataLength);
        return false;
    }
    uint32_t levelCount = readLittleEndian32(data + 44);
    // Too many levels is no error, the surplus is just not read. Clamping before the cast to int
    // also keeps a huge count from turning negative, which the walk would take as "as many levels
    // as the data holds".
    if (levelCount > static_cast<uint32_t>(kMaxMipmaps)) {
        log("Image: PVR announces %u mipmap levels; reading the first %d", levelCount, kMaxMipmaps);
        levelCount = kMaxMipmaps;
    }
    const bool softwareDecode = needsSoftwareDecoding(entry->kind, support);
    if (levelCount == 0 && softwareDecode) {
        levelCount = 1; // the one level still has to be decoded
    }

    // Not negative, because the metadata check above bounds metadataLength. A file of 1000 bytes
    // with 15 bytes of metadata leaves 1000 - 52 - 15 = 933 bytes of levels.
    const ssize_t pixelDataLength = dataLength - kPvrHeaderSize - metadataLength;
    const PvrLayout layout{entry->kind, width, height, info->bitsPerPixel, softwareDecode, pixelDataLength,
                           static_cast<int>(levelCount)};
    if (!checkPvrSize(layout)) {
        return false;
    }
    _numberOfMipmaps = 0;
    return copyData(data, kPvrHeaderSize + metadataLength, pixelDataLength) && readPvrLevels(layout);
}

bool Image::checkPvrSize(const PvrLayout& layout)
{
    if (layout.width == 0 || layout.height == 0 || layout.width > kMaxPvrSide || layout.height > kMaxPvrSide) {
        reportAssetProblem("Image", "PVR of %u x %u pixels is not supported", layout.width, layout.height);
        return false;
    }
    const bool pvrtc = layout.kind == LevelKind::Pvrtc2 || layout.kind == LevelKind::Pvrtc4;
    // Applies to the software decoder alone; when the device samples PVRTC itself, the sides are
    // not tested here.
    if (layout.softwareDecode && pvrtc &&
        (!image_codec::isPowerOfTwo(layout.width) || !image_codec::isPowerOfTwo(layout.height))) {
        reportAssetProblem("Image", "PVRTC data of %u x %u pixels cannot be decoded: sides must be powers of two",
                           layout.width, layout.height);
        return false;
    }
    // Level 0 as the texture will hold it: decoded levels take 3 (ETC1) or 4 bytes a pixel.
    uint64_t bitsPerPixel = static_cast<uint64_t>(layout.bitsPerPixel);
    if (layout.softwareDecode) {
        bitsPerPixel = layout.kind == LevelKind::Etc1 ? 24 : 32;
    }
    // Cannot overflow: with both sides at 2^20 and 32 bits per pixel the product is 2^45. A PVRTC4
    // image of 1024 x 1024 pixels takes 512 KiB in the file but counts as 4 MiB here when it is
    // decoded in software.
    const uint64_t levelBytes = uint64_t{layout.width} * layout.height * bitsPerPixel / 8;
    if (levelBytes > image_codec::maxDecodedBytes()) {
        reportAssetProblem("Image", "PVR of %u x %u pixels is too large", layout.width, layout.height);
        return false;
    }
    return true;
}

bool Image::readPvrLevels(const PvrLayout& layout)
{
    const bool pvrtc = layout.kind == LevelKind::Pvrtc2 || layout.kind == LevelKind::Pvrtc4;
    _width = static_cast<int>(layout.width);
    _height = static_cast<int>(layout.height);

    uint32_t width = layout.width;
    uint32_t height = layout.height;
    ssize_t offset = 0;
    bool failed = false;
    // Ends by bytes when levelCount is negative and by count otherwise. A fixed count goes on even
    // when the bytes have run out, and the size checks below then decide whether the level can be
    // taken.
    for (int level = 0; layout.levelCount < 0 ? offset < layout.total : level < layout.levelCount; ++level) {
        // level indexes _mipmaps, so the walk must stop here. The levels read so far are kept and
        // the image still counts as loaded.
        if (level == kMaxMipmaps) {
            log("Image: PVR holds more than %d mipmap levels; reading the first %d", kMaxMipmaps, kMaxMipmaps);
            break;
        }
        uint64_t blockSize = 1;
        uint64_t across = width;
        uint64_t down = height;
        uint64_t bitsPerPixel = static_cast<uint64_t>(layout.bitsPerPixel);
        switch (layout.kind) {
        case LevelKind::Pvrtc4:
        case LevelKind::Etc1:
            blockSize = 16;
            across = width / 4;
            down = height / 4;
            bitsPerPixel = 4;
            break;
        case LevelKind::Pvrtc2:
            blockSize = 32;
            across = width / 8;
            down = height / 4;
            bitsPerPixel = 2;
            break;
        case LevelKind::Plain:
        case LevelKind::Bgra: break;
        }
        // A PVRTC4 level of 4 x 4 pixels is 1 x 1 block by division and becomes 2 x 2, hence 32
        // bytes.
        if (blockSize > 1) {
            // Compressed formats store at least two blocks each way; plain pixels are just pixels.
            across = std::max<uint64_t>(across, 2);
            down = std::max<uint64_t>(down, 2);
        }
        // The bracket is the size of one block: 16 * 4 / 8 and 32 * 2 / 8 both give 8 bytes, and
        // an RGB565 pixel gives 1 * 16 / 8 = 2. A PVRTC4 level of 16 x 8 pixels thus takes 4 * 2 *
        // 8 = 64 bytes.
        const uint64_t levelSize = across * down * (blockSize * bitsPerPixel / 8);
        const uint64_t remaining = static_cast<uint64_t>(layout.total - offset);
        // Clipped to what is left, so offset cannot pass total. Whether a clipped packet will do
        // is decided below by comparing with needed.
        const ssize_t packet = static_cast<ssize_t>(std::min(levelSize, remaining));

        if (layout.softwareDecode) {
            const bool etc1 = layout.kind == LevelKind::Etc1;
            const uint64_t needed = etc1 ? etc1EncodedDataSize(width, height) : levelSize;
            const ssize_t size = image_codec::pixelBufferSize(width, height, etc1 ? 3 : 4);
            // Tested before allocating, because the decoders are given no length and read their
            // input straight from _data + offset.
            if (needed > remaining || size == 0) {
                reportAssetProblem("Image", "PVR level %d needs %llu bytes, %llu present", level,
                                   static_cast<unsigned long long>(needed), static_cast<unsigned long long>(remaining));
                failed = true;
                break;
            }
            auto* pixels = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
            if (!pixels) {
                reportAssetProblem("Image", "cannot allocate %zd bytes", size);
                failed = true;
                break;
            }
            if (etc1) {
                etc1DecodeImage(_data + offset, pixels, width, height, 3, width * 3);
            } else {
                pvrtcDecompress(_data + offset, width, height, pixels, layout.kind == LevelKind::Pvrtc2);
            }
            _mipmaps[level] = {pixels, static_cast<int>(size)};
        } else {
            // An uncompressed upload reads every pixel of the level; a compressed one reads the packet.
            const uint64_t needed = pvrtc ? levelSize : uint64_t{width} * height * bitsPerPixel / 8;
            if (static_cast<uint64_t>(packet) < needed) {
                reportAssetProblem("Image", "PVR level %d needs %llu bytes, %zd present", level,
                                   static_cast<unsigned long long>(needed), packet);
                failed = true;
                break;
            }
            // This address lies inside _data, so the level must not be deleted on its own and
            // lasts only as long as that buffer.
            _mipmaps[level] = {_data + offset, static_cast<int>(packet)};
        }
        // Reached only when the level is stored. A level that breaks out of the loop above is not
        // counted, so the cleanup touches finished buffers only.
        ++_numberOfMipmaps;
        offset += packet;
        // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }

    // Happens when the layout announces no bytes or no levels. No pass of the loop was completed,
    // so width and height are still those of level 0.
    if (!failed && _numberOfMipmaps == 0) {
        // The whole of data then becomes the single level: it must cover it.
        const uint64_t needed = pvrtc ? pvrtcCompressedDataSize(width, height, layout.kind == LevelKind::Pvrtc2)
                                      : uint64_t{width} * height * static_cast<uint64_t>(layout.bitsPerPixel) / 8;
        if (layout.softwareDecode || static_cast<uint64_t>(_dataLen) < needed) {
            reportAssetProblem("Image", "PVR holds no complete level");
            failed = true;
        }
    }
    if (failed) {
        // _data has not yet taken over level 0 at this point, so the decoded buffers are held by
        // _mipmaps alone and have to be deleted here.
        if (layout.softwareDecode) {
            for (int i = 0; i < _numberOfMipmaps; ++i) {
                delete[] _mipmaps[i].address;
            }
        }
        releaseData();
        return false;
    }
    // The compressed copy is no longer needed once its levels are decoded. From here on _data and
    // _mipmaps[0].address are the same pointer, and the levels come from new[] where the old
    // buffer was released with std::free; _unpack marks that state.
    if (layout.softwareDecode) {
        std::free(_data);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
        _unpack = true;
    }
    return true;
}

} // namespace qf
