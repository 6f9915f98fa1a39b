// Particle cost per particle and frame: 10,000 live particles (they never die) stepped by the emitter's
// update, which moves them, ages their colours and sizes, writes their quads and (with own buffers)
// uploads the live quads. Arguments: emitter mode (0 gravity, 1 radius), position type (0 free, 1
// relative) and drawing (0 own buffers, 1 in a particle batch node, whose atlas is uploaded at its
// draw and not here). bareUpdate runs the same motion, appearance and quad writing over plain arrays
// with plain GL: the floor the particle system is compared with (ratio = particleUpdate ÷ bareUpdate of
// the same mode).
// Counter: ns_per_particle.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/VertexTypes.h"
#include "scene/Scene.h"
#include "scene/particles/ParticleBatchNode.h"
#include "scene/particles/ParticleSystemQuad.h"

#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Two benchmarks share one lazily made GL context and one way of reporting. particleUpdate builds
// a scene around a particle system, fills it, and times direct calls to its update, so no frame is
// drawn. bareUpdate keeps its particles in BareParticles and times step followed by the upload of
// the quads. Both depend on sharedTexture having run first, since it makes the director, and both
// divide by kParticles, so the particle count must hold for the whole run.
constexpr int kParticles = 10000;
constexpr float kFrameSeconds = 1.0f / 60.0f;

qf::Texture2D* sharedTexture()
{
    // The initialiser runs once, on the first call, and its result is kept even when it is null:
    // after one failure each later call returns null and the benchmarks skip.
    static qf::Texture2D* made = []() -> qf::Texture2D* {
        qf::Director* director = makeBenchDirector(qf::Size(960, 640));
        if (!director) {
            return nullptr;
        }
        const std::vector<unsigned char> white(8 * 8 * 4, 255);
        auto* image = new qf::Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
        qf::Texture2D* texture = director->getTextureCache()->addImage(image, "bench-particle");
        image->release();
        return texture;
    }();
    return made;
}

void configure(qf::ParticleSystem* system, bool radius, bool relative)
{
    system->setEmitterMode(radius ? qf::ParticleSystem::Mode::RADIUS : qf::ParticleSystem::Mode::GRAVITY);
    system->setPositionType(relative ? qf::ParticleSystem::PositionType::PARENT
                                     : qf::ParticleSystem::PositionType::WORLD);
    // A million seconds is 60 million frames of 1/60 s, so no particle reaches its end while the
    // benchmark runs.
    system->setLife(1e6f);
    system->setDuration(qf::ParticleSystem::DURATION_INFINITY);
    system->setAngleVar(180);
    // Speed 60, gravity -10, radial -5 and tangential 5 are repeated as literals in BareParticles;
    // change them in both places or the two benchmarks no longer simulate the same motion.
    system->setSpeed(60);
    system->setSpeedVar(20);
    system->setGravity(qf::Vec2(0, -10));
    system->setRadialAccel(-5);
    system->setTangentialAccel(5);
    system->setStartRadius(100);
    system->setStartRadiusVar(50);
    system->setEndRadius(0);
    system->setRotatePerSecond(30);
    system->setStartSize(8);
    system->setStartSizeVar(2);
    system->setEndSize(2);
    system->setStartSpin(0);
    system->setEndSpin(360);
    system->setStartColor(qf::Color4F(1, 0.5f, 0.2f, 1));
    system->setEndColor(qf::Color4F(0, 0, 0, 0));
    system->setPosition(480, 320);
}

