#pragma once

#include "core/base/Ref.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>

namespace qf {

// One GL ES 2D texture and its description. Main thread only (the thread that owns the GL context).
class Texture2D : public Ref {
public:
    enum class PixelFormat : int32_t {
        NONE = -1,
        AUTO = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
    };

    struct PixelFormatInfo {
        GLenum internalFormat;
        GLenum format;
        GLenum type;
        int bitsPerPixel;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

    Texture2D();
    ~Texture2D() override;

    static const PixelFormatInfoMap& getPixelFormatInfoTable();

    // The target format of image uploads; process-wide, main thread only.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    // 0 for NONE and AUTO, otherwise the table's bits per pixel of this texture's format.
    unsigned int getBitsPerPixelOfFormat() const;

private:
    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
};

} // namespace qf
