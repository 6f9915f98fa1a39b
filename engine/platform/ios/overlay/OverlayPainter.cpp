/*
 * Draws axis-aligned rectangles, given in window pixels, with OpenGL ES 2: plain fills, tinted
 * textures and straight texture copies. Each draw first asks currentPrograms() for the shader
 * programs, which are built on demand and shared by all painters, then sets the texture and
 * blending and ends in drawRect(), which clips and emits the quad. When the programs cannot be
 * built, nothing is drawn. Tinted draws choose a blend function but do not switch blending on, so
 * they count on it being enabled already.
 */
#include "platform/ios/overlay/OverlayPainter.h"

#include "core/base/Log.h"

#include <algorithm>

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
const char* const kTintFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform vec4 u_color;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_color;
}
)";

// The texels as they are: a software rasteriser recognises this shape and copies rows.
const char* const kCopyFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// These values index both kFragmentShaders and Programs::kinds, so a new kind goes before
// kProgramKinds and its shader at the same place in the array.
enum ProgramKind { kTint, kCopy, kProgramKinds };

const char* const kFragmentShaders[kProgramKinds] = {kTintFragmentShader, kCopyFragmentShader};

// A program of 0 means not built. The copy shader has no u_color, so its color location stays -1.
struct Program {
    GLuint program = 0;
    GLint position = -1;
    GLint texCoord = -1;
    GLint color = -1;
    GLint texture = -1;
};

// Returns 0 when the source does not compile, which link() tests before it creates a program.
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

Program link(const char* fragmentSource)
{
    Program made;
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex && fragment) {
        made.program = glCreateProgram();
        glAttachShader(made.program, vertex);
        glAttachShader(made.program, fragment);
        glLinkProgram(made.program);
    }
    // An attached shader is only marked here and lives on until its program is deleted; a 0 from a
    // failed compile is ignored by GL.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    if (made.program) {
        glGetProgramiv(made.program, GL_LINK_STATUS, &linked);
    }
    // Compile and link failures both end here, since linked stays GL_FALSE when no program was
    // created.
    if (!linked) {
        if (made.program) {
            glDeleteProgram(made.program);
        }
        return Program();
    }
    made.position = glGetAttribLocation(made.program, "a_position");
    made.texCoord = glGetAttribLocation(made.program, "a_texCoord");
    made.color = glGetUniformLocation(made.program, "u_color");
    made.texture = glGetUniformLocation(made.program, "u_texture");
    return made;
}

struct Programs {
    Program kinds[kProgramKinds];
    GLuint white = 0;
};

// The programs of the current context, made when missing (a new context names no program of ours).
Programs* currentPrograms()
{
    static Programs programs;
    // Testing the tint program is enough for both kinds, because they are built together and
    // dropped together.
    if (programs.kinds[kTint].program && glIsProgram(programs.kinds[kTint].program)) {
        return &programs;
    }
    // The old names are forgotten, not deleted: in a new context the same numbers could belong to
    // other objects.
    programs = Programs();
    for (int kind = 0; kind < kProgramKinds; ++kind) {
        programs.kinds[kind] = link(kFragmentShaders[kind]);
        if (!programs.kinds[kind].program) {
            log("overlay: the overlay program could not be built; overlay views are not drawn");
            // If the copy program fails, the tint program built before it is deleted too, so a
            // partial set is never kept.
            for (Program& made : programs.kinds) {
                if (made.program) {
                    glDeleteProgram(made.program);
                }
            }
            programs = Programs();
            return nullptr;
        }
    }
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &programs.white);
    glBindTexture(GL_TEXTURE_2D, programs.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // GL's default minifying filter needs mipmaps; without this the one-level texture would be
    // incomplete and fills would come out black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return &programs;
}

} // namespace

void OverlayPainter::fillRect(const Rect& rect, const Color4B& color)
{
    // Texture 0 makes drawQuad() bind the white texel, and the rect serves as its own clip.
    drawQuad(rect, rect, 0, color, false);
}

void OverlayPainter::drawTexture(GLuint texture, const Rect& rect, bool premultiplied, const Color4B& color)
{
    drawQuad(rect, rect, texture, color, premultiplied);
}

