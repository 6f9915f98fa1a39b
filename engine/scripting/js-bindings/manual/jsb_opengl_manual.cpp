// The functions of `gl` that make and delete object names one at a time, hand shader source to
// OpenGL ES and read state back into script values; and the registration of the whole object.
// Every buffer a query fills is sized by what OpenGL ES reports and allocated without throwing; a
// failed allocation gives an empty result and no GL call writes through it.

#include "scripting/js-bindings/manual/GLArguments.h"
#include "scripting/js-bindings/manual/GLObjectNames.h"
#include "scripting/js-bindings/manual/jsb_opengl.h"
#include "scripting/js-bindings/manual/jsb_opengl_node.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace jsb::gl {

namespace {

// Room for the widest value a parameter query of an extension may write (a colour, a matrix).
constexpr size_t kQueryValues = 16;

// Allocates one element more than asked for, all zero. Text therefore ends in a terminator even if
// OpenGL ES fills the whole size it was told, and a count of 0 or below still gives one valid
// element: 3 gives four elements, -1 gives one. The pointer is null when memory runs out, so
// callers test it before use.
template <typename T>
std::unique_ptr<T[]> zeroedArray(GLint count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    return std::unique_ptr<T[]>(new (std::nothrow) T[size + 1]());
}

// Shared by the four create functions, which pass the matching glGen call; kind and call must
// belong together, because the name is recorded under that kind.
GLuint generated(ObjectKind kind, void (*generate)(GLsizei, GLuint*))
{
    // If OpenGL ES generates nothing, the name stays 0 and the script receives 0.
    GLuint name = 0;
    generate(1, &name);
    recordScriptObjectName(kind, name);
    return name;
}

// The counterpart of generated(). The kind is deduced from the argument's type, so the record
// dropped is of the same kind as the name passed in; the caller only has to choose the matching
// glDelete call.
template <ObjectKind kind>
void deleted(ScriptOwned<kind> name, void (*remove)(GLsizei, const GLuint*))
{
    // The name leaves the record along with the object, as OpenGL ES is free to reuse it for the
    // next object generated.
    dropScriptObjectName(kind, name);
    const GLuint names[] = {name};
    remove(1, names);
}

// The text of length bytes (terminator included) that fetch writes; empty when there is none.
template <typename Fetch>
Result textResult(GLint length, Fetch fetch)
{
    // OpenGL ES reports length 0 when there is no log or source at all; a failed length query
    // leaves the callers' 0 in place and ends here too.
    if (length <= 0) {
        return accepted(se::Value(""));
    }
    std::unique_ptr<char[]> text = zeroedArray<char>(length);
    if (!text) {
        return accepted(se::Value(""));
    }
    // A log "ok" has length 3 with its terminator: the buffer is four bytes long and fetch may
    // write three of them.
    fetch(length, text.get());
    return accepted(se::Value(std::string(text.get())));
}

using GetActive = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);

// Describes one active attribute or uniform as a plain object with size, type and name. The caller
// passes the length query that belongs to its getter, so that the longest name in the program
// fits.
Result activeVariable(GLuint program, GLuint index, GLenum maxLengthQuery, GetActive getActive)
{
    GLint maxLength = 0;
    glGetProgramiv(program, maxLengthQuery, &maxLength);
    std::unique_ptr<char[]> name = zeroedArray<char>(maxLength);
    // These start values are what the script sees if OpenGL ES rejects the index or the name
    // buffer could not be allocated: size -1, type -1 and an empty name, not an exception.
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    if (name) {
        getActive(program, index, std::max(maxLength, 0), nullptr, &size, &type, name.get());
    }
    const se::HandleObject record(se::Object::createPlainObject());
    if (record.isEmpty()) {
        return refused();
    }
    record->setProperty("size", se::Value(size));
    // The conversion to a signed number turns the unset type back into -1 and leaves the real type
    // constants unchanged.
    record->setProperty("type", se::Value(static_cast<int32_t>(type)));
    record->setProperty("name", se::Value(std::string(name ? name.get() : "")));
    return accepted(se::Value(record.get()));
}

