/*
 * Measures how many bytes GL will read or write for images, indices and vertex arrays, so that a
 * caller can compare them with the memory it has. Image sizes come from two lookup tables and the
 * context's current alignment. For a draw, vertexArraysHold collects the attribute locations the
 * current program reads, and arrayHolds tests each one against its buffer. Those queries need a
 * current GL context, and measuring a buffer rebinds GL_ARRAY_BUFFER for a moment before putting
 * the old binding back.
 */
#include "scripting/js-bindings/manual/GLDataSizes.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <string>

namespace jsb::gl {

namespace {

struct FormatComponents {
    GLenum format;
    uint32_t components;
};

// Consulted only for types that are not packed; a format absent here then gives a pixel size of 0.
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
    // Bytes per component, or per pixel or vertex element for a packed type.
    uint32_t bytes;
    // When true, bytes already covers all components and must not be multiplied by their number.
    bool packed;
};

// The types of pixel transfers and of vertex arrays (each call's own refuses the others): ES 2.0's,
// then those of extensions and of contexts of a later version.
const TypeSize kTypes[] = {
    {GL_BYTE, 1, false},
    {GL_UNSIGNED_BYTE, 1, false},
    {GL_SHORT, 2, false},
    {GL_UNSIGNED_SHORT, 2, false},
    {GL_FIXED, 4, false},
    {GL_FLOAT, 4, false},
    {GL_UNSIGNED_SHORT_5_6_5, 2, true},
    {GL_UNSIGNED_SHORT_4_4_4_4, 2, true},
    {GL_UNSIGNED_SHORT_5_5_5_1, 2, true},
    {GL_HALF_FLOAT_OES, 2, false},
    {GL_UNSIGNED_INT_24_8_OES, 4, true},
    {0x1404 /* INT */, 4, false},
    {GL_UNSIGNED_INT, 4, false},
    {0x140B /* HALF_FLOAT */, 2, false},
    {0x8D9F /* INT_2_10_10_10_REV */, 4, true},
    {0x8368 /* UNSIGNED_INT_2_10_10_10_REV */, 4, true},
};

const TypeSize* typeSizeOf(GLenum type)
{
    for (const TypeSize& candidate : kTypes) {
        if (candidate.type == type) {
            return &candidate;
        }
    }
    return nullptr;
}

// Returns 0 for an unknown combination. GL_RGB with GL_FLOAT gives 3 * 4 = 12, while GL_RGBA with
// GL_UNSIGNED_SHORT_4_4_4_4 gives 2, taken from the type alone.
uint32_t bytesPerPixel(GLenum format, GLenum type)
{
    const TypeSize* typeSize = typeSizeOf(type);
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

// Returns false, leaving *bytes untouched, when the format and type have no known pixel size. An
// empty image is a success with 0 bytes.
bool imageByteCount(PixelTransfer transfer, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    uint64_t* bytes)
{
    const uint32_t pixelBytes = bytesPerPixel(format, type);
    if (pixelBytes == 0) {
        return false;
    }
    // The sum below relies on a height of at least 1, since it subtracts one row.
    if (width <= 0 || height <= 0) {
        *bytes = 0;
        return true;
    }
    // GL's initial alignment, kept if the query writes nothing.
    GLint alignment = 4;
    glGetIntegerv(transfer == PixelTransfer::Pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &alignment);
    if (alignment <= 0) {
        alignment = 1;
    }
    // Widened before multiplying, as the product can pass 32 bits: a width of 0x40000000 at 4
    // bytes per pixel is already 2^32.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixelBytes;
    // Rounds the row up to the alignment. The last row is counted without padding: 3 by 2 pixels
    // of 3 bytes at alignment 4 have rows of 9 bytes and a stride of 12, so 12 + 9 = 21.
    const uint64_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    *bytes = stride * static_cast<uint64_t>(height - 1) + rowBytes;
    return true;
}

// A return of 0 means the type is not one of the three index types.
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

namespace {

int64_t elementBytes(GLint size, GLenum type)
{
    const TypeSize* typeSize = typeSizeOf(type);
    if (!typeSize) {
        // Not a type OpenGL ES took: measured as the widest.
        return int64_t(size) * 4;
    }
    return typeSize->packed ? typeSize->bytes : int64_t(size) * typeSize->bytes;
}

// Vertex attribute locations a variable of the type takes (a matrix one per column).
GLint locationsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT_MAT2:
        return 2;
    case GL_FLOAT_MAT3:
        return 3;
    case GL_FLOAT_MAT4:
        return 4;
    default:
        return 1;
    }
}

// ES 2.0 reports a size only for the bound buffer, so this one is bound for the query. The
// previous binding must be read first, or it could not be restored.
int64_t bufferBytes(GLuint buffer)
{
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
    return bytes;
}

// Whether the array at location holds lastVertex; when it does not, fills *shortArray.
bool arrayHolds(GLuint location, int64_t lastVertex, ShortVertexArray* shortArray)
{
    GLint enabled = GL_FALSE;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    // A disabled array is not read from memory; GL supplies the attribute's constant value
    // instead.
    if (!enabled) {
        return true;
    }
    GLint buffer = 0;
    GLint size = 0;
    GLint type = 0;
    GLint stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    *shortArray = ShortVertexArray();
    shortArray->attribute = location;
    shortArray->buffer = static_cast<GLuint>(buffer);
    // With no buffer bound the pointer is a client memory address, whose extent GL cannot tell.
    if (buffer == 0) {
        return false;
    }
    const int64_t element = elementBytes(size, static_cast<GLenum>(type));
    // A stride of 0 means tightly packed elements in GL.
    const int64_t step = stride > 0 ? stride : element;
    // With a buffer bound, GL keeps a byte offset in the pointer.
    const auto offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer));
    const int64_t available = bufferBytes(static_cast<GLuint>(buffer));
    // The last vertex needs only its element, not a whole step: offset 12, step 20, element 8 and
    // lastVertex 3 need 12 + 60 + 8 = 80 bytes.
    if (offset + lastVertex * step + element <= available) {
        return true;
    }
    shortArray->bufferBytes = available;
    // With 100 bytes, offset 0, element 12 and step 16, this gives 88 / 16 + 1 = 6: vertex 5 ends
    // at 92, vertex 6 would end at 108.
    shortArray->firstMissingVertex = available < offset + element ? 0 : (available - offset - element) / step + 1;
    return false;
}

} // namespace

