// GL programs and the shader cache from script.

#include "bindings/BindingsFixture.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

// Builds GL programs from script and checks uniforms, creation failures, logged shader errors and
// the shader cache. Two valid sources are defined for script before each test, and the tests
// combine them with deliberately broken ones. A program goes through compiling, attribute binding,
// linking and uniform lookup before its values can be set. Failures are observed twice: in what
// the call returns and in what it logs. The cache test covers lookup by key, replacement, and
// destruction of the shared cache.
class ProgramBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // QF_MVPMatrix is used but not declared here, so the source compiles only because the
        // program adds the declaration. The uniforms are one float and one vec2, which lets the
        // tests set both one and two values.
        eval("var vertexSource = 'attribute vec4 a_position; void main() { gl_Position = QF_MVPMatrix * a_position; }';"
             "var fragmentSource = 'uniform float u_level; uniform vec2 u_shift;"
             " void main() { gl_FragColor = vec4(u_level, u_shift, 1.0); }';");
    }
};

TEST_F(ProgramBindingTest, AProgramCompilesLinksAndSetsItsUniforms)
{
    // The order matters in GL: attribute locations take effect when the program links, and
    // uniforms can be looked up only after that. The program must be in use before uniform values
    // are set.
    eval("var program = new qf.GLProgram();"
         "var made = program.initWithString(vertexSource, fragmentSource);"
         "program.addAttribute('a_position', 0);"
         "var linked = program.link(); program.updateUniforms(); program.use();");
    // An absent uniform has location -1, while a_position reports the 0 it was bound to before
    // linking.
    EXPECT_EQ(json("[made, linked, program.getProgram() > 0, program.getUniformLocation('u_level') >= 0,"
                   " program.getUniformLocationForName('u_missing'), program.getAttribLocation('a_position'),"
                   " program.getUniform('u_level').name, program.getUniform('u_level').size]"),
              "[true,true,true,true,-1,0,\"u_level\",1]");
    // The location is followed by as many values as the uniform has components: one for u_level,
    // two for u_shift. The matrix for the built-in uniforms may be left out or given as 16
    // numbers.
    EXPECT_EQ(printed("var level = program.getUniformLocation('u_level'); program.setUniformLocationF32(level, 0.5);"
                      "program.setUniformLocationF32(program.getUniformLocation('u_shift'), 1, 2);"
                      "program.setUniformLocationI32(level, 1); program.setUniformsForBuiltins();"
                      "program.setUniformsForBuiltins([1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]);"),
              "");
    // The counts include the location, so five values are reported as 6 arguments. A value of the
    // wrong type or an array of the wrong length also ends in this message, even though the count
    // itself would be accepted.
    const std::pair<const char*, const char*> refused[] = {
        {"program.setUniformLocationF32(level, 1, 2, 3, 4, 5)", "): wrong number of arguments: 6\n"},
        {"program.setUniformLocationF32(level, '0.5')", "): wrong number of arguments: 2\n"},
        {"program.setUniformLocationI32(level)", "): wrong number of arguments: 1\n"},
        {"program.setUniformsForBuiltins([1, 2, 3])", "): wrong number of arguments: 1\n"},
    };
    for (const auto& [call, message] : refused) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, message)) << call << ":\n" << text;
    }
    // The same refused call also logs the array's real length, which tells a bad matrix from a bad
    // count.
    EXPECT_TRUE(contains(printed("program.setUniformsForBuiltins([1, 2, 3]);"), "Array length error: 3, was expecting 16\n"));
    // A uniform the program does not have has no record to convert.
    std::string missing;
    const std::string text = output([&] { missing = json("program.getUniform('u_missing')"); });
    EXPECT_EQ(missing, "undefined");
    EXPECT_TRUE(contains(text, "js_qf_GLProgram_getUniform : Error processing arguments\n")) << text;
    // A program that was never initialised has no uniforms at all and takes the same refusal.
    EXPECT_TRUE(contains(printed("new qf.GLProgram().getUniform('u_level');"), " : Error processing arguments\n"));
}

TEST_F(ProgramBindingTest, CreationStaticsAndCompileFailures)
{
    // On missing files the creation static answers null, while init on an existing object answers
    // false.
    EXPECT_EQ(json("[qf.GLProgram.createWithByteArrays(vertexSource, fragmentSource) instanceof qf.GLProgram,"
                   " qf.GLProgram.createWithByteArrays(vertexSource, fragmentSource, 'EXTRA=1') instanceof qf.GLProgram,"
                   " qf.GLProgram.createWithFilenames('missing.vsh', 'missing.fsh'),"
                   " new qf.GLProgram().init('missing.vsh', 'missing.fsh', '')]"),
              "[true,true,null,false]");
    // The object outlives its failed compile, so script can still read the compiler's log from it.
    eval("var broken = new qf.GLProgram(); var ok = broken.initWithString('not glsl', fragmentSource, '');");
    EXPECT_EQ(json("[ok, broken.getVertexShaderLog().length > 0]"), "[false,true]");
}

// Every way script builds a program logs why one fails: the shader's name (its file, or given as
// text), the compiler's or linker's message, with line numbers in the game's own source.
struct ShaderErrorCase {
    // A script expression; the loop assigns its result to a variable and reads only what it
    // logged.
    const char* make;
    // Pieces that must each appear somewhere in the log; their order is not checked.
    std::vector<const char*> logged;
};

