// Program states from script: choosing the location or the name form of a uniform setter, the
// forms that never apply, uniform arrays and vectors reaching the program, and uniform callbacks (a
// clone's its own).

#include "bindings/BindingsFixture.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "support/TrackedOwners.h"

#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

// A program with a float, a vec2 array, a sampler, a float array, a vec3 array and a vec4 uniform.
constexpr const char* kVertex = "attribute vec4 a_position; void main() { gl_Position = QF_MVPMatrix * a_position; }";
// The colour depends on each uniform, and on the last element of each array, because a linker may
// drop a uniform that has no effect; its location would then be -1 and the tests could not read it
// back.
constexpr const char* kFragment = "uniform float u_level; uniform vec2 u_points[3]; uniform sampler2D u_image;\n"
                                  "uniform float u_weights[3]; uniform vec3 u_axes[2]; uniform vec4 u_tint;\n"
                                  "void main() { gl_FragColor = vec4(u_level + u_points[2].x) + texture2D(u_image, "
                                  "vec2(0.0)) + vec4(u_weights[2] + u_axes[1].z) + u_tint; }";

// The floats the current program holds from the uniform's location on.
std::vector<GLfloat> uniformFloats(const char* name, int elementOffset, int count)
{
    GLint program = 0;
    // This asks for whichever program is in use, so a state must have been applied before the
    // helper is called.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), name);
    // Sixteen floats hold a mat4, the largest value glGetUniformfv writes here. A uniform that is
    // not found leaves them at -1, which no expected value matches.
    std::vector<GLfloat> values(16, -1.0f);
    if (location >= 0) {
        // GL returns a single array element per call. The sum relies on consecutive locations for
        // elements: offset 1 on `u_axes` reads its second vec3.
        glGetUniformfv(static_cast<GLuint>(program), location + elementOffset, values.data());
    }
    values.resize(static_cast<size_t>(count));
    return values;
}

class ProgramStateBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
        ASSERT_NE(program, nullptr);
        // Script finds the program by this cache name, so it must be registered before the lookup
        // below; an unknown name gives null.
        GLProgramCache::getInstance()->addGLProgram(program, "bindingsTestProgram");
        eval("var state = qf.GLProgramState.getOrCreateWithGLProgramName('bindingsTestProgram');");
        ASSERT_TRUE(eval("state instanceof qf.GLProgramState").toBoolean());
    }
};

TEST_F(ProgramStateBindingTest, ALocationFormIsTriedBeforeTheNameForm)
{
    EXPECT_TRUE(eval("state === qf.GLProgramState.getOrCreateWithGLProgramName('bindingsTestProgram')").toBoolean());
    // An empty print means that some form took the arguments. Nothing is applied here, so location
    // 3 need not suit an int.
    EXPECT_EQ(printed("state.setUniformFloat('u_level', 0.5); state.setUniformFloat(true, 1);"
                      "state.setUniformInt(3, 2); state.setUniformVec2('u_points', {x: 1, y: 2});"),
              "");
    // 'high' is no number, so it fits the value of neither form. The message then reports the
    // count passed, 2, even though two arguments is a valid count.
    const std::string text = printed("state.setUniformFloat(3, 'high');");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 2\n")) << text;
    EXPECT_FALSE(contains(text, "Error processing arguments")) << text;
    EXPECT_EQ(json("qf.GLProgramState.getOrCreateWithGLProgramName('noSuchProgram')"), "null");
    EXPECT_TRUE(eval("state.clone() !== state && state.clone().getNodeBinding() === null").toBoolean());
}

TEST_F(ProgramStateBindingTest, FormsThatNoScriptValueFitsNeverApply)
{
    for (const char* call : {"state.setUniformFloatv(null, null, null)", "state.setUniformTexture('u_image', null)"}) {
        const std::string text = printed(std::string(call) + ";");
        // The text is matched only up to the count, because the two calls pass three and two
        // arguments.
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
    }
    // A number is accepted in the place where null was refused. The state is not applied, so no
    // texture 7 has to exist.
    const std::string glName = printed("state.setUniformTexture('u_image', 7);");
    EXPECT_EQ(glName, "");
}

// The float-array, vec3-array and vec4 setters, by name and by location: what the program holds after
// an apply, read back from GL.
struct UniformSetterCase {
    const char* call;  // `loc(name)` is the uniform's location
    const char* uniform;
    // Index of the array element to read back, 0 for a uniform that is no array.
    int elementOffset;
    std::vector<GLfloat> expected;
};

