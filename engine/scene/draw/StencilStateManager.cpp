/*
 * Clips drawing through the stencil buffer, one bit per nesting level. prepareStencilLayer, the
 * stencil's own draws, limitToStencil, the content's draws and restoreStencilState must run in
 * that order, with an inner clipping wholly inside the outer one's steps. The shared s_layer
 * counter picks the bit, while the GL state to put back sits in the instance's fields, so one
 * instance can serve only one open clipping at a time.
 */
#include "scene/draw/StencilStateManager.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace qf {

namespace {

// Shared by every clipping node: the layers nest as the render commands run.
int s_layer = -1;

GLint integerState(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

int StencilStateManager::getCurrentLayer()
{
    return s_layer;
}

void StencilStateManager::prepareStencilLayer()
{
    const int layer = ++s_layer;
    const GLint stencilBits = integerState(GL_STENCIL_BITS);
    // Layers count from 0: with 8 stencil bits, layers 0 to 7 have a bit, and layer 8 is the first
    // without one, logged as level 9.
    _withoutStencilBit = layer >= stencilBits;
    if (_withoutStencilBit) {
        if (!_reportedMissingBit) {
            log("ClippingNode: nesting level %d has no stencil bit left; it is drawn without clipping", layer + 1);
            if (stencilBits == 0) {
                log("ClippingNode: the render target has no stencil buffer; to clip inside a render texture, make it "
                    "with the depth-stencil format DEPTH24_STENCIL8 (0x88F0): "
                    "qf.RenderTexture.create(width, height, format, qf.RenderTexture.DEPTH24_STENCIL8)");
            }
            _reportedMissingBit = true;
        }
        // The stencil itself must not show.
        glGetBooleanv(GL_COLOR_WRITEMASK, _currentColorWriteMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // The stencil test is left as it was, so an enclosing level goes on clipping what is drawn
        // here.
        return;
    }
    const GLuint mask = layer < 32 ? 1u << layer : 0u;
    // This layer's bit and all below it: layer 2 gives mask 4 and 4 | 3 = 7.
    _maskLayerLE = static_cast<GLint>(mask | (mask - 1));

    // Inside another clipping these are the outer level's test values, so putting them back
    // resumes its clipping.
    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    _currentStencilWriteMask = static_cast<GLuint>(integerState(GL_STENCIL_WRITEMASK));
    _currentStencilFunc = static_cast<GLenum>(integerState(GL_STENCIL_FUNC));
    _currentStencilRef = integerState(GL_STENCIL_REF);
    _currentStencilValueMask = static_cast<GLuint>(integerState(GL_STENCIL_VALUE_MASK));
    _currentStencilFail = static_cast<GLenum>(integerState(GL_STENCIL_FAIL));
    _currentStencilPassDepthFail = static_cast<GLenum>(integerState(GL_STENCIL_PASS_DEPTH_FAIL));
    _currentStencilPassDepthPass = static_cast<GLenum>(integerState(GL_STENCIL_PASS_DEPTH_PASS));

    glEnable(GL_STENCIL_TEST);
    // Only this layer's bit can be written, which keeps the enclosing levels' bits intact through
    // both passes below.
    glStencilMask(mask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
    glDepthMask(GL_FALSE);

    // Clear this layer's bit (set it when inverted) over the whole screen.
    glStencilFunc(GL_NEVER, static_cast<GLint>(mask), mask);
    // GL_NEVER makes every fragment take the first operation, so the bit changes while no colour
    // is drawn. GL_REPLACE writes the reference value, which is why that is the mask and not 1.
    glStencilOp(_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    drawFullScreenQuad();

    // The stencil's pixels all fail the test and write the bit (clear it when inverted).
    glStencilFunc(GL_NEVER, static_cast<GLint>(mask), mask);
    glStencilOp(_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilStateManager::limitToStencil()
{
    if (_withoutStencilBit) {
        glColorMask(_currentColorWriteMask[0], _currentColorWriteMask[1], _currentColorWriteMask[2],
                    _currentColorWriteMask[3]);
        return;
    }
    glDepthMask(_currentDepthWriteMask);
    // At layer 1 the value is 3, so a pixel passes only with bits 0 and 1 both set. Inverting
    // needs no other test, as the passes before have already swapped the bit's meaning.
    glStencilFunc(GL_EQUAL, _maskLayerLE, static_cast<GLuint>(_maskLayerLE));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilStateManager::restoreStencilState()
{
    if (!_withoutStencilBit) {
        glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
        glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
        glStencilMask(_currentStencilWriteMask);
        if (!_currentStencilEnabled) {
            glDisable(GL_STENCIL_TEST);
        }
    }
    // Runs without a stencil bit too, since prepareStencilLayer has raised the counter in either
    // case.
    --s_layer;
}

void StencilStateManager::drawFullScreenQuad()
{
    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackKind::MODELVIEW);
    // With both matrices identity, the corners at -1 and 1 are already clip coordinates and span
    // the whole viewport.
    director->loadIdentityMatrix(Director::MatrixStackKind::MODELVIEW);
    director->pushMatrix(Director::MatrixStackKind::PROJECTION);
    director->loadIdentityMatrix(Director::MatrixStackKind::PROJECTION);

    if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR)) {
        program->use();
        program->setUniformsForBuiltins();
        program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), 1.0f, 1.0f, 1.0f, 1.0f);

        static const GLfloat kCorners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        GL::bindVAO(0);
        // With no buffer bound, GL reads kCorners as a memory address and not as an offset into a
        // buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        director->getRenderer()->addDrawnBatches(1);
        director->getRenderer()->addDrawnVertices(4);
    }

    director->popMatrix(Director::MatrixStackKind::PROJECTION);
    director->popMatrix(Director::MatrixStackKind::MODELVIEW);
}

} // namespace qf
