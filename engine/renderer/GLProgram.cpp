/*
 * Builds GL ES programs from shader text or files and sends their uniforms. The order is init
 * (compile and attach), link, then updateUniforms, which needs the linked program to find the
 * built-in locations; the create functions run all three. updateUniforms also sets the flags that
 * later tell setUniformsForBuiltins which values to work out per draw. The setters share one cache
 * of sent bytes, keyed by location, and it has to be emptied whenever the GL program behind it is
 * replaced.
 */
#include "renderer/GLProgram.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/files/FileUtils.h"
#include "renderer/GLStateCache.h"
#include "renderer/ShaderLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace qf {

namespace {

// Goes first in the source, because the uniform declarations that follow already use float types.
const char* const kVertexPrecision = "precision highp float;\n precision highp int;\n";
// GLSL ES gives fragment shaders no default float precision, so without this line the float
// uniforms declared next would not compile there.
const char* const kFragmentPrecision = "precision mediump float;\n precision mediump int;\n";
// Both shader kinds get these lines. A uniform that the shader never reads does not become active,
// so its location is -1, which is how updateUniforms tells what is in use. QF_AmbientColor has no
// line here, so a shader that reads it declares it itself. The closing comment line must keep its
// line end, or it would swallow the text after it.
const char* const kBuiltInUniformDeclarations =
    "uniform mat4 QF_PMatrix;\n"
    "uniform mat4 QF_MVMatrix;\n"
    "uniform mat4 QF_MVPMatrix;\n"
    "uniform mat3 QF_NormalMatrix;\n"
    "uniform vec4 QF_Time;\n"
    "uniform vec4 QF_SinTime;\n"
    "uniform vec4 QF_CosTime;\n"
    "uniform vec4 QF_Random01;\n"
    "uniform sampler2D QF_Texture0;\n"
    "uniform sampler2D QF_Texture1;\n"
    "uniform sampler2D QF_Texture2;\n"
    "uniform sampler2D QF_Texture3;\n"
    "//QF INCLUDES END\n\n";

// Pairs an attribute name with the location it is bound to before linking.
struct AttributeLocation {
    const char* name;
    GLuint location;
};

// Giving these names the same locations in every program lets vertex data be set up without asking
// each program where its attributes are.
const AttributeLocation kPredefinedAttributes[] = {
    {GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION},
    {GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD2, GLProgram::VERTEX_ATTRIB_TEX_COORD2},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD3, GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {GLProgram::ATTRIBUTE_NAME_NORMAL, GLProgram::VERTEX_ATTRIB_NORMAL},
};

// By built-in uniform index.
const char* const kBuiltInUniformNames[GLProgram::UNIFORM_MAX] = {
    GLProgram::UNIFORM_NAME_AMBIENT_COLOR, GLProgram::UNIFORM_NAME_P_MATRIX,
    GLProgram::UNIFORM_NAME_MV_MATRIX,     GLProgram::UNIFORM_NAME_MVP_MATRIX,
    GLProgram::UNIFORM_NAME_NORMAL_MATRIX, GLProgram::UNIFORM_NAME_TIME,
    GLProgram::UNIFORM_NAME_SIN_TIME,      GLProgram::UNIFORM_NAME_COS_TIME,
    GLProgram::UNIFORM_NAME_RANDOM01,      GLProgram::UNIFORM_NAME_SAMPLER0,
    GLProgram::UNIFORM_NAME_SAMPLER1,      GLProgram::UNIFORM_NAME_SAMPLER2,
    GLProgram::UNIFORM_NAME_SAMPLER3,
};

// "A;B=2" gives "\n#define A\n#define B 2\n". GLSL separates a macro's name from its value by white
// space, so "NAME=VALUE" is written as "NAME VALUE".
std::string definesText(const std::string& compileTimeDefines)
{
    std::string text;
    size_t start = 0;
    while (start < compileTimeDefines.size()) {
        size_t end = compileTimeDefines.find(';', start);
        if (end == std::string::npos) {
            end = compileTimeDefines.size();
        }
        // Empty pieces are skipped, so "A;;B" and a trailing ";" add no bare #define.
        if (end > start) {
            std::string define = compileTimeDefines.substr(start, end - start);
            // Only the first "=" separates name from value: "X=a==b" becomes "X a==b".
            const size_t equals = define.find('=');
            if (equals != std::string::npos) {
                define[equals] = ' ';
            }
            text += "\n#define ";
            text += define;
        }
        // For the last piece this lands one past the size, which ends the loop.
        start = end + 1;
    }
    // Ends the last #define line; otherwise the first line of the shader source would become part
    // of that macro.
    if (!compileTimeDefines.empty()) {
        text += "\n";
    }
    return text;
}

// Shaders and programs have separate GL query functions with the same signatures, so the caller
// passes the matching pair. Object 0 gives an empty string without a GL call.
std::string infoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    if (object == 0) {
        return std::string();
    }
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) {
        return std::string();
    }
    // GL's length includes the terminating null while written does not. A log of "abc" reports
    // length 4, writes 3 characters, and the string is cut to 3.
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, &log[0]);
    log.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return log;
}

