#include "scripting/js-bindings/manual/GLDataSizes.h"

#include <GLES2/gl2ext.h>

namespace jsb::gl {

namespace {

struct FormatComponents {
    GLenum format;
    uint32_t components;
};

const FormatComponents kFormats[] = {
    {GL_ALPHA, 1},
    {GL_LUMINANCE, 1},
    {GL_LUMINANCE_ALPHA, 2},
    {GL_RGB, 3},
    {GL_RGBA, 4},
    {GL_BGRA_EXT, 4},
    {GL_DEPTH_COMPONENT, 1},
};

struct TypeSize {
    GLenum type;
    // Bytes per component, or per pixel for a packed type.
    uint32_t bytes;
    bool packed;
};

const TypeSize kTypes[] = {
    {GL_UNSIGNED_BYTE, 1, false},
    {GL_UNSIGNED_SHORT, 2, false},
    {GL_UNSIGNED_INT, 4, false},
    {GL_FLOAT, 4, false},
    {GL_HALF_FLOAT_OES, 2, false},
    {GL_UNSIGNED_SHORT_5_6_5, 2, true},
    {GL_UNSIGNED_SHORT_4_4_4_4, 2, true},
    {GL_UNSIGNED_SHORT_5_5_5_1, 2, true},
    {GL_UNSIGNED_INT_24_8_OES, 4, true},
};

uint32_t bytesPerPixel(GLenum format, GLenum type)
{
    const TypeSize* typeSize = nullptr;
    for (const TypeSize& candidate : kTypes) {
        if (candidate.type == type) {
            typeSize = &candidate;
        }
    }
    if (!typeSize) {
        return 0;
    }
    if (typeSize->packed) {
        return typeSize->bytes;
    }
    for (const FormatComponents& candidate : kFormats) {
        if (candidate.format == format) {
            return candidate.components * typeSize->bytes;
        }
    }
    return 0;
}

} // namespace

bool imageByteCount(PixelTransfer transfer, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    uint64_t* bytes)
{
    const uint32_t pixelBytes = bytesPerPixel(format, type);
    if (pixelBytes == 0) {
        return false;
    }
    if (width <= 0 || height <= 0) {
        *bytes = 0;
        return true;
    }
    GLint alignment = 4;
    glGetIntegerv(transfer == PixelTransfer::Pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &alignment);
    if (alignment <= 0) {
        alignment = 1;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixelBytes;
    const uint64_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    *bytes = stride * static_cast<uint64_t>(height - 1) + rowBytes;
    return true;
}

uint32_t indexByteCount(GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_UNSIGNED_INT:
        return 4;
    default:
        return 0;
    }
}

bool movesPixelRows(GLenum pname)
{
    // GL_EXT_unpack_subimage and GL_NV_pack_subimage share the desktop values.
    constexpr GLenum kUnpackRowLength = 0x0CF2;
    constexpr GLenum kUnpackSkipRows = 0x0CF3;
    constexpr GLenum kUnpackSkipPixels = 0x0CF4;
    constexpr GLenum kPackRowLength = 0x0D02;
    constexpr GLenum kPackSkipRows = 0x0D03;
    constexpr GLenum kPackSkipPixels = 0x0D04;
    switch (pname) {
    case kUnpackRowLength:
    case kUnpackSkipRows:
    case kUnpackSkipPixels:
    case kPackRowLength:
    case kPackSkipRows:
    case kPackSkipPixels:
        return true;
    default:
        return false;
    }
}

} // namespace jsb::gl
