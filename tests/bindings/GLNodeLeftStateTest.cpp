// A game's own GL beside the engine's: whatever a qf.GLNode's draw, or a `gl` call from an update,
// leaves of the GL state the engine caches or relies on, the sprite and the label drawn after it
// (and the layer and sprite before it, in the next frame) look exactly as they do in a game without
// it, every frame. The sprite after the node has the same texture, program and blending as the one
// before: what the state cache skips for it shows.

#include "BindingsFixture.h"

#include "support/PixelAssertions.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Constants, objects of the game's own, and a draw: a blue square in the top-right corner (clip
// space 0.8 to 1) from its own program, texture and buffer, which it leaves bound with its vertex
// array enabled.
const char* const kGameGL = R"(
var G = {VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30, ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893,
         STATIC_DRAW: 0x88E4, TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0, TEXTURE1: 0x84C1, RGBA: 0x1908,
         UNSIGNED_BYTE: 0x1401, FLOAT: 0x1406, TRIANGLE_STRIP: 5, TEXTURE_MIN_FILTER: 0x2801, NEAREST: 0x2600,
         BLEND: 0x0BE2, ZERO: 0, ONE: 1, FUNC_REVERSE_SUBTRACT: 0x800B, SCISSOR_TEST: 0x0C11,
         STENCIL_TEST: 0x0B90, DEPTH_TEST: 0x0B71, CULL_FACE: 0x0B44, FRONT_AND_BACK: 0x0408, NEVER: 0x0200,
         FRAMEBUFFER: 0x8D40, COLOR_ATTACHMENT0: 0x8CE0};
function shader(type, source) {
    var made = gl._createShader(type); gl._shaderSource(made, source); gl._compileShader(made); return made;
}
var program = gl._createProgram();
gl._attachShader(program, shader(G.VERTEX_SHADER, 'attribute vec2 a_corner; varying vec2 v_uv;'
    + ' void main() { v_uv = a_corner; gl_Position = vec4(0.8 + 0.2 * a_corner, 0.0, 1.0); }'));
gl._attachShader(program, shader(G.FRAGMENT_SHADER, 'precision mediump float; uniform sampler2D u_image;'
    + ' varying vec2 v_uv; void main() { gl_FragColor = texture2D(u_image, v_uv); }'));
gl._bindAttribLocation(program, 0, 'a_corner');
gl._linkProgram(program);
var imageLocation = gl._getUniformLocation(program, 'u_image');
var texture = gl._createTexture();
gl._bindTexture(G.TEXTURE_2D, texture);
gl._texImage2D(G.TEXTURE_2D, 0, G.RGBA, 1, 1, 0, G.RGBA, G.UNSIGNED_BYTE, new Uint8Array([0, 0, 255, 255]));
gl.texParameteri(G.TEXTURE_2D, G.TEXTURE_MIN_FILTER, G.NEAREST);
var buffer = gl._createBuffer();
gl._bindBuffer(G.ARRAY_BUFFER, buffer);
gl.bufferData(G.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), G.STATIC_DRAW);
var framebuffer = gl._createFramebuffer();
var framebufferTexture = gl._createTexture();
gl._bindTexture(G.TEXTURE_2D, framebufferTexture);
gl._texImage2D(G.TEXTURE_2D, 0, G.RGBA, 4, 4, 0, G.RGBA, G.UNSIGNED_BYTE, new Uint8Array(64));
gl._bindFramebuffer(G.FRAMEBUFFER, framebuffer);
gl.framebufferTexture2D(G.FRAMEBUFFER, G.COLOR_ATTACHMENT0, G.TEXTURE_2D, framebufferTexture, 0);
function blueCorner() {
    gl._useProgram(program);
    gl._bindBuffer(G.ARRAY_BUFFER, buffer);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, G.FLOAT, false, 0, 0);
    gl.activeTexture(G.TEXTURE0);
    gl._bindTexture(G.TEXTURE_2D, texture);
    gl.uniform1i(imageLocation, 0);
    gl.drawArrays(G.TRIANGLE_STRIP, 0, 4);
}
)";

