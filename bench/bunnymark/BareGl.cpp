/*
 * Opens a window with a current GL context, links a shader program and uploads a texture. The
 * window comes first, because the other two steps act on whichever context is current. They leave
 * the program in use and the texture bound, so a caller can go straight on to its buffers and
 * draws.
 */
#include "BareGl.h"

#include "FrameTimes.h"

namespace {

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled ? shader : 0;
}

} // namespace

// The body runs before the members are destroyed, so the window still exists to destroy its
// context. The checks cover a window that was only partly opened.
BareWindow::~BareWindow()
{
    if (window && context) {
        window->destroyContext(context);
    }
}

bool openBareWindow(const char* title, bool headless, BareWindow* opened)
{
    qf::WindowSettings settings;
    settings.title = title;
    settings.width = kViewWidth;
    settings.height = kViewHeight;
    settings.depthBits = 24;
    settings.stencilBits = 8;
    settings.offscreen = headless;
    opened->window = qf::PlatformWindow::createSdlWindow(settings);
    opened->context = opened->window ? opened->window->createContext(nullptr) : nullptr;
    return opened->context && opened->window->makeCurrent(opened->context);
}

GLuint useBareProgram(const char* vertexSource, const char* fragmentSource,
                      std::initializer_list<const char*> attributes)
{
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertexShader || !fragmentShader) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    GLuint location = 0;
    for (const char* attribute : attributes) {
        // Attribute locations take effect at link time, so they are bound before glLinkProgram.
        glBindAttribLocation(program, location++, attribute);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        return 0;
    }
    glUseProgram(program);
    // glUniform1i writes to the program in use, hence after glUseProgram.
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    return program;
}

GLuint makeBareTexture(const unsigned char* pixels, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter expects mipmaps, and only level 0 is uploaded here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}