// Takes the highest vertex number of the draw, not a count, and stops at the first array that
// falls short.
bool vertexArraysHold(int64_t lastVertex, ShortVertexArray* shortArray)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0) {
        *shortArray = ShortVertexArray();
        shortArray->noProgram = true;
        return false;
    }
    GLint attributes = 0;
    GLint maxLength = 0;
    glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_ATTRIBUTES, &attributes);
    glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // Names fit the stack but for the rare long one; draws come many to a frame.
    char shortName[128];
    std::string longName;
    char* name = shortName;
    if (maxLength >= static_cast<GLint>(sizeof shortName)) {
        longName.resize(static_cast<size_t>(maxLength) + 1);
        name = &longName[0];
    }
    // At least 1, because a program without attributes reports a maximum length of 0.
    const GLsizei nameSize = std::max<GLint>(maxLength, 1);
    // Bit i: the program reads location i. In order of location, so that the array named is always
    // the same one.
    uint64_t readLocations = 0;
    for (GLint i = 0; i < attributes; ++i) {
        GLint arraySize = 0;
        GLenum type = 0;
        // Cleared so that a query that writes nothing does not leave the previous attribute's name
        // to be looked up again.
        name[0] = '\0';
        glGetActiveAttrib(static_cast<GLuint>(program), static_cast<GLuint>(i), nameSize, nullptr, &arraySize, &type,
                          name);
        // Built-in inputs (a vertex's own number) have no location and no array.
        const GLint location = glGetAttribLocation(static_cast<GLuint>(program), name);
        // A location of -1 skips the loop, and the bound of 64 keeps the shift within the mask. A
        // GL_FLOAT_MAT4 at location 2 sets bits 2 to 5.
        for (GLint column = 0; location >= 0 && column < locationsOf(type) && location + column < 64; ++column) {
            readLocations |= uint64_t(1) << (location + column);
        }
    }
    // Each shift drops the bit just tested, so the loop ends after the highest location in use.
    for (GLuint location = 0; readLocations != 0; ++location, readLocations >>= 1) {
        if ((readLocations & 1) != 0 && !arrayHolds(location, lastVertex, shortArray)) {
            return false;
        }
    }
    return true;
}

// Picks out the parameters that change where rows start or how long they are. imageByteCount
// allows for alignment alone, so its result holds only while these are zero.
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
