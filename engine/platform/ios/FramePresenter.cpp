/*
 * Draws a colour renderbuffer over framebuffer 0 by way of a texture, and reads frames back into
 * memory. Both attach the renderbuffer to the presenter's own framebuffer, because OpenGL ES 2
 * reads and copies pixels only from the bound framebuffer. Drawing keeps the GL state it changes
 * in a scoped object, whose destructor puts it back on each way out. The GL objects are made at
 * first use and kept until the presenter is destroyed.
 */
#include "platform/ios/FramePresenter.h"

#include "core/base/Log.h"
#include "platform/ios/PlatformGLContext.h"
#include "renderer/GLExtensions.h"

#include <GLES2/gl2ext.h>

#include <array>

namespace qf {

namespace {

// Fixed slots, tied to the shader's names before linking, so that saving the state and drawing use
// the same indexes.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTexCoordAttribute = 1;

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main()
{
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
)";

// The window shows no transparency: alpha is dropped.
const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = vec4(texture2D(u_texture, v_texCoord).rgb, 1.0);
}
)";

// x, y, u, v for a strip over the whole clip space; pixel rows come bottom first, as v does.
constexpr std::array<GLfloat, 16> kQuad = {
    -1.0f, -1.0f, 0.0f, 0.0f,
    1.0f, -1.0f, 1.0f, 0.0f,
    -1.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f,
};

GLint integer(GLenum name)
{
    // Stays 0 when GL rejects the query.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Gives 0 on failure. glDeleteShader ignores 0, so a caller may delete both of its shaders even if
// only one compiled.
GLuint compileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The array settings of one vertex attribute, starting from GL's initial values. The buffer
// belongs to them because glVertexAttribPointer records whichever array buffer is bound when it is
// called.
struct AttributeState {
    GLint enabled = 0;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = 0;
    GLint stride = 0;
    GLint buffer = 0;
    void* pointer = nullptr;

    void save(GLuint index)
    {
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    }

    void restore(GLuint index) const
    {
        // Must come before glVertexAttribPointer, which ties the pointer to this buffer. The
        // binding left behind is corrected later by DrawState's destructor.
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
        glVertexAttribPointer(index, size, static_cast<GLenum>(type), static_cast<GLboolean>(normalized), stride,
                              pointer);
        if (enabled) {
            glEnableVertexAttribArray(index);
        } else {
            glDisableVertexAttribArray(index);
        }
    }
};

// Everything drawing the frame touches.
class DrawState {
public:
    explicit DrawState(bool hasVertexArrays) : _hasVertexArrays(hasVertexArrays)
    {
        _framebuffer = integer(GL_FRAMEBUFFER_BINDING);
        glGetIntegerv(GL_VIEWPORT, _viewport.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, _colorMask.data());
        glGetFloatv(GL_COLOR_CLEAR_VALUE, _clearColor.data());
        _program = integer(GL_CURRENT_PROGRAM);
        _activeTexture = integer(GL_ACTIVE_TEXTURE);
        // Texture bindings belong to a unit, so unit 0 is selected before its texture is asked
        // for. The caller's unit had to be read before that.
        glActiveTexture(GL_TEXTURE0);
        _texture = integer(GL_TEXTURE_BINDING_2D);
        _arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
        if (_hasVertexArrays) {
            _vertexArray = integer(GL_VERTEX_ARRAY_BINDING_OES);
            // Attribute settings belong to the bound vertex array. With array 0 bound, the draw
            // saves and changes only the default one's settings and leaves the caller's array
            // alone.
            GL::bindVertexArray(0);
        }
        for (size_t i = 0; i < kCapabilities.size(); ++i) {
            _capabilities[i] = glIsEnabled(kCapabilities[i]);
        }
        _position.save(kPositionAttribute);
        _texCoord.save(kTexCoordAttribute);
    }

    ~DrawState()
    {
        // Attributes go back while vertex array 0 is still bound, since they were saved from it;
        // only then is the caller's array bound again. The array buffer follows later because
        // restoring attributes changes that binding.
        _position.restore(kPositionAttribute);
        _texCoord.restore(kTexCoordAttribute);
        for (size_t i = 0; i < kCapabilities.size(); ++i) {
            if (_capabilities[i]) {
                glEnable(kCapabilities[i]);
            } else {
                glDisable(kCapabilities[i]);
            }
        }
        if (_hasVertexArrays) {
            GL::bindVertexArray(static_cast<GLuint>(_vertexArray));
        }
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(_arrayBuffer));
        // Unit 0 is still active here, so the texture returns to the unit it was read from before
        // the caller's unit is selected.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_texture));
        glActiveTexture(static_cast<GLenum>(_activeTexture));
        glUseProgram(static_cast<GLuint>(_program));
        glColorMask(_colorMask[0], _colorMask[1], _colorMask[2], _colorMask[3]);
        glClearColor(_clearColor[0], _clearColor[1], _clearColor[2], _clearColor[3]);
        glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_framebuffer));
    }

    // A copy would restore the state a second time.
    DrawState(const DrawState&) = delete;
    DrawState& operator=(const DrawState&) = delete;

    // The draw disables exactly this list, so what is switched off and what is restored stay the
    // same set.
    static constexpr std::array<GLenum, 5> kCapabilities = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST,
                                                            GL_STENCIL_TEST, GL_CULL_FACE};

