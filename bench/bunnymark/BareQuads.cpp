/*
 * Times frames that draw a fixed set of textured quads straight through GL, as a baseline without
 * scene or script work. Set-up leaves the program, texture, vertex buffer and blending in the
 * context, so the frame loop only clears, draws and presents. Frames before the warm-up count are
 * drawn but not recorded.
 */
#include "BareQuads.h"

#include "BareGl.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Maps view coordinates to clip space: x = 0, 480 and 960 become -1, 0 and 1. The divisors are
// half of kViewWidth and kViewHeight and must change with them.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
    gl_Position = vec4(a_position.x / 480.0 - 1.0, a_position.y / 320.0 - 1.0, 0.0, 1.0);
    v_texCoord = a_texCoord;
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// The attribute pointers in setUpDrawing rely on this layout: position at byte 0, texture
// coordinates at byte 8.
struct Vertex {
    float x, y, u, v;
};

// Two triangles a quad, centred on spread-out points as the bunnies start.
std::vector<Vertex> quads(int sprites)
{
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(sprites) * 6);
    // A fixed seed gives the same layout on every run. next() takes 16 bits of the state, so its
    // results lie from 0 up to, but not including, 1.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
    };
    const float halfWidth = kBunnyWidth / 2.0f;
    const float halfHeight = kBunnyHeight / 2.0f;
    for (int i = 0; i < sprites; ++i) {
        const float x = next() * kViewWidth;
        const float y = next() * kViewHeight;
        // The first pixel row is the image's top and sits at v = 0, so bottom corners take v = 1.
        const Vertex bottomLeft{x - halfWidth, y - halfHeight, 0, 1};
        const Vertex bottomRight{x + halfWidth, y - halfHeight, 1, 1};
        const Vertex topLeft{x - halfWidth, y + halfHeight, 0, 0};
        const Vertex topRight{x + halfWidth, y + halfHeight, 1, 0};
        vertices.insert(vertices.end(), {bottomLeft, bottomRight, topLeft, topRight, topLeft, bottomRight});
    }
    return vertices;
}

bool setUpDrawing(int sprites)
{
    const std::vector<unsigned char> pixels = bunnyPixels();
    if (!useBareProgram(kVertexShader, kFragmentShader, {"a_position", "a_texCoord"})) {
        return false;
    }
    makeBareTexture(pixels.data(), kBunnyWidth, kBunnyHeight);

    const std::vector<Vertex> vertices = quads(sprites);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnable(GL_BLEND);
    // The pixels are premultiplied, so the source colour is not multiplied by alpha again.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kViewWidth, kViewHeight);
    return glGetError() == GL_NO_ERROR;
}

} // namespace

bool runBareQuads(int sprites, bool headless, FrameTimes* times)
{
    BareWindow bare;
    if (!openBareWindow("bare bunnymark", headless, &bare) || !setUpDrawing(sprites)) {
        std::fprintf(stderr, "bare bunnymark: the window or its GL set-up failed\n");
        return false;
    }
    const GLsizei vertexCount = sprites * 6;
    for (int frame = 0; frame < kWarmUpFrames + kMeasuredFrames; ++frame) {
        const Clock::time_point start = Clock::now();
        bare.window->pumpEvents();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, vertexCount);
        bare.window->swapWindow();
        // Waits until GL has completed the frame, so the time covers the drawing and not just the
        // queuing of commands.
        glFinish();
        if (frame >= kWarmUpFrames) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            times->frameMs.push_back(ms);
            // The whole frame counts as GL time; the zeros keep all four series equally long.
            times->glMs.push_back(ms);
            times->scriptMs.push_back(0.0);
            times->engineMs.push_back(0.0);
        }
    }
    times->drawCalls = 1;
    return true;
}