// The blue square's pixels (rows from the bottom).
constexpr int kCornerLeft = 432;
constexpr int kCornerBottom = 288;

struct LeftState {
    const char* name;
    const char* leave;  // the game's GL, which leaves that state
};

const LeftState kLeftStates[] = {
    {"ItsOwnProgramTextureAndBuffer", "blueCorner();"},
    {"NoProgram", "gl._useProgram(0);"},
    {"NoTexture", "gl._bindTexture(G.TEXTURE_2D, 0);"},
    {"ItsOwnDrawTidiedUp", "blueCorner(); gl._useProgram(0); gl._bindTexture(G.TEXTURE_2D, 0);"},
    {"SecondUnitActive", "gl.activeTexture(G.TEXTURE1);"},
    {"ItsTextureOnTheSecondUnit", "gl.activeTexture(G.TEXTURE1); gl._bindTexture(G.TEXTURE_2D, texture);"},
    {"BlendingOff", "gl.disable(G.BLEND);"},
    {"BlendFunction", "gl.blendFunc(G.ZERO, G.ONE);"},
    {"BlendEquation", "gl.blendEquation(G.FUNC_REVERSE_SUBTRACT);"},
    {"Scissor", "gl.enable(G.SCISSOR_TEST); gl.scissor(0, 0, 1, 1);"},
    {"Viewport", "gl.viewport(0, 0, 48, 32);"},
    {"ColourMask", "gl.colorMask(false, false, false, false);"},
    {"Stencil", "gl.enable(G.STENCIL_TEST); gl.stencilFunc(G.NEVER, 0, 255);"},
    {"Depth", "gl.enable(G.DEPTH_TEST); gl.depthFunc(G.NEVER);"},
    {"CullFace", "gl.enable(G.CULL_FACE); gl.cullFace(G.FRONT_AND_BACK);"},
    {"Framebuffer", "gl._bindFramebuffer(G.FRAMEBUFFER, framebuffer);"},
    {"ScissorThenAThrow", "gl.enable(G.SCISSOR_TEST); gl.scissor(0, 0, 1, 1); throw new Error('half-way');"},
};

// Where the game's GL runs: in a GL node's draw (between the sprite before it and the sprite and
// label after it), or in an update.
enum class Place { NODE_DRAW, UPDATE };

using LeftStateParam = std::tuple<int, Place>;

class GLNodeLeftStateTest : public BindingsTest, public ::testing::WithParamInterface<LeftStateParam> {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Half-transparent, over a layer: blending shows.
        const std::string red = writePng("red.png", 24, 24, 0xff000080);
        eval("var director = qf.Director.getInstance(); var scene = new qf.Scene(); scene.init();"
             "director.runWithScene(scene);"
             "var layer = new qf.LayerColor(); layer.init({r: 40, g: 80, b: 120, a: 255}); scene.addChild(layer, -3);"
             "function redSprite(x) { var s = new qf.Sprite(); s.initWithFile('" + red + "');"
             "  s.setPosition(x, 160); return s; }"
             "scene.addChild(redSprite(60), -2);"
             "scene.addChild(redSprite(180), 0);"
             "var label = qf.Label.createWithTTF('Ab', '" + std::string(kFont) + "', 40);"
             "label.setPosition(300, 160); scene.addChild(label, 1);"
             "var shades = [{r: 40, g: 80, b: 120}, {r: 120, g: 40, b: 80}];");
        for (int shade = 0; shade < 2; ++shade) {
            showShade(shade);
            runFrames(2);
            references[shade] = gl.readPixels();
        }
        eval(kGameGL);
    }

    // The layer's colour of the frame: the shades take turns, so that a frame that draws nowhere
    // (leaving the one before it) shows.
    static void showShade(int shade) { eval("layer.setColor(shades[" + std::to_string(shade) + "]);"); }

    void addGameGL(const std::string& leave)
    {
        eval("function leave() {" + leave + "}");
        if (std::get<1>(GetParam()) == Place::NODE_DRAW) {
            eval("var Node = qf.GLNode.extend({draw: leave}); scene.addChild(new Node(), -1);");
        } else {
            eval("scene.update = leave; scene.scheduleUpdate();");
        }
    }

    // The first pixel outside the blue square that differs from the frame without the game's GL.
    std::string firstDifference(const std::vector<uint8_t>& reference) const
    {
        const std::vector<uint8_t> frame = gl.readPixels();
        if (frame.size() != reference.size()) {
            return "a frame of another size";
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (x >= kCornerLeft && y >= kCornerBottom) {
                    continue;
                }
                const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
                if (std::equal(&frame[at], &frame[at] + 4, &reference[at])) {
                    continue;
                }
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(frame[at])
                       + " " + std::to_string(frame[at + 1]) + " " + std::to_string(frame[at + 2]) + " "
                       + std::to_string(frame[at + 3]) + ", was " + std::to_string(reference[at]) + " "
                       + std::to_string(reference[at + 1]) + " " + std::to_string(reference[at + 2]) + " "
                       + std::to_string(reference[at + 3]);
            }
        }
        return "";
    }

    std::vector<uint8_t> references[2];
};

