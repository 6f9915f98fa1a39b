#pragma once

#include "core/base/Ref.h"
#include "renderer/Texture2D.h"

#include <sys/types.h>

#include <string>

namespace qf {

struct TgaImage;

// A decoded image: pixels (or, for compressed formats, the compressed levels), their size and the
// format a texture should store them in. Reference counted: created with a count of 1 and released
// by its creator. An image belongs to one thread at a time; decoding may run on any thread.
class Image : public Ref {
public:
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        TGA = 6,
        UNKNOWN = 8,
    };

    // Levels a PVR file may give; each level's address points into the image's own memory.
    static constexpr int kMaxMipmaps = 16;

    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Resolves path through the file service, reads it and decodes it.
    bool initWithImageFile(const std::string& path);
    // Decodes an image held in memory, optionally gzip- or QFZ-wrapped; the caller keeps ownership
    // of the bytes. False (with a log line) when the bytes are not an image this build can decode.
    bool initWithImageData(const unsigned char* data, ssize_t dataLength);
    // Copies width × height RGBA8888 pixels; dataLength and bitsPerComponent are not used.
    bool initWithRawData(const unsigned char* data, ssize_t dataLength, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    // Writes RGBA8888 or RGB888 pixels as PNG (name ending in ".png", any case) or else as JPEG,
    // through a temporary file in the same folder that then replaces the target. isToRGB drops
    // alpha. False when the image cannot be encoded or the file cannot be written.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    // Owned by the image.
    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    Texture2D::PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    // kMaxMipmaps records, level 0 first; the first getNumberOfMipmaps() are set.
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }
    // What the texture pixel-format table says about the render format; 0/false when it has no row.
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    static Format detectFormat(const unsigned char* data, ssize_t dataLength);

    // Process-wide settings read by the decoders on any thread; set them on the main thread.
    // Whether RGBA PNG pixels are premultiplied while decoding; true at start.
    static void setPNGPremultipliedAlphaEnabled(bool enabled);
    static bool isPNGPremultipliedAlphaEnabled();
    // Whether version-2 PVR files carry premultiplied alpha; false at start.
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool isPVRImagesHavePremultipliedAlpha();
    // The most bytes one decoded buffer may take: images whose header asks for more fail before
    // anything is allocated. By default what one texture can hold, the GPU's maximum texture size
    // squared at 4 bytes a pixel, and at most kDefaultMaxDecodedSize (also the default until the
    // GPU is known). A size set with setMaxDecodedSize replaces the default (0 restores it);
    // INT_MAX is the ceiling.
    static constexpr size_t kDefaultMaxDecodedSize = 256u * 1024 * 1024;
    static void setMaxDecodedSize(size_t bytes);
    static size_t getMaxDecodedSize();
    // The director passes the GPU's maximum texture size here once it has read it.
    static void setDefaultMaxDecodedSizeFromTextureSize(int maxTextureSize);

private:
    bool initWithJpgData(const unsigned char* data, ssize_t dataLength);
    bool initWithPngData(const unsigned char* data, ssize_t dataLength);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLength);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLength);
    bool initWithPVRData(const unsigned char* data, ssize_t dataLength);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLength);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLength);
    bool initWithETCData(const unsigned char* data, ssize_t dataLength);
    // Takes the record's pixel buffer (the record's pointer is cleared either way).
    bool initWithTGAData(TgaImage* tgaData);

    void premultipliedAlpha();
    // Frees the pixels and every unpacked level and clears the level table.
    void releaseData();
    // Adopts a malloc'd copy of data[offset, offset + length) as the image's data.
    bool copyData(const unsigned char* data, ssize_t offset, ssize_t length);

    // Level walk shared by both PVR versions; see ImagePvr.cpp. The size is checked before the
    // data is copied.
    struct PvrLayout;
    static bool checkPvrSize(const PvrLayout& layout);
    bool readPvrLevels(const PvrLayout& layout);

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    Texture2D::PixelFormat _renderFormat = Texture2D::PixelFormat::NONE;
    MipmapInfo _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = true;
    std::string _filePath;
};

} // namespace qf