void OverlayPainter::drawTexture(GLuint texture, const Rect& rect, const Rect& clip, bool premultiplied)
{
    drawQuad(rect, clip, texture, Color4B::WHITE, premultiplied);
}

void OverlayPainter::copyTexture(GLuint texture, const Rect& rect, const Rect& clip)
{
    Programs* programs = currentPrograms();
    if (!programs || !texture) {
        return;
    }
    const Program& program = programs->kinds[kCopy];
    glUseProgram(program.program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(program.texture, 0);
    // With blending off the texels replace what is there, alpha included; it is switched on again
    // below for the tinted draws.
    glDisable(GL_BLEND);
    drawRect(rect, clip, program.position, program.texCoord);
    glEnable(GL_BLEND);
}

void OverlayPainter::drawQuad(const Rect& rect, const Rect& clip, GLuint texture, const Color4B& color,
                              bool premultiplied)
{
    Programs* programs = currentPrograms();
    if (!programs) {
        return;
    }
    const Program& program = programs->kinds[kTint];
    glUseProgram(program.program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture : programs->white);
    glUniform1i(program.texture, 0);
    const float alpha = color.a / 255.0f;
    if (texture && premultiplied) {
        // The tint's alpha scales the premultiplied colour too.
        glUniform4f(program.color, color.r / 255.0f * alpha, color.g / 255.0f * alpha, color.b / 255.0f * alpha,
                    alpha);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        // The colour stays unmultiplied here, as GL_SRC_ALPHA applies the alpha while blending.
        glUniform4f(program.color, color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, alpha);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    drawRect(rect, clip, program.position, program.texCoord);
}

void OverlayPainter::drawRect(const Rect& rect, const Rect& clip, GLint position, GLint texCoord)
{
    // The part of rect inside the clip and the painter, and where it lies in rect (texture
    // coordinates), worked out in double: a huge rect keeps exact texture coordinates.
    const double width = rect.size.width;
    const double height = rect.size.height;
    // A rect at x = -10 and 100 wide gets left = 0 here, and u(left) below is then 0.1, so
    // clipping cuts the picture instead of squeezing it.
    const double left = std::max({static_cast<double>(rect.origin.x), static_cast<double>(clip.origin.x), 0.0});
    const double top = std::max({static_cast<double>(rect.origin.y), static_cast<double>(clip.origin.y), 0.0});
    const double right = std::min({static_cast<double>(rect.origin.x) + width,
                                   static_cast<double>(clip.origin.x) + clip.size.width, static_cast<double>(_width)});
    const double bottom = std::min({static_cast<double>(rect.origin.y) + height,
                                    static_cast<double>(clip.origin.y) + clip.size.height, static_cast<double>(_height)});
    // Written as a negation so that a NaN size is refused as well. It also keeps the divisions
    // below from a zero width or height, the painter's included.
    if (!(right > left && bottom > top && width > 0.0 && height > 0.0)) {
        return;
    }
    const auto x = [this](double windowX) { return static_cast<GLfloat>(windowX / _width * 2.0 - 1.0); };
    // Window y grows downwards and GL's upwards: y = 0 maps to 1 and y = _height to -1. The
    // texture's v is not flipped, so its first row lands at the top.
    const auto y = [this](double windowY) { return static_cast<GLfloat>(1.0 - windowY / _height * 2.0); };
    const auto u = [&](double windowX) { return static_cast<GLfloat>((windowX - rect.origin.x) / width); };
    const auto v = [&](double windowY) { return static_cast<GLfloat>((windowY - rect.origin.y) / height); };
    // Top left, bottom left, top right, bottom right: the order in which a strip of two triangles
    // covers the quad.
    const GLfloat positions[] = {x(left), y(top), x(left), y(bottom), x(right), y(top), x(right), y(bottom)};
    const GLfloat texCoords[] = {u(left), v(top), u(left), v(bottom), u(right), v(top), u(right), v(bottom)};
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoord));
    // These point at local arrays, which GL reads during glDrawArrays. No buffer may be bound to
    // GL_ARRAY_BUFFER, or the addresses would be taken as offsets into it.
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(static_cast<GLuint>(texCoord), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace overlay
} // namespace qf