// Without the line ends at its end; a placeholder when the driver gave no text.
std::string trimmedLog(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? std::string("(the driver gives no message)") : text;
}

// Zeroes the name after deleting, so a second call on the same field does nothing. A shader still
// attached to a program is only marked by GL and goes away with that program.
void deleteShader(GLuint* shader)
{
    if (*shader != 0) {
        glDeleteShader(*shader);
        *shader = 0;
    }
}

} // namespace

GLProgram* GLProgram::createWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource)
{
    return createWithByteArrays(vertexSource, fragmentSource, std::string());
}

// A compile failure ends here with null, before the object reaches the autorelease pool, so it is
// deleted directly. The result of link() is not checked: the caller tells a failed link by
// getProgram() returning 0.
GLProgram* GLProgram::createWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource,
                                           const std::string& compileTimeDefines)
{
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        return nullptr;
    }
    if (!program->initWithByteArrays(vertexSource, fragmentSource, compileTimeDefines)) {
        delete program;
        return nullptr;
    }
    program->link();
    program->updateUniforms();
    program->autorelease();
    return program;
}

GLProgram* GLProgram::createWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename)
{
    return createWithFilenames(vertexFilename, fragmentFilename, std::string());
}

// Same steps as for byte arrays, with the sources read from files first; an unreadable file also
// ends in null.
GLProgram* GLProgram::createWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename,
                                          const std::string& compileTimeDefines)
{
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        return nullptr;
    }
    if (!program->initWithFilenames(vertexFilename, fragmentFilename, compileTimeDefines)) {
        delete program;
        return nullptr;
    }
    program->link();
    program->updateUniforms();
    program->autorelease();
    return program;
}

// The director is only borrowed: the destructor leaves it alone, and setUniformsForBuiltins does
// nothing when it is null.
GLProgram::GLProgram() : _director(Director::getInstance()) {}

// After a successful link the shader names are already 0, so the first two calls matter only for a
// program that failed or was never linked. Deleting GL objects needs the context to be current.
GLProgram::~GLProgram()
{
    deleteShader(&_vertexShader);
    deleteShader(&_fragmentShader);
    if (_program != 0) {
        GL::deleteProgram(_program);
    }
}

std::string GLProgram::getDescription() const
{
    return StringUtils::format("<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                               reinterpret_cast<size_t>(this), static_cast<int>(_program),
                               static_cast<int>(_vertexShader), static_cast<int>(_fragmentShader));
}

bool GLProgram::initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource)
{
    return initWithByteArrays(vertexSource, fragmentSource, std::string());
}

bool GLProgram::initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource,
                                   const std::string& compileTimeDefines)
{
    // Drops names left by an earlier initWithFilenames, so messages describe these shaders as
    // given as text.
    _shaderFiles[0].clear();
    _shaderFiles[1].clear();
    return initWithSources(vertexSource, fragmentSource, compileTimeDefines);
}

// Common end of both init paths. It stops before linking, which leaves room for bindAttribLocation
// calls. A null source is not an error: that shader is left out. When a compile fails, the program
// and shader objects stay in their fields for the logs, and the destructor or the next init
// deletes them.
bool GLProgram::initWithSources(const GLchar* vertexSource, const GLchar* fragmentSource,
                                const std::string& compileTimeDefines)
{
    // A second init replaces the GL objects of the first instead of leaking them.
    deleteShader(&_vertexShader);
    deleteShader(&_fragmentShader);
    if (_program != 0) {
        GL::deleteProgram(_program);
    }
    _program = glCreateProgram();

    const std::string defines = definesText(compileTimeDefines);
    if (vertexSource && !compileShader(&_vertexShader, GL_VERTEX_SHADER, vertexSource, defines)) {
        return false;
    }
    if (fragmentSource && !compileShader(&_fragmentShader, GL_FRAGMENT_SHADER, fragmentSource, defines)) {
        return false;
    }
    if (_vertexShader != 0) {
        glAttachShader(_program, _vertexShader);
    }
    if (_fragmentShader != 0) {
        glAttachShader(_program, _fragmentShader);
    }
    // A new program starts with its uniforms at zero. Values remembered from the old one would
    // make the setters skip calls this program needs.
    _uniformValueCache.clear();
    return true;
}