// The names separated by spaces or commas; the character after a separator always starts the next
// name, so two separators in a row leave the second at the front of that name.
std::vector<std::string> extensionNames(const char* extensions)
{
    // glGetString may return null, for example without a current context. The text is then empty
    // and the result is a list with one empty name.
    const std::string text = extensions ? extensions : "";
    std::vector<std::string> names;
    size_t start = 0;
    // Runs one step past the last character, so that the end of the text closes the last name as a
    // separator would. The end is tested first, before text[i] is looked at.
    for (size_t i = 0; i <= text.size();) {
        if (i == text.size() || text[i] == ' ' || text[i] == ',') {
            names.push_back(text.substr(start, i - start));
            start = i + 1;
            // Steps over the separator and the character after it. With "a b" the space at 1 ends
            // "a", start becomes 2 and i becomes 3, the end, which yields "b". With a separator
            // last, i passes the end and no empty name is added.
            i += 2;
        } else {
            ++i;
        }
    }
    return names;
}

// Ties a uniform type to the typed array it is returned in and the number of four-byte elements
// one value has, so a 3 by 3 matrix has 9.
struct UniformValueKind {
    GLenum type;
    se::Object::TypedArrayType arrayType;
    GLint elements;
};

// Types that are not listed, such as booleans and samplers, make uniformValue report an error.
const UniformValueKind kUniformValueKinds[] = {
    {GL_FLOAT, se::Object::TypedArrayType::FLOAT32, 1},
    {GL_FLOAT_VEC2, se::Object::TypedArrayType::FLOAT32, 2},
    {GL_FLOAT_VEC3, se::Object::TypedArrayType::FLOAT32, 3},
    {GL_FLOAT_VEC4, se::Object::TypedArrayType::FLOAT32, 4},
    {GL_FLOAT_MAT2, se::Object::TypedArrayType::FLOAT32, 4},
    {GL_FLOAT_MAT3, se::Object::TypedArrayType::FLOAT32, 9},
    {GL_FLOAT_MAT4, se::Object::TypedArrayType::FLOAT32, 16},
    {GL_INT, se::Object::TypedArrayType::INT32, 1},
    {GL_INT_VEC2, se::Object::TypedArrayType::INT32, 2},
    {GL_INT_VEC3, se::Object::TypedArrayType::INT32, 3},
    {GL_INT_VEC4, se::Object::TypedArrayType::INT32, 4},
};

// The type of the active uniform whose first element sits at location; -1 when none does.
GLint uniformTypeAt(GLuint program, GLint location)
{
    // Both stay 0 if the queries fail; the loop then does not run and the result is -1.
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::unique_ptr<char[]> name = zeroedArray<char>(maxLength);
    if (!name) {
        return -1;
    }
    for (GLint index = 0; index < count; ++index) {
        GLint size = -1;
        GLenum type = static_cast<GLenum>(-1);
        // Clears the name of the previous round, so a call that writes nothing is not matched
        // under the old name.
        name[0] = '\0';
        glGetActiveUniform(program, static_cast<GLuint>(index), std::max(maxLength, 0), nullptr, &size, &type,
                           name.get());
        // OpenGL ES offers no query from a location to a type, hence the search by name. The name
        // of an array leads to its first element, so the location of a later element, say a[2],
        // matches nothing.
        if (glGetUniformLocation(program, name.get()) == location) {
            return static_cast<GLint>(type);
        }
    }
    return -1;
}

