#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

// The GL context state that code calling GL past the engine (a game's script through `gl`) can
// change and that the engine's drawing relies on: capabilities, viewport and scissor box, write
// masks, blend, depth and stencil settings, clear values, rasterisation settings, pixel-store
// alignments, the bound framebuffer, renderbuffer, buffers and vertex-array object, every vertex
// attribute of that object (array, pointer and current value), the program, the active texture
// unit and the 2D and cube-map textures of units 0 to 31. Not recorded: what objects hold (buffer
// contents, texture images and parameters, uniform values). restore() puts back what capture()
// read; a bound object deleted meanwhile is put back as 0. Main thread only, on the context that
// was current at capture.
class GLStateSnapshot {
public:
    static constexpr int kMaxTextureUnits = 32;
    static constexpr int kMaxVertexAttributes = 32;

    void capture();
    void restore() const;

    // Bit i set when vertex attribute array i (below 32) was enabled; only arrays of the vertex-array
    // object that was bound then.
    uint32_t enabledVertexArrays() const;
    GLuint vertexArrayObject() const { return static_cast<GLuint>(_vertexArrayObject); }

private:
    struct StencilFace {
        GLint func;
        GLint ref;
        GLint valueMask;
        GLint writeMask;
        GLint fail;
        GLint depthFail;
        GLint depthPass;
    };
    struct VertexAttribute {
        GLint enabled;
        GLint size;
        GLint type;
        GLint normalized;
        GLint stride;
        GLint buffer;
        void* pointer;
        GLfloat current[4];
    };
    struct TextureUnit {
        GLint texture2D;
        GLint cubeMap;
    };

    void restoreVertexAttributes() const;
    void restoreTextureUnits() const;

    bool _capabilities[9] = {};
    GLint _viewport[4] = {};
    GLint _scissorBox[4] = {};
    GLboolean _colorMask[4] = {};
    GLboolean _depthMask = GL_FALSE;
    GLint _blendFactors[4] = {};  // source and destination colour, source and destination alpha
    GLint _blendEquations[2] = {};  // colour, alpha
    GLfloat _blendColor[4] = {};
    GLint _depthFunc = GL_LESS;
    GLfloat _depthRange[2] = {};
    StencilFace _stencil[2] = {};  // front, back
    GLfloat _clearColor[4] = {};
    GLfloat _clearDepth = 1.0f;
    GLint _clearStencil = 0;
    GLint _cullFaceMode = GL_BACK;
    GLint _frontFace = GL_CCW;
    GLfloat _lineWidth = 1.0f;
    GLfloat _polygonOffset[2] = {};  // factor, units
    GLfloat _sampleCoverageValue = 1.0f;
    GLboolean _sampleCoverageInvert = GL_FALSE;
    GLint _packAlignment = 4;
    GLint _unpackAlignment = 4;
    GLint _mipmapHint = GL_DONT_CARE;
    GLint _framebuffer = 0;
    GLint _renderbuffer = 0;
    GLint _arrayBuffer = 0;
    GLint _elementArrayBuffer = 0;
    GLint _vertexArrayObject = 0;
    GLint _program = 0;
    GLint _activeTexture = GL_TEXTURE0;
    VertexAttribute _attributes[kMaxVertexAttributes] = {};
    int _attributeCount = 0;
    TextureUnit _units[kMaxTextureUnits] = {};
    int _unitCount = 0;
};

} // namespace qf
