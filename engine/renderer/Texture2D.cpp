/*
 * Creates a GL texture from pixel data, keeps its filter and size state, and draws it as a quad.
 * An image passes through format selection and, where needed, conversion, then becomes one or more
 * levels that are checked, given a fresh GL name and uploaded. The name is shared by all of this,
 * with 0 meaning that no GL texture exists. A successful upload also sets the program that the
 * drawing methods need, so they draw nothing before it. Nine-patch insets are kept beside the
 * texture, for it as a whole and per sprite frame.
 */
#include "renderer/Texture2D.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/base/ScriptTies.h"
#include "core/base/StringUtils.h"
#include "platform/ios/GLView.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace qf {

namespace {

constexpr GLenum kGLBGRA = 0x80E1;
// Fills the format and type of compressed entries, as glCompressedTexImage2D takes only an
// internal format.
constexpr GLenum kNoGLEnum = static_cast<GLenum>(-1);

// Used when initWithImage is given no format; AUTO keeps the format the image itself reports.
Texture2D::PixelFormat s_defaultAlphaPixelFormat = Texture2D::PixelFormat::AUTO;

const Texture2D::PixelFormatInfo* findPixelFormatInfo(Texture2D::PixelFormat format)
{
    const auto& table = Texture2D::getPixelFormatInfoTable();
    const auto found = table.find(format);
    return found == table.end() ? nullptr : &found->second;
}

// The widest alignment that tightly packed rows of this many bytes satisfy.
GLint unpackAlignmentForRow(int64_t bytesPerRow)
{
    // Tried from the widest down: 150 RGB565 pixels make 300 bytes, which 8 does not divide but 4
    // does; 5 RGB888 pixels make 15 bytes, so the result is 1.
    for (GLint alignment : {8, 4, 2}) {
        if (bytesPerRow % alignment == 0) {
            return alignment;
        }
    }
    return 1;
}

// GL reads width × height pixels from each uncompressed level whatever length the caller gave, so
// a short level would be read past its end.
bool levelsHoldTheirPixels(const Texture2D::PixelFormatInfo& info, const MipmapInfo* levels, int count,
                           int pixelsWide, int pixelsHigh)
{
    int64_t width = pixelsWide;
    int64_t height = pixelsHigh;
    for (int i = 0; i < count; ++i) {
        // 64-bit arithmetic keeps large sizes from overflowing. For 10 x 4 pixels of 24 bits this
        // is 10 * 24 / 8 * 4 = 120 bytes.
        const int64_t needed = width * info.bitsPerPixel / 8 * height;
        // A level with a null address passes, since glTexImage2D then only reserves storage and
        // reads nothing.
        if (levels[i].address && width > 0 && height > 0 && levels[i].len < needed) {
            log("Texture2D: level %d holds %d bytes, %d x %d pixels need %lld", i, levels[i].len,
                static_cast<int>(width), static_cast<int>(height), static_cast<long long>(needed));
            return false;
        }
        // Halved as uploadLevels does it, so that each check is made against the size GL will be
        // told.
        width = std::max<int64_t>(width / 2, 1);
        height = std::max<int64_t>(height / 2, 1);
    }
    return true;
}

} // namespace

// Insets for the whole texture, and those of single frames that override them. The frames are only
// keys here and are not retained, so an entry stays until it is removed or the texture goes.
struct Texture2D::NinePatchInfo {
    NinePatchInfo() { capInsetsByFrame.max_load_factor(1.0f); }

    Rect capInsets;
    std::unordered_map<SpriteFrame*, Rect> capInsetsByFrame;
};

// The view decides the starting filter; without one it is linear. Only the flag is set here, and
// initWithMipmaps reads it when it creates the GL texture.
Texture2D::Texture2D()
{
    const GLView* view = Director::getInstance()->getOpenGLView();
    _antialiasEnabled = view ? view->isAntiAliasEnabled() : true;
}

// The releases balance the retains taken in setGLProgram and setAlphaTexture.
Texture2D::~Texture2D()
{
    if (_glProgram) {
        _glProgram->release();
    }
    _ninePatchInfo.reset();
    if (_name != 0) {
        GL::deleteTexture(_name);
    }
    if (_alphaTexture) {
        _alphaTexture->release();
    }
}

