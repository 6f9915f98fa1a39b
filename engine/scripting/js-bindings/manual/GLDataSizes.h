#pragma once

// How many bytes of a script's typed array OpenGL ES reads or writes for one call, so that a
// short array is refused before the call instead of being read or written past its end. Sizes
// follow the ES 2.0 pixel-transfer rules: rows padded to the pack or unpack alignment, the last
// row unpadded. Main thread only, on the current GL context (the alignment is read from it).

#include <GLES2/gl2.h>

#include <cstdint>

namespace jsb::gl {

enum class PixelTransfer { Unpack, Pack };

// Bytes of a width × height image of format and type as the current alignment lays it out; false
// for a format and type pair whose size is not known here. Empty or negative sizes need 0 bytes
// (OpenGL ES then transfers nothing).
bool imageByteCount(PixelTransfer transfer, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    uint64_t* bytes);

// Bytes of one index of the type; 0 for a type that is not an index type.
uint32_t indexByteCount(GLenum type);

// Why a draw cannot read its vertices: no program is in use (OpenGL ES leaves what happens open,
// and a driver may go through every vertex), or a vertex array of the current program ends before a
// vertex the draw reads.
struct ShortVertexArray {
    bool noProgram = false;
    GLuint attribute = 0;
    GLuint buffer = 0;
    int64_t bufferBytes = 0;
    // The first vertex that lies past the buffer's end; the array holds those before it.
    int64_t firstMissingVertex = 0;
};

// Whether a program is in use and every enabled vertex array that it reads holds vertex lastVertex
// (vertices run from 0, an array's first at its offset, then one per stride); when one does not,
// *shortArray says which. Arrays that are disabled give the attribute's current value to every
// vertex and never end. An enabled array without a buffer (memory the engine set up) cannot be
// measured and counts as short.
bool vertexArraysHold(int64_t lastVertex, ShortVertexArray* shortArray);

// Pixel-store parameters of extensions that make OpenGL ES skip or stride through client memory
// (row lengths and skips): the byte counts above do not account for them.
bool movesPixelRows(GLenum pname);

} // namespace jsb::gl
