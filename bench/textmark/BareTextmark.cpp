/*
 * Draws one textmark workload with plain GL ES 2 and times it, as the floor that an engine's
 * figures can be held against. Set-up fixes everything that stays bound: program, texture, blend
 * mode, an index buffer filled once and a vertex buffer of fixed size. Each frame then fills a
 * CPU-side vertex list, either from label text or from the particle simulation, uploads it if it
 * changed and draws as many quads as the list holds. The list therefore has to survive between
 * frames, because a frame without changes still takes its draw count from it.
 */
#include "BareTextmark.h"

#include "BareGl.h"
#include "TextmarkAssets.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Simulated time moves by this amount per frame however long the frame took, so the particles
// follow the same course in every run.
constexpr float kStep = 1.0f / 60.0f;

// Positions are pixels in a 960 × 640 view with y upward: x = 0 becomes -1, x = 480 becomes 0 and
// x = 960 becomes 1.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position.x / 480.0 - 1.0, a_position.y / 320.0 - 1.0, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// 20 bytes: four floats, then the colour from byte 16. The attribute offsets in setUpDrawing
// repeat this layout, so both must change together.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

struct Rgba {
    uint8_t r, g, b, a;
};

// A quad from its top-left corner (y upward) and size, with its texture rectangle in pixels.
void addQuad(std::vector<Vertex>* vertices, float left, float top, float width, float height, float u, float v,
             float textureWidth, float textureHeight, Rgba color, int textureSize[2])
{
    // Texture coordinates are fractions of the whole texture. v0 belongs to the top edge because
    // the pixel rows start at the top, while positions grow upward.
    const float u0 = u / textureSize[0];
    const float v0 = v / textureSize[1];
    const float u1 = (u + textureWidth) / textureSize[0];
    const float v1 = (v + textureHeight) / textureSize[1];
    const float bottom = top - height;
    const float right = left + width;
    // The corner order is a contract with the index pattern 0, 1, 2, 3, 2, 1 in setUpDrawing: top
    // left, bottom left, top right, bottom right.
    vertices->insert(vertices->end(), {{left, top, u0, v0, color.r, color.g, color.b, color.a},
                                       {left, bottom, u0, v1, color.r, color.g, color.b, color.a},
                                       {right, top, u1, v0, color.r, color.g, color.b, color.a},
                                       {right, bottom, u1, v1, color.r, color.g, color.b, color.a}});
}

// Every label's glyphs, placed by their top-left corner as main.js places the labels.
void addLabels(std::vector<Vertex>* vertices, int number, float dx, float dy, Rgba color)
{
    int pageSize[2] = {kFontPageWidth, kFontPageHeight};
    for (int i = 0; i < kLabels; ++i) {
        const std::string text = "Label " + std::to_string(i) + ": " + std::to_string(number);
        // Labels fill rows of seven. Label 8 is in column 1 of row 1, so its pen starts at 2 + 137
        // = 139 and its top lies 2 + 22 = 24 pixels below the view's top.
        float pen = 2.0f + static_cast<float>(i % kLabelColumns) * 137.0f + dx;
        const float top = static_cast<float>(kViewHeight - 2 - (i / kLabelColumns) * 22) + dy;
        for (char character : text) {
            const BitmapGlyph glyph = bitmapGlyph(character);
            // A space has no pixels and gets no quad, but it still moves the pen.
            if (glyph.width > 0) {
                addQuad(vertices, pen + glyph.xoffset, top - glyph.yoffset, glyph.width, glyph.height, glyph.x,
                        glyph.y, glyph.width, glyph.height, color, pageSize);
            }
            pen += glyph.xadvance;
        }
    }
}

// Gravity-mode particles of one look, emitted at a steady rate and aged by fixed steps.
class Particles {
public:
    // Order matters: particles age first, the expired ones then make room under the limit, and new
    // ones come last, so that they are drawn once at their starting point with age 0.
    void step()
    {
        for (int emitter = 0; emitter < kEmitters; ++emitter) {
            Emitter& source = _emitters[emitter];
            // 250 particles a second are about 4.17 a step. The fraction stays in owed, so most
            // steps emit four and roughly every sixth emits five.
            source.owed += 250.0f * kStep;
            for (Particle& particle : source.particles) {
                particle.age += kStep;
                particle.vy -= 100.0f * kStep;
                particle.x += particle.vx * kStep;
                particle.y += particle.vy * kStep;
            }
            // Particles are stored in order of birth and age alike, so the oldest is at the front.
            // Removing them at 2 seconds also keeps the alpha in write() from going below zero.
            while (!source.particles.empty() && source.particles.front().age >= 2.0f) {
                source.particles.erase(source.particles.begin());
            }
            while (source.owed >= 1.0f && static_cast<int>(source.particles.size()) < kParticlesPerEmitter) {
                source.owed -= 1.0f;
                // next() gives 0 up to but not including 1, so the angle spreads 30 degrees either
                // side of straight up and the speed runs from 70 to 130 pixels a second.
                const float angle = (90.0f + 30.0f * (2.0f * next() - 1.0f)) * 3.14159265f / 180.0f;
                const float speed = 100.0f + 30.0f * (2.0f * next() - 1.0f);
                // Emitters stand in a grid of five columns: number 7 is in column 2, row 1, at
                // (480, 240).
                source.particles.push_back({96.0f + (emitter % 5) * 192.0f, 80.0f + (emitter / 5) * 160.0f,
                                            std::cos(angle) * speed, std::sin(angle) * speed, 0.0f});
            }
        }
    }

