/*
 * Turns encoded image bytes, or raw RGBA pixels, into a pixel buffer with its size, format and
 * alpha mode. Encoded data passes through an optional decompression step to a decoder picked by
 * signature, with TGA tried when no signature matches. The image's earlier pixels are dropped just
 * before the new ones are produced. The process-wide settings are atomics because decoding may run
 * on another thread.
 */
#include "renderer/Image.h"

#include "core/base/Data.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ZipUtils.h"
#include "renderer/Etc1Decoder.h"
#include "renderer/ImageCodecUtils.h"
#include "renderer/ImageTga.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qf {

namespace {

// Written on the main thread, read by decoders on the texture loading thread.
std::atomic<bool> s_pngPremultipliedAlphaEnabled{true};
std::atomic<bool> s_pvrImagesHavePremultipliedAlpha{false};
// Applies while no limit was chosen; a known texture size limit can lower it but not raise it.
std::atomic<uint64_t> s_defaultMaxDecodedBytes{Image::kDefaultMaxDecodedSize};
std::atomic<uint64_t> s_chosenMaxDecodedBytes{0}; // 0: the default applies

bool isPng(const unsigned char* data, ssize_t length)
{
    static const unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Eight signature bytes and at least one byte after them.
    return length >= 9 && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

bool isJpg(const unsigned char* data, ssize_t length)
{
    return length >= 5 && data[0] == 0xFF && data[1] == 0xD8;
}

bool isTiff(const unsigned char* data, ssize_t length)
{
    static const unsigned char kLittleEndian[4] = {'I', 'I', 0x2A, 0x00};
    static const unsigned char kBigEndian[4] = {'M', 'M', 0x00, 0x2A};
    return length >= 5 && (std::memcmp(data, kLittleEndian, 4) == 0 || std::memcmp(data, kBigEndian, 4) == 0);
}

bool isWebp(const unsigned char* data, ssize_t length)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file and so is not compared.
    return length >= 13 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool isPvr(const unsigned char* data, ssize_t length)
{
    static const unsigned char kVersion3[4] = {0x50, 0x56, 0x52, 0x03};
    // The length test comes first, so that offsets 44 to 47 lie inside the data. The older header
    // carries its tag there, while a version 3 header begins with its version word.
    return length >= 52 && (std::memcmp(data + 44, "PVR!", 4) == 0 || std::memcmp(data, kVersion3, 4) == 0);
}

bool isEtc(const unsigned char* data, ssize_t length)
{
    return length >= static_cast<ssize_t>(kPkmHeaderSize) && isPkmHeader(data);
}

struct FormatTest {
    Image::Format format;
    bool (*matches)(const unsigned char* data, ssize_t length);
};

// First match wins: a JPEG that happens to hold "PVR!" at offset 44 stays a JPEG.
constexpr FormatTest kFormatTests[] = {
    {Image::Format::PNG, isPng},   {Image::Format::JPG, isJpg}, {Image::Format::TIFF, isTiff},
    {Image::Format::WEBP, isWebp}, {Image::Format::PVR, isPvr}, {Image::Format::ETC, isEtc},
};

const Texture2D::PixelFormatInfo* findPixelFormatInfo(Texture2D::PixelFormat format)
{
    const auto& table = Texture2D::getPixelFormatInfoTable();
    const auto found = table.find(format);
    // Null for a format without a table entry; the getters then report 0 bits, no alpha and not
    // compressed.
    return found == table.end() ? nullptr : &found->second;
}

} // namespace

Image::Image() = default;

Image::~Image()
{
    releaseData();
}

void Image::releaseData()
{
    // The flag tells how the pixels were allocated: one new[] block per mipmap level, or a single
    // malloc block in _data. A decoder that sets it must allocate to match, or the wrong function
    // frees the memory.
    if (_unpack) {
        for (int i = 0; i < _numberOfMipmaps; ++i) {
            delete[] _mipmaps[i].address;
        }
    } else {
        std::free(_data);
    }
    // With everything cleared a second call frees nothing, so the destructor can follow an earlier
    // release.
    _data = nullptr;
    _dataLen = 0;
    _unpack = false;
    for (auto& level : _mipmaps) {
        level = MipmapInfo{};
    }
    _numberOfMipmaps = 0;
}

bool Image::copyData(const unsigned char* data, ssize_t offset, ssize_t length)
{
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested. The pointer is overwritten without a free: releaseData has to come first, as in
    // initWithRawData.
    _data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length > 0 ? length : 1)));
    if (!_data) {
        reportAssetProblem("Image", "cannot allocate %zd bytes", length);
        return false;
    }
    if (length > 0) {
        std::memcpy(_data, data + offset, static_cast<size_t>(length));
    }
    _dataLen = length;
    return true;
}

