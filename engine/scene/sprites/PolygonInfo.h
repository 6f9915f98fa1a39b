#pragma once

#include "core/math/Geometry.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"

#include <string>

namespace qf {

// A mesh cut from a texture, drawn instead of a plain rectangle: vertices (V3F_C4B_T2F) and 16-bit
// indices, handed unchanged to a triangles command. Plain record. While it owns its arrays they are
// freed with it; after setQuad or setTriangles they belong to someone else. Copies always own deep
// copies of the arrays.
struct PolygonInfo {
    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Points at the quad's four vertices and the shared quad indices; the quad stays the caller's.
    void setQuad(V3F_C4B_T2F_Quad* quad);
    // Takes the arrays without owning them.
    void setTriangles(const TrianglesCommand::Triangles& triangles);
    // Frees the arrays when they are owned (the counts are left as they were).
    void releaseVertsAndIndices();

    // Bounds of the mesh in texture pixels.
    Rect rect;
    // The image file the mesh belongs to.
    std::string filename;
    TrianglesCommand::Triangles triangles;
    bool isVertsOwner = true;
};

} // namespace qf
