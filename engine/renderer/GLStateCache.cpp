/*
 * Keeps a copy of the GL program, texture, blend and vertex-array settings last requested, and
 * skips a GL call when the request matches the copy. The copy is only as good as the calls that
 * pass through here. Three functions repair it after outside changes: one forces vertex arrays in
 * GL to known values, one forgets the bindings, and one also reads the vertex-array state back.
 */
#include "renderer/GLStateCache.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "renderer/GLExtensions.h"
#include "renderer/Texture2D.h"

#include <GLES2/gl2ext.h>

namespace qf {
namespace GL {

namespace {

// Marks a value as unknown. Zero cannot serve, because it is a real request (no program, no
// texture, GL_ZERO) that would then be skipped after a reset.
constexpr GLuint kNone = ~0u;
constexpr GLuint kMaxTextureUnits = 16;
constexpr GLuint kMaxVertexAttribs = 16;

struct StateCache {
    GLuint currentProgram = kNone;
    GLuint boundTextures[kMaxTextureUnits] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                              kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    GLenum activeTextureUnit = kNone;
    GLenum blendSource = kNone;
    GLenum blendDestination = kNone;
    uint32_t vertexAttribFlags = 0;
    GLuint boundVAO = 0;
};

StateCache s_state;
// A mode of the target drawn into rather than a cached GL value: a cache invalidation keeps it.
bool s_alphaAsCoverage = false;

void activateTextureUnit(GLuint textureUnit)
{
    const GLenum unit = GL_TEXTURE0 + textureUnit;
    if (s_state.activeTextureUnit != unit) {
        s_state.activeTextureUnit = unit;
        glActiveTexture(unit);
    }
}

} // namespace

void invalidateStateCache()
{
    Director::getInstance()->resetMatrixStack();
    const GLenum activeTextureUnit = s_state.activeTextureUnit;
    s_state = StateCache();
    s_state.activeTextureUnit = activeTextureUnit;
    // The cache now holds no vertex-array object bound and no attribute array enabled: GL is made to
    // agree, or a later call asking for fewer arrays would leave stale ones enabled.
    const Configuration* configuration = Configuration::getInstance();
    if (configuration && configuration->supportsShareableVAO()) {
        // Called directly: bindVAO would compare with the 0 just stored and skip the GL call.
        bindVertexArray(0);
    }
    GLint attributeCount = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributeCount);
    // The driver's own limit bounds the loop too: with 8 arrays reported, index 8 would raise a GL
    // error.
    for (GLuint index = 0; index < kMaxVertexAttribs && static_cast<GLint>(index) < attributeCount; ++index) {
        glDisableVertexAttribArray(index);
    }
}

void forgetBindings()
{
    // The flags have no unknown value to force the next call. If they were reset to 0 while GL has
    // arrays 0 to 2 enabled, a later request for none would leave all three on.
    const StateCache vertexArrays = s_state;
    s_state = StateCache();
    s_state.vertexAttribFlags = vertexArrays.vertexAttribFlags;
    s_state.boundVAO = vertexArrays.boundVAO;
}

void resyncStateCache()
{
    forgetBindings();
    const Configuration* configuration = Configuration::getInstance();
    if (configuration && configuration->supportsShareableVAO()) {
        GLint vertexArray = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &vertexArray);
        s_state.boundVAO = static_cast<GLuint>(vertexArray);
    }
    // The flags describe the arrays of vertex-array object 0 (enableVertexAttribs binds it first).
    if (s_state.boundVAO != 0) {
        // The queries below would report the arrays of the bound object, so the flags kept by
        // forgetBindings stay.
        return;
    }
    GLint attributeCount = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributeCount);
    uint32_t flags = 0;
    for (GLuint index = 0; index < kMaxVertexAttribs && static_cast<GLint>(index) < attributeCount; ++index) {
        GLint enabled = GL_FALSE;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (enabled) {
            // Arrays 0 and 2 enabled give 1 | 4 = 5.
            flags |= 1u << index;
        }
    }
    s_state.vertexAttribFlags = flags;
}

