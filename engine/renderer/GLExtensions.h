#pragma once

#include <GLES2/gl2.h>

namespace qf {
namespace GL {

// Entry points of the optional GL ES extensions (vertex-array objects, buffer mapping, framebuffer
// discard), resolved from the driver on first use. Call them only when Configuration reports the
// extension; a missing entry point makes the call do nothing (genVertexArrays yields 0 names,
// mapBuffer null, unmapBuffer GL_FALSE). Main thread only.
void genVertexArrays(GLsizei count, GLuint* arrays);
void bindVertexArray(GLuint array);
void deleteVertexArrays(GLsizei count, const GLuint* arrays);
void* mapBuffer(GLenum target, GLenum access);
GLboolean unmapBuffer(GLenum target);
void discardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments);

} // namespace GL
} // namespace qf
