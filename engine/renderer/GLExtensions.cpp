/*
 * Forwards calls for optional GL ES extensions to the driver's own entry points. Each wrapper
 * looks its function up by the suffixed name on its first call and keeps the pointer in a
 * function-local static, so later calls cost one test and an indirect call. A failed lookup is
 * kept as well and is not tried again.
 */
#include "renderer/GLExtensions.h"

#include "platform/ios/GLProcAddress.h"

#include <GLES2/gl2ext.h>

namespace qf {
namespace GL {

namespace {

// Resolved once per process; a context of the same driver gives the same entry points.
template <typename Function>
Function resolve(const char* name)
{
    // The cast below needs a function pointer to be as wide as void*.
    static_assert(sizeof(Function) == sizeof(void*), "function pointers of one size");
    return reinterpret_cast<Function>(getGLProcAddress(name));
}

} // namespace

void genVertexArrays(GLsizei count, GLuint* arrays)
{
    static const auto function = resolve<PFNGLGENVERTEXARRAYSOESPROC>("glGenVertexArraysOES");
    if (function) {
        function(count, arrays);
        return;
    }
    // Writes every slot, so the caller does not go on to read uninitialised names.
    for (GLsizei i = 0; i < count; ++i) {
        arrays[i] = 0;
    }
}

void bindVertexArray(GLuint array)
{
    static const auto function = resolve<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES");
    if (function) {
        function(array);
    }
}

void deleteVertexArrays(GLsizei count, const GLuint* arrays)
{
    static const auto function = resolve<PFNGLDELETEVERTEXARRAYSOESPROC>("glDeleteVertexArraysOES");
    if (function) {
        function(count, arrays);
    }
}

void* mapBuffer(GLenum target, GLenum access)
{
    static const auto function = resolve<PFNGLMAPBUFFEROESPROC>("glMapBufferOES");
    return function ? function(target, access) : nullptr;
}

GLboolean unmapBuffer(GLenum target)
{
    static const auto function = resolve<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES");
    return function ? function(target) : GL_FALSE;
}

void discardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments)
{
    static const auto function = resolve<PFNGLDISCARDFRAMEBUFFEREXTPROC>("glDiscardFramebufferEXT");
    if (function) {
        function(target, count, attachments);
    }
}

} // namespace GL
} // namespace qf