bool GLProgram::initWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename)
{
    return initWithFilenames(vertexFilename, fragmentFilename, std::string());
}

// Both files are read before any GL object or stored name is touched, so a failed read leaves the
// earlier state as it was.
bool GLProgram::initWithFilenames(const std::string& vertexFilename, const std::string& fragmentFilename,
                                  const std::string& compileTimeDefines)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files) {
        return false;
    }
    const std::string vertexSource = files->getStringFromFile(files->fullPathForFilename(vertexFilename));
    const std::string fragmentSource = files->getStringFromFile(files->fullPathForFilename(fragmentFilename));
    // Holds references to the strings above rather than copies, so it must not outlive them.
    const std::pair<const std::string&, const std::string&> texts[] = {{vertexFilename, vertexSource},
                                                                        {fragmentFilename, fragmentSource}};
    // The loop goes on after the first bad file, so one run reports both when both are missing.
    bool read = true;
    for (const auto& [file, source] : texts) {
        if (source.empty()) {
            log("GLProgram: the shader file \"%s\" is missing or empty", file.c_str());
            read = false;
        }
    }
    if (!read) {
        return false;
    }
    // Stored before compiling, because compileShader takes the name for its error message from
    // here.
    _shaderFiles[0] = vertexFilename;
    _shaderFiles[1] = fragmentFilename;
    return initWithSources(vertexSource.c_str(), fragmentSource.c_str(), compileTimeDefines);
}

// Any type other than GL_VERTEX_SHADER is taken as the fragment shader.
std::string GLProgram::shaderName(GLenum type) const
{
    const bool vertex = type == GL_VERTEX_SHADER;
    const std::string& file = _shaderFiles[vertex ? 0 : 1];
    const char* kind = vertex ? "vertex shader" : "fragment shader";
    return file.empty() ? StringUtils::format("%s (given as text)", kind)
                        : StringUtils::format("%s \"%s\"", kind, file.c_str());
}

// Overwrites *shader without deleting what it held, so the caller releases the old shader first,
// as initWithSources does. After a compile error the new shader stays in *shader, and its log can
// still be read.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source, const std::string& defines)
{
    if (!source) {
        return false;
    }
    // The order matters: precision, then declarations, then defines, and the source last so that
    // it sees all of them.
    const GLchar* sources[] = {
        type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision,
        kBuiltInUniformDeclarations,
        defines.c_str(),
        source,
    };
    *shader = glCreateShader(type);
    // The count must match the array above. Null lengths tell GL that each string ends at its null
    // character.
    glShaderSource(*shader, 4, sources, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // The compiler counts lines from the preamble; the game's own source starts after it.
        int preambleLines = 0;
        for (int i = 0; i < 3; ++i) {
            preambleLines += static_cast<int>(std::count(sources[i], sources[i] + std::strlen(sources[i]), '\n'));
        }
        const std::string message = shaderLogInSourceLines(
            infoLog(*shader, glGetShaderiv, glGetShaderInfoLog), preambleLines);
        log("GLProgram: the %s does not compile:\n%s", shaderName(type).c_str(), trimmedLog(message).c_str());
    }
    return status == GL_TRUE;
}

// Must run before glLinkProgram, since GL applies bindings only when linking. Names the shader
// does not have are ignored by GL.
void GLProgram::bindPredefinedVertexAttribs()
{
    for (const AttributeLocation& attribute : kPredefinedAttributes) {
        glBindAttribLocation(_program, attribute.location, attribute.name);
    }
}