void useProgram(GLuint program)
{
    if (program != s_state.currentProgram) {
        s_state.currentProgram = program;
        glUseProgram(program);
    }
}

void deleteProgram(GLuint program)
{
    if (program == s_state.currentProgram) {
        // GL may give the same name to a later program, and useProgram would then take it for the
        // current one and skip it.
        s_state.currentProgram = kNone;
    }
    glDeleteProgram(program);
}

void blendFunc(GLenum sfactor, GLenum dfactor)
{
    if (sfactor == s_state.blendSource && dfactor == s_state.blendDestination) {
        return;
    }
    s_state.blendSource = sfactor;
    s_state.blendDestination = dfactor;
    // This pair writes the source unchanged, so blending goes off and the factors in GL stay as
    // they were. The next different pair sets both again.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        if (s_alphaAsCoverage && sfactor == GL_SRC_ALPHA) {
            // With GL_ONE_MINUS_SRC_ALPHA, a source alpha of 0.5 over a target alpha of 0.5 gives
            // 0.5 + 0.5 * 0.5 = 0.75. The plain call would give 0.25 + 0.25 = 0.5.
            glBlendFuncSeparate(sfactor, dfactor, GL_ONE, dfactor);
        } else {
            glBlendFunc(sfactor, dfactor);
        }
    }
}

void setAlphaBlendedAsCoverage(bool asCoverage)
{
    if (asCoverage != s_alphaAsCoverage) {
        s_alphaAsCoverage = asCoverage;
        // The pair in GL was set for the other mode: the next one reaches GL.
        s_state.blendSource = kNone;
        s_state.blendDestination = kNone;
    }
}

bool isAlphaBlendedAsCoverage()
{
    return s_alphaAsCoverage;
}

void bindTexture2D(GLuint textureId)
{
    bindTexture2DN(0, textureId);
}

void bindTexture2D(Texture2D* texture)
{
    if (!texture) {
        return;
    }
    bindTexture2DN(0, texture->getName());
    const GLuint alphaName = texture->getAlphaTextureName();
    // Without an alpha texture, unit 1 keeps whatever was bound there.
    if (alphaName != 0) {
        bindTexture2DN(1, alphaName);
    }
}

void bindTexture2DN(GLuint textureUnit, GLuint textureId)
{
    bindTextureN(textureUnit, textureId, GL_TEXTURE_2D);
}

void bindTextureN(GLuint textureUnit, GLuint textureId, GLenum target)
{
    if (textureUnit < kMaxTextureUnits) {
        if (s_state.boundTextures[textureUnit] == textureId) {
            return;
        }
        s_state.boundTextures[textureUnit] = textureId;
    }
    activateTextureUnit(textureUnit);
    glBindTexture(target, textureId);
}

void deleteTexture(GLuint textureId)
{
    for (GLuint& bound : s_state.boundTextures) {
        // A new texture may get this name, and a stale entry would make it look already bound.
        if (bound == textureId) {
            bound = kNone;
        }
    }
    glDeleteTextures(1, &textureId);
}

void bindVAO(GLuint vaoId)
{
    Configuration* configuration = Configuration::getInstance();
    if (!configuration || !configuration->supportsShareableVAO() || s_state.boundVAO == vaoId) {
        return;
    }
    s_state.boundVAO = vaoId;
    bindVertexArray(vaoId);
}

void enableVertexAttribs(uint32_t flags)
{
    bindVAO(0);
    // Only bits that differ cause a call: going from 7 to 3 disables array 2 and touches no other.
    for (GLuint index = 0; index < kMaxVertexAttribs; ++index) {
        const uint32_t bit = 1u << index;
        const bool enabled = (flags & bit) != 0;
        if (enabled == ((s_state.vertexAttribFlags & bit) != 0)) {
            continue;
        }
        if (enabled) {
            glEnableVertexAttribArray(index);
        } else {
            glDisableVertexAttribArray(index);
        }
    }
    s_state.vertexAttribFlags = flags;
}

} // namespace GL
} // namespace qf