    void write(std::vector<Vertex>* vertices) const
    {
        int sparkSize[2] = {kSparkSize, kSparkSize};
        for (const Emitter& source : _emitters) {
            for (const Particle& particle : source.particles) {
                // Fades linearly with age: 255 at birth, 127 after one second.
                const auto alpha = static_cast<uint8_t>(255.0f * (1.0f - particle.age / 2.0f));
                addQuad(vertices, particle.x - 16.0f, particle.y + 16.0f, 32.0f, 32.0f, 0.0f, 0.0f, kSparkSize,
                        kSparkSize, {255, 153, 51, alpha}, sparkSize);
            }
        }
    }

private:
    struct Particle {
        float x, y, vx, vy, age;
    };
    struct Emitter {
        std::vector<Particle> particles;
        float owed = 0.0f;
    };

    // A linear congruential generator that relies on unsigned wrap-around. The lowest eight bits
    // are dropped because they repeat soonest, and the next sixteen make the fraction. All
    // emitters draw from one seed, so changing the order of the calls changes the whole picture.
    float next()
    {
        _seed = _seed * 1103515245u + 12345u;
        return static_cast<float>((_seed >> 8) & 0xffff) / 65536.0f;
    }

    Emitter _emitters[kEmitters];
    uint32_t _seed = 12345;
};

// The workload's texture, premultiplied for the text's blending and straight for the additive one.
void makeTexture(const Workload& workload)
{
    if (workload.kind == WorkloadKind::PARTICLES) {
        const std::vector<unsigned char> pixels = sparkPixels();
        makeBareTexture(pixels.data(), kSparkSize, kSparkSize);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        return;
    }
    std::vector<unsigned char> pixels = fontPagePixels();
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (size_t channel = 0; channel < 3; ++channel) {
            // White at alpha 180 becomes 180, 180, 180, 180, which the blend function below adds
            // without multiplying by alpha again.
            pixels[i + channel] = static_cast<unsigned char>(pixels[i + channel] * pixels[i + 3] / 255);
        }
    }
    makeBareTexture(pixels.data(), kFontPageWidth, kFontPageHeight);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool setUpDrawing(const Workload& workload, int maxQuads)
{
    if (!useBareProgram(kVertexShader, kFragmentShader, {"a_position", "a_texCoord", "a_color"})) {
        return false;
    }
    glEnable(GL_BLEND);
    makeTexture(workload);
    std::vector<uint16_t> indices;
    for (int quad = 0; quad < maxQuads; ++quad) {
        // Two triangles that share the diagonal between corners 1 and 2. With 16384 quads the last
        // index is 65535, the largest a uint16_t holds, so maxQuads cannot grow with this index
        // type.
        for (int corner : {0, 1, 2, 3, 2, 1}) {
            indices.push_back(static_cast<uint16_t>(quad * 4 + corner));
        }
    }
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Reserves storage only; the frames fill it from the start. The 20 emitters need at most 10000
    // quads, and 200 labels of 13 visible glyphs with shadows need 5200.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(maxQuads * 4 * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
    }
    // With a buffer bound, the last argument is a byte offset into it. The colour is normalised,
    // so 255 reaches the shader as 1.0.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(2 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glViewport(0, 0, kViewWidth, kViewHeight);
    return glGetError() == GL_NO_ERROR;
}

// The frame's vertices; false when they are those of the frame before.
bool writeFrame(const Workload& workload, int frame, Particles* particles, std::vector<Vertex>* vertices)
{
    if (workload.kind == WorkloadKind::PARTICLES) {
        particles->step();
        vertices->clear();
        particles->write(vertices);
        return true;
    }
    // The list is left as frame 0 filled it, for the draw call to count.
    if (frame > 0 && !workload.changing) {
        return false;
    }
    vertices->clear();
    const int number = kFirstNumber + (workload.changing ? frame + 1 : 0);
    // Quads are painted in list order without a depth test, so the shadow has to be added before
    // the text that covers it.
    if (workload.shadow) {
        addLabels(vertices, number, 2.0f, -2.0f, {0, 0, 0, 255});
    }
    addLabels(vertices, number, 0.0f, 0.0f, {255, 255, 255, 255});
    return true;
}

} // namespace

bool runBareTextmark(const Workload& workload, bool headless, FrameTimes* times)
{
    const int maxQuads = 16384;
    BareWindow bare;
    // The window comes first because it brings the GL context that setUpDrawing needs.
    if (!openBareWindow("bare textmark", headless, &bare) || !setUpDrawing(workload, maxQuads)) {
        std::fprintf(stderr, "bare textmark: the window or its GL set-up failed\n");
        return false;
    }
    Particles particles;
    std::vector<Vertex> vertices;
    for (int frame = 0; frame < kTextmarkWarmUpFrames + kMeasuredFrames; ++frame) {
        const Clock::time_point start = Clock::now();
        bare.window->pumpEvents();
        if (writeFrame(workload, frame, &particles, &vertices)) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                            vertices.data());
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // Six indices for every four vertices. Older vertices beyond the current list may remain
        // in the buffer, but this count does not reach them.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
        bare.window->swapWindow();
        // Waits until GL has carried out the frame, so its work falls inside the measured time.
        glFinish();
        // The 180 warm-up frames are 3 simulated seconds, longer than a particle lives, so the
        // emitters have filled before measuring starts.
        if (frame >= kTextmarkWarmUpFrames) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            times->frameMs.push_back(ms);
            times->glMs.push_back(ms);
            times->scriptMs.push_back(0.0);
            times->engineMs.push_back(0.0);
        }
    }
    times->drawCalls = 1;
    return true;
}
