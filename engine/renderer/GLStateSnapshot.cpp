/*
 * Reads the GL context's settings into members with capture and writes them back with restore, so
 * that settings changed in between can be undone. Both walk the same tables of capabilities and
 * stencil faces, which keeps what is read and what is written in step. Restoring goes from the
 * framebuffer through the plain settings to the vertex attributes and texture units, and ends with
 * the program. None of this uses the state cache's setters, so a caller that relies on that cache
 * has to resync it afterwards.
 */
#include "renderer/GLStateSnapshot.h"

#include "core/base/Configuration.h"
#include "renderer/GLExtensions.h"

#include <GLES2/gl2ext.h>

#include <algorithm>

namespace qf {

namespace {

// In the order of _capabilities.
const GLenum kCapabilities[] = {
    GL_BLEND,        GL_CULL_FACE,   GL_DEPTH_TEST,          GL_DITHER,       GL_POLYGON_OFFSET_FILL,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
};

// Ties a face to the query names of its seven values. GL names the front and back queries
// differently, and the table lets one loop serve both.
struct StencilQueries {
    GLenum face;
    GLenum func, ref, valueMask, writeMask, fail, depthFail, depthPass;
};

// Front, then back.
const StencilQueries kStencilQueries[] = {
    {GL_FRONT, GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL,
     GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS},
    {GL_BACK, GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK,
     GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS},
};

// Guards each use of vertex-array objects here: without the extension, asking for
// GL_VERTEX_ARRAY_BINDING_OES is a GL error.
bool supportsVertexArrayObjects()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

GLint integer(GLenum name)
{
    // A failing glGetIntegerv leaves its output alone, so the result is then 0 rather than an
    // undefined value.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLfloat number(GLenum name)
{
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

// Binding a name that no longer stands for an object would make a new, empty one of it.
GLuint liveOrZero(GLint name, GLboolean (*isObject)(GLuint))
{
    const auto object = static_cast<GLuint>(name);
    // A captured name 7 comes back as 7 while the object lives, and as 0 once it was deleted. A
    // captured 0 stays 0 without a query, since it means that nothing is bound.
    return object != 0 && isObject(object) == GL_TRUE ? object : 0;
}

} // namespace

// The only GL state this changes is the active texture unit, which the last line puts back.
void GLStateSnapshot::capture()
{
    static_assert(sizeof kCapabilities / sizeof kCapabilities[0] == sizeof _capabilities / sizeof _capabilities[0],
                  "one flag per capability");
    for (size_t i = 0; i < sizeof kCapabilities / sizeof kCapabilities[0]; ++i) {
        _capabilities[i] = glIsEnabled(kCapabilities[i]) == GL_TRUE;
    }
    glGetIntegerv(GL_VIEWPORT, _viewport);
    glGetIntegerv(GL_SCISSOR_BOX, _scissorBox);
    glGetBooleanv(GL_COLOR_WRITEMASK, _colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_depthMask);
    // Colour and alpha factors are read apart because they can differ: coverage blending sets
    // GL_ONE for source alpha beside GL_SRC_ALPHA for source colour.
    _blendFactors[0] = integer(GL_BLEND_SRC_RGB);
    _blendFactors[1] = integer(GL_BLEND_DST_RGB);
    _blendFactors[2] = integer(GL_BLEND_SRC_ALPHA);
    _blendFactors[3] = integer(GL_BLEND_DST_ALPHA);
    _blendEquations[0] = integer(GL_BLEND_EQUATION_RGB);
    _blendEquations[1] = integer(GL_BLEND_EQUATION_ALPHA);
    glGetFloatv(GL_BLEND_COLOR, _blendColor);
    _depthFunc = integer(GL_DEPTH_FUNC);
    glGetFloatv(GL_DEPTH_RANGE, _depthRange);
    for (int face = 0; face < 2; ++face) {
        const StencilQueries& query = kStencilQueries[face];
        // The initialiser is positional, so the order here must stay that of the fields of
        // StencilFace.
        _stencil[face] = {integer(query.func),      integer(query.ref),  integer(query.valueMask),
                          integer(query.writeMask), integer(query.fail), integer(query.depthFail),
                          integer(query.depthPass)};
    }
    glGetFloatv(GL_COLOR_CLEAR_VALUE, _clearColor);
    _clearDepth = number(GL_DEPTH_CLEAR_VALUE);
    _clearStencil = integer(GL_STENCIL_CLEAR_VALUE);
    _cullFaceMode = integer(GL_CULL_FACE_MODE);
    _frontFace = integer(GL_FRONT_FACE);
    _lineWidth = number(GL_LINE_WIDTH);
    _polygonOffset[0] = number(GL_POLYGON_OFFSET_FACTOR);
    _polygonOffset[1] = number(GL_POLYGON_OFFSET_UNITS);
    _sampleCoverageValue = number(GL_SAMPLE_COVERAGE_VALUE);
    glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, &_sampleCoverageInvert);
    _packAlignment = integer(GL_PACK_ALIGNMENT);
    _unpackAlignment = integer(GL_UNPACK_ALIGNMENT);
    _mipmapHint = integer(GL_GENERATE_MIPMAP_HINT);
    _framebuffer = integer(GL_FRAMEBUFFER_BINDING);
    _renderbuffer = integer(GL_RENDERBUFFER_BINDING);
    _arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
    _elementArrayBuffer = integer(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    // The element buffer read above and the attribute arrays read below belong to the object bound
    // at this moment, which is why its name is recorded with them.
    _vertexArrayObject = supportsVertexArrayObjects() ? integer(GL_VERTEX_ARRAY_BINDING_OES) : 0;
    _program = integer(GL_CURRENT_PROGRAM);
    // Has to be read before the loop over the units, which moves the active unit.
    _activeTexture = integer(GL_ACTIVE_TEXTURE);

    // Bounded by the size of _attributes: a driver that reports 16 fills 16 entries, one that
    // reports 64 only the first 32. The count is kept so that restore walks exactly the entries
    // filled here.
    _attributeCount = std::clamp(integer(GL_MAX_VERTEX_ATTRIBS), 0, kMaxVertexAttributes);
    for (int i = 0; i < _attributeCount; ++i) {
        VertexAttribute& attribute = _attributes[i];
        const auto index = static_cast<GLuint>(i);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribute.enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribute.size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attribute.type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &attribute.normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attribute.stride);
        // An attribute remembers the buffer that was bound when its pointer was set, whatever
        // GL_ARRAY_BUFFER holds now. With a buffer the pointer read next is an offset into it;
        // with 0 it is an address in client memory.
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribute.buffer);
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &attribute.pointer);
        // The constant that a shader reads while the array is disabled.
        glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, attribute.current);
    }

    _unitCount = std::clamp(integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, kMaxTextureUnits);
    for (int unit = 0; unit < _unitCount; ++unit) {
        // Texture queries answer for the active unit only, so each unit is made active before its
        // bindings are read.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        _units[unit] = {integer(GL_TEXTURE_BINDING_2D), integer(GL_TEXTURE_BINDING_CUBE_MAP)};
    }
    glActiveTexture(static_cast<GLenum>(_activeTexture));
}

