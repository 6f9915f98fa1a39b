// Program states from script: choosing the location or the name form of a uniform setter, the
// forms that never apply, uniform arrays the state keeps reading, and uniform callbacks (a clone's
// its own).

#include "bindings/BindingsFixture.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "support/TrackedOwners.h"

#include <string>

namespace qf::test {
namespace {

// A program with a float, a vec2 array and a sampler uniform.
constexpr const char* kVertex = "attribute vec4 a_position; void main() { gl_Position = QF_MVPMatrix * a_position; }";
constexpr const char* kFragment = "uniform float u_level; uniform vec2 u_points[3]; uniform sampler2D u_image;\n"
                                  "void main() { gl_FragColor = vec4(u_level + u_points[2].x) + texture2D(u_image, "
                                  "vec2(0.0)); }";

class ProgramStateBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
        ASSERT_NE(program, nullptr);
        GLProgramCache::getInstance()->addGLProgram(program, "bindingsTestProgram");
        eval("var state = qf.GLProgramState.getOrCreateWithGLProgramName('bindingsTestProgram');");
        ASSERT_TRUE(eval("state instanceof qf.GLProgramState").toBoolean());
    }
};

TEST_F(ProgramStateBindingTest, ALocationFormIsTriedBeforeTheNameForm)
{
    EXPECT_TRUE(eval("state === qf.GLProgramState.getOrCreateWithGLProgramName('bindingsTestProgram')").toBoolean());
    EXPECT_EQ(printed("state.setUniformFloat('u_level', 0.5); state.setUniformFloat(true, 1);"
                      "state.setUniformInt(3, 2); state.setUniformVec2('u_points', {x: 1, y: 2});"),
              "");
    const std::string text = printed("state.setUniformFloat(3, 'high');");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 2\n")) << text;
    EXPECT_FALSE(contains(text, "Error processing arguments")) << text;
    EXPECT_EQ(json("qf.GLProgramState.getOrCreateWithGLProgramName('noSuchProgram')"), "null");
    EXPECT_TRUE(eval("state.clone() !== state && state.clone().getNodeBinding() === null").toBoolean());
}

TEST_F(ProgramStateBindingTest, FormsThatNoScriptValueFitsNeverApply)
{
    for (const char* call : {"state.setUniformFloatv('u_level', 1, [1])", "state.setUniformFloatv(null, null, null)",
                             "state.setUniformVec3v('u_points', 0, null)",
                             "state.setUniformTexture('u_image', null)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
    }
    const std::string glName = printed("state.setUniformTexture('u_image', 7);");
    EXPECT_EQ(glName, "");
}

TEST_F(ProgramStateBindingTest, AUniformArrayOutlivesTheCallThatSetItAndItsCountIsChecked)
{
    eval("state.setUniformVec2v('u_points', 3, [{x: 1, y: 2}, {x: 3, y: 4}, {x: 0.25, y: 6}]);");
    collectGarbage();
    // The values are sent at every apply from the binding's own copy.
    eval("state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);");
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), "u_points");
    ASSERT_GE(location, 0);
    GLfloat values[6] = {};
    glGetUniformfv(static_cast<GLuint>(program), location + 2, values);
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_FLOAT_EQ(values[1], 6.0f);
    for (const char* call : {"state.setUniformVec2v('u_points', 4, [{x: 1, y: 2}])",
                             "state.setUniformVec2v('u_points', -1, [])"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "js_qf_GLProgramState_setUniformVec2v : Error processing arguments")) << call;
    }
}

TEST_F(ProgramStateBindingTest, AUniformCallbackIsCalledWithTheProgramAndTheUniform)
{
    eval("var seen = []; state.setUniformCallback('u_level', function (program, uniform) {"
         "  seen.push([this === state, uniform.name, uniform.size, typeof uniform.location]); });"
         "state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]); state.applyUniforms();");
    EXPECT_EQ(json("seen"), "[[true,\"u_level\",1,\"number\"],[true,\"u_level\",1,\"number\"]]");
    EXPECT_EQ(printed("state.setUniformCallback('u_level', null); state.applyUniforms();"), "");
    eval("state.setVertexAttribCallback('a_position', function (attribute) { globalThis.attribute = attribute; });"
         "state.applyAttributes();");
    EXPECT_EQ(json("attribute"), "null");
    const std::string text = printed("state.applyAttributes(true, 1);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 2, was expecting 1")) << text;
}

// A clone's uniform callback is its own: it runs, with the clone as `this`, once the state cloned is
// collected, and goes with the clone.
TEST_F(ProgramStateBindingTest, ACloneHoldsItsOwnUniformCallbackUntilItGoes)
{
    eval(kTrackedOwnersScript);
    eval("var seen = [], copy = null, callback = null;"
         "(function () {"
         "  var original = track(state.clone());"
         "  var f = function () { seen.push(this === copy); };"
         "  callback = new WeakRef(f);"
         "  original.setUniformCallback('u_level', f);"
         "  copy = original.clone();"
         "})();");
    const auto collect = [this] {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); });
    };
    EXPECT_EQ(collect(), 0);
    eval("copy.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]); copy.applyUniforms();");
    EXPECT_EQ(json("seen"), "[true,true]");
    eval("trackedOwners = [callback]; copy = null; callback = null;");
    EXPECT_EQ(collect(), 0);
}

} // namespace
} // namespace qf::test
