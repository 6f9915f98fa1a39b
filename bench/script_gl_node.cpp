// A frame with one qf.GLNode whose script "draw" draws 1,000 triangles through `gl` (a colour
// uniform and one drawArrays per triangle, after the program, buffer and matrix are set), against
// a node that makes the same GL calls on the same GL objects from C++ (the bare engine). Each
// iteration is one whole frame of the director's main loop; the ratio of the two times is what the
// script bindings cost per GL call.

#include "core/base/Director.h"
#include "renderer/CustomCommand.h"
#include "scene/Scene.h"
#include "scripting/script-engine/ScriptEngine.h"

#include "BenchScriptEngine.h"
#include "FrameMeasure.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Both benchmarks share one fixture, built on first use: it starts the script engine, runs the
// setup script and reads the GL names and uniform locations back out of the script's globals. Each
// benchmark then calls show() to make its own node the running scene's only child, and times whole
// main loops. If any setup step fails, ok stays false and both benchmarks skip, so show() is
// reached only with a live engine.
constexpr int kTriangles = 1000;

// TRIANGLES must equal kTriangles, because the native loop draws from the buffer filled here.
// Top-level vars become globals, which readNumber() and later scripts reach by name. Triangles lie
// on a grid of 40 columns and 25 rows: i = 41 starts at x = 1/20 - 1 = -0.95, y = 1/12.5 - 1 =
// -0.92.
const char* const kScriptSetup = R"(
var TRIANGLES = 1000;
var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);
function shader(type, source) {
    var s = gl._createShader(type); gl._shaderSource(s, source); gl._compileShader(s); return s;
}
var program = gl._createProgram();
gl._attachShader(program, shader(0x8B31,
    'attribute vec2 a_position; uniform mat4 u_matrix; void main() { gl_Position = u_matrix * vec4(a_position, 0.0, 1.0); }'));
gl._attachShader(program, shader(0x8B30,
    'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }'));
gl._bindAttribLocation(program, 0, 'a_position');
gl._linkProgram(program);
var colorLocation = gl._getUniformLocation(program, 'u_color');
var matrixLocation = gl._getUniformLocation(program, 'u_matrix');
var matrix = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
var vertices = new Float32Array(TRIANGLES * 6);
for (var i = 0; i < TRIANGLES; ++i) {
    var x = (i % 40) / 20 - 1, y = Math.floor(i / 40) / 12.5 - 1;
    vertices.set([x, y, x + 0.05, y, x, y + 0.08], i * 6);
}
var buffer = gl._createBuffer();
gl._bindBuffer(0x8892, buffer);
gl.bufferData(0x8892, vertices, 0x88E4);
var Triangles = qf.GLNode.extend({draw: function() {
    gl._useProgram(program);
    gl._bindBuffer(0x8892, buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, 0x1406, false, 0, 0);
    gl.uniformMatrix4fv(matrixLocation, false, matrix);
    for (var i = 0; i < TRIANGLES; ++i) {
        gl.uniform4f(colorLocation, (i % 7) / 7, (i % 5) / 5, (i % 3) / 3, 1);
        gl.drawArrays(4, i * 3, 3);
    }
}});
)";

// The GL objects the script made, shared by the native node.
struct Objects {
    GLuint program = 0;
    GLuint buffer = 0;
    // -1 is GL's value for a uniform that was not found; 0 is a valid location.
    GLint colorLocation = -1;
    GLint matrixLocation = -1;
};

class NativeTriangles : public qf::Node {
public:
    explicit NativeTriangles(const Objects& objects) : _objects(objects) {}

