#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Mat4.h"
#include "renderer/RenderCommand.h"
#include "renderer/VertexTypes.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

class GLProgram;
class GLProgramState;
class Texture2D;

// Draws indexed triangles of V3F_C4B_T2F vertices. The renderer merges consecutive triangles commands
// of equal material id (program, texture and blend pair) into one draw call, transforming their
// vertices into world space as it copies them. Vertices, indices, program state and texture are not
// owned: they must stay valid until the frame is drawn. Main thread only.
class TrianglesCommand : public RenderCommand {
public:
    struct Triangles {
        V3F_C4B_T2F* vertices = nullptr;
        // Relative to the first vertex of this record.
        uint16_t* indices = nullptr;
        int vertexCount = 0;
        int indexCount = 0;
    };

    TrianglesCommand();
    ~TrianglesCommand() override;

    // An index count that is not a multiple of 3 is lowered to one. The material id is computed again
    // only when texture, blend pair, program state or its program changed.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, BlendFunc blendFunc,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);
    // With the texture's GL name, and its alpha texture's.
    void init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendFunc,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);

    // Binds the texture on unit 0, sets the blend pair and applies the program state for the model-view.
    virtual void useMaterial() const;
    // Draws the same counts from other arrays: a copy of what it was given, kept for its visit.
    void drawFrom(V3F_C4B_T2F* vertices, uint16_t* indices)
    {
        _triangles.vertices = vertices;
        _triangles.indices = indices;
    }

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendFunc() const { return _blendFunc; }
    const Triangles& getTriangles() const { return _triangles; }
    V3F_C4B_T2F* getVertices() const { return _triangles.vertices; }
    uint16_t* getIndices() const { return _triangles.indices; }
    int getVertexCount() const { return _triangles.vertexCount; }
    int getIndexCount() const { return _triangles.indexCount; }
    const Mat4& getModelView() const { return _modelView; }
    GLuint getAlphaTextureID() const { return _alphaTextureID; }
    // The texture given to the last init that took one (not its GL name alone); not retained.
    Texture2D* getTexture() const { return _texture; }

    // 0 when the indices are the command's own. Otherwise the indices are the quad pattern written out
    // for this many quads, and the quads beyond them repeat it every 4 vertices.
    int getIndexPatternQuads() const { return _indexPatternQuads; }

protected:
    virtual void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    GLProgram* _glProgram = nullptr;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    Triangles _triangles;
    Mat4 _modelView;
    GLuint _alphaTextureID = 0;
    int _indexPatternQuads = 0;
    Texture2D* _texture = nullptr;
};

} // namespace qf