void particleUpdate(benchmark::State& state)
{
    qf::Texture2D* texture = sharedTexture();
    if (!texture) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool radius = state.range(0) != 0;
    const bool relative = state.range(1) != 0;
    const bool batched = state.range(2) != 0;
    qf::Scene* scene = qf::Scene::create();
    // This reference carries the scene past the pool clear below, up to the release at the end;
    // the raw system pointer is used all that time.
    scene->retain();
    qf::ParticleSystemQuad* system = qf::ParticleSystemQuad::createWithTotalParticles(kParticles);
    configure(system, radius, relative);
    system->setTexture(texture);
    if (batched) {
        qf::ParticleBatchNode* batch = qf::ParticleBatchNode::createWithTexture(texture, kParticles);
        scene->addChild(batch);
        batch->addChild(system);
    } else {
        scene->addChild(system);
    }
    // A fixed seed makes whatever draws on std::rand repeat from run to run.
    std::srand(1);
    system->addParticles(kParticles);
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    // One untimed update takes first-use costs out of the measurement.
    system->update(kFrameSeconds);
    for (auto _ : state) {
        system->update(kFrameSeconds);
    }
    glFinish();
    // The counter divides by kParticles, so a shrunken system would look too cheap: with 5,000
    // left, the figure would be about half the true cost per particle.
    if (system->getParticleCount() != kParticles) {
        state.SkipWithError("particles died");
    }
    // The inverted rate gives time ÷ (iterations × kParticles × 1e-9), which is nanoseconds per
    // particle. An update of 1 ms gives 0.001 ÷ 0.00001 = 100.
    state.counters["ns_per_particle"] = benchmark::Counter(
        kParticles * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    scene->release();
}

// The same simulation and quads over plain arrays, uploaded to a plain buffer.
struct BareParticles {
    // Index i is the same particle in every array. Angles are in radians, but rotation is in
    // degrees.
    std::vector<float> x, y, dirX, dirY, radial, tangential, angle, angularSpeed, radius, radiusChange;
    std::vector<float> r, g, b, a, dr, dg, db, da, size, sizeChange, rotation, rotationChange, life;
    std::vector<qf::V3F_C4B_T2F_Quad> quads;

    BareParticles()
    {
        // Any array added to the struct must join this list, or step would index an empty vector.
        for (auto* array : {&x, &y, &dirX, &dirY, &radial, &tangential, &angle, &angularSpeed, &radius,
                            &radiusChange, &r, &g, &b, &a, &dr, &dg, &db, &da, &size, &sizeChange, &rotation,
                            &rotationChange, &life}) {
            array->assign(kParticles, 0.0f);
        }
        quads.resize(kParticles);
        for (int i = 0; i < kParticles; ++i) {
            // The index serves as degrees, so the directions go round the circle and repeat every
            // 360 particles.
            const float direction = static_cast<float>(i) * 0.0174533f;
            dirX[i] = std::cos(direction) * 60;
            dirY[i] = std::sin(direction) * 60;
            radial[i] = -5;
            tangential[i] = 5;
            angle[i] = direction;
            angularSpeed[i] = 0.5f;
            radius[i] = 100;
            // Rates are per second over the life of 1e6: (0 - 100) / 1e6 here, and 360 / 1e6 for
            // rotationChange.
            radiusChange[i] = -0.0001f;
            r[i] = 1;
            g[i] = 0.5f;
            b[i] = 0.2f;
            a[i] = 1;
            dr[i] = dg[i] = db[i] = da[i] = -1e-6f;
            size[i] = 8;
            sizeChange[i] = -1e-6f;
            rotationChange[i] = 3.6e-4f;
            life[i] = 1e6f;
        }
    }

    void step(float dt, bool radiusMode)
    {
        for (int i = 0; i < kParticles; ++i) {
            // Floats near 1e6 lie 0.0625 apart, so taking off 1/60 rounds back to 1e6; the loop
            // contributes the work of ageing, not a changing value.
            life[i] -= dt;
        }
        if (radiusMode) {
            for (int i = 0; i < kParticles; ++i) {
                angle[i] += angularSpeed[i] * dt;
                radius[i] += radiusChange[i] * dt;
                // Position is rebuilt from angle and radius each frame, so this mode neither reads
                // nor updates dirX and dirY.
                x[i] = -std::cos(angle[i]) * radius[i];
                y[i] = -std::sin(angle[i]) * radius[i];
            }
        } else {
            for (int i = 0; i < kParticles; ++i) {
                const float length = std::sqrt(x[i] * x[i] + y[i] * y[i]);
                // All particles start at the origin, where the length is 0. Without the guard 0/0
                // would give NaN, which would stay in the position for good; with it, only gravity
                // acts on the first frame.
                const float nx = length > 0 ? x[i] / length : 0;
                const float ny = length > 0 ? y[i] / length : 0;
                // The radial pull acts along (nx, ny) and the tangential one along (-ny, nx). At
                // (10, 0) the acceleration is (-5, -10 + 5) = (-5, -5).
                dirX[i] += (nx * radial[i] - ny * tangential[i]) * dt;
                dirY[i] += (-10 + ny * radial[i] + nx * tangential[i]) * dt;
                // Velocity is updated first, so the move already includes this frame's
                // acceleration.
                x[i] += dirX[i] * dt;
                y[i] += dirY[i] * dt;
            }
        }
        for (int i = 0; i < kParticles; ++i) {
            r[i] += dr[i] * dt;
            g[i] += dg[i] * dt;
            b[i] += db[i] * dt;
            a[i] += da[i] * dt;
            size[i] += sizeChange[i] * dt;
            rotation[i] += rotationChange[i] * dt;
        }
        for (int i = 0; i < kParticles; ++i) {
            const float half = size[i] / 2;
            const float turn = rotation[i] * 0.0174533f;
            const float cr = std::cos(turn);
            // The negated angle makes positive rotation clockwise. At 90 degrees cr is 0 and sr is
            // -1, so with half = 4 the bottom-left corner (-4, -4) lands at (-4, 4).
            const float sr = std::sin(-turn);
            qf::V3F_C4B_T2F_Quad& quad = quads[i];
            quad.bl.position.x = -half * cr + half * sr + x[i];
            quad.bl.position.y = -half * sr - half * cr + y[i];
            quad.br.position.x = half * cr + half * sr + x[i];
            quad.br.position.y = half * sr - half * cr + y[i];
            quad.tr.position.x = half * cr - half * sr + x[i];
            quad.tr.position.y = half * sr + half * cr + y[i];
            quad.tl.position.x = -half * cr - half * sr + x[i];
            quad.tl.position.y = -half * sr + half * cr + y[i];
            // The cast truncates, so 0.5 gives 127. Channels must stay within 0 to 1, as
            // converting an out-of-range float to uint8_t is undefined.
            const qf::Color4B color(static_cast<uint8_t>(r[i] * 255), static_cast<uint8_t>(g[i] * 255),
                                    static_cast<uint8_t>(b[i] * 255), static_cast<uint8_t>(a[i] * 255));
            quad.bl.color = quad.br.color = quad.tl.color = quad.tr.color = color;
        }
    }
};

void bareUpdate(benchmark::State& state)
{
    // Only the GL context behind the texture matters here; the texture itself is not used.
    if (!sharedTexture()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool radius = state.range(0) != 0;
    BareParticles particles;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Storage is allocated once, without data; each iteration then overwrites all of it, so
    // allocation stays out of the timing.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(qf::V3F_C4B_T2F_Quad)) * kParticles, nullptr,
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (auto _ : state) {
        particles.step(kFrameSeconds, radius);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(qf::V3F_C4B_T2F_Quad)) * kParticles,
                        particles.quads.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // Waiting after the loop keeps the GPU's remaining work out of the timed part.
    glFinish();
    glDeleteBuffers(1, &buffer);
    state.counters["ns_per_particle"] = benchmark::Counter(
        kParticles * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// The order of names and values must match range(0), range(1) and range(2) in particleUpdate; the
// product gives eight runs.
BENCHMARK(particleUpdate)
    ->ArgNames({"radius", "relative", "batched"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bareUpdate)->ArgNames({"radius"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
