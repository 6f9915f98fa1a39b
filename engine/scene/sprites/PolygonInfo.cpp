/*
 * Manages the vertex and index arrays of a mesh that either owns them or borrows them.
 * isVertsOwner decides which: copying makes owned arrays, while setQuad and setTriangles borrow.
 * Each of these first releases what was owned before.
 */
#include "scene/sprites/PolygonInfo.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

template <class T>
T* copyOf(const T* source, int count)
{
    if (!source || count <= 0) {
        return nullptr;
    }
    // Allocated with new[], to match the delete[] in releaseVertsAndIndices.
    T* copy = new (std::nothrow) T[static_cast<size_t>(count)];
    if (copy) {
        std::copy(source, source + count, copy);
    }
    return copy;
}

} // namespace

PolygonInfo::PolygonInfo(const PolygonInfo& other)
{
    *this = other;
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other)
{
    // Without this test, self-assignment would free the arrays it is about to copy.
    if (this == &other) {
        return *this;
    }
    releaseVertsAndIndices();
    filename = other.filename;
    rect = other.rect;
    // Set even when the source only borrows, since the arrays below are fresh copies.
    isVertsOwner = true;
    triangles.vertices = copyOf(other.triangles.vertices, other.triangles.vertexCount);
    triangles.indices = copyOf(other.triangles.indices, other.triangles.indexCount);
    // A copy that could not be allocated is an empty mesh, never one with counts but no arrays.
    triangles.vertexCount = triangles.vertices ? other.triangles.vertexCount : 0;
    triangles.indexCount = triangles.indices ? other.triangles.indexCount : 0;
    return *this;
}

PolygonInfo::~PolygonInfo()
{
    releaseVertsAndIndices();
}

void PolygonInfo::setQuad(V3F_C4B_T2F_Quad* quad)
{
    releaseVertsAndIndices();
    isVertsOwner = false;
    // The quad's four vertices are treated as an array that starts at tl.
    triangles.vertices = &quad->tl;
    // The renderer only reads indices; the pattern is shared by every quad.
    triangles.indices = const_cast<uint16_t*>(kQuadIndexPattern);
    triangles.vertexCount = 4;
    triangles.indexCount = 6;
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& other)
{
    releaseVertsAndIndices();
    isVertsOwner = false;
    triangles = other;
}

void PolygonInfo::releaseVertsAndIndices()
{
    // Borrowed pointers stay in place; the callers that go on using the mesh overwrite them.
    if (!isVertsOwner) {
        return;
    }
    delete[] triangles.vertices;
    triangles.vertices = nullptr;
    delete[] triangles.indices;
    triangles.indices = nullptr;
}

} // namespace qf