void GLStateSnapshot::restore() const
{
    // The framebuffer first: what follows is the context's, whichever framebuffer is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, liveOrZero(_framebuffer, glIsFramebuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, liveOrZero(_renderbuffer, glIsRenderbuffer));
    for (size_t i = 0; i < sizeof kCapabilities / sizeof kCapabilities[0]; ++i) {
        if (_capabilities[i]) {
            glEnable(kCapabilities[i]);
        } else {
            glDisable(kCapabilities[i]);
        }
    }
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    glScissor(_scissorBox[0], _scissorBox[1], _scissorBox[2], _scissorBox[3]);
    glColorMask(_colorMask[0], _colorMask[1], _colorMask[2], _colorMask[3]);
    glDepthMask(_depthMask);
    glBlendFuncSeparate(static_cast<GLenum>(_blendFactors[0]), static_cast<GLenum>(_blendFactors[1]),
                        static_cast<GLenum>(_blendFactors[2]), static_cast<GLenum>(_blendFactors[3]));
    glBlendEquationSeparate(static_cast<GLenum>(_blendEquations[0]), static_cast<GLenum>(_blendEquations[1]));
    glBlendColor(_blendColor[0], _blendColor[1], _blendColor[2], _blendColor[3]);
    glDepthFunc(static_cast<GLenum>(_depthFunc));
    glDepthRangef(_depthRange[0], _depthRange[1]);
    for (int face = 0; face < 2; ++face) {
        const StencilFace& stencil = _stencil[face];
        // The face comes from the table that capture used, so entry 0 is applied to the front and
        // entry 1 to the back.
        const GLenum glFace = kStencilQueries[face].face;
        glStencilFuncSeparate(glFace, static_cast<GLenum>(stencil.func), stencil.ref,
                              static_cast<GLuint>(stencil.valueMask));
        glStencilOpSeparate(glFace, static_cast<GLenum>(stencil.fail), static_cast<GLenum>(stencil.depthFail),
                            static_cast<GLenum>(stencil.depthPass));
        // The write mask has a call of its own and is not part of the stencil function, whose mask
        // applies to comparisons only.
        glStencilMaskSeparate(glFace, static_cast<GLuint>(stencil.writeMask));
    }
    glClearColor(_clearColor[0], _clearColor[1], _clearColor[2], _clearColor[3]);
    glClearDepthf(_clearDepth);
    glClearStencil(_clearStencil);
    glCullFace(static_cast<GLenum>(_cullFaceMode));
    glFrontFace(static_cast<GLenum>(_frontFace));
    glLineWidth(_lineWidth);
    glPolygonOffset(_polygonOffset[0], _polygonOffset[1]);
    glSampleCoverage(_sampleCoverageValue, _sampleCoverageInvert);
    glPixelStorei(GL_PACK_ALIGNMENT, _packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, _unpackAlignment);
    glHint(GL_GENERATE_MIPMAP_HINT, static_cast<GLenum>(_mipmapHint));
    // Both helpers change a binding point as they go, the array buffer and the active unit, and
    // put it back before returning.
    restoreVertexAttributes();
    restoreTextureUnits();
    glUseProgram(liveOrZero(_program, glIsProgram));
}

