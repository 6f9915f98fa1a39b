#pragma once

#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qf {

// Texture coordinates.
struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;

    constexpr Tex2F() = default;
    constexpr Tex2F(float uValue, float vValue) : u(uValue), v(vValue) {}
};

// The vertex of all batched 2D drawing, uploaded to GL as it is: position, colour (bytes read as
// normalised values) and texture coordinates, 24 bytes. Plain value; zeroed by default.
struct V3F_C4B_T2F {
    Vec3 position;
    Color4B color;
    Tex2F texCoords;
};

// Four vertices in the order top-left, bottom-left, top-right, bottom-right, drawn as the two
// triangles 0, 1, 2 and 3, 2, 1. Plain value; zeroed (an empty quad) by default.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

static_assert(sizeof(V3F_C4B_T2F) == 24, "vertices are uploaded as they are");
static_assert(offsetof(V3F_C4B_T2F, color) == 12 && offsetof(V3F_C4B_T2F, texCoords) == 16,
              "the attribute pointers assume this layout");
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "quads are uploaded as they are");
static_assert(std::is_trivially_copyable_v<V3F_C4B_T2F_Quad>, "quads are copied and moved as bytes");

// The vertex of 2D primitives: position, colour (normalised bytes) and texture coordinates, 20 bytes.
// Plain value; zeroed by default.
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Tex2F texCoords;
};

static_assert(sizeof(V2F_C4B_T2F) == 20 && offsetof(V2F_C4B_T2F, colors) == 8 &&
                  offsetof(V2F_C4B_T2F, texCoords) == 12,
              "2D primitive vertices are uploaded as they are");

// Indices of one quad, relative to its first vertex.
constexpr uint16_t kQuadIndexPattern[6] = {0, 1, 2, 3, 2, 1};

// Writes the pattern for quads quads stored one after another (4 vertices each) into indices, which
// holds 6 per quad. Indices are 16 bits: the pattern starts over every 16384 quads.
inline void writeQuadIndices(uint16_t* indices, size_t quads)
{
    for (size_t quad = 0; quad < quads; ++quad) {
        for (size_t corner = 0; corner < 6; ++corner) {
            indices[quad * 6 + corner] = static_cast<uint16_t>(quad * 4 + kQuadIndexPattern[corner]);
        }
    }
}

// Points the position, colour and texture-coordinate attributes (locations 0, 1, 2) at
// V3F_C4B_T2F records that start firstByte bytes into the bound GL_ARRAY_BUFFER.
inline void pointVertexAttribsAtV3F_C4B_T2F(size_t firstByte = 0)
{
    const auto at = [firstByte](size_t offset) { return reinterpret_cast<const GLvoid*>(firstByte + offset); };
    constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, position)));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(V3F_C4B_T2F, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, texCoords)));
}

} // namespace qf
