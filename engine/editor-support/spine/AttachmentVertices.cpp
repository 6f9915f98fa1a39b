/*
 * Builds and frees the vertex array an attachment is drawn with; the texture and the indices are
 * only borrowed.
 */
#include "editor-support/spine/AttachmentVertices.h"

#include "renderer/VertexTypes.h"

namespace spine {

AttachmentVertices::AttachmentVertices(qf::Texture2D* texture_, int vertexCount, uint16_t* indices, int indexCount)
    : texture(texture_), triangles(new qf::TrianglesCommand::Triangles())
{
    const int count = vertexCount > 0 ? vertexCount : 0;
    // A count of zero or less still gets a one-element array, while vertexCount stays 0.
    triangles->vertices = new qf::V3F_C4B_T2F[count > 0 ? count : 1]();
    triangles->vertexCount = count;
    triangles->indices = indices;
    triangles->indexCount = indexCount > 0 ? indexCount : 0;
}

AttachmentVertices::~AttachmentVertices()
{
    delete[] triangles->vertices;
    delete triangles;
}

} // namespace spine