TEST_P(GLNodeLeftStateTest, SpritesAndLabelsDrawAsWithoutIt)
{
    const LeftState& left = kLeftStates[std::get<0>(GetParam())];
    addGameGL(left.leave);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        showShade(frame % 2);
        output([this] { runFrames(1); });
        EXPECT_EQ(firstDifference(references[frame % 2]), "");
        // The game's own square, drawn by a node (what an update draws, the frame clears).
        if (std::get<1>(GetParam()) == Place::NODE_DRAW && std::string(left.leave).find("blueCorner") == 0) {
            EXPECT_TRUE(pixelNear(gl.pixelAt(kCornerLeft + 24, kCornerBottom + 16), {0, 0, 255, 255}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPiece, GLNodeLeftStateTest,
                         ::testing::Combine(::testing::Range(0, int(sizeof kLeftStates / sizeof kLeftStates[0])),
                                            ::testing::Values(Place::NODE_DRAW, Place::UPDATE)),
                         [](const ::testing::TestParamInfo<LeftStateParam>& info) {
                             return std::string(kLeftStates[std::get<0>(info.param)].name)
                                    + (std::get<1>(info.param) == Place::NODE_DRAW ? "InItsDraw" : "InAnUpdate");
                         });

// A GL node stamped into a render texture leaves the screen's framebuffer and a 1 × 1 viewport: the
// sprite stamped after it still lands in the texture, whole.
using GLNodeInARenderTexture = BindingsTest;

TEST_F(GLNodeInARenderTexture, TheStampAfterItLandsInTheTextureWhole)
{
    const std::string red = writePng("red.png", 24, 24, 0xff0000ff);
    eval("var director = qf.Director.getInstance(); var scene = new qf.Scene(); scene.init();"
         "director.runWithScene(scene);"
         "var rt = qf.RenderTexture.create(64, 64); rt.setPosition(400, 80); scene.addChild(rt);"
         "var Leaving = qf.GLNode.extend({draw: function () { gl._bindFramebuffer(0x8D40, 0); gl.viewport(0, 0, 1, 1); }});"
         "var node = new Leaving(); node.retain();"
         "var stamp = new qf.Sprite(); stamp.initWithFile('" + red + "'); stamp.setPosition(32, 32); stamp.retain();"
         "rt.begin(); node.visit(); stamp.visit(); rt.end();");
    runFrames(2);
    // The texture on the screen: its middle is the stamp's, its corner the texture's clear.
    EXPECT_TRUE(pixelNear(gl.pixelAt(400, 80), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(gl.pixelAt(400 - 11, 80 + 11), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(gl.pixelAt(400 - 30, 80 - 30), {0, 0, 0, 255}));
}

} // namespace
} // namespace qf::test
