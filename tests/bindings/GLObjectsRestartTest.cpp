// GL objects a game makes through `gl` across __restartVM(): the restart deletes every one the old
// run made and did not delete (so restarts do not pile them up), and none the engine made, also
// when the engine's object took a name the game had deleted.

#include "BindingsFixture.h"

#include "scripting/script-engine/Object.h"
#include "support/AllocatedBytes.h"
#include "support/PixelAssertions.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

// One of each kind, a 1 MB texture and a 1 MB buffer among them, bound or in use where they can
// be: their names, in the order of kKinds.
const char* const kMakeObjects = R"(
(function () {
    var G = {VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30, ARRAY_BUFFER: 0x8892, STATIC_DRAW: 0x88E4,
             TEXTURE_2D: 0x0DE1, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, FRAMEBUFFER: 0x8D40,
             RENDERBUFFER: 0x8D41, RGBA4: 0x8056, COLOR_ATTACHMENT0: 0x8CE0};
    var texture = gl._createTexture();
    gl._bindTexture(G.TEXTURE_2D, texture);
    gl._texImage2D(G.TEXTURE_2D, 0, G.RGBA, 512, 512, 0, G.RGBA, G.UNSIGNED_BYTE, new Uint8Array(512 * 512 * 4));
    var buffer = gl._createBuffer();
    gl._bindBuffer(G.ARRAY_BUFFER, buffer);
    gl.bufferData(G.ARRAY_BUFFER, new Uint8Array(1024 * 1024), G.STATIC_DRAW);
    var vertex = gl._createShader(G.VERTEX_SHADER);
    gl._shaderSource(vertex, 'attribute vec4 a_position; void main() { gl_Position = a_position; }');
    gl._compileShader(vertex);
    var fragment = gl._createShader(G.FRAGMENT_SHADER);
    gl._shaderSource(fragment, 'void main() { gl_FragColor = vec4(1.0); }');
    gl._compileShader(fragment);
    var program = gl._createProgram();
    gl._attachShader(program, vertex);
    gl._attachShader(program, fragment);
    gl._linkProgram(program);
    gl._useProgram(program);
    var renderbuffer = gl._createRenderbuffer();
    gl._bindRenderbuffer(G.RENDERBUFFER, renderbuffer);
    gl.renderbufferStorage(G.RENDERBUFFER, G.RGBA4, 256, 256);
    var framebuffer = gl._createFramebuffer();
    gl._bindFramebuffer(G.FRAMEBUFFER, framebuffer);
    gl.framebufferRenderbuffer(G.FRAMEBUFFER, G.COLOR_ATTACHMENT0, G.RENDERBUFFER, renderbuffer);
    gl._bindFramebuffer(G.FRAMEBUFFER, 0);
    return [texture, buffer, program, vertex, fragment, renderbuffer, framebuffer];
})()
)";

using IsObject = GLboolean (*)(GLuint);
const IsObject kKinds[] = {glIsTexture, glIsBuffer, glIsProgram, glIsShader, glIsShader, glIsRenderbuffer,
                           glIsFramebuffer};

class GLObjectsRestartTest : public BindingsTest {
protected:
    // A scene with a red sprite in the middle.
    void startScene()
    {
        const std::string red = writePng("red.png", 24, 24, 0xff0000ff);
        eval("var scene = new qf.Scene(); scene.init(); qf.Director.getInstance().runWithScene(scene);"
             "var sprite = new qf.Sprite(); sprite.initWithFile('" + red + "');"
             "sprite.setPosition(240, 160); scene.addChild(sprite);");
    }

    std::vector<GLuint> makeObjects()
    {
        const se::Value names = eval(kMakeObjects);
        std::vector<GLuint> result;
        uint32_t length = 0;
        EXPECT_TRUE(names.isObject() && names.toObject()->getArrayLength(&length));
        for (uint32_t i = 0; i < length; ++i) {
            se::Value name;
            names.toObject()->getArrayElement(i, &name);
            result.push_back(name.toUint32());
        }
        return result;
    }

    // __restartVM() as the game calls it, then the engine started again as the shell starts it.
    void restart()
    {
        output([this] {
            eval("__restartVM();");
            runFrames(1);
        });
        liveAfterRestart.clear();
        for (size_t i = 0; i < lastNames.size(); ++i) {
            liveAfterRestart.push_back(kKinds[i](lastNames[i]) == GL_TRUE);
        }
        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        startScene();
    }

    std::vector<GLuint> lastNames;
    std::vector<bool> liveAfterRestart;
};

TEST_F(GLObjectsRestartTest, ARestartDeletesWhatTheOldRunMade)
{
    constexpr int kRestarts = 8;
    startScene();
    int64_t settled = 0;
    for (int run = 0; run < kRestarts; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        lastNames = makeObjects();
        ASSERT_EQ(lastNames.size(), sizeof kKinds / sizeof kKinds[0]);
        runFrames(2);
        restart();
        EXPECT_EQ(liveAfterRestart, std::vector<bool>(lastNames.size(), false));
        runFrames(2);
        EXPECT_TRUE(pixelNear(gl.pixelAt(240, 160), {255, 0, 0, 255}));
        if (run == 1) {
            settled = allocatedBytes();
        }
    }
    // Without the deletions every restart would keep more than 2 MB.
    EXPECT_LT(allocatedBytes() - settled, 2 * 1024 * 1024);
}

// The name of a texture the game deleted may go to one of the engine's; a restart leaves that one.
TEST_F(GLObjectsRestartTest, ANameTheGameDeletedAndTheEngineTookStays)
{
    startScene();
    const GLuint deleted = eval("var t = gl._createTexture(); gl._bindTexture(0x0DE1, t); gl._deleteTexture(t); t")
                               .toUint32();
    GLuint engines = 0;
    glGenTextures(1, &engines);
    glBindTexture(GL_TEXTURE_2D, engines);
    lastNames = {};
    restart();
    EXPECT_EQ(glIsTexture(engines), GL_TRUE) << "the engine's texture " << engines << " (the game's was " << deleted
                                              << ")";
    glDeleteTextures(1, &engines);
}

} // namespace
} // namespace qf::test