TEST_F(ProgramStateBindingTest, FloatVec3ArraysAndVec4ReachTheProgram)
{
    eval("function loc(name) { return state.getGLProgram().getUniformLocation(name); }");
    // The count may be smaller than the list: 2 with [2, 3, 99] gives elements 0 and 1 the values
    // 2 and 3. The rows share one state, and the last one leaves `u_tint` at 1, 2, 3, 4 for the
    // check that ends the test.
    const UniformSetterCase cases[] = {
        {"state.setUniformFloatv('u_weights', 3, [0.5, 0.25, 0.125])", "u_weights", 2, {0.125f}},
        {"state.setUniformFloatv(loc('u_weights'), 2, [2, 3, 99])", "u_weights", 0, {2.0f}},
        {"state.setUniformFloatv(loc('u_weights'), 2, [2, 3, 99])", "u_weights", 1, {3.0f}},
        {"state.setUniformVec3v('u_axes', 2, [{x: 1, y: 2, z: 3}, {x: 4, y: 5, z: 6}])", "u_axes", 1, {4, 5, 6}},
        {"state.setUniformVec3v(loc('u_axes'), 1, [{x: 7, y: 8, z: 9}, {x: 0, y: 0, z: 0}])", "u_axes", 0, {7, 8, 9}},
        {"state.setUniformVec4('u_tint', {x: 0.25, y: 0.5, z: 0.75, w: 1})", "u_tint", 0, {0.25f, 0.5f, 0.75f, 1}},
        {"state.setUniformVec4(loc('u_tint'), {x: 1, y: 2, z: 3, w: 4})", "u_tint", 0, {1, 2, 3, 4}},
    };
    for (const UniformSetterCase& c : cases) {
        EXPECT_EQ(printed(std::string(c.call) + ";"), "") << c.call;
        // The values belong to the state: a collection between setting and applying changes nothing.
        collectGarbage();
        eval("state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);");
        // Exact comparison works because the fractions used, such as 0.125, are exact in binary.
        EXPECT_EQ(uniformFloats(c.uniform, c.elementOffset, static_cast<int>(c.expected.size())), c.expected)
            << c.call;
    }
    // There are two kinds of refusal. A negative count, or one above the list's length (4 for two
    // floats), fails while processing arguments. An element of the wrong type, such as '1' or a
    // vector lacking z or w, fits no form and is reported as a wrong number of arguments.
    const std::pair<const char*, const char*> refused[] = {
        {"state.setUniformFloatv('u_weights', 4, [1, 2])", "js_qf_GLProgramState_setUniformFloatv : Error processing arguments"},
        {"state.setUniformFloatv('u_weights', -1, [1])", "js_qf_GLProgramState_setUniformFloatv : Error processing arguments"},
        {"state.setUniformFloatv('u_weights', 1, ['1'])", "wrong number of arguments: 3"},
        {"state.setUniformVec3v('u_axes', 1, [{x: 1, y: 2}])", "wrong number of arguments: 3"},
        {"state.setUniformVec3v('u_axes', 3, [{x: 1, y: 2, z: 3}])", "js_qf_GLProgramState_setUniformVec3v : Error processing arguments"},
        {"state.setUniformVec4('u_tint', {x: 1, y: 2, z: 3})", "wrong number of arguments: 2"},
    };
    for (const auto& [call, message] : refused) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, message)) << call << ":\n" << text;
    }
    // Refused calls set nothing.
    eval("state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);");
    // These are the values of the last accepted call; the refused one had no w, so a w other than
    // 4 would show that it got through.
    EXPECT_EQ(uniformFloats("u_tint", 0, 4), (std::vector<GLfloat>{1, 2, 3, 4}));
}

TEST_F(ProgramStateBindingTest, AUniformArrayOutlivesTheCallThatSetItAndItsCountIsChecked)
{
    eval("state.setUniformVec2v('u_points', 3, [{x: 1, y: 2}, {x: 3, y: 4}, {x: 0.25, y: 6}]);");
    // The array literal is garbage by now, so values still read from script memory would be at
    // risk in the apply below.
    collectGarbage();
    // The values are sent at every apply from the binding's own copy.
    eval("state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);");
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), "u_points");
    ASSERT_GE(location, 0);
    GLfloat values[6] = {};
    // Offset 2 is the third point, {0.25, 6}. GL writes just two floats for a vec2, so the rest of
    // the buffer stays zero.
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
    // Both `apply` and `applyUniforms` run the callback, hence two records. Only the type of the
    // location is compared, since the driver picks its value.
    eval("var seen = []; state.setUniformCallback('u_level', function (program, uniform) {"
         "  seen.push([this === state, uniform.name, uniform.size, typeof uniform.location]); });"
         "state.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]); state.applyUniforms();");
    EXPECT_EQ(json("seen"), "[[true,\"u_level\",1,\"number\"],[true,\"u_level\",1,\"number\"]]");
    EXPECT_EQ(printed("state.setUniformCallback('u_level', null); state.applyUniforms();"), "");
    // The parameter hides the global of the same name, so the value has to be stored through
    // `globalThis`. Had the callback not run, `attribute` would be undeclared below rather than
    // null.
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
    // The function scope matters: once it returns, no script variable holds `original` or `f`, and
    // the WeakRef watches `f` without keeping it alive. The clone is made after the callback is
    // set, so that it has one to take over.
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
    // The original must be gone before the copy is applied, otherwise the calls below could still
    // depend on it.
    EXPECT_EQ(collect(), 0);
    eval("copy.apply([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]); copy.applyUniforms();");
    EXPECT_EQ(json("seen"), "[true,true]");
    // The list now tracks the callback alone. Clearing `copy` drops the script's last reference to
    // the clone, so the function should be collected along with it.
    eval("trackedOwners = [callback]; copy = null; callback = null;");
    EXPECT_EQ(collect(), 0);
}

} // namespace
} // namespace qf::test