private:
    bool _hasVertexArrays;
    GLint _framebuffer = 0;
    std::array<GLint, 4> _viewport{};
    std::array<GLboolean, 4> _colorMask{};
    std::array<GLfloat, 4> _clearColor{};
    GLint _program = 0;
    GLint _activeTexture = GL_TEXTURE0;
    GLint _texture = 0;
    GLint _arrayBuffer = 0;
    GLint _vertexArray = 0;
    std::array<GLboolean, kCapabilities.size()> _capabilities{};
    AttributeState _position;
    AttributeState _texCoord;
};

} // namespace

// A presenter that never made a GL object makes no GL calls here.
FramePresenter::~FramePresenter()
{
    if (_readFramebuffer) {
        glDeleteFramebuffers(1, &_readFramebuffer);
    }
    if (_texture) {
        glDeleteTextures(1, &_texture);
    }
    if (_program) {
        glDeleteProgram(_program);
    }
}

// Leaves its framebuffer bound even when it is incomplete; both callers bind the earlier one
// again.
bool FramePresenter::bindRenderbufferForReading(GLuint renderbuffer)
{
    if (!_readFramebuffer) {
        glGenFramebuffers(1, &_readFramebuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _readFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// When the result is false the vector is left as it was.
bool FramePresenter::readFrame(GLuint renderbuffer, int width, int height, std::vector<uint8_t>* pixels)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    const GLint previousFramebuffer = integer(GL_FRAMEBUFFER_BINDING);
    const GLint previousPackAlignment = integer(GL_PACK_ALIGNMENT);
    bool readable = true;
    if (renderbuffer) {
        readable = bindRenderbufferForReading(renderbuffer);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (readable) {
        // Four bytes a pixel, widened before multiplying so that the product is not computed in
        // int: 1136 × 640 needs 2908160 bytes.
        pixels->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        // With an alignment of 8, a row of 3 pixels (12 bytes) would be padded to 16 and the rows
        // would no longer fit the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        glPixelStorei(GL_PACK_ALIGNMENT, previousPackAlignment);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    return readable;
}

bool FramePresenter::drawToFramebufferZero(GLuint renderbuffer, int width, int height, const Viewport& viewport)
{
    if (renderbuffer == 0 || width <= 0 || height <= 0) {
        return false;
    }
    if (!_extensionsChecked) {
        _hasVertexArrays = hasGLExtension("GL_OES_vertex_array_object");
        _extensionsChecked = true;
    }
    // Has to precede the program, framebuffer and texture work below, whose changes it undoes, on
    // the failing return too.
    DrawState saved(_hasVertexArrays);
    if (!prepareProgram() || !bindRenderbufferForReading(renderbuffer)) {
        return false;
    }
    // Needs the renderbuffer's framebuffer still bound, so it comes before the switch to
    // framebuffer 0.
    copyIntoTexture(width, height);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A clear obeys the scissor test as well as the colour mask; a scissor box left on would keep
    // part of the window from being cleared.
    for (GLenum capability : DrawState::kCapabilities) {
        glDisable(capability);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The viewport limits the draw but not the clear, so the window outside it stays black.
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    glUseProgram(_program);

    // Without an array buffer the pointers below are addresses in memory; with one they would be
    // taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    constexpr GLsizei stride = 4 * sizeof(GLfloat);
    glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, stride, kQuad.data());
    // Each vertex is four floats, so u and v start two floats after x and y.
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride, kQuad.data() + 2);
    glEnableVertexAttribArray(kPositionAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return true;
}

bool FramePresenter::prepareProgram()
{
    // Only a success is remembered: after a failed build the next draw tries again.
    if (_program) {
        return true;
    }
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertexShader || !fragmentShader) {
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        log("FramePresenter: cannot compile the presenting shaders");
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Locations take effect at the next link, so they are bound before it.
    glBindAttribLocation(program, kPositionAttribute, "a_position");
    glBindAttribLocation(program, kTexCoordAttribute, "a_texCoord");
    glLinkProgram(program);
    // Attached shaders are only marked here and live as long as the program needs them.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        log("FramePresenter: cannot link the presenting program");
        return false;
    }
    // The sampler reads unit 0, its default.
    _program = program;
    return true;
}

void FramePresenter::copyIntoTexture(int width, int height)
{
    if (!_texture) {
        glGenTextures(1, &_texture);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    // Storage is made again only when the size changes. The stored size starts at 0 × 0 and the
    // caller refuses such sizes, so the first copy comes through here.
    if (width != _textureWidth || height != _textureHeight) {
        // OpenGL ES 2 samples a texture whose sides are not powers of two only with clamped edges
        // and a filter without mipmaps; with the default settings it would read as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // RGB: a copy may only take channels the renderbuffer has, and an RGB565 one has no alpha.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        _textureWidth = width;
        _textureHeight = height;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

} // namespace qf
