#include "platform/ios/overlay/OverlayPainter.h"

#include "core/base/Log.h"

namespace qf {
namespace overlay {

namespace {

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main()
{
    v_texCoord = a_texCoord;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// A white 1 × 1 texture stands in for fills, so one program serves both.
const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform vec4 u_color;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_color;
}
)";

struct Program {
    GLuint program = 0;
    GLuint white = 0;
    GLint position = -1;
    GLint texCoord = -1;
    GLint color = -1;
    GLint texture = -1;
};

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The program of the current context, made when missing (a new context names no program of ours).
Program* currentProgram()
{
    static Program program;
    if (program.program && glIsProgram(program.program)) {
        return &program;
    }
    program = Program();
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex && fragment) {
        program.program = glCreateProgram();
        glAttachShader(program.program, vertex);
        glAttachShader(program.program, fragment);
        glLinkProgram(program.program);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    if (program.program) {
        glGetProgramiv(program.program, GL_LINK_STATUS, &linked);
    }
    if (!linked) {
        log("overlay: the overlay program could not be built; overlay views are not drawn");
        if (program.program) {
            glDeleteProgram(program.program);
        }
        program = Program();
        return nullptr;
    }
    program.position = glGetAttribLocation(program.program, "a_position");
    program.texCoord = glGetAttribLocation(program.program, "a_texCoord");
    program.color = glGetUniformLocation(program.program, "u_color");
    program.texture = glGetUniformLocation(program.program, "u_texture");
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &program.white);
    glBindTexture(GL_TEXTURE_2D, program.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return &program;
}

} // namespace

void OverlayPainter::fillRect(const Rect& rect, const Color4B& color)
{
    drawQuad(rect, 0, color, false);
}

void OverlayPainter::drawTexture(GLuint texture, const Rect& rect, bool premultiplied, const Color4B& color)
{
    drawQuad(rect, texture, color, premultiplied);
}

void OverlayPainter::drawQuad(const Rect& rect, GLuint texture, const Color4B& color, bool premultiplied)
{
    if (_width <= 0 || _height <= 0) {
        return;
    }
    Program* program = currentProgram();
    if (!program) {
        return;
    }
    const float left = rect.origin.x / _width * 2.0f - 1.0f;
    const float right = (rect.origin.x + rect.size.width) / _width * 2.0f - 1.0f;
    const float top = 1.0f - rect.origin.y / _height * 2.0f;
    const float bottom = 1.0f - (rect.origin.y + rect.size.height) / _height * 2.0f;
    const GLfloat positions[] = {left, top, left, bottom, right, top, right, bottom};
    const GLfloat texCoords[] = {0, 0, 0, 1, 1, 0, 1, 1};

    glUseProgram(program->program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture : program->white);
    glUniform1i(program->texture, 0);
    const float alpha = color.a / 255.0f;
    if (texture && premultiplied) {
        // The tint's alpha scales the premultiplied colour too.
        glUniform4f(program->color, color.r / 255.0f * alpha, color.g / 255.0f * alpha, color.b / 255.0f * alpha,
                    alpha);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glUniform4f(program->color, color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, alpha);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnableVertexAttribArray(static_cast<GLuint>(program->position));
    glEnableVertexAttribArray(static_cast<GLuint>(program->texCoord));
    glVertexAttribPointer(static_cast<GLuint>(program->position), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(static_cast<GLuint>(program->texCoord), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace overlay
} // namespace qf
