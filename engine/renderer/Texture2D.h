#pragma once

#include "core/base/Ref.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "platform/ios/Device.h"

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qf {

class GLProgram;
class Image;
class SpriteFrame;
struct FontDefinition;
enum class TextHAlignment : uint8_t;
enum class TextVAlignment : uint8_t;

// One prepared level of texture data: address and length in bytes; the caller keeps the bytes.
struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

// One GL ES 2D texture and its description. Main thread only (the thread that owns the GL context):
// every operation may call GL.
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

    struct TexParams {
        GLuint minFilter;
        GLuint magFilter;
        GLuint wrapS;
        GLuint wrapT;
    };

    // Reads the antialias default from the director's GL view (on when there is no view yet).
    Texture2D();
    ~Texture2D() override;

    virtual std::string getDescription() const;

    static const PixelFormatInfoMap& getPixelFormatInfoTable();

    // The target format of image and text uploads; process-wide, main thread only.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    // Converts length bytes of source-format pixels on the processor. When a conversion happens,
    // *outData is a malloc'd buffer the caller frees; otherwise it is data itself. Returns the format
    // of *outData.
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t length, PixelFormat sourceFormat,
                                           PixelFormat targetFormat, unsigned char** outData,
                                           ssize_t* outLength);

    // Each upload replaces the GL texture (the previous name is deleted first). False when the format
    // cannot be uploaded, a level holds fewer bytes than its size needs, or GL reports an error.
    bool initWithMipmaps(const MipmapInfo* levels, int count, PixelFormat format, int pixelsWide, int pixelsHigh);
    // contentSize is not used: the content size becomes the pixel size.
    bool initWithData(const void* data, ssize_t length, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithImage(Image* image);
    // NONE or AUTO keeps the image's own format.
    bool initWithImage(Image* image, PixelFormat format);
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment,
                        bool enableWrap, int overflow);
    // layout, when given, gets the lines drawn and the outline's room around the text (Device).
    bool initWithString(const std::string& text, const FontDefinition& definition,
                        Device::TextBitmapLayout* layout = nullptr);
    // Replaces a rectangle of level 0 with tightly packed pixels of the texture's format.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    GLfloat getMaxS() const { return _maxS; }
    void setMaxS(GLfloat maxS) { _maxS = maxS; }
    GLfloat getMaxT() const { return _maxT; }
    void setMaxT(GLfloat maxT) { _maxT = maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: the pixel size divided by the director's content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    const std::string& getPath() const { return _filePath; }
    // 0 for NONE and AUTO, otherwise the table's bits per pixel of this texture's format.
    unsigned int getBitsPerPixelOfFormat() const;

    // Not retained for the caller.
    GLProgram* getGLProgram() const { return _glProgram; }
    // Retains the new program and releases the old one.
    void setGLProgram(GLProgram* program);

    // Retains alpha (null is ignored) and marks the colours premultiplied.
    void setAlphaTexture(Texture2D* alpha);
    // 0 without an alpha texture.
    GLuint getAlphaTextureName() const { return _alphaTexture ? _alphaTexture->getName() : 0; }

    // Deletes the GL texture; nothing re-creates it.
    void releaseGLTexture();

    void setTexParameters(const TexParams& params);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    void generateMipmap();

    // Immediate drawing with the texture's own program, outside the renderer's queue.
    void drawAtPoint(const Vec2& point);
    void drawInRect(const Rect& rect);

    // Nine-patch cap insets: a null frame stands for the texture's own insets. The frame is only
    // a key; it is not retained.
    void setCapInsetsForFrame(SpriteFrame* frame, const Rect& capInsets);
    bool hasNinePatchInfo() const { return _ninePatchInfo != nullptr; }
    // The frame's insets, or the texture's own when the frame has none. Ask only when
    // hasNinePatchInfo() is true.
    const Rect& getCapInsetsForFrame(SpriteFrame* frame) const;
    void removeCapInsetsForFrame(SpriteFrame* frame);

private:
    struct NinePatchInfo;

    bool uploadLevels(const PixelFormatInfo& info, const MipmapInfo* levels, int count, int pixelsWide,
                      int pixelsHigh);
    void drawQuad(const GLfloat vertices[8], const GLfloat coordinates[8]);

    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    GLfloat _maxS = 0.0f;
    GLfloat _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _glProgram = nullptr;
    bool _antialiasEnabled = true;
    std::unique_ptr<NinePatchInfo> _ninePatchInfo;
    std::string _filePath;
    Texture2D* _alphaTexture = nullptr;
};

} // namespace qf
