#pragma once

#include "renderer/TrianglesCommand.h"

#include <cstdint>

namespace qf {
class Texture2D;
}

namespace spine {

// What a region or mesh attachment carries for drawing: its atlas page texture (not retained) and a
// vertex array with the texture coordinates set once at load, over the attachment's own indices
// (borrowed). Lives exactly as long as its attachment.
class AttachmentVertices {
public:
    AttachmentVertices(qf::Texture2D* texture, int vertexCount, uint16_t* triangles, int triangleCount);
    virtual ~AttachmentVertices();

    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    qf::Texture2D* texture;
    qf::TrianglesCommand::Triangles* triangles;
};

} // namespace spine