std::string Texture2D::getDescription() const
{
    return StringUtils::format("<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                               _name, static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh),
                               static_cast<double>(_maxS), static_cast<double>(_maxT));
}

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoTable()
{
    using F = PixelFormat;
    // A format without an entry here, such as AUTO or NONE, cannot be uploaded: the lookup gives
    // null and initWithMipmaps returns false.
    static const PixelFormatInfoMap table = {
        {F::BGRA8888, {kGLBGRA, kGLBGRA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {F::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {F::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {F::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {F::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {F::PVRTC2, {0x8C01, kNoGLEnum, kNoGLEnum, 2, true, false}},
        {F::PVRTC2A, {0x8C03, kNoGLEnum, kNoGLEnum, 2, true, true}},
        {F::PVRTC4, {0x8C00, kNoGLEnum, kNoGLEnum, 4, true, false}},
        {F::PVRTC4A, {0x8C02, kNoGLEnum, kNoGLEnum, 4, true, true}},
    };
    return table;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    s_defaultAlphaPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

// Replaces whatever the texture held. The arguments are checked before the old GL name is deleted,
// so a call rejected by those checks leaves the existing texture as it was.
bool Texture2D::initWithMipmaps(const MipmapInfo* levels, int count, PixelFormat format, int pixelsWide,
                                int pixelsHigh)
{
    if (count < 1 || !levels) {
        return false;
    }
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    if (!info) {
        return false;
    }
    if (info->compressed) {
        const Configuration* configuration = Configuration::getInstance();
        if (!configuration || !(configuration->supportsPVRTC() || configuration->supportsETC())) {
            return false;
        }
    } else if (!levelsHoldTheirPixels(*info, levels, count, pixelsWide, pixelsHigh)) {
        return false;
    }

    // With several levels the row length changes from level to level, so 1, which suits every
    // length, is used. A single uncompressed level can take the widest alignment its rows allow.
    GLint alignment = 1;
    if (count == 1 && !info->compressed) {
        alignment = unpackAlignmentForRow(static_cast<int64_t>(pixelsWide) * info->bitsPerPixel / 8);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    if (_name != 0) {
        GL::deleteTexture(_name);
        _name = 0;
    }
    glGenTextures(1, &_name);
    GL::bindTexture2D(_name);

    const GLint linearOrNearest = _antialiasEnabled ? GL_LINEAR : GL_NEAREST;
    GLint minFilter = linearOrNearest;
    // A mipmap filter is chosen only when there are further levels: GL treats a texture with such
    // a filter and missing levels as incomplete and does not sample its image.
    if (count > 1) {
        minFilter = _antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linearOrNearest);
    // OpenGL ES 2 requires clamping for textures whose sides are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Fetched before the upload because uploadLevels takes an error found after its calls as its
    // own failure. An error from earlier work is logged here and does not stop the upload.
    const GLenum pendingError = glGetError();
    if (pendingError != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %s %d\n", pendingError, __FILE__, "initWithMipmaps", __LINE__);
    }

    if (!uploadLevels(*info, levels, count, pixelsWide, pixelsHigh)) {
        return false;
    }

    // The size and format are recorded only after every level was accepted.
    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = format;
    _maxS = 1.0f;
    _maxT = 1.0f;
    // Raw data says nothing of premultiplication, so the flag is reset; initWithImage sets it from
    // the image after this returns.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = count > 1;

    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
    return true;
}

// Fills the levels of the texture that is bound now, so the caller binds it and sets the unpack
// alignment first. It stops at the first level GL refuses.
bool Texture2D::uploadLevels(const PixelFormatInfo& info, const MipmapInfo* levels, int count, int pixelsWide,
                             int pixelsHigh)
{
    GLsizei width = pixelsWide;
    GLsizei height = pixelsHigh;
    for (int i = 0; i < count; ++i) {
        if (info.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, levels[i].len,
                                   levels[i].address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info.internalFormat), width, height, 0, info.format,
                         info.type, levels[i].address);
        }
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
        // Reports each level's size once GL has taken it. A compressed level counts its given
        // length, kept from going negative because the cast to size_t would make it huge; an
        // uncompressed one counts its pixels, so 64 x 64 at 32 bits is 16384 bytes.
        NativeMemory::didAllocate(info.compressed ? static_cast<size_t>(std::max(levels[i].len, 0))
                                                  : static_cast<size_t>(width) * height * info.bitsPerPixel / 8);
        // Each level is half the previous one, rounded down and never under 1: 10 x 3 is followed
        // by 5 x 1, 2 x 1 and 1 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return true;
}

// Wraps the data as a single level for initWithMipmaps. The content size argument is ignored; the
// size recorded is the one in pixels.
bool Texture2D::initWithData(const void* data, ssize_t length, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& /*contentSize*/)
{
    // A level's length is an int, so a longer one would be cut by the cast below.
    if (length < 0 || length > INT32_MAX) {
        log("Texture2D: %zd bytes of pixel data cannot be one level", length);
        return false;
    }
    MipmapInfo level;
    // The const is dropped only because the level's address is not const; the upload just reads
    // from it.
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    level.len = static_cast<int>(length);
    return initWithMipmaps(&level, 1, format, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, s_defaultAlphaPixelFormat);
}

// Chooses among three ways to upload: the image's own mipmaps, its compressed data, or pixels
// converted to the wanted format. The requested format counts only in the last; the other two keep
// the image's.
bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (!image) {
        return false;
    }
    _filePath = image->getFilePath();

    const Configuration* configuration = Configuration::getInstance();
    // Without a configuration the limit is 0, so an image with any width or height is refused.
    const int maxTextureSize = configuration ? configuration->getMaxTextureSize() : 0;
    if (image->getWidth() > maxTextureSize || image->getHeight() > maxTextureSize) {
        return false;
    }

    const PixelFormat renderFormat = image->getRenderFormat();
    const PixelFormat targetFormat =
        (format == PixelFormat::NONE || format == PixelFormat::AUTO) ? renderFormat : format;

    bool uploaded = false;
    if (image->getNumberOfMipmaps() > 1) {
        MipmapInfo levels[Image::kMaxMipmaps];
        // The local array bounds the count; levels beyond it are not uploaded.
        const int count = std::min(image->getNumberOfMipmaps(), Image::kMaxMipmaps);
        for (int i = 0; i < count; ++i) {
            levels[i].address = image->getMipmaps()[i].address;
            levels[i].len = image->getMipmaps()[i].len;
        }
        uploaded = initWithMipmaps(levels, count, renderFormat, image->getWidth(), image->getHeight());
    } else if (image->isCompressed()) {
        uploaded = initWithData(image->getData(), image->getDataLen(), renderFormat, image->getWidth(),
                                image->getHeight(), Size::ZERO);
    } else {
        unsigned char* converted = nullptr;
        ssize_t convertedLength = 0;
        const PixelFormat uploadFormat = convertDataToFormat(image->getData(), image->getDataLen(), renderFormat,
                                                             targetFormat, &converted, &convertedLength);
        uploaded = initWithData(converted, convertedLength, uploadFormat, image->getWidth(), image->getHeight(),
                                Size::ZERO);
        // The conversion may hand back the image's own buffer, which stays the image's. Only a
        // buffer made for the conversion is freed, and only after the upload has read it.
        if (converted != image->getData()) {
            std::free(converted);
        }
    }

    // Must follow the upload, as initWithMipmaps clears the flag.
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return uploaded;
}

// Overwrites a rectangle of level 0 and leaves other levels alone. The data must be in the
// texture's current format and hold width x height pixels, as no length is passed to check; GL
// tests whether the rectangle fits.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (_name == 0 || !info) {
        return false;
    }
    // The rows are tightly packed; an alignment left over from another upload would skip bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentForRow(static_cast<int64_t>(width) * info->bitsPerPixel / 8));
    GL::bindTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    return true;
}

// The stored size is in pixels and is divided by the director's scale: 200 x 100 pixels at scale 2
// give 100 x 50.
Size Texture2D::getContentSize() const
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

unsigned int Texture2D::getBitsPerPixelOfFormat() const
{
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    return info ? static_cast<unsigned int>(info->bitsPerPixel) : 0;
}

// The new program is retained before the old one is released, so passing the current program again
// cannot free it in between. Null is accepted and leaves drawQuad with nothing to draw with.
void Texture2D::setGLProgram(GLProgram* program)
{
    retieScriptObjects(this, _glProgram, program, TieReason::Program, keepScriptObjects);
    if (program) {
        program->retain();
    }
    if (_glProgram) {
        _glProgram->release();
    }
    _glProgram = program;
}

// Null is ignored, so an alpha texture once set can be replaced but not taken away. As in
// setGLProgram, retaining first makes setting the same one again harmless.
void Texture2D::setAlphaTexture(Texture2D* alpha)
{
    if (!alpha) {
        return;
    }
    retieScriptObjects(this, _alphaTexture, alpha, TieReason::AlphaTexture, keepScriptObjects);
    alpha->retain();
    if (_alphaTexture) {
        _alphaTexture->release();
    }
    _alphaTexture = alpha;
    _hasPremultipliedAlpha = true;
}

// Gives up only the GL object. The size, format and program stay, and updateWithData returns false
// until another init creates a name.
void Texture2D::releaseGLTexture()
{
    if (_name != 0) {
        GL::deleteTexture(_name);
    }
    _name = 0;
}

// These settings belong to the current GL texture: a later init creates a new one with clamping
// and the filters that _antialiasEnabled asks for.
void Texture2D::setTexParameters(const TexParams& params)
{
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

// Switches to nearest filtering. The choice is remembered even when there is no GL texture yet,
// and initWithMipmaps applies it on creation.
void Texture2D::setAliasTexParameters()
{
    if (!_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = false;
    if (_name == 0) {
        return;
    }
    GL::bindTexture2D(_name);
    // The minifying filter keeps using the mipmaps if there are any; magnifying has no mipmap
    // variants.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The counterpart of setAliasTexParameters, with linear filters and the same rule for a texture
// not yet created.
void Texture2D::setAntiAliasTexParameters()
{
    if (_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = true;
    if (_name == 0) {
        return;
    }
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// GL derives the smaller levels from level 0. The minifying filter is not touched here; the flag
// makes the next switch between nearest and linear pick a mipmap variant.
void Texture2D::generateMipmap()
{
    GL::bindTexture2D(_name);
    glGenerateMipmap(GL_TEXTURE_2D);
    _hasMipmaps = true;
}

// Draws at the texture's size in pixels, with the point as the lower left corner; the content
// scale is not applied.
void Texture2D::drawAtPoint(const Vec2& point)
{
    const GLfloat width = static_cast<GLfloat>(_pixelsWide) * _maxS;
    const GLfloat height = static_cast<GLfloat>(_pixelsHigh) * _maxT;
    const GLfloat vertices[8] = {
        point.x, point.y, point.x + width, point.y, point.x, point.y + height, point.x + width, point.y + height,
    };
    // The corners run bottom left, bottom right, top left, top right. The first uploaded row lies
    // at t = 0 and belongs at the top, so the bottom corners take _maxT.
    const GLfloat coordinates[8] = {0.0f, _maxT, _maxS, _maxT, 0.0f, 0.0f, _maxS, 0.0f};
    drawQuad(vertices, coordinates);
}

void Texture2D::drawInRect(const Rect& rect)
{
    const float left = rect.origin.x;
    const float bottom = rect.origin.y;
    const float right = left + rect.size.width;
    const float top = bottom + rect.size.height;
    const GLfloat vertices[8] = {left, bottom, right, bottom, left, top, right, top};
    // The same flipped coordinates as in drawAtPoint, here stretched over the rectangle.
    const GLfloat coordinates[8] = {0.0f, _maxT, _maxS, _maxT, 0.0f, 0.0f, _maxS, 0.0f};
    drawQuad(vertices, coordinates);
}

// Both arrays hold four x, y pairs in triangle strip order. GL reads them during glDrawArrays, so
// they may be locals of the caller.
void Texture2D::drawQuad(const GLfloat vertices[8], const GLfloat coordinates[8])
{
    // Only an uploaded texture has a program to draw with.
    if (!_glProgram) {
        return;
    }
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    _glProgram->use();
    _glProgram->setUniformsForBuiltins();
    GL::bindTexture2D(_name);
    // The arrays live in client memory: a buffer left bound by the renderer would turn the pointers
    // into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// A null frame sets the insets of the whole texture, which getCapInsetsForFrame falls back on.
void Texture2D::setCapInsetsForFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!_ninePatchInfo) {
        _ninePatchInfo = std::make_unique<NinePatchInfo>();
    }
    if (!frame) {
        _ninePatchInfo->capInsets = capInsets;
    } else {
        _ninePatchInfo->capInsetsByFrame[frame] = capInsets;
    }
}

// The frame's own insets when it has some, else the texture's, else zero. The reference points
// into the stored entry, so it must not be used after that entry is removed or the texture is
// destroyed.
const Rect& Texture2D::getCapInsetsForFrame(SpriteFrame* frame) const
{
    if (!_ninePatchInfo) {
        return Rect::ZERO;
    }
    if (frame) {
        const auto found = _ninePatchInfo->capInsetsByFrame.find(frame);
        if (found != _ninePatchInfo->capInsetsByFrame.end()) {
            return found->second;
        }
    }
    return _ninePatchInfo->capInsets;
}

// After this the frame gets the whole texture's insets again. Null removes nothing, since those
// insets are not kept in the map.
void Texture2D::removeCapInsetsForFrame(SpriteFrame* frame)
{
    if (_ninePatchInfo) {
        _ninePatchInfo->capInsetsByFrame.erase(frame);
    }
}

} // namespace qf
