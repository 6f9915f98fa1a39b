#pragma once

#include "renderer/VertexTypes.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace bench {

// A bare program's element buffer holding the quad index pattern for `quads` quads, bound to
// GL_ELEMENT_ARRAY_BUFFER; the caller deletes it.
inline GLuint makeQuadIndexBuffer(int quads)
{
    std::vector<uint16_t> indices(static_cast<size_t>(quads) * 6);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint16_t>(i / 6 * 4 + qf::kQuadIndexPattern[i % 6]);
    }
    GLuint indexBuffer = 0;
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    return indexBuffer;
}

} // namespace bench