    void draw(qf::Renderer* renderer, const qf::Mat4& /*transform*/, uint32_t /*flags*/) override
    {
        _command.init(_globalZOrder);
        // The command is queued by address and its callback captures this, so it is a member, not
        // a local of draw().
        _command.func = [this] { onDraw(); };
        renderer->addCommand(&_command);
    }

private:
    void onDraw()
    {
        static const GLfloat kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUseProgram(_objects.program);
        glBindBuffer(GL_ARRAY_BUFFER, _objects.buffer);
        glEnableVertexAttribArray(0);
        // With a buffer bound, the null pointer means offset 0 into it, so glBindBuffer has to
        // come first.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glUniformMatrix4fv(_objects.matrixLocation, 1, GL_FALSE, kMatrix);
        // Triangle i starts at vertex i * 3, so i = 999 reads vertices 2997 to 2999, the last of
        // 3,000. The colour for i = 8 is (1/7, 3/5, 2/3, 1), by the same formula as the script's.
        for (int i = 0; i < kTriangles; ++i) {
            glUniform4f(_objects.colorLocation, static_cast<float>(i % 7) / 7, static_cast<float>(i % 5) / 5,
                        static_cast<float>(i % 3) / 3, 1);
            glDrawArrays(GL_TRIANGLES, i * 3, 3);
        }
    }

    Objects _objects;
    qf::CustomCommand _command;
};

class GLNodeFixture {
public:
    GLNodeFixture()
    {
        engine = startBenchScriptEngine(qf::Size(960, 640));
        // The order matters: the null check guards evalString(), and the globals exist only once
        // the script has run.
        ok = engine != nullptr && engine->evalString(kScriptSetup) && readObjects();
        director = qf::Director::getInstance();
        if (ok) {
            director->mainLoop();
        }
    }

    // Takes over the native node's reference.
    void show(const char* script, qf::Node* native)
    {
        // Removes the node of the benchmark before, so that one set of triangles is drawn per
        // frame.
        director->getRunningScene()->removeAllChildren();
        engine->evalString(script);
        if (native) {
            director->getRunningScene()->addChild(native);
            // The scene holds its own reference after addChild(); releasing earlier would destroy
            // the node.
            native->release();
        }
        // Collecting garbage and running one frame here keeps leftovers and first-draw costs out
        // of the timed frames.
        engine->garbageCollect();
        director->mainLoop();
    }

    bool ok = false;
    qf::Director* director = nullptr;
    se::ScriptEngine* engine = nullptr;
    Objects objects;

private:
    // Evaluates the name as a script expression; on failure *number is left unchanged.
    bool readNumber(const char* name, double* number)
    {
        se::Value value;
        if (!engine->evalString(name, -1, &value) || !value.isNumber()) {
            return false;
        }
        *number = value.toNumber();
        return true;
    }

    bool readObjects()
    {
        double program = 0, buffer = 0, color = 0, matrix = 0;
        if (!readNumber("program", &program) || !readNumber("buffer", &buffer) || !readNumber("colorLocation", &color)
            || !readNumber("matrixLocation", &matrix)) {
            return false;
        }
        objects = {static_cast<GLuint>(program), static_cast<GLuint>(buffer), static_cast<GLint>(color),
                   static_cast<GLint>(matrix)};
        // Rejects a missing uniform, since GL silently ignores uniform calls at location -1.
        return color >= 0 && matrix >= 0;
    }
};

GLNodeFixture& fixture()
{
    static GLNodeFixture instance;
    return instance;
}

void BM_NativeDrawnTriangles(benchmark::State& state)
{
    GLNodeFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    f.show("", new NativeTriangles(f.objects));
    measureFrames(state, f.director->getRenderer(), [&] { f.director->mainLoop(); });
    // Counts triangles, not frames: 300 iterations give 300,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}
BENCHMARK(BM_NativeDrawnTriangles)->Unit(benchmark::kMillisecond);

void BM_ScriptDrawnTriangles(benchmark::State& state)
{
    GLNodeFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    f.show("scene.addChild(new Triangles());", nullptr);
    measureFrames(state, f.director->getRenderer(), [&] { f.director->mainLoop(); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTriangles);
}
BENCHMARK(BM_ScriptDrawnTriangles)->Unit(benchmark::kMillisecond);

} // namespace
