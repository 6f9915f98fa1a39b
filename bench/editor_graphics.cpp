// The graphics node's cost. tessellate: a closed path of 1,000 line segments (a wavy, slightly concave
// ring, 50 units across) turned into triangles on the processor: stroked, filled (ear clipping, as the
// path is concave) and both, each from the path commands on; cairoDraw draws the same path with Cairo
// into a 128 × 128 coverage surface, the independent library the tests compare pictures with (it
// rasterises instead of building triangles, so the ratio only places the cost). nodesFrame draws 100
// graphics nodes (a filled rounded rectangle and a stroked circle each) through the scene and the
// renderer; bareFrame issues the same draw calls from the same buffers with plain GL, the floor.
// Counters: draw_calls per frame, allocations_per_frame.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "editor/GraphicsNode.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include "FrameMeasure.h"
#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

namespace {

// Sets the cost of turning path commands into triangles against Cairo drawing the same path, and a
// frame through scene and renderer against bare GL calls. Both path benchmarks replay one cached
// list of points, so they see identical geometry. Both frame benchmarks share one scene built on
// first use: nodesFrame renders it, while bareFrame reads draw records and buffers out of its
// nodes. Whatever touches GL first asks for the shared director, and a null answer becomes a
// skipped benchmark.
constexpr int kSegments = 1000;
constexpr int kNodes = 100;

// The director is made once per process, on the first call. A null result is kept too, so later
// callers get the same null.
qf::Director* sharedDirector()
{
    static qf::Director* made = makeBenchDirector(qf::Size(960, 640));
    return made;
}

// The ring's points, centred on (64, 64).
const std::vector<qf::Vec2>& ringPoints()
{
    static const std::vector<qf::Vec2> points = [] {
        std::vector<qf::Vec2> made;
        for (int i = 0; i < kSegments; ++i) {
            const float angle = 6.2831855f * static_cast<float>(i) / kSegments;
            // The radius swings between 46 and 54 in 24 waves, about 42 segments each. The ring
            // covers at most 10 to 118 on both axes, so with a stroke of width 3 it still fits the
            // 128 × 128 Cairo surface.
            const float radius = 50 + 4 * std::sin(angle * 24);
            made.emplace_back(64 + radius * std::cos(angle), 64 + radius * std::sin(angle));
        }
        return made;
    }();
    return points;
}

void buildRing(editor::GraphicsNode* node)
{
    const std::vector<qf::Vec2>& points = ringPoints();
    node->moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        node->lineTo(points[i].x, points[i].y);
    }
    // The loop draws 999 sides; this closing one, back to the first point, is the 1,000th.
    node->close();
}

// Bits to be combined: STROKE | FILL is 3 and passes both tests in tessellate and cairoDraw.
enum Operations { STROKE = 1, FILL = 2 };