// Returns false at once when there is no program, which is also the case after an earlier failed
// link; a new init is needed then.
bool GLProgram::link()
{
    if (_program == 0) {
        return false;
    }
    bindPredefinedVertexAttribs();
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        // The records can only be read from a linked program. The shaders are no longer needed
        // afterwards, as the program holds its own linked code.
        parseVertexAttribs();
        parseUniforms();
        deleteShader(&_vertexShader);
        deleteShader(&_fragmentShader);
    } else {
        // The log has to be read before the program is deleted below.
        log("GLProgram: the program of the %s and the %s does not link:\n%s", shaderName(GL_VERTEX_SHADER).c_str(),
            shaderName(GL_FRAGMENT_SHADER).c_str(), trimmedLog(getProgramLog()).c_str());
        GL::deleteProgram(_program);
        _program = 0;
    }
    return status == GL_TRUE;
}

// Records each active attribute under its name; a later link replaces the records of the same
// names.
void GLProgram::parseVertexAttribs()
{
    GLint activeAttributes = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &activeAttributes);
    GLint maxLength = 0;
    if (activeAttributes > 0) {
        glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    }
    // No active attributes, or no usable name length, leaves nothing to record.
    if (maxLength < 1) {
        return;
    }
    // GL's maximum length already includes the terminating null; the extra element is spare.
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
    for (GLint i = 0; i < activeAttributes; ++i) {
        VertexAttrib attribute;
        GLsizei length = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, &length, &attribute.size, &attribute.type,
                          name.data());
        attribute.name.assign(name.data(), length > 0 ? static_cast<size_t>(length) : 0);
        // The position i in GL's list of active attributes is not the location, so the location is
        // asked for by name.
        attribute.index = static_cast<GLuint>(glGetAttribLocation(_program, attribute.name.c_str()));
        _vertexAttribs[attribute.name] = attribute;
    }
}

// Records the game's own uniforms for getUniform, with the same steps as parseVertexAttribs.
void GLProgram::parseUniforms()
{
    GLint activeUniforms = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &activeUniforms);
    GLint maxLength = 0;
    if (activeUniforms > 0) {
        glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    }
    if (maxLength < 1) {
        return;
    }
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, '\0');
    for (GLint i = 0; i < activeUniforms; ++i) {
        Uniform uniform;
        GLsizei length = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, &length, &uniform.size, &uniform.type,
                           name.data());
        uniform.name.assign(name.data(), length > 0 ? static_cast<size_t>(length) : 0);
        // This goes by prefix alone, so QF_alpha_value is left out too, although updateUniforms
        // does not look it up. Its location comes from getUniformLocation.
        if (uniform.name.compare(0, 3, "QF_") == 0) {
            continue;
        }
        if (maxLength > 3) {
            // GL reports an array by its first element: "u_weights[0]" is recorded as "u_weights",
            // with size holding the element count.
            const size_t bracket = uniform.name.rfind('[');
            if (bracket != std::string::npos) {
                uniform.name.erase(bracket);
            }
        }
        // Asked after the name is cut; for an array the bare name gives the location of element 0.
        uniform.location = glGetUniformLocation(_program, uniform.name.c_str());
        // Takes one pending GL error off, so that a later error check does not report it.
        glGetError();
        _userUniforms[uniform.name] = uniform;
    }
}

// Call after link(), since locations belong to the linked program. It leaves this program current.
void GLProgram::updateUniforms()
{
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        _builtInUniforms[i] = glGetUniformLocation(_program, kBuiltInUniformNames[i]);
    }
    // GL gives -1 for a name that is not an active uniform.
    const auto uses = [this](int uniform) { return _builtInUniforms[uniform] != -1; };
    if (uses(UNIFORM_P_MATRIX)) {
        _flags |= FLAG_P_MATRIX;
    }
    if (uses(UNIFORM_MV_MATRIX)) {
        _flags |= FLAG_MV_MATRIX;
    }
    if (uses(UNIFORM_MVP_MATRIX)) {
        _flags |= FLAG_MVP_MATRIX;
    }
    if (uses(UNIFORM_NORMAL_MATRIX)) {
        _flags |= FLAG_NORMAL_MATRIX;
    }
    // One flag covers all three vectors. Those the shader lacks have location -1, and their
    // setters then send nothing.
    if (uses(UNIFORM_TIME) || uses(UNIFORM_SIN_TIME) || uses(UNIFORM_COS_TIME)) {
        _flags |= FLAG_TIME;
    }
    if (uses(UNIFORM_RANDOM01)) {
        _flags |= FLAG_RANDOM;
    }

    // glUniform calls act on the current program, so this one must be current before the samplers
    // are set.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        // Relies on the four sampler indices being consecutive: unit 2 gives 9 + 2 = 11, the index
        // of QF_Texture2.
        const int sampler = UNIFORM_SAMPLER0 + unit;
        if (uses(sampler)) {
            setUniformLocationWith1i(_builtInUniforms[sampler], unit);
        }
    }
}

