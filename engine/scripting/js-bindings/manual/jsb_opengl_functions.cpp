// The functions of `gl` that forward one OpenGL ES call each. Arrays are checked against what the
// call reads or writes, and object names against the objects that exist (GLObjectNames.h), before
// OpenGL ES sees them.

#include "scripting/js-bindings/manual/GLArguments.h"
#include "scripting/js-bindings/manual/GLDataSizes.h"
#include "scripting/js-bindings/manual/GLObjectNames.h"
#include "scripting/js-bindings/manual/jsb_opengl.h"
#include "scripting/script-engine/HelperMacros.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace jsb::gl {

namespace {

// Says whether the array has at least the given number of bytes. The length is widened to a signed
// 64-bit value so that both sides compare as signed numbers: a negative size from the script
// counts as held here and goes on to OpenGL ES, which rejects it, instead of turning into a huge
// unsigned number.
bool holds(const TypedArray& array, int64_t bytes)
{
    return bytes <= static_cast<int64_t>(array.byteLength);
}

// Shared check of the pixel calls: glReadPixels passes Pack, the texture uploads pass Unpack,
// because OpenGL ES keeps separate row settings for the two directions. An array longer than the
// image is accepted, and the rest of it is left alone.
bool holdsImage(PixelTransfer transfer, const TypedArray& array, GLsizei width, GLsizei height, GLenum format,
                GLenum type)
{
    // Only meaningful once imageByteCount has returned true. The && below tests that result first,
    // so a size that could not be worked out makes the whole check false and the 0 set here is
    // never taken for an image that needs no bytes.
    uint64_t bytes = 0;
    return imageByteCount(transfer, width, height, format, type, &bytes) && bytes <= array.byteLength;
}

// Prints why JSB_glDrawArrays draws nothing, from what vertexArraysHold left in shortArray. The
// caller has already made sure that first is not negative and count is above zero, so first +
// count - 1 is a real vertex index: first 2 and count 4 print as vertices 2 to 5.
void reportShortVertexArray(const Site& site, GLint first, GLint count, const ShortVertexArray& shortArray)
{
    // Tested before the buffer, because without a program there is no attribute to blame; the
    // attribute and buffer fields are not printed in this case.
    if (shortArray.noProgram) {
        std::printf("[ERROR] (%s, %d): %s: no program is in use; nothing is drawn\n", site.file, site.line, site.name);
    } else if (shortArray.buffer == 0) {
        // The sum is done in 64 bits, since first and count are each 32-bit values from the
        // script: 2147483647 and 2 give 2147483648, which would overflow a GLint.
        std::printf("[ERROR] (%s, %d): %s: the array of attribute %u has no buffer to read vertices %d to %lld from;"
                    " nothing is drawn\n",
                    site.file, site.line, site.name, shortArray.attribute, first,
                    static_cast<long long>(int64_t(first) + count - 1));
    } else {
        // The first missing vertex doubles as the number of vertices held, because vertices count
        // from 0: if 3 is the first one missing, the buffer holds vertices 0, 1 and 2, and the
        // message says 3.
        std::printf("[ERROR] (%s, %d): %s: vertices %d to %lld reach past the array of attribute %u: its buffer %u"
                    " (%lld bytes) holds %lld vertices; nothing is drawn\n",
                    site.file, site.line, site.name, first, static_cast<long long>(int64_t(first) + count - 1),
                    shortArray.attribute, shortArray.buffer, static_cast<long long>(shortArray.bufferBytes),
                    static_cast<long long>(shortArray.firstMissingVertex));
    }
    // Pushes the line out at once, as stdout may be fully buffered when it goes to a file or a
    // pipe.
    std::fflush(stdout);
}

// Notes a freshly created program or shader as the script's own and passes the name through, so
// that the create functions stay one expression. The delete functions below drop the same record.
// OpenGL ES returns 0 when it cannot create the object, and the script then receives that 0.
GLuint recorded(ObjectKind kind, GLuint name)
{
    // Must use the kind that the matching delete function names, because OpenGL ES numbers its
    // buffers, textures and other kinds separately and the same number can stand for several
    // objects.
    recordScriptObjectName(kind, name);
    return name;
}

// Each body is a lambda without captures; the unary plus turns it into a plain function pointer,
// so its parameter list gives the types the script arguments are turned into. Bodies that can turn
// a call down return accepted() or refused() on every path, the others return nothing or the bare
// value. Enum values are not looked up in a list here: OpenGL ES rejects unknown ones itself and
// the script can read the error with getError.
QF_GL_FUNCTION(JSB_glActiveTexture, +[](GLenum texture) { glActiveTexture(texture); })
QF_GL_FUNCTION(JSB_glAttachShader, +[](ProgramName program, ShaderName shader) { glAttachShader(program, shader); })
QF_GL_FUNCTION(JSB_glBindAttribLocation, +[](ProgramName program, GLuint index, std::string name) {
    // The string belongs to the parameter and lives until the body returns, which is long enough
    // because OpenGL ES keeps its own copy of the name. The binding takes effect when the program
    // is next linked, so a script has to call this before linkProgram.
    glBindAttribLocation(program, index, name.c_str());
})
QF_GL_FUNCTION(JSB_glBindBuffer, +[](GLenum target, LiveOrZero<ObjectKind::Buffer> buffer) { glBindBuffer(target, buffer); })
QF_GL_FUNCTION(JSB_glBindFramebuffer, +[](GLenum target, LiveOrZero<ObjectKind::Framebuffer> framebuffer) {
    // Zero is let through beside the live names because it is how OpenGL ES goes back to the
    // default framebuffer.
    glBindFramebuffer(target, framebuffer);
})
QF_GL_FUNCTION(JSB_glBindRenderbuffer, +[](GLenum target, LiveOrZero<ObjectKind::Renderbuffer> renderbuffer) {
    // Zero is a legal argument and breaks the current renderbuffer binding.
    glBindRenderbuffer(target, renderbuffer);
})
QF_GL_FUNCTION(JSB_glBindTexture, +[](GLenum target, LiveOrZero<ObjectKind::Texture> texture) { glBindTexture(target, texture); })
QF_GL_FUNCTION(JSB_glBlendColor, +[](GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { glBlendColor(red, green, blue, alpha); })
QF_GL_FUNCTION(JSB_glBlendEquation, +[](GLenum mode) { glBlendEquation(mode); })
QF_GL_FUNCTION(JSB_glBlendEquationSeparate, +[](GLenum modeRGB, GLenum modeAlpha) { glBlendEquationSeparate(modeRGB, modeAlpha); })
QF_GL_FUNCTION(JSB_glBlendFunc, +[](GLuint sfactor, GLuint dfactor) { glBlendFunc(sfactor, dfactor); })
QF_GL_FUNCTION(JSB_glBlendFuncSeparate, +[](GLuint srcRGB, GLuint dstRGB, GLuint srcAlpha, GLuint dstAlpha) { glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha); })
QF_GL_FUNCTION(JSB_glBufferData, +[](GLenum target, TypedArray data, GLenum usage) {
    // The size comes from the array itself, so there is no separate length to check. The call
    // replaces the whole store of the bound buffer: uploading 12 bytes over a store of 48 leaves
    // 12, and attribute arrays set up on the old size may then be too short for a draw.
    glBufferData(target, data.byteLength, data.bytes, usage);
})
QF_GL_FUNCTION(JSB_glBufferSubData, +[](GLenum target, GLint offset, TypedArray data) {
    // Needs no check against the array, because its own length is what gets copied. The range in
    // the buffer is checked by OpenGL ES: with a store of 16 bytes, offset 8 and an array of 12
    // bytes reach to 20, so it raises GL_INVALID_VALUE and copies nothing.
    glBufferSubData(target, offset, data.byteLength, data.bytes);
})
QF_GL_FUNCTION(JSB_glCheckFramebufferStatus, +[](GLenum target) -> GLuint { return glCheckFramebufferStatus(target); })
QF_GL_FUNCTION(JSB_glClear, +[](GLuint mask) { glClear(mask); })
QF_GL_FUNCTION(JSB_glClearColor, +[](GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { glClearColor(red, green, blue, alpha); })
QF_GL_FUNCTION(JSB_glClearDepthf, +[](GLfloat depth) { glClearDepthf(depth); })
QF_GL_FUNCTION(JSB_glClearStencil, +[](GLint s) { glClearStencil(s); })
QF_GL_FUNCTION(JSB_glColorMask, +[](GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) { glColorMask(red, green, blue, alpha); })
QF_GL_FUNCTION(JSB_glCompileShader, +[](ShaderName shader) { glCompileShader(shader); })
// OpenGL ES reads imageSize bytes.
QF_GL_FUNCTION(JSB_glCompressedTexImage2D,
               +[](GLenum target, GLint level, GLenum internalformat, GLint width, GLint height, GLint border,
                   GLint imageSize, TypedArray data) {
                   // imageSize is a separate script argument and need not match the array: 64 with
                   // an array of 48 bytes is turned down here, as the upload would read 16 bytes
                   // past the end.
                   if (!holds(data, imageSize)) {
                       return refused();
                   }
                   // imageSize is handed on rather than the array's length, so a longer array may
                   // be used with only its front part read. Whether imageSize fits the format and
                   // the dimensions is for OpenGL ES to judge.
                   glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data.bytes);
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glCompressedTexSubImage2D,
               +[](GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint width, GLint height, GLenum format,
                   GLint imageSize, TypedArray data) {
                   // Same rule as for the full image; the offsets play no part, because they place
                   // the block in the texture and do not move the start of the data in the array.
                   if (!holds(data, imageSize)) {
                       return refused();
                   }
                   glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize,
                                             data.bytes);
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glCopyTexImage2D, +[](GLenum target, GLint level, GLuint internalformat, GLint x, GLint y, GLint width, GLint height, GLint border) { glCopyTexImage2D(target, level, internalformat, x, y, width, height, border); })
QF_GL_FUNCTION(JSB_glCopyTexSubImage2D, +[](GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLint width, GLint height) { glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height); })
QF_GL_FUNCTION(JSB_glCreateProgram, +[]() -> GLuint { return recorded(ObjectKind::Program, glCreateProgram()); })
QF_GL_FUNCTION(JSB_glCreateShader, +[](GLenum type) -> GLuint { return recorded(ObjectKind::Shader, glCreateShader(type)); })
QF_GL_FUNCTION(JSB_glCullFace, +[](GLenum mode) { glCullFace(mode); })
QF_GL_FUNCTION(JSB_glDeleteProgram, +[](ScriptOwned<ObjectKind::Program> program) {
    // The record goes together with the object, since OpenGL ES may hand a deleted name out again
    // and an old record would then claim an object the script did not make. ScriptOwned in the
    // parameter ties the call to names recorded by JSB_glCreateProgram.
    dropScriptObjectName(ObjectKind::Program, program);
    // A program that is in use is only flagged here and goes away once another one is used; the
    // record is gone in either case.
    glDeleteProgram(program);
})
QF_GL_FUNCTION(JSB_glDeleteShader, +[](ScriptOwned<ObjectKind::Shader> shader) {
    // Drops the record that JSB_glCreateShader made. OpenGL ES keeps a shader that is still
    // attached until it is detached or its program goes, so a script may delete its shaders right
    // after linking.
    dropScriptObjectName(ObjectKind::Shader, shader);
    glDeleteShader(shader);
})
QF_GL_FUNCTION(JSB_glDepthFunc, +[](GLenum func) { glDepthFunc(func); })
QF_GL_FUNCTION(JSB_glDepthMask, +[](GLboolean flag) { glDepthMask(flag); })
QF_GL_FUNCTION(JSB_glDepthRangef, +[](GLfloat zNear, GLfloat zFar) { glDepthRangef(zNear, zFar); })
QF_GL_FUNCTION(JSB_glDetachShader, +[](ProgramName program, ShaderName shader) { glDetachShader(program, shader); })
QF_GL_FUNCTION(JSB_glDisable, +[](GLenum cap) { glDisable(cap); })
QF_GL_FUNCTION(JSB_glDisableVertexAttribArray, +[](GLuint index) { glDisableVertexAttribArray(index); })
// Every vertex read must lie in the arrays' buffers, and a program must be in use: a count far
// past the buffers would read out of bounds, or spend seconds drawing what is not there. OpenGL ES
// itself refuses negative values.
QF_GL_FUNCTION(JSB_glDrawArrays, +[](GLenum mode, GLint first, GLint count) {
    // Filled by vertexArraysHold when it returns false, and read only then, by the report.
    ShortVertexArray shortArray;
    // The check runs only for a draw that has vertices: a count of 0 or a negative value skips it
    // and goes straight to OpenGL ES. The last vertex is computed in 64 bits, so first 2 and count
    // 4 ask for vertex 5, and two large values cannot wrap round to a small index that would pass.
    if (first >= 0 && count > 0 && !vertexArraysHold(int64_t(first) + count - 1, &shortArray)) {
        reportShortVertexArray(QF_GL_SITE(JSB_glDrawArrays), first, count, shortArray);
        // Used instead of refused() because the message has been printed already, with the
        // attribute and buffer that were at fault.
        return failedAsReported();
    }
    glDrawArrays(mode, first, count);
    return accepted();
})
// The indices are the script's own array: a bound element buffer would make OpenGL ES take the
// array's address as an offset into that buffer, so it is unbound around the call.
QF_GL_FUNCTION(JSB_glDrawElements, +[](GLenum mode, GLint count, GLenum type, TypedArray indices) {
    // Zero stands for a type that cannot be an index type; the test below has to catch it, as any
    // array would be long enough for indices of no bytes.
    const uint32_t indexBytes = indexByteCount(type);
    // The array must cover count indices: 6 indices of two bytes need 12 bytes. A negative count
    // is raised to 0 first, because converted to an unsigned value it would become a huge number;
    // the call then goes ahead and OpenGL ES reports the bad count. The product is taken in 64
    // bits, so a large count cannot wrap to a small size.
    if (indexBytes == 0 || !holds(indices, static_cast<uint64_t>(count > 0 ? count : 0) * indexBytes)) {
        return refused();
    }
    // The binding is asked from OpenGL ES itself, so it is right whoever bound the buffer last. It
    // stays 0 when nothing is bound, and both bind calls are then skipped.
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    if (elementBuffer != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // count is passed as the script gave it. Indices in client memory are read before the call
    // returns, so neither the array nor the unbound state is needed afterwards.
    glDrawElements(mode, count, type, indices.bytes);
    // Puts the script's buffer back, so that a following bufferData or bufferSubData on the
    // element target still reaches the buffer the script bound.
    if (elementBuffer != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
    }
    return accepted();
})
QF_GL_FUNCTION(JSB_glEnable, +[](GLenum cap) { glEnable(cap); })
QF_GL_FUNCTION(JSB_glEnableVertexAttribArray, +[](GLuint index) { glEnableVertexAttribArray(index); })
QF_GL_FUNCTION(JSB_glFinish, +[]() { glFinish(); })
QF_GL_FUNCTION(JSB_glFlush, +[]() { glFlush(); })
QF_GL_FUNCTION(JSB_glFramebufferRenderbuffer, +[](GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                                 LiveOrZero<ObjectKind::Renderbuffer> renderbuffer) {
    // Zero detaches whatever is at the attachment point.
    glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
})
QF_GL_FUNCTION(JSB_glFramebufferTexture2D, +[](GLenum target, GLenum attachment, GLenum textarget,
                                              LiveOrZero<ObjectKind::Texture> texture, GLint level) {
    // With texture 0 this detaches the image at the attachment point. After either form a script
    // should ask checkFramebufferStatus, since attaching alone does not make the framebuffer
    // complete.
    glFramebufferTexture2D(target, attachment, textarget, texture, level);
})
QF_GL_FUNCTION(JSB_glFrontFace, +[](GLenum mode) { glFrontFace(mode); })
QF_GL_FUNCTION(JSB_glGenerateMipmap, +[](GLenum target) { glGenerateMipmap(target); })
QF_GL_FUNCTION(JSB_glGetAttribLocation, +[](ProgramName program, std::string name) -> GLint {
    // The result stays signed because OpenGL ES answers -1 for a name that is no active attribute,
    // and also when the program has not been linked.
    return glGetAttribLocation(program, name.c_str());
})
QF_GL_FUNCTION(JSB_glGetError, +[]() -> GLuint { return glGetError(); })
QF_GL_FUNCTION(JSB_glGetUniformLocation, +[](ProgramName program, std::string name) -> GLint {
    // A uniform the compiler removed as unused gives -1 as well; the uniform setters silently
    // ignore location -1, so a script can pass the result on without testing it.
    return glGetUniformLocation(program, name.c_str());
})
QF_GL_FUNCTION(JSB_glHint, +[](GLenum target, GLenum mode) { glHint(target, mode); })
QF_GL_FUNCTION(JSB_glIsBuffer, +[](GLuint buffer) -> GLint { return GLint(glIsBuffer(buffer)); })
QF_GL_FUNCTION(JSB_glIsEnabled, +[](GLenum cap) -> GLint { return GLint(glIsEnabled(cap)); })
QF_GL_FUNCTION(JSB_glIsFramebuffer, +[](GLuint framebuffer) -> GLint { return GLint(glIsFramebuffer(framebuffer)); })
QF_GL_FUNCTION(JSB_glIsProgram, +[](GLuint program) -> GLint { return GLint(glIsProgram(program)); })
QF_GL_FUNCTION(JSB_glIsRenderbuffer, +[](GLuint renderbuffer) -> GLint { return GLint(glIsRenderbuffer(renderbuffer)); })
QF_GL_FUNCTION(JSB_glIsShader, +[](GLuint shader) -> GLint { return GLint(glIsShader(shader)); })
QF_GL_FUNCTION(JSB_glIsTexture, +[](GLuint texture) -> GLint { return GLint(glIsTexture(texture)); })
QF_GL_FUNCTION(JSB_glLineWidth, +[](GLfloat width) { glLineWidth(width); })
QF_GL_FUNCTION(JSB_glLinkProgram, +[](ProgramName program) { glLinkProgram(program); })
// Row lengths and skips of extensions would make the transfers read past the sizes checked below.
QF_GL_FUNCTION(JSB_glPixelStorei, +[](GLenum pname, GLint param) {
    // Zero is let through since it is the default of these settings and moves nothing, which
    // allows a script to reset them. Other parameters, such as the pack and unpack alignment, go
    // to OpenGL ES unchecked.
    if (movesPixelRows(pname) && param != 0) {
        return refused();
    }
    glPixelStorei(pname, param);
    return accepted();
})
QF_GL_FUNCTION(JSB_glPolygonOffset, +[](GLfloat factor, GLfloat units) { glPolygonOffset(factor, units); })
QF_GL_FUNCTION(JSB_glReadPixels,
               +[](GLint x, GLint y, GLint width, GLint height, GLenum format, GLenum type, TypedArray pixels) {
                   // This call writes into the script's array, so a size that is too small would
                   // overwrite memory behind it instead of merely reading strange pixels.
                   if (!holdsImage(PixelTransfer::Pack, pixels, width, height, format, type)) {
                       return refused();
                   }
                   // Pixels outside the framebuffer are left undefined by OpenGL ES; x and y
                   // therefore take no part in the size check.
                   glReadPixels(x, y, width, height, format, type, pixels.bytes);
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glReleaseShaderCompiler, +[]() { glReleaseShaderCompiler(); })
QF_GL_FUNCTION(JSB_glRenderbufferStorage, +[](GLenum target, GLuint internalformat, GLint width, GLint height) { glRenderbufferStorage(target, internalformat, width, height); })
QF_GL_FUNCTION(JSB_glSampleCoverage, +[](GLfloat value, GLboolean invert) { glSampleCoverage(value, invert); })
QF_GL_FUNCTION(JSB_glScissor, +[](GLint x, GLint y, GLint width, GLint height) { glScissor(x, y, width, height); })
QF_GL_FUNCTION(JSB_glStencilFunc, +[](GLenum func, GLint ref, GLuint mask) { glStencilFunc(func, ref, mask); })
QF_GL_FUNCTION(JSB_glStencilFuncSeparate, +[](GLenum face, GLenum func, GLint ref, GLuint mask) { glStencilFuncSeparate(face, func, ref, mask); })
QF_GL_FUNCTION(JSB_glStencilMask, +[](GLuint mask) { glStencilMask(mask); })
QF_GL_FUNCTION(JSB_glStencilMaskSeparate, +[](GLenum face, GLuint mask) { glStencilMaskSeparate(face, mask); })
QF_GL_FUNCTION(JSB_glStencilOp, +[](GLuint fail, GLuint zfail, GLuint zpass) { glStencilOp(fail, zfail, zpass); })
QF_GL_FUNCTION(JSB_glStencilOpSeparate, +[](GLenum face, GLuint fail, GLuint zfail, GLuint zpass) { glStencilOpSeparate(face, fail, zfail, zpass); })
QF_GL_FUNCTION(JSB_glTexImage2D,
               +[](GLenum target, GLint level, GLint internalformat, GLint width, GLint height, GLint border,
                   GLenum format, GLenum type, TypedArray pixels) {
                   // The bytes needed follow from format and type, which describe the array;
                   // internalformat describes the texture's own storage and is left to OpenGL ES,
                   // as are level and border.
                   if (!holdsImage(PixelTransfer::Unpack, pixels, width, height, format, type)) {
                       return refused();
                   }
                   // OpenGL ES copies the pixels before it returns, so the script may change or
                   // drop the array afterwards.
                   glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels.bytes);
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glTexParameterf, +[](GLenum target, GLenum pname, GLfloat param) { glTexParameterf(target, pname, param); })
QF_GL_FUNCTION(JSB_glTexParameteri, +[](GLenum target, GLenum pname, GLint param) { glTexParameteri(target, pname, param); })
QF_GL_FUNCTION(JSB_glTexSubImage2D,
               +[](GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint width, GLint height, GLenum format,
                   GLenum type, TypedArray pixels) {
                   // width and height are those of the patch, not of the texture: a 4 by 4 patch
                   // in a large texture needs data for 16 pixels only. Whether the patch lies
                   // inside the texture is checked by OpenGL ES.
                   if (!holdsImage(PixelTransfer::Unpack, pixels, width, height, format, type)) {
                       return refused();
                   }
                   glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels.bytes);
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glUniform1f, +[](GLint location, GLfloat x) { glUniform1f(location, x); })
QF_GL_FUNCTION(JSB_glUniform1fv, +[](GLint location, FloatList values) { glUniform1fv(location, values.count(), values.values()); })
QF_GL_FUNCTION(JSB_glUniform1i, +[](GLint location, GLint x) { glUniform1i(location, x); })
QF_GL_FUNCTION(JSB_glUniform1iv, +[](GLint location, IntList values) { glUniform1iv(location, values.count(), values.values()); })
QF_GL_FUNCTION(JSB_glUniform2f, +[](GLint location, GLfloat x, GLfloat y) { glUniform2f(location, x, y); })
QF_GL_FUNCTION(JSB_glUniform2fv, +[](GLint location, FloatList values) { glUniform2fv(location, values.count() / 2, values.values()); })
QF_GL_FUNCTION(JSB_glUniform2i, +[](GLint location, GLint x, GLint y) { glUniform2i(location, x, y); })
QF_GL_FUNCTION(JSB_glUniform2iv, +[](GLint location, IntList values) { glUniform2iv(location, values.count() / 2, values.values()); })
QF_GL_FUNCTION(JSB_glUniform3f, +[](GLint location, GLfloat x, GLfloat y, GLfloat z) { glUniform3f(location, x, y, z); })
QF_GL_FUNCTION(JSB_glUniform3fv, +[](GLint location, FloatList values) { glUniform3fv(location, values.count() / 3, values.values()); })
QF_GL_FUNCTION(JSB_glUniform3i, +[](GLint location, GLint x, GLint y, GLint z) { glUniform3i(location, x, y, z); })
QF_GL_FUNCTION(JSB_glUniform3iv, +[](GLint location, IntList values) { glUniform3iv(location, values.count() / 3, values.values()); })
QF_GL_FUNCTION(JSB_glUniform4f, +[](GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { glUniform4f(location, x, y, z, w); })
QF_GL_FUNCTION(JSB_glUniform4fv, +[](GLint location, FloatList values) { glUniform4fv(location, values.count() / 4, values.values()); })
QF_GL_FUNCTION(JSB_glUniform4i, +[](GLint location, GLint x, GLint y, GLint z, GLint w) { glUniform4i(location, x, y, z, w); })
QF_GL_FUNCTION(JSB_glUniform4iv, +[](GLint location, IntList values) { glUniform4iv(location, values.count() / 4, values.values()); })
QF_GL_FUNCTION(JSB_glUniformMatrix2fv, +[](GLint location, GLboolean transpose, FloatList values) {
    // The number of matrices comes from the array, four floats each, and the integer division
    // drops an incomplete one: 10 floats set two matrices and the last two floats are ignored, 3
    // floats set none. The vector setters above count in the same way, so no call reads past the
    // array. OpenGL ES 2.0 accepts only false for transpose.
    glUniformMatrix2fv(location, values.count() / 4, transpose, values.values());
})
QF_GL_FUNCTION(JSB_glUniformMatrix3fv, +[](GLint location, GLboolean transpose, FloatList values) {
    // Nine floats to a matrix, packed without padding: 20 floats give two matrices and leave two
    // floats over.
    glUniformMatrix3fv(location, values.count() / 9, transpose, values.values());
})
QF_GL_FUNCTION(JSB_glUniformMatrix4fv, +[](GLint location, GLboolean transpose, FloatList values) {
    // Sixteen floats to a matrix: 40 floats give two and leave eight unused.
    glUniformMatrix4fv(location, values.count() / 16, transpose, values.values());
})
QF_GL_FUNCTION(JSB_glUseProgram, +[](LiveOrZero<ObjectKind::Program> program) { glUseProgram(program); })
QF_GL_FUNCTION(JSB_glValidateProgram, +[](ProgramName program) { glValidateProgram(program); })
QF_GL_FUNCTION(JSB_glVertexAttrib1f, +[](GLuint index, GLfloat x) { glVertexAttrib1f(index, x); })
QF_GL_FUNCTION(JSB_glVertexAttrib1fv, +[](GLuint index, FloatList values) {
    // Unlike the uniform setters, the glVertexAttrib*v calls take no count and read a fixed number
    // of floats, so an array that is too short has to be stopped here; surplus floats are ignored.
    if (values.count() < 1) {
        return refused();
    }
    // Sets the constant value of the attribute, which a draw uses while the attribute's array is
    // disabled. The components not given become 0, 0 and 1.
    glVertexAttrib1fv(index, values.values());
    return accepted();
})
QF_GL_FUNCTION(JSB_glVertexAttrib2f, +[](GLuint index, GLfloat x, GLfloat y) { glVertexAttrib2f(index, x, y); })
QF_GL_FUNCTION(JSB_glVertexAttrib2fv, +[](GLuint index, FloatList values) {
    // Reads two floats; OpenGL ES fills z with 0 and w with 1.
    if (values.count() < 2) {
        return refused();
    }
    glVertexAttrib2fv(index, values.values());
    return accepted();
})
QF_GL_FUNCTION(JSB_glVertexAttrib3f, +[](GLuint index, GLfloat x, GLfloat y, GLfloat z) { glVertexAttrib3f(index, x, y, z); })
QF_GL_FUNCTION(JSB_glVertexAttrib3fv, +[](GLuint index, FloatList values) {
    // Reads three floats, and w becomes 1. An array of two is refused rather than filled up.
    if (values.count() < 3) {
        return refused();
    }
    glVertexAttrib3fv(index, values.values());
    return accepted();
})
QF_GL_FUNCTION(JSB_glVertexAttrib4f, +[](GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { glVertexAttrib4f(index, x, y, z, w); })
QF_GL_FUNCTION(JSB_glVertexAttrib4fv, +[](GLuint index, FloatList values) {
    // All four components come from the array here, so nothing is filled in.
    if (values.count() < 4) {
        return refused();
    }
    glVertexAttrib4fv(index, values.values());
    return accepted();
})
// Without a bound array buffer OpenGL ES would take the offset as an address in client memory.
QF_GL_FUNCTION(JSB_glVertexAttribPointer,
               +[](GLuint index, GLint size, GLenum type, GLboolean normalized, GLint stride, GLint offset) {
                   // Starts at 0 so that a query which writes nothing counts as no buffer bound
                   // and leads to the refusal.
                   GLint arrayBuffer = 0;
                   // OpenGL ES stores the buffer bound at this moment together with the pointer. A
                   // script therefore binds the buffer first, and binding another one later does
                   // not change this attribute.
                   glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
                   if (arrayBuffer == 0) {
                       return refused();
                   }
                   // The last argument is a byte offset dressed as a pointer: 12 means the data
                   // starts 12 bytes into the buffer. Going through intptr_t first widens the
                   // 32-bit value to pointer size. Size, type and stride are checked by OpenGL ES,
                   // and whether the buffer is long enough is left to the draw.
                   glVertexAttribPointer(index, size, type, normalized, stride,
                                         reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
                   return accepted();
               })
QF_GL_FUNCTION(JSB_glViewport, +[](GLint x, GLint y, GLint width, GLint height) { glViewport(x, y, width, height); })

// In the byte order of the body names.
const FunctionEntry kForwardingFunctions[] = {
    {"activeTexture", "JSB_glActiveTexture", SE_CALLBACK(JSB_glActiveTexture)},
    {"_attachShader", "JSB_glAttachShader", SE_CALLBACK(JSB_glAttachShader)},
    {"_bindAttribLocation", "JSB_glBindAttribLocation", SE_CALLBACK(JSB_glBindAttribLocation)},
    {"_bindBuffer", "JSB_glBindBuffer", SE_CALLBACK(JSB_glBindBuffer)},
    {"_bindFramebuffer", "JSB_glBindFramebuffer", SE_CALLBACK(JSB_glBindFramebuffer)},
    {"_bindRenderbuffer", "JSB_glBindRenderbuffer", SE_CALLBACK(JSB_glBindRenderbuffer)},
    {"_bindTexture", "JSB_glBindTexture", SE_CALLBACK(JSB_glBindTexture)},
    {"blendColor", "JSB_glBlendColor", SE_CALLBACK(JSB_glBlendColor)},
    {"blendEquation", "JSB_glBlendEquation", SE_CALLBACK(JSB_glBlendEquation)},
    {"blendEquationSeparate", "JSB_glBlendEquationSeparate", SE_CALLBACK(JSB_glBlendEquationSeparate)},
    {"blendFunc", "JSB_glBlendFunc", SE_CALLBACK(JSB_glBlendFunc)},
    {"blendFuncSeparate", "JSB_glBlendFuncSeparate", SE_CALLBACK(JSB_glBlendFuncSeparate)},
    {"bufferData", "JSB_glBufferData", SE_CALLBACK(JSB_glBufferData)},
    {"bufferSubData", "JSB_glBufferSubData", SE_CALLBACK(JSB_glBufferSubData)},
    {"checkFramebufferStatus", "JSB_glCheckFramebufferStatus", SE_CALLBACK(JSB_glCheckFramebufferStatus)},
    {"clear", "JSB_glClear", SE_CALLBACK(JSB_glClear)},
    {"clearColor", "JSB_glClearColor", SE_CALLBACK(JSB_glClearColor)},
    {"clearDepthf", "JSB_glClearDepthf", SE_CALLBACK(JSB_glClearDepthf)},
    {"clearStencil", "JSB_glClearStencil", SE_CALLBACK(JSB_glClearStencil)},
    {"colorMask", "JSB_glColorMask", SE_CALLBACK(JSB_glColorMask)},
    {"_compileShader", "JSB_glCompileShader", SE_CALLBACK(JSB_glCompileShader)},
    {"compressedTexImage2D", "JSB_glCompressedTexImage2D", SE_CALLBACK(JSB_glCompressedTexImage2D)},
    {"compressedTexSubImage2D", "JSB_glCompressedTexSubImage2D", SE_CALLBACK(JSB_glCompressedTexSubImage2D)},
    {"copyTexImage2D", "JSB_glCopyTexImage2D", SE_CALLBACK(JSB_glCopyTexImage2D)},
    {"copyTexSubImage2D", "JSB_glCopyTexSubImage2D", SE_CALLBACK(JSB_glCopyTexSubImage2D)},
    {"_createProgram", "JSB_glCreateProgram", SE_CALLBACK(JSB_glCreateProgram)},
    {"_createShader", "JSB_glCreateShader", SE_CALLBACK(JSB_glCreateShader)},
    {"cullFace", "JSB_glCullFace", SE_CALLBACK(JSB_glCullFace)},
    {"_deleteProgram", "JSB_glDeleteProgram", SE_CALLBACK(JSB_glDeleteProgram)},
    {"_deleteShader", "JSB_glDeleteShader", SE_CALLBACK(JSB_glDeleteShader)},
    {"depthFunc", "JSB_glDepthFunc", SE_CALLBACK(JSB_glDepthFunc)},
    {"depthMask", "JSB_glDepthMask", SE_CALLBACK(JSB_glDepthMask)},
    {"depthRangef", "JSB_glDepthRangef", SE_CALLBACK(JSB_glDepthRangef)},
    {"detachShader", "JSB_glDetachShader", SE_CALLBACK(JSB_glDetachShader)},
    {"disable", "JSB_glDisable", SE_CALLBACK(JSB_glDisable)},
    {"disableVertexAttribArray", "JSB_glDisableVertexAttribArray", SE_CALLBACK(JSB_glDisableVertexAttribArray)},
    {"drawArrays", "JSB_glDrawArrays", SE_CALLBACK(JSB_glDrawArrays)},
    {"drawElements", "JSB_glDrawElements", SE_CALLBACK(JSB_glDrawElements)},
    {"enable", "JSB_glEnable", SE_CALLBACK(JSB_glEnable)},
    {"enableVertexAttribArray", "JSB_glEnableVertexAttribArray", SE_CALLBACK(JSB_glEnableVertexAttribArray)},
    {"finish", "JSB_glFinish", SE_CALLBACK(JSB_glFinish)},
    {"flush", "JSB_glFlush", SE_CALLBACK(JSB_glFlush)},
    {"framebufferRenderbuffer", "JSB_glFramebufferRenderbuffer", SE_CALLBACK(JSB_glFramebufferRenderbuffer)},
    {"framebufferTexture2D", "JSB_glFramebufferTexture2D", SE_CALLBACK(JSB_glFramebufferTexture2D)},
    {"frontFace", "JSB_glFrontFace", SE_CALLBACK(JSB_glFrontFace)},
    {"generateMipmap", "JSB_glGenerateMipmap", SE_CALLBACK(JSB_glGenerateMipmap)},
    {"_getAttribLocation", "JSB_glGetAttribLocation", SE_CALLBACK(JSB_glGetAttribLocation)},
    {"getError", "JSB_glGetError", SE_CALLBACK(JSB_glGetError)},
    {"_getUniformLocation", "JSB_glGetUniformLocation", SE_CALLBACK(JSB_glGetUniformLocation)},
    {"hint", "JSB_glHint", SE_CALLBACK(JSB_glHint)},
    {"isBuffer", "JSB_glIsBuffer", SE_CALLBACK(JSB_glIsBuffer)},
    {"isEnabled", "JSB_glIsEnabled", SE_CALLBACK(JSB_glIsEnabled)},
    {"isFramebuffer", "JSB_glIsFramebuffer", SE_CALLBACK(JSB_glIsFramebuffer)},
    {"isProgram", "JSB_glIsProgram", SE_CALLBACK(JSB_glIsProgram)},
    {"isRenderbuffer", "JSB_glIsRenderbuffer", SE_CALLBACK(JSB_glIsRenderbuffer)},
    {"isShader", "JSB_glIsShader", SE_CALLBACK(JSB_glIsShader)},
    {"isTexture", "JSB_glIsTexture", SE_CALLBACK(JSB_glIsTexture)},
    {"lineWidth", "JSB_glLineWidth", SE_CALLBACK(JSB_glLineWidth)},
    {"_linkProgram", "JSB_glLinkProgram", SE_CALLBACK(JSB_glLinkProgram)},
    {"pixelStorei", "JSB_glPixelStorei", SE_CALLBACK(JSB_glPixelStorei)},
    {"polygonOffset", "JSB_glPolygonOffset", SE_CALLBACK(JSB_glPolygonOffset)},
    {"readPixels", "JSB_glReadPixels", SE_CALLBACK(JSB_glReadPixels)},
    {"releaseShaderCompiler", "JSB_glReleaseShaderCompiler", SE_CALLBACK(JSB_glReleaseShaderCompiler)},
    {"renderbufferStorage", "JSB_glRenderbufferStorage", SE_CALLBACK(JSB_glRenderbufferStorage)},
    {"sampleCoverage", "JSB_glSampleCoverage", SE_CALLBACK(JSB_glSampleCoverage)},
    {"scissor", "JSB_glScissor", SE_CALLBACK(JSB_glScissor)},
    {"stencilFunc", "JSB_glStencilFunc", SE_CALLBACK(JSB_glStencilFunc)},
    {"stencilFuncSeparate", "JSB_glStencilFuncSeparate", SE_CALLBACK(JSB_glStencilFuncSeparate)},
    {"stencilMask", "JSB_glStencilMask", SE_CALLBACK(JSB_glStencilMask)},
    {"stencilMaskSeparate", "JSB_glStencilMaskSeparate", SE_CALLBACK(JSB_glStencilMaskSeparate)},
    {"stencilOp", "JSB_glStencilOp", SE_CALLBACK(JSB_glStencilOp)},
    {"stencilOpSeparate", "JSB_glStencilOpSeparate", SE_CALLBACK(JSB_glStencilOpSeparate)},
    {"_texImage2D", "JSB_glTexImage2D", SE_CALLBACK(JSB_glTexImage2D)},
    {"texParameterf", "JSB_glTexParameterf", SE_CALLBACK(JSB_glTexParameterf)},
    {"texParameteri", "JSB_glTexParameteri", SE_CALLBACK(JSB_glTexParameteri)},
    {"_texSubImage2D", "JSB_glTexSubImage2D", SE_CALLBACK(JSB_glTexSubImage2D)},
    {"uniform1f", "JSB_glUniform1f", SE_CALLBACK(JSB_glUniform1f)},
    {"uniform1fv", "JSB_glUniform1fv", SE_CALLBACK(JSB_glUniform1fv)},
    {"uniform1i", "JSB_glUniform1i", SE_CALLBACK(JSB_glUniform1i)},
    {"uniform1iv", "JSB_glUniform1iv", SE_CALLBACK(JSB_glUniform1iv)},
    {"uniform2f", "JSB_glUniform2f", SE_CALLBACK(JSB_glUniform2f)},
    {"uniform2fv", "JSB_glUniform2fv", SE_CALLBACK(JSB_glUniform2fv)},
    {"uniform2i", "JSB_glUniform2i", SE_CALLBACK(JSB_glUniform2i)},
    {"uniform2iv", "JSB_glUniform2iv", SE_CALLBACK(JSB_glUniform2iv)},
    {"uniform3f", "JSB_glUniform3f", SE_CALLBACK(JSB_glUniform3f)},
    {"uniform3fv", "JSB_glUniform3fv", SE_CALLBACK(JSB_glUniform3fv)},
    {"uniform3i", "JSB_glUniform3i", SE_CALLBACK(JSB_glUniform3i)},
    {"uniform3iv", "JSB_glUniform3iv", SE_CALLBACK(JSB_glUniform3iv)},
    {"uniform4f", "JSB_glUniform4f", SE_CALLBACK(JSB_glUniform4f)},
    {"uniform4fv", "JSB_glUniform4fv", SE_CALLBACK(JSB_glUniform4fv)},
    {"uniform4i", "JSB_glUniform4i", SE_CALLBACK(JSB_glUniform4i)},
    {"uniform4iv", "JSB_glUniform4iv", SE_CALLBACK(JSB_glUniform4iv)},
    {"uniformMatrix2fv", "JSB_glUniformMatrix2fv", SE_CALLBACK(JSB_glUniformMatrix2fv)},
    {"uniformMatrix3fv", "JSB_glUniformMatrix3fv", SE_CALLBACK(JSB_glUniformMatrix3fv)},
    {"uniformMatrix4fv", "JSB_glUniformMatrix4fv", SE_CALLBACK(JSB_glUniformMatrix4fv)},
    {"_useProgram", "JSB_glUseProgram", SE_CALLBACK(JSB_glUseProgram)},
    {"_validateProgram", "JSB_glValidateProgram", SE_CALLBACK(JSB_glValidateProgram)},
    {"vertexAttrib1f", "JSB_glVertexAttrib1f", SE_CALLBACK(JSB_glVertexAttrib1f)},
    {"vertexAttrib1fv", "JSB_glVertexAttrib1fv", SE_CALLBACK(JSB_glVertexAttrib1fv)},
    {"vertexAttrib2f", "JSB_glVertexAttrib2f", SE_CALLBACK(JSB_glVertexAttrib2f)},
    {"vertexAttrib2fv", "JSB_glVertexAttrib2fv", SE_CALLBACK(JSB_glVertexAttrib2fv)},
    {"vertexAttrib3f", "JSB_glVertexAttrib3f", SE_CALLBACK(JSB_glVertexAttrib3f)},
    {"vertexAttrib3fv", "JSB_glVertexAttrib3fv", SE_CALLBACK(JSB_glVertexAttrib3fv)},
    {"vertexAttrib4f", "JSB_glVertexAttrib4f", SE_CALLBACK(JSB_glVertexAttrib4f)},
    {"vertexAttrib4fv", "JSB_glVertexAttrib4fv", SE_CALLBACK(JSB_glVertexAttrib4fv)},
    {"vertexAttribPointer", "JSB_glVertexAttribPointer", SE_CALLBACK(JSB_glVertexAttribPointer)},
    {"viewport", "JSB_glViewport", SE_CALLBACK(JSB_glViewport)},
};

} // namespace

// Hands out a view of the static table above, which lives as long as the program, so callers may
// keep pointers to its entries; registerGLBindings does so while it sorts them.
FunctionTable forwardingFunctions()
{
    // The count is derived from the array, so a new function needs only its body and its row in
    // the table.
    return {kForwardingFunctions, sizeof kForwardingFunctions / sizeof kForwardingFunctions[0]};
}

} // namespace jsb::gl