// Reads one uniform value into a typed array. The type has to be found first, because it decides
// which query to use and how many elements that query writes.
Result uniformValue(const Site& site, GLuint program, GLint location)
{
    const GLint type = uniformTypeAt(program, location);
    const UniformValueKind* kind = nullptr;
    for (const UniformValueKind& candidate : kUniformValueKinds) {
        // Compared as signed numbers because uniformTypeAt may return -1, which matches no row.
        if (static_cast<GLint>(candidate.type) == type) {
            kind = &candidate;
        }
    }
    if (!kind) {
        std::printf("[ERROR] (%s, %d): JSB_glGetUniformfv: Uniform Type (%d) not supported\n", site.file, site.line,
                    type);
        std::fflush(stdout);
        return failedAsReported();
    }
    // Floats and ints are both four bytes: one buffer serves either query.
    std::unique_ptr<GLint[]> values = zeroedArray<GLint>(kind->elements);
    if (!values) {
        return refused();
    }
    if (kind->arrayType == se::Object::TypedArrayType::FLOAT32) {
        glGetUniformfv(program, location, reinterpret_cast<GLfloat*>(values.get()));
    } else {
        glGetUniformiv(program, location, values.get());
    }
    // The length is in bytes: a GL_FLOAT_VEC3 has 3 elements and gives 12.
    const se::HandleObject array(
        se::Object::createTypedArray(kind->arrayType, values.get(), static_cast<size_t>(kind->elements) * 4));
    if (array.isEmpty()) {
        return refused();
    }
    return accepted(se::Value(array.get()));
}

// A generated name becomes an object only when it is first bound, so isTexture and its relatives
// answer 0 until then.
QF_GL_FUNCTION(JSB_glGenTextures, +[]() -> GLuint { return generated(ObjectKind::Texture, glGenTextures); })
QF_GL_FUNCTION(JSB_glGenBuffers, +[]() -> GLuint { return generated(ObjectKind::Buffer, glGenBuffers); })
QF_GL_FUNCTION(JSB_glGenRenderbuffers,
               +[]() -> GLuint { return generated(ObjectKind::Renderbuffer, glGenRenderbuffers); })
QF_GL_FUNCTION(JSB_glGenFramebuffers, +[]() -> GLuint { return generated(ObjectKind::Framebuffer, glGenFramebuffers); })

QF_GL_FUNCTION(JSB_glDeleteTextures, +[](ScriptOwned<ObjectKind::Texture> texture) { deleted(texture, glDeleteTextures); })
QF_GL_FUNCTION(JSB_glDeleteBuffers, +[](ScriptOwned<ObjectKind::Buffer> buffer) { deleted(buffer, glDeleteBuffers); })
QF_GL_FUNCTION(JSB_glDeleteRenderbuffers, +[](ScriptOwned<ObjectKind::Renderbuffer> renderbuffer) {
    // Deleting the bound renderbuffer resets the binding to 0.
    deleted(renderbuffer, glDeleteRenderbuffers);
})
QF_GL_FUNCTION(JSB_glDeleteFramebuffers, +[](ScriptOwned<ObjectKind::Framebuffer> framebuffer) {
    deleted(framebuffer, glDeleteFramebuffers);
})

QF_GL_FUNCTION(JSB_glShaderSource, +[](ShaderName shader, std::string source) {
    // The null length array tells OpenGL ES to read up to the terminator, so a source with a zero
    // character inside ends there. The text is copied, and the string may go when the body
    // returns.
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
})

QF_GL_FUNCTION(JSB_glGetShaderiv, +[](ShaderName shader, GLenum pname) -> GLint {
    // Wider than the single value returned, so that a query writing several values stays inside
    // the array. It starts as zeros, so a rejected pname yields 0.
    GLint values[kQueryValues] = {};
    glGetShaderiv(shader, pname, values);
    return values[0];
})
QF_GL_FUNCTION(JSB_glGetProgramiv, +[](ProgramName program, GLenum pname) -> GLint {
    GLint values[kQueryValues] = {};
    glGetProgramiv(program, pname, values);
    return values[0];
})