// With the names at 0, the destructor and the next init delete nothing. Old numbers could by then
// belong to new objects in a new context.
void GLProgram::reset()
{
    _program = 0;
    _vertexShader = 0;
    _fragmentShader = 0;
    for (GLint& location : _builtInUniforms) {
        location = 0;
    }
    // The rebuilt program starts with zeroed uniforms, so the old values must not hold back any
    // call.
    _uniformValueCache.clear();
}

// The pointer leads into the program's own map. The caller does not own it, and a later link
// writes over the same record.
Uniform* GLProgram::getUniform(const std::string& name)
{
    const auto found = _userUniforms.find(name);
    return found != _userUniforms.end() ? &found->second : nullptr;
}

VertexAttrib* GLProgram::getVertexAttrib(const std::string& name)
{
    const auto found = _vertexAttribs.find(name);
    return found != _vertexAttribs.end() ? &found->second : nullptr;
}

// Unlike getUniform, this finds built-in names as well; an inactive name gives -1, which the
// setters ignore.
GLint GLProgram::getUniformLocation(const std::string& name) const
{
    return glGetUniformLocation(_program, name.c_str());
}

// A null name gives -1, the same answer as for an unknown name.
GLint GLProgram::getUniformLocationForName(const char* name) const
{
    return name ? glGetUniformLocation(_program, name) : -1;
}

GLint GLProgram::getAttribLocation(const std::string& name) const
{
    return glGetAttribLocation(_program, name.c_str());
}

// Call between init and link. link() binds the fixed attribute names again afterwards, so a
// different index given here for one of those does not last.
void GLProgram::bindAttribLocation(const std::string& name, GLuint index) const
{
    glBindAttribLocation(_program, index, name.c_str());
}

// Line numbers here still count the preamble, unlike those in the logged message. Empty after a
// successful link, which deletes the shader.
std::string GLProgram::getVertexShaderLog() const
{
    return infoLog(_vertexShader, glGetShaderiv, glGetShaderInfoLog);
}

std::string GLProgram::getFragmentShaderLog() const
{
    return infoLog(_fragmentShader, glGetShaderiv, glGetShaderInfoLog);
}

// Empty after a failed link, because link() has logged the text and deleted the program by then.
std::string GLProgram::getProgramLog() const
{
    return infoLog(_program, glGetProgramiv, glGetProgramInfoLog);
}

void GLProgram::use()
{
    GL::useProgram(_program);
}

// Compares raw bytes without regard to type, so 0.0f and -0.0f count as different and cost one
// extra call. Sending 1.0f twice to a location gives true, then false.
bool GLProgram::updateUniformLocation(GLint location, const void* data, size_t bytes)
{
    if (location < 0 || (!data && bytes > 0)) {
        return false;
    }
    const auto found = _uniformValueCache.find(location);
    // The first value for a location is always sent, even if it equals GL's initial zero.
    if (found == _uniformValueCache.end()) {
        const auto* first = static_cast<const unsigned char*>(data);
        _uniformValueCache.emplace(location, std::vector<unsigned char>(first, first + bytes));
        return true;
    }
    std::vector<unsigned char>& stored = found->second;
    // A value longer than the stored one always counts as changed. A shorter one is compared and
    // copied over the front only, and the stored tail stays, just as GL keeps the array elements
    // that a shorter upload does not reach.
    if (stored.size() < bytes) {
        stored.resize(bytes);
    } else if (std::memcmp(stored.data(), data, bytes) == 0) {
        return false;
    }
    std::memcpy(stored.data(), data, bytes);
    return true;
}

// Like the other setters, this does not make the program current. Call use() first, or the value
// goes to another program while the cache records it as sent. Samplers must be set through this
// one, with a texture unit as the value.
void GLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformLocation(location, &i1, sizeof(i1))) {
        glUniform1i(location, i1);
    }
}

void GLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2)
{
    // Packed side by side so that one comparison covers all components; a change in either sends
    // both.
    const GLint values[] = {i1, i2};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform2i(location, i1, i2);
    }
}

void GLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3)
{
    const GLint values[] = {i1, i2, i3};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform3i(location, i1, i2, i3);
    }
}

void GLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4)
{
    const GLint values[] = {i1, i2, i3, i4};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform4i(location, i1, i2, i3, i4);
    }
}

// Shares its cache entry with the other setters for the same location, since the key is the
// location alone.
void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformLocation(location, &f1, sizeof(f1))) {
        glUniform1f(location, f1);
    }
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    const GLfloat values[] = {f1, f2};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform2f(location, f1, f2);
    }
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    const GLfloat values[] = {f1, f2, f3};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform3f(location, f1, f2, f3);
    }
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    const GLfloat values[] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, values, sizeof(values))) {
        glUniform4f(location, f1, f2, f3, f4);
    }
}

// In the array setters count is the number of elements, not of floats or bytes. A null pointer
// with a count above 0 is ignored.
void GLProgram::setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * count)) {
        glUniform1fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int count)
{
    // Two floats per element: count 3 compares and stores 24 bytes.
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 2 * count)) {
        glUniform2fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 3 * count)) {
        glUniform3fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * count)) {
        glUniform4fv(location, static_cast<GLsizei>(count), floats);
    }
}

// Expects nine floats per matrix, column by column. ES 2 accepts only GL_FALSE for the transpose
// argument, so row-ordered data must be turned before the call.
void GLProgram::setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count)
{
    if (updateUniformLocation(location, matrices, sizeof(GLfloat) * 9 * count)) {
        glUniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
    }
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count)
{
    // One matrix is 16 floats, or 64 bytes.
    if (updateUniformLocation(location, matrices, sizeof(GLfloat) * 16 * count)) {
        glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
    }
}

void GLProgram::setUniformsForBuiltins()
{
    if (!_director) {
        return;
    }
    setUniformsForBuiltins(_director->getMatrix(Director::MatrixStackKind::MODELVIEW));
}

// Needs updateUniforms to have set the flags and this program to be current. The projection comes
// from the director even when the caller supplies the model-view matrix. Unused built-ins cost no
// matrix work.
void GLProgram::setUniformsForBuiltins(const Mat4& modelView)
{
    if (!_director) {
        return;
    }
    const Mat4& projection = _director->getMatrix(Director::MatrixStackKind::PROJECTION);

    if (_flags & FLAG_P_MATRIX) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (_flags & FLAG_MV_MATRIX) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (_flags & FLAG_MVP_MATRIX) {
        // The model-view matrix stands on the right because it is applied to the vertex first.
        const Mat4 modelViewProjection = projection * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], modelViewProjection.m, 1);
    }
    if (_flags & FLAG_NORMAL_MATRIX) {
        // Normals need the inverse transpose of the upper 3x3 part so that they stay perpendicular
        // under uneven scaling: a scale of 2 along x becomes 0.5. Works on a copy, with the
        // translation cleared because it must not affect directions.
        Mat4 rotationScale = modelView;
        rotationScale.m[12] = 0.0f;
        rotationScale.m[13] = 0.0f;
        rotationScale.m[14] = 0.0f;
        rotationScale.inverse();
        rotationScale.transpose();
        // Picks the first three entries of each of the first three columns, skipping indices 3, 7
        // and 11.
        const GLfloat normalMatrix[9] = {
            rotationScale.m[0], rotationScale.m[1], rotationScale.m[2],
            rotationScale.m[4], rotationScale.m[5], rotationScale.m[6],
            rotationScale.m[8], rotationScale.m[9], rotationScale.m[10],
        };
        setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], normalMatrix, 1);
    }
    if (_flags & FLAG_TIME) {
        // Time is counted in frames, not read from a clock. With an interval of 1/60 and 120
        // frames it is 2, and QF_Time becomes 0.2, 2, 4, 8.
        const float time = _director->getAnimationInterval() * static_cast<float>(_director->getTotalFrames());
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], time / 10.0f, time, time * 2.0f, time * 4.0f);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::sin(time));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::cos(time));
    }
    if (_flags & FLAG_RANDOM) {
        // The factor is 2 to the power of -31, so a rand() result of 1073741824 gives 0.5. New
        // numbers are drawn on each call, so the cache seldom spares this upload.
        constexpr float kScale = 1.0f / 2147483648.0f;
        const float x = static_cast<float>(std::rand()) * kScale;
        const float y = static_cast<float>(std::rand()) * kScale;
        const float z = static_cast<float>(std::rand()) * kScale;
        const float w = static_cast<float>(std::rand()) * kScale;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

} // namespace qf