void GLStateSnapshot::restoreVertexAttributes() const
{
    if (supportsVertexArrayObjects()) {
        // First, because the pointers and enabled flags set below are stored in whichever object
        // is bound.
        GL::bindVertexArray(static_cast<GLuint>(_vertexArrayObject));
    }
    for (int i = 0; i < _attributeCount; ++i) {
        const VertexAttribute& attribute = _attributes[i];
        const auto index = static_cast<GLuint>(i);
        const GLuint buffer = liveOrZero(attribute.buffer, glIsBuffer);
        // An offset into a buffer that is gone must not become an address in memory.
        const bool pointsIntoBuffer = attribute.buffer == 0 || buffer != 0;
        // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the
        // call, so the attribute's own buffer is bound just before it.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(index, attribute.size, static_cast<GLenum>(attribute.type),
                              static_cast<GLboolean>(attribute.normalized), attribute.stride,
                              pointsIntoBuffer ? attribute.pointer : nullptr);
        // Take buffer 5 with offset 12, deleted since capture: the pointer is set to null and the
        // array stays disabled. Enabled, it would make the next draw read client memory from
        // address 0.
        if (attribute.enabled && pointsIntoBuffer) {
            glEnableVertexAttribArray(index);
        } else {
            glDisableVertexAttribArray(index);
        }
        glVertexAttrib4fv(index, attribute.current);
    }
    // The loop leaves the last attribute's buffer bound here. Binding another one does not change
    // the pointers already set.
    glBindBuffer(GL_ARRAY_BUFFER, liveOrZero(_arrayBuffer, glIsBuffer));
    // Part of the vertex-array object's state: after it is bound again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, liveOrZero(_elementArrayBuffer, glIsBuffer));
}

void GLStateSnapshot::restoreTextureUnits() const
{
    for (int unit = 0; unit < _unitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // A unit holds a 2D and a cube-map binding side by side, so putting back one would leave
        // the other changed.
        glBindTexture(GL_TEXTURE_2D, liveOrZero(_units[unit].texture2D, glIsTexture));
        glBindTexture(GL_TEXTURE_CUBE_MAP, liveOrZero(_units[unit].cubeMap, glIsTexture));
    }
    // After the loop, which leaves the highest unit active.
    glActiveTexture(static_cast<GLenum>(_activeTexture));
}

uint32_t GLStateSnapshot::enabledVertexArrays() const
{
    uint32_t flags = 0;
    // Reads the recorded flags, not GL. The limit of 32 keeps the shift inside the 32-bit result;
    // arrays 0 and 3 give 1 + 8 = 9.
    for (int i = 0; i < _attributeCount && i < 32; ++i) {
        if (_attributes[i].enabled) {
            flags |= 1u << i;
        }
    }
    return flags;
}

} // namespace qf