bool Image::initWithImageFile(const std::string& path)
{
    AssetLoad load("Image", path);
    FileUtils* files = FileUtils::getInstance();
    if (!files) {
        return load.fail(AssetProblem::UNREADABLE, "there is no file service");
    }
    // Stored before the read, so the path is known even when reading fails.
    _filePath = files->fullPathForFilename(path);
    const Data data = files->getDataFromFile(_filePath);
    if (data.isNull()) {
        return load.failReading();
    }
    // The right side runs only after a failed decode, and its result is then returned.
    return initWithImageData(data.getBytes(), data.getSize()) || load.failDecoding("");
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLength)
{
    if (!data || dataLength < 1) {
        reportAssetProblem("Image", "no image data");
        return false;
    }

    const unsigned char* bytes = data;
    ssize_t length = dataLength;
    // Stays null for plain input, where bytes points at the caller's memory. The frees below then
    // do nothing, and the caller's data is never freed.
    unsigned char* unwrapped = nullptr;
    if (ZipUtils::isQFZBuffer(data, dataLength)) {
        // A keyed container is unscrambled in place, and the caller's bytes are read-only.
        auto* container = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(dataLength)));
        if (!container) {
            reportAssetProblem("Image", "cannot allocate %zd bytes", dataLength);
            return false;
        }
        std::memcpy(container, data, static_cast<size_t>(dataLength));
        length = ZipUtils::inflateQFZBuffer(container, dataLength, &unwrapped);
        std::free(container);
        bytes = unwrapped;
    } else if (ZipUtils::isGZipBuffer(data, dataLength)) {
        length = ZipUtils::inflateMemory(data, dataLength, &unwrapped);
        bytes = unwrapped;
    }
    // Catches a failed decompression as well as one that gave no bytes.
    if (!bytes || length < 1) {
        std::free(unwrapped);
        reportAssetProblem("Image", "cannot unwrap compressed image data");
        return false;
    }

    // Comes after the checks above, so input that cannot be unwrapped leaves the earlier image in
    // place. A decoder that fails later does not: the old pixels are gone by then.
    releaseData();
    _fileType = detectFormat(bytes, length);
    bool decoded = false;
    switch (_fileType) {
    case Format::JPG: decoded = initWithJpgData(bytes, length); break;
    case Format::PNG: decoded = initWithPngData(bytes, length); break;
    case Format::TIFF: decoded = initWithTiffData(bytes, length); break;
    case Format::WEBP: decoded = initWithWebpData(bytes, length); break;
    case Format::PVR: decoded = initWithPVRData(bytes, length); break;
    case Format::ETC: decoded = initWithETCData(bytes, length); break;
    // TGA has no signature at its start, so it is not in the format table and data of unknown
    // format is tried as TGA.
    default: {
        TgaImage* tga = tgaLoadBuffer(bytes, length);
        if (tga && tga->status == kTgaOk) {
            decoded = initWithTGAData(tga);
        } else {
            logTgaRefusal(tga);
        }
        tgaDestroy(tga);
        break;
    }
    }
    std::free(unwrapped);
    if (decoded) {
        // A negative length would turn into a huge size_t, so it counts as 0.
        NativeMemory::didAllocate(static_cast<size_t>(std::max<ssize_t>(_dataLen, 0)));
    }
    return decoded;
}

Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLength)
{
    if (!data) {
        return Format::UNKNOWN;
    }
    for (const FormatTest& test : kFormatTests) {
        if (test.matches(data, dataLength)) {
            return test.format;
        }
    }
    return Format::UNKNOWN;
}

bool Image::initWithRawData(const unsigned char* data, ssize_t /*dataLength*/, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti)
{
    if (!data || width <= 0 || height <= 0) {
        reportAssetProblem("Image", "raw data needs pixels and a positive size (%d x %d)", width, height);
        return false;
    }
    // 100 x 50 pixels at 4 bytes each need 20000 bytes. A result of 0 means that the size was
    // refused.
    const ssize_t size = image_codec::pixelBufferSize(static_cast<uint64_t>(width),
                                                      static_cast<uint64_t>(height), 4);
    if (size == 0) {
        reportAssetProblem("Image", "raw image of %d x %d pixels is too large", width, height);
        return false;
    }
    // Released only once the arguments are accepted, so a refused call leaves the earlier image as
    // it was.
    releaseData();
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = Texture2D::PixelFormat::RGBA8888;
    if (!copyData(data, 0, size)) {
        return false;
    }
    NativeMemory::didAllocate(static_cast<size_t>(size));
    return true;
}