TEST_F(ProgramBindingTest, ShaderErrorsAreLoggedWithTheirNamesAndLines)
{
    // File names are appended without a separator, so the path has to end in one for the files to
    // land inside the folder.
    const std::string folder = documents.path();
    const std::string badVertex = folder + "bad.vsh";
    const std::string goodFragment = folder + "good.fsh";
    std::ofstream(badVertex) << "attribute vec4 a_position;\n\nvoid main() { gl_Position = a_position * nowhere; }\n";
    std::ofstream(goodFragment) << "void main() { gl_FragColor = vec4(1.0); }\n";
    eval("var badVertex = '" + badVertex + "', goodFragment = '" + goodFragment + "';"
         "var secondLine = 'attribute vec4 a_position;\\nvoid main() { gl_Position = a_position * nowhere; }';"
         "var thirdLine = 'precision mediump float;\\n\\nvoid main() { gl_FragColor = vec4(A + nowhere); }';"
         "var unmatched = 'varying vec4 v_unwritten; void main() { gl_FragColor = v_unwritten; }';");
    const ShaderErrorCase cases[] = {
        {"qf.GLProgram.createWithByteArrays(secondLine, fragmentSource)",
         {"GLProgram: the vertex shader (given as text) does not compile:\n0:2(", "nowhere"}},
        {"qf.GLProgram.createWithByteArrays(vertexSource, thirdLine, 'A=1.0;B')",
         {"GLProgram: the fragment shader (given as text) does not compile:\n0:3(", "nowhere"}},
        {"new qf.GLProgram().initWithString(secondLine, fragmentSource)",
         {"the vertex shader (given as text) does not compile:\n0:2("}},
        {"qf.GLProgram.createWithByteArrays(vertexSource, unmatched)",
         {"GLProgram: the program of the vertex shader (given as text) and the fragment shader (given as text) does "
          "not link:\n",
          "v_unwritten"}},
        {"qf.GLProgram.createWithFilenames(badVertex, goodFragment)",
         {"GLProgram: the vertex shader \"", "bad.vsh\" does not compile:\n0:3(", "nowhere"}},
        {"qf.GLProgramState.getOrCreateWithShaders(badVertex, goodFragment, '')",
         {"bad.vsh\" does not compile:\n0:3("}},
        {"qf.GLProgram.createWithFilenames('missing.vsh', 'missing.fsh')",
         {"GLProgram: the shader file \"missing.vsh\" is missing or empty",
          "GLProgram: the shader file \"missing.fsh\" is missing or empty"}},
        {"new qf.GLProgram().init(badVertex, 'missing.fsh')", {"\"missing.fsh\" is missing or empty"}},
    };
    for (const ShaderErrorCase& c : cases) {
        const std::string log = printed(std::string("var made = ") + c.make + ";");
        for (const char* part : c.logged) {
            // On failure the whole log is shown with the missing piece, since one case may expect
            // several.
            EXPECT_TRUE(contains(log, part)) << c.make << " logged:\n" << log << "\nnot: " << part;
        }
    }
    // A program that builds logs nothing.
    EXPECT_EQ(printed("qf.GLProgram.createWithByteArrays(vertexSource, fragmentSource);"), "");
}

TEST_F(ProgramBindingTest, TheSharedCacheKeepsItsScriptObjectUntilItIsDestroyed)
{
    eval("var shared = qf.ShaderCache.getInstance();");
    EXPECT_TRUE(eval("shared === qf.ShaderCache.getInstance()").toBoolean());
    collectGarbage();
    EXPECT_EQ(json("[shared.getProgram('ShaderPositionTextureColor') instanceof qf.GLProgram, shared.getProgram('none')]"),
              "[true,null]");
    // Adding null under a key clears it. The program was fetched before that, so found still
    // refers to it while a new lookup gives null.
    eval("var program = qf.GLProgram.createWithByteArrays(vertexSource, fragmentSource);"
         "shared.addProgram(program, 'mine'); var found = shared.getProgram('mine');"
         "shared.addProgram(null, 'mine');");
    EXPECT_EQ(json("[found === program, shared.getProgram('mine')]"), "[true,null]");
    // The old object is still held in shared, so the comparison is between two live objects. The
    // new cache already has the default programs without script loading them.
    eval("qf.ShaderCache.destroyInstance(); var next = qf.ShaderCache.getInstance();");
    EXPECT_EQ(json("[next !== shared, next === qf.ShaderCache.getInstance(),"
                   " next.getProgram('ShaderPositionTextureColor') instanceof qf.GLProgram]"),
              "[true,true,true]");
    // A cache of the script's own starts empty.
    eval("var own = new qf.ShaderCache();");
    EXPECT_EQ(json("own.getProgram('ShaderPositionTextureColor')"), "null");
    // Loading fills the empty cache; the default program must still be found after both reloads.
    eval("own.loadDefaultShaders(); own.reloadDefaultShaders(); own.reloadDefaultGLProgramsRelativeToLights();");
    EXPECT_EQ(json("own.getProgram('ShaderPositionTextureColor') instanceof qf.GLProgram"), "true");
    EXPECT_TRUE(contains(printed("qf.ShaderCache.getInstance(1);"), "wrong number of arguments: 1, was expecting 0\n"));
}

} // namespace
} // namespace qf::test
