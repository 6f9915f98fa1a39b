#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf {

// The stencil procedure of one clipping node: each nesting level owns one stencil bit; content draws
// where the bits of its level and of every enclosing level are set (inverted: where its own is
// clear). The three steps run at render time, in queue order, and save and restore the GL state they
// change. A level beyond the stencil buffer's bits is logged and clips nothing. Main thread only.
class StencilStateManager {
public:
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float alphaThreshold) { _alphaThreshold = alphaThreshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    // Takes the next layer, clears its bit and makes the stencil draw into it instead of colour.
    void prepareStencilLayer();
    // Limits the following drawing to the stencil.
    void limitToStencil();
    // Restores the saved state and gives the layer back.
    void restoreStencilState();

    // The process-wide layer in use: -1 outside every clipping node.
    static int getCurrentLayer();

private:
    // Every stencil pixel fails the test and writes the bit: a full-screen quad clears it.
    void drawFullScreenQuad();

    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    // This layer has no stencil bit: the stencil is hidden and nothing is clipped.
    bool _withoutStencilBit = false;
    bool _reportedMissingBit = false;
    GLboolean _currentStencilEnabled = GL_FALSE;
    GLuint _currentStencilWriteMask = ~0u;
    GLenum _currentStencilFunc = GL_ALWAYS;
    GLint _currentStencilRef = 0;
    GLuint _currentStencilValueMask = ~0u;
    GLenum _currentStencilFail = GL_KEEP;
    GLenum _currentStencilPassDepthFail = GL_KEEP;
    GLenum _currentStencilPassDepthPass = GL_KEEP;
    GLboolean _currentDepthWriteMask = GL_TRUE;
    GLboolean _currentColorWriteMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint _maskLayerLE = 0;
};

} // namespace qf