void Image::premultipliedAlpha()
{
    // Only 32-bit RGBA pixels are multiplied. In the other cases the pixels stay as they are and
    // the flag says so.
    if (!s_pngPremultipliedAlphaEnabled.load(std::memory_order_relaxed) ||
        _renderFormat != Texture2D::PixelFormat::RGBA8888) {
        _hasPremultipliedAlpha = false;
        return;
    }
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as little-endian words");
    // Red and blue share one multiplication: each product stays below 2^16, inside its own half.
    unsigned char* pixel = _data;
    // The loop ends on equality, so the end must lie a whole number of pixels away: 10 bytes are
    // cut to 8, two pixels.
    unsigned char* const end = _data + (_dataLen / 4) * 4;
    for (; pixel != end; pixel += 4) {
        uint32_t value;
        std::memcpy(&value, pixel, 4);
        // Adding 1 makes full alpha exact: 255 gives 256, and colour * 256 >> 8 is the colour
        // itself. Alpha 0 gives 1, and 255 * 1 >> 8 is still 0.
        const uint32_t scale = (value >> 24) + 1;
        // Alpha 127 gives a scale of 128, so red 200 becomes 200 * 128 >> 8 = 100. The second mask
        // drops the fraction of blue, which the shift moves into bits 8 to 15.
        const uint32_t redBlue = (((value & 0x00FF00FFu) * scale) >> 8) & 0x00FF00FFu;
        const uint32_t green = (((value & 0x0000FF00u) * scale) >> 8) & 0x0000FF00u;
        value = redBlue | green | (value & 0xFF000000u);
        std::memcpy(pixel, &value, 4);
    }
    _hasPremultipliedAlpha = true;
}

int Image::getBitPerPixel() const
{
    const auto* info = findPixelFormatInfo(_renderFormat);
    return info ? info->bitsPerPixel : 0;
}

bool Image::hasAlpha() const
{
    const auto* info = findPixelFormatInfo(_renderFormat);
    return info && info->alpha;
}

bool Image::isCompressed() const
{
    const auto* info = findPixelFormatInfo(_renderFormat);
    return info && info->compressed;
}

void Image::setPNGPremultipliedAlphaEnabled(bool enabled)
{
    // Relaxed order is enough: the flag stands alone and no other data is published with it.
    s_pngPremultipliedAlphaEnabled.store(enabled, std::memory_order_relaxed);
}

bool Image::isPNGPremultipliedAlphaEnabled()
{
    return s_pngPremultipliedAlphaEnabled.load(std::memory_order_relaxed);
}

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    s_pvrImagesHavePremultipliedAlpha.store(haveAlphaPremultiplied, std::memory_order_relaxed);
}

bool Image::isPVRImagesHavePremultipliedAlpha()
{
    return s_pvrImagesHavePremultipliedAlpha.load(std::memory_order_relaxed);
}

void Image::setMaxDecodedSize(size_t bytes)
{
    // Passing 0 brings the default back, since maxDecodedBytes reads 0 as no choice. Larger values
    // are cut to the most that the codecs accept.
    s_chosenMaxDecodedBytes.store(std::min<uint64_t>(bytes, image_codec::kMaxPixelBytes), std::memory_order_relaxed);
}

size_t Image::getMaxDecodedSize()
{
    return static_cast<size_t>(image_codec::maxDecodedBytes());
}

void Image::setDefaultMaxDecodedSizeFromTextureSize(int maxTextureSize)
{
    uint64_t bytes = kDefaultMaxDecodedSize;
    if (maxTextureSize > 0) {
        // Widened before multiplying: a side of 32768 gives 32768 * 32768 * 4 = 2^32, too much for
        // 32 bits. A side of 4096 gives 67108864 bytes, unless the fixed default is smaller. With
        // no positive size the fixed default stands.
        const auto side = static_cast<uint64_t>(maxTextureSize);
        bytes = std::min<uint64_t>(side * side * 4, kDefaultMaxDecodedSize);
    }
    s_defaultMaxDecodedBytes.store(bytes, std::memory_order_relaxed);
}

uint64_t image_codec::maxDecodedBytes()
{
    const uint64_t chosen = s_chosenMaxDecodedBytes.load(std::memory_order_relaxed);
    // A chosen limit wins over the default, whichever of the two was set last.
    return chosen != 0 ? chosen : s_defaultMaxDecodedBytes.load(std::memory_order_relaxed);
}

} // namespace qf