QF_GL_FUNCTION(JSB_glGetProgramInfoLog, +[](ProgramName program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The lambda may capture by reference, as textResult calls it before returning.
    return textResult(length, [&](GLint size, char* text) { glGetProgramInfoLog(program, size, nullptr, text); });
})
QF_GL_FUNCTION(JSB_glGetShaderInfoLog, +[](ShaderName shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    return textResult(length, [&](GLint size, char* text) { glGetShaderInfoLog(shader, size, nullptr, text); });
})
QF_GL_FUNCTION(JSB_glGetShaderSource, +[](ShaderName shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    return textResult(length, [&](GLint size, char* text) { glGetShaderSource(shader, size, nullptr, text); });
})

QF_GL_FUNCTION(JSB_glGetActiveAttrib, +[](ProgramName program, GLuint index) {
    return activeVariable(program, index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttrib);
})
QF_GL_FUNCTION(JSB_glGetActiveUniform, +[](ProgramName program, GLuint index) {
    return activeVariable(program, index, GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniform);
})

// As many entries as OpenGL ES counts attached shaders; those it did not write stay 0.
QF_GL_FUNCTION(JSB_glGetAttachedShaders, +[](ProgramName program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    std::unique_ptr<GLuint[]> names = zeroedArray<GLuint>(count);
    // If the names could not be allocated, the script receives an empty array instead of an error.
    const se::HandleObject array(se::Object::createArrayObject(names ? static_cast<size_t>(std::max(count, 0)) : 0));
    if (array.isEmpty()) {
        return refused();
    }
    if (names && count > 0) {
        GLsizei written = 0;
        glGetAttachedShaders(program, count, &written, names.get());
        for (GLint i = 0; i < count; ++i) {
            array->setArrayElement(static_cast<uint32_t>(i), se::Value(names[i]));
        }
    }
    return accepted(se::Value(array.get()));
})

QF_GL_FUNCTION(JSB_glGetSupportedExtensions, +[]() {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::vector<std::string> names = extensionNames(extensions);
    const se::HandleObject array(se::Object::createArrayObject(names.size()));
    if (array.isEmpty()) {
        return refused();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        array->setArrayElement(static_cast<uint32_t>(i), se::Value(names[i]));
    }
    return accepted(se::Value(array.get()));
})

bool JSB_glGetTexParameterfv(se::State& s)
{
    return call(
        s, QF_GL_SITE(JSB_glGetTexParameterfv),
        +[](GLenum target, GLenum pname) -> GLfloat {
            // The result is a float even for settings that are enums: GL_LINEAR comes back as
            // 9729.
            GLfloat values[kQueryValues] = {};
            glGetTexParameterfv(target, pname, values);
            return values[0];
        },
        Reason::Named);
}
SE_BIND_FUNCTION(JSB_glGetTexParameterfv)

bool JSB_glGetUniformfv(se::State& s)
{
    // Static, so the lambda below can use it without a capture; with a capture it would not
    // convert to a function pointer.
    static constexpr Site site = QF_GL_SITE(JSB_glGetUniformfv);
    return call(
        s, site, +[](ProgramName program, GLint location) { return uniformValue(site, program, location); },
        Reason::Named);
}
SE_BIND_FUNCTION(JSB_glGetUniformfv)