void tessellate(benchmark::State& state, int operations)
{
    if (!sharedDirector()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    editor::GraphicsNode* node = editor::GraphicsNode::create();
    node->retain();
    node->setLineWidth(3);
    int64_t allocations = 0;
    for (auto _ : state) {
        // The clear comes before the first reading of allocationCount(), so its allocations stay
        // out of the counter, though its time is still measured.
        node->clear(false);
        const int64_t before = allocationCount();
        buildRing(node);
        if (operations & FILL) {
            node->fill();
        }
        if (operations & STROKE) {
            node->stroke();
        }
        allocations += allocationCount() - before;
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    node->release();
}

void cairoDraw(benchmark::State& state, int operations)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 128, 128);
    cairo_t* context = cairo_create(surface);
    cairo_set_line_width(context, 3);
    const std::vector<qf::Vec2>& points = ringPoints();
    for (auto _ : state) {
        cairo_move_to(context, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) {
            cairo_line_to(context, points[i].x, points[i].y);
        }
        cairo_close_path(context);
        if (operations & FILL) {
            // The preserving calls keep the path, so a stroke after the fill still has one to work
            // on.
            cairo_fill_preserve(context);
        }
        if (operations & STROKE) {
            cairo_stroke_preserve(context);
        }
        // Drops the path the preserving calls left behind; otherwise each iteration would add
        // another ring and the measured work would grow.
        cairo_new_path(context);
    }
    cairo_surface_flush(surface);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

struct NodesScene {
    qf::Scene* scene = nullptr;
    // Borrowed pointers: the nodes stay alive as children of the scene, which is itself held by
    // one retain().
    std::vector<editor::GraphicsNode*> nodes;
};

NodesScene* sharedNodes()
{
    static NodesScene* made = []() -> NodesScene* {
        if (!sharedDirector()) {
            return nullptr;
        }
        auto* built = new NodesScene();
        built->scene = qf::Scene::create();
        built->scene->retain();
        for (int i = 0; i < kNodes; ++i) {
            editor::GraphicsNode* node = editor::GraphicsNode::create();
            // Ten columns by ten rows, with integer division giving the row: node 37 goes to (640,
            // 190). Node 99 starts at (820, 550) and its rectangle ends at (880, 590), inside the
            // 960 × 640 view.
            node->setPosition(static_cast<float>(i % 10 * 90 + 10), static_cast<float>(i / 10 * 60 + 10));
            node->setFillColor(qf::Color4F(0.2f, 0.6f, 1, 1));
            node->roundRect(0, 0, 60, 40, 8);
            node->fill();
            node->setStrokeColor(qf::Color4F(1, 0.5f, 0, 1));
            node->setLineWidth(2);
            node->circle(30, 20, 15);
            node->stroke();
            built->scene->addChild(node);
            built->nodes.push_back(node);
        }
        built->scene->onEnter();
        // Lets go of the autoreleased references before any frame is measured. It has to come
        // after retain() and addChild(), which keep the scene and its nodes alive.
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        return built;
    }();
    return made;
}

void nodesFrame(benchmark::State& state)
{
    NodesScene* scene = sharedNodes();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Renderer* renderer = sharedDirector()->getRenderer();
    measureFrames(state, renderer, [&] { scene->scene->render(renderer); });
}

// The nodes' records drawn straight from their buffers with one program, no scene or renderer.
void bareFrame(benchmark::State& state)
{
    NodesScene* scene = sharedNodes();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Renderer* renderer = sharedDirector()->getRenderer();
    qf::GLProgram* program = scene->nodes[0]->getGLProgram();
    const GLint colorLocation = program->getUniformLocation("color");
    const GLint strokeMultLocation = program->getUniformLocation("strokeMult");
    using Vertex = editor::GraphicsNode::Vertex;
    measureFrames(state, renderer, [&] {
        program->use();
        qf::GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POSITION | qf::GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
        for (editor::GraphicsNode* node : scene->nodes) {
            program->setUniformsForBuiltins(node->getNodeToParentTransform());
            for (int i = 0; i < node->getDrawRecordCount(); ++i) {
                const editor::GraphicsNode::DrawRecord& record = node->getDrawRecord(i);
                // Both buffers are bound before the attribute pointers are set:
                // glVertexAttribPointer records the array buffer bound at that moment and takes
                // its pointer argument as a byte offset into it.
                glBindBuffer(GL_ARRAY_BUFFER, record.buffer->vertexBuffer);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.buffer->indexBuffer);
                glVertexAttribPointer(qf::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                      nullptr);
                glVertexAttribPointer(qf::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                      reinterpret_cast<const void*>(offsetof(Vertex, u)));
                program->setUniformLocationWith4f(colorLocation, record.color.r, record.color.g, record.color.b,
                                                  record.color.a);
                program->setUniformLocationWith1f(strokeMultLocation, record.strokeMult);
                // Indices are 16-bit, so indexStart is doubled into a byte offset: a record
                // starting at index 6 begins at byte 12.
                glDrawElements(GL_TRIANGLES, record.indexCount, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(record.indexStart) * 2));
                // glDrawElements is called directly here, so the draw is added to the renderer's
                // count by hand.
                renderer->addDrawnBatches(1);
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
}

BENCHMARK_CAPTURE(tessellate, stroke, STROKE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tessellate, fill, FILL)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tessellate, strokeAndFill, STROKE | FILL)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cairoDraw, stroke, STROKE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cairoDraw, fill, FILL)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cairoDraw, strokeAndFill, STROKE | FILL)->Unit(benchmark::kMicrosecond);
BENCHMARK(nodesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFrame)->Unit(benchmark::kMillisecond);

} // namespace
