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

// Pixel-store parameters of extensions that make OpenGL ES skip or stride through client memory
// (row lengths and skips): the byte counts above do not account for them.
bool movesPixelRows(GLenum pname);

} // namespace jsb::gl