const FunctionEntry kObjectAndQueryFunctions[] = {
    {"getSupportedExtensions", "JSB_glGetSupportedExtensions", SE_CALLBACK(JSB_glGetSupportedExtensions)},
    {"_deleteBuffer", "JSB_glDeleteBuffers", SE_CALLBACK(JSB_glDeleteBuffers)},
    {"_deleteFramebuffer", "JSB_glDeleteFramebuffers", SE_CALLBACK(JSB_glDeleteFramebuffers)},
    {"_deleteRenderbuffer", "JSB_glDeleteRenderbuffers", SE_CALLBACK(JSB_glDeleteRenderbuffers)},
    {"_deleteTexture", "JSB_glDeleteTextures", SE_CALLBACK(JSB_glDeleteTextures)},
    {"_createBuffer", "JSB_glGenBuffers", SE_CALLBACK(JSB_glGenBuffers)},
    {"_createFramebuffer", "JSB_glGenFramebuffers", SE_CALLBACK(JSB_glGenFramebuffers)},
    {"_createRenderbuffer", "JSB_glGenRenderbuffers", SE_CALLBACK(JSB_glGenRenderbuffers)},
    {"_createTexture", "JSB_glGenTextures", SE_CALLBACK(JSB_glGenTextures)},
    {"_getActiveAttrib", "JSB_glGetActiveAttrib", SE_CALLBACK(JSB_glGetActiveAttrib)},
    {"_getActiveUniform", "JSB_glGetActiveUniform", SE_CALLBACK(JSB_glGetActiveUniform)},
    {"_getAttachedShaders", "JSB_glGetAttachedShaders", SE_CALLBACK(JSB_glGetAttachedShaders)},
    {"_getProgramInfoLog", "JSB_glGetProgramInfoLog", SE_CALLBACK(JSB_glGetProgramInfoLog)},
    {"_getProgramParameter", "JSB_glGetProgramiv", SE_CALLBACK(JSB_glGetProgramiv)},
    {"_getShaderInfoLog", "JSB_glGetShaderInfoLog", SE_CALLBACK(JSB_glGetShaderInfoLog)},
    {"_getShaderSource", "JSB_glGetShaderSource", SE_CALLBACK(JSB_glGetShaderSource)},
    {"_getShaderParameter", "JSB_glGetShaderiv", SE_CALLBACK(JSB_glGetShaderiv)},
    {"getTexParameter", "JSB_glGetTexParameterfv", SE_CALLBACK(JSB_glGetTexParameterfv)},
    {"_getUniform", "JSB_glGetUniformfv", SE_CALLBACK(JSB_glGetUniformfv)},
    {"_shaderSource", "JSB_glShaderSource", SE_CALLBACK(JSB_glShaderSource)},
};

} // namespace

FunctionTable objectAndQueryFunctions()
{
    return {kObjectAndQueryFunctions, sizeof kObjectAndQueryFunctions / sizeof kObjectAndQueryFunctions[0]};
}

} // namespace jsb::gl

// Succeeds even when a part is skipped: without the qf namespace object there is no GLNode class,
// and without the gl object no functions are installed.
bool registerGLBindings(se::Object* /*global*/)
{
    using jsb::gl::FunctionEntry;
    // Comes before any function is installed, so the record starts empty for this registration.
    jsb::gl::forgetScriptObjectNames();
    se::ScriptEngine::getInstance()->addAfterCleanupHook(jsb::gl::deleteScriptObjects);
    if (se::Object* qf = jsb_qf_namespace_object()) {
        js_register_qf_GLNode(qf);
    }
    se::Object* gl = jsb_gl_object();
    if (!gl) {
        return true;
    }
    std::vector<const FunctionEntry*> functions;
    // The order of the two tables matters: it puts getSupportedExtensions, the first row of the
    // first table, at the front of the list, where the sort below leaves it.
    for (const jsb::gl::FunctionTable& table :
         {jsb::gl::objectAndQueryFunctions(), jsb::gl::forwardingFunctions()}) {
        for (size_t i = 0; i < table.count; ++i) {
            functions.push_back(&table.entries[i]);
        }
    }
    // getSupportedExtensions first, then the rest by body name.
    std::stable_sort(functions.begin() + 1, functions.end(), [](const FunctionEntry* a, const FunctionEntry* b) {
        // Byte order, in which a name comes before its longer forms: JSB_glUniform1f, then
        // JSB_glUniform1fv. The script names would sort differently, as _createTexture belongs to
        // JSB_glGenTextures.
        return std::strcmp(a->bodyName, b->bodyName) < 0;
    });
    for (const FunctionEntry* function : functions) {
        gl->defineFunction(function->scriptName, function->callback);
    }
    return true;
}
