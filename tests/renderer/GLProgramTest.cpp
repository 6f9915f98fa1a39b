/*
 * Checks a single shader program object from source text to drawn pixel. The tests cover the
 * preamble and defines placed before the source, compiling and linking with their failure paths,
 * the tables of uniforms and attributes recorded after linking, the cache that holds back
 * unchanged uniform values, and the built-in matrices and time values. Tests either call a create
 * function, which compiles and links in one go, or call initWithByteArrays() and link() themselves
 * when they need to act or look in between. Uniform checks read from GL with the program's name.
 */
#include "GLContextFixture.h"

#include "core/base/Director.h"
#include "core/math/Mat4.h"
#include "renderer/GLProgram.h"
#include "support/TempDir.h"

#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

const char* const kPlainVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Reads u_weights[2], the last element, because a linker may shorten an array to the highest index
// in use, and a test expects the recorded size to be 3. QF_Texture1 is declared by the preamble
// and not here.
const char* const kPlainFragment = R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform vec4 u_tint;
uniform float u_weights[3];
void main()
{
    gl_FragColor = texture2D(QF_Texture1, v_texCoord) * u_tint * v_color * (u_weights[0] + u_weights[2]);
}
)";

class GLProgramTest : public GLContextFixture {
protected:
    // Returns a linked program, or reports the failure and may return null, so callers still
    // assert on the pointer. EXPECT is used because ASSERT does not work in a function that
    // returns a value.
    static GLProgram* plainProgram()
    {
        GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, kPlainFragment);
        EXPECT_NE(program, nullptr);
        if (program) {
            EXPECT_NE(program->getProgram(), 0u) << program->getProgramLog();
        }
        return program;
    }
};

// The preamble is a fixed number of lines, so the line number of the first source line shows
// exactly how many lines the defines text added.
struct DefinesCase {
    // Semicolon-separated list, with an optional =value for each name.
    const char* defines;
    int addedLines;
};

class DefinesTextTest : public GLProgramTest, public ::testing::WithParamInterface<DefinesCase> {};

TEST_P(DefinesTextTest, AddsOneLinePerDefinePlusTheSurroundingBreaks)
{
    const int precisionLines = 2;
    const int builtInDeclarationLines = 14;
    // With no defines the first source line is 2 + 14 + 0 + 1 = 17, and with "A" it is 19. The #if
    // sits on that very line, so one line more or less triggers the #error and the compile fails.
    // A change to the preamble's length means changing the constants above.
    const int firstSourceLine = precisionLines + builtInDeclarationLines + GetParam().addedLines + 1;
    const std::string vertex = "#if __LINE__ != " + std::to_string(firstSourceLine) +
                               "\n#error wrong preamble length\n#endif\n"
                               "attribute vec4 a_position; void main() { gl_Position = a_position; }";
    GLProgram program;
    EXPECT_TRUE(program.initWithByteArrays(vertex.c_str(), "void main() { gl_FragColor = vec4(1.0); }",
                                           GetParam().defines))
        << program.getVertexShaderLog();
}

// A non-empty text adds one line per define plus one: "A;B" gives 2 + 1 = 3. Empty pieces add no
// define, so "A;;B" and "A;B;" also give 3, and ";" leaves just the one extra line. An empty text
// adds nothing.
INSTANTIATE_TEST_SUITE_P(Defines, DefinesTextTest,
                         ::testing::Values(DefinesCase{"", 0}, DefinesCase{"A", 2}, DefinesCase{"A;", 2},
                                           DefinesCase{"A;B", 3}, DefinesCase{"A;;B", 3}, DefinesCase{"A;B;", 3},
                                           DefinesCase{";", 1}));

TEST_F(GLProgramTest, DefinesWithAValueDefineThatValue)
{
    const char* fragment = R"(
#ifndef USE_A
#error USE_A missing
#endif
#if B != 2
#error B is not 2
#endif
void main() { gl_FragColor = vec4(float(B) / 2.0); }
)";
    // The define "B=2" has to arrive as the name B with the value 2. If the = were kept or the
    // value lost, the #if checks in the shader would stop the compile and the result would be
    // null.
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, fragment, "USE_A;B=2");
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getProgram(), 0u);

    // The value also reaches the shader's arithmetic: B / 2 is white.
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    clearSurface();
    drawQuad(fullScreenQuad({0, 0, 0, 0}), 0, 1, 2);
    EXPECT_TRUE(pixelNear(centrePixel(), {255, 255, 255, 255}));
}

// The create function returns null on failure, and the log goes with the object. Reading the log
// therefore needs an object the test owns, on which initWithByteArrays() returns false but leaves
// the log in place.
TEST_F(GLProgramTest, CompileFailureGivesNullAndKeepsTheLog)
{
    EXPECT_EQ(GLProgram::createWithByteArrays("void main() { this is not glsl }", kPlainFragment), nullptr);

    GLProgram program;
    EXPECT_FALSE(program.initWithByteArrays(kPlainVertex, "void main() { gl_FragColor = undeclared; }"));
    EXPECT_FALSE(program.getFragmentShaderLog().empty());
    EXPECT_TRUE(program.getVertexShaderLog().empty()) << "the vertex shader compiled";
}

// A refused source must leave the caller's handle at 0, so no shader object remains that somebody
// would have to delete.
TEST_F(GLProgramTest, NullSourcesAreRefusedByCompileShader)
{
    GLProgram program;
    GLuint shader = 0;
    EXPECT_FALSE(program.compileShader(&shader, GL_VERTEX_SHADER, nullptr, ""));
    EXPECT_EQ(shader, 0u);
}

TEST_F(GLProgramTest, FailedLinkZeroesTheProgramAndKeepsTheShaders)
{
    // The fragment shader reads a varying the vertex shader never declares.
    GLProgram program;
    // Each shader is valid by itself, so compiling succeeds; the mismatch shows up when link()
    // joins the two.
    ASSERT_TRUE(program.initWithByteArrays("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                                           "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }"));
    EXPECT_FALSE(program.link());
    EXPECT_EQ(program.getProgram(), 0u);
    const std::string description = program.getDescription();
    EXPECT_NE(description.find("Program = 0,"), std::string::npos) << description;
    // These two checks are the reverse of the one above: finding no "= 0" means that both shader
    // handles are still set after the failed link.
    EXPECT_EQ(description.find("VertexShader = 0,"), std::string::npos) << description;
    EXPECT_EQ(description.find("FragmentShader = 0>"), std::string::npos) << description;

    // With the name at 0, use() leaves no program current, so nothing would be drawn with a
    // half-built one.
    program.use();
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLProgramTest, SuccessfulLinkDeletesTheShaders)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);
    const std::string description = program->getDescription();
    EXPECT_NE(description.find("VertexShader = 0, FragmentShader = 0>"), std::string::npos) << description;
    // rfind with position 0 can match at the very start alone, which makes this a starts-with
    // test.
    EXPECT_EQ(description.rfind("<GLProgram = ", 0), 0u) << description;
}

TEST_F(GLProgramTest, RecordsUserUniformsButNotBuiltIns)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);

    const Uniform* tint = program->getUniform("u_tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->type, static_cast<GLenum>(GL_FLOAT_VEC4));
    EXPECT_EQ(tint->location, program->getUniformLocation("u_tint"));

    const Uniform* weights = program->getUniform("u_weights");
    // GL itself reports an array uniform as "u_weights[0]". The suffix is cut before the name is
    // stored, so a lookup has to use the bare name.
    ASSERT_NE(weights, nullptr) << "arrays are recorded without their [0]";
    EXPECT_EQ(weights->size, 3);
    EXPECT_EQ(program->getUniform("u_weights[0]"), nullptr);

    EXPECT_EQ(program->getUniform("QF_MVPMatrix"), nullptr);
    EXPECT_EQ(program->getUniform("QF_Texture1"), nullptr);
    // Leaving built-ins out of the recorded table does not hide them from GL: their location can
    // still be asked for by name.
    EXPECT_GE(program->getUniformLocationForName("QF_MVPMatrix"), 0);
}

TEST_F(GLProgramTest, RecordsAttributesAtTheirFixedLocations)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);
    for (const auto& [name, location] : {std::pair<const char*, GLuint>{"a_position", 0}, {"a_color", 1},
                                         {"a_texCoord", 2}}) {
        const VertexAttrib* attribute = program->getVertexAttrib(name);
        ASSERT_NE(attribute, nullptr) << name;
        EXPECT_EQ(attribute->index, location) << name;
        // The recorded index and the location that GL reports are checked separately, so a table
        // that no longer matches the linked program would be noticed.
        EXPECT_EQ(program->getAttribLocation(name), static_cast<GLint>(location)) << name;
    }
    EXPECT_EQ(program->getVertexAttrib("a_normal"), nullptr);
}

// GL reads attribute bindings when it links, so the call has to fall between initWithByteArrays()
// and link(). The create functions link at once and leave no room for it.
TEST_F(GLProgramTest, BoundAttribLocationTakesEffectAtTheNextLink)
{
    GLProgram program;
    ASSERT_TRUE(program.initWithByteArrays("attribute vec4 aVertex; void main() { gl_Position = aVertex; }",
                                           "void main() { gl_FragColor = vec4(1.0); }"));
    program.bindAttribLocation("aVertex", 5);
    ASSERT_TRUE(program.link());
    EXPECT_EQ(program.getAttribLocation("aVertex"), 5);
}

// A sampler uniform holds a texture unit number and starts at 0. QF_Texture1 must read 1 right
// after creation, with no set-up by the caller.
TEST_F(GLProgramTest, SamplersPointAtTheirTextureUnits)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);
    const GLint sampler = program->getUniformLocationForName("QF_Texture1");
    ASSERT_GE(sampler, 0);
    EXPECT_EQ(uniformInt(program->getProgram(), sampler), 1);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program->getProgram()))
        << "updateUniforms makes the program current";
}

TEST_F(GLProgramTest, SettersReachGLOnlyForChangedValues)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);
    const GLuint name = program->getProgram();
    const GLint tint = program->getUniformLocation("u_tint");
    // The setters and the direct glUniform4f below both write to the current program, so it has to
    // be this one.
    program->use();

    program->setUniformLocationWith4f(tint, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(uniformFloats(name, tint, 4), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f, 0.4f}));

    // After this write GL holds 9s while the cache still remembers 0.1 to 0.4. Sending those same
    // values again is skipped, and the 9s that remain prove it. Code that calls glUniform directly
    // on a program therefore puts its value cache out of step.
    glUniform4f(tint, 9.0f, 9.0f, 9.0f, 9.0f); // behind the cache's back
    program->setUniformLocationWith4f(tint, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(uniformFloats(name, tint, 4), (std::vector<GLfloat>{9.0f, 9.0f, 9.0f, 9.0f})) << "unchanged value sent";

    // One changed component out of four makes the whole value go out: 0.2 to 0.4 are back in GL as
    // well, although they did not change.
    program->setUniformLocationWith4f(tint, 0.5f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(uniformFloats(name, tint, 4), (std::vector<GLfloat>{0.5f, 0.2f, 0.3f, 0.4f}));

    const GLint weights = program->getUniformLocation("u_weights");
    const GLfloat values[] = {1.0f, 2.0f, 3.0f};
    program->setUniformLocationWith1fv(weights, values, 3);
    EXPECT_EQ(uniformFloats(name, program->getUniformLocation("u_weights[2]"), 1), std::vector<GLfloat>{3.0f});
}

TEST_F(GLProgramTest, UniformCacheComparesOnlyTheBytesOfTheNewValue)
{
    GLProgram program;
    const float vec4[] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float first = 1.0f;
    const float other = 7.0f;
    const float vec4WithOther[] = {7.0f, 2.0f, 3.0f, 4.0f};
    // All steps use location 3. Step 0 stores 1, 2, 3, 4 and step 1 repeats it. Step 2 compares 4
    // bytes, finds 1 and sends nothing. Step 3 finds 1 where it has 7, sends, and overwrites just
    // those bytes, leaving 7, 2, 3, 4. Step 4 matches that exactly, and step 5 differs again in
    // its first float.
    const struct {
        const void* data;
        size_t bytes;
        bool sent;
    } steps[] = {
        {vec4, sizeof vec4, true},
        {vec4, sizeof vec4, false},
        {&first, sizeof first, false},
        {&other, sizeof other, true},
        {vec4WithOther, sizeof vec4WithOther, false},
        {vec4, sizeof vec4, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(program.updateUniformLocation(3, steps[i].data, steps[i].bytes), steps[i].sent) << "step " << i;
    }
    // A location of -1 means the uniform does not exist, so nothing is stored and nothing should
    // be sent.
    EXPECT_FALSE(program.updateUniformLocation(-1, vec4, sizeof vec4));
    EXPECT_TRUE(program.updateUniformLocation(4, &first, sizeof first));
    // Two doubles take 16 bytes, while the entry for location 4 holds 4. The repeat must compare
    // equal over all 16, which shows that the whole value was stored.
    const double wider[] = {1.0, 2.0};
    EXPECT_TRUE(program.updateUniformLocation(4, wider, sizeof wider)) << "a longer value grows the entry";
    EXPECT_FALSE(program.updateUniformLocation(4, wider, sizeof wider));
}

TEST_F(GLProgramTest, BuiltInMatricesFollowTheDirectorStacks)
{
    // All four matrices feed the output so that the linker keeps them; an unused one would have no
    // location to read from.
    const char* vertex = R"(
attribute vec4 a_position;
attribute vec3 a_normal;
varying vec4 v_check;
void main()
{
    gl_Position = QF_MVPMatrix * a_position + QF_PMatrix * a_position + QF_MVMatrix * a_position;
    v_check = vec4(QF_NormalMatrix * a_normal, 1.0);
}
)";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, "varying vec4 v_check; void main() { gl_FragColor = v_check; }");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->getProgram(), 0u) << program->getProgramLog();

    Director* director = Director::getInstance();
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0.0f, 64.0f, 0.0f, 64.0f, -1.0f, 1.0f, &projection);
    director->loadMatrix(Director::MatrixStackKind::PROJECTION, projection);
    Mat4 modelView;
    Mat4::createTranslation(3.0f, 4.0f, 0.0f, &modelView);
    // Changes the first diagonal element after the translation is in place, giving a scale in x
    // with the offsets 3 and 4 untouched. The uneven scale is what makes the normal matrix differ
    // from the plain 3x3 part.
    modelView.m[0] = 2.0f; // scale x by 2
    director->loadMatrix(Director::MatrixStackKind::MODELVIEW, modelView);

    program->use();
    // Without an argument the model-view matrix comes from the top of the director's stack, so
    // both loadMatrix() calls have to be made before this one.
    program->setUniformsForBuiltins();

    const GLuint name = program->getProgram();
    const auto matrix = [](const Mat4& value) { return std::vector<GLfloat>(value.m, value.m + 16); };
    EXPECT_EQ(uniformFloats(name, program->getUniformLocationForName("QF_PMatrix"), 16), matrix(projection));
    EXPECT_EQ(uniformFloats(name, program->getUniformLocationForName("QF_MVMatrix"), 16), matrix(modelView));
    EXPECT_EQ(uniformFloats(name, program->getUniformLocationForName("QF_MVPMatrix"), 16),
              matrix(projection * modelView));
    // Inverse transpose of diag(2, 1, 1): diag(0.5, 1, 1); the translation plays no part.
    EXPECT_EQ(uniformFloats(name, program->getUniformLocationForName("QF_NormalMatrix"), 9),
              (std::vector<GLfloat>{0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(GLProgramTest, TimeAndRandomBuiltInsAreSetForProgramsThatDeclareOne)
{
    const char* fragment = R"(
void main() { gl_FragColor = QF_CosTime + QF_Random01; }
)";
    GLProgram* program = GLProgram::createWithByteArrays(kPlainVertex, fragment);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->getProgram(), 0u);
    // The preamble declares QF_Time, but this shader does not read it, so it is not active and has
    // no location. Uploading the time values must cope with just one of them being present.
    EXPECT_EQ(program->getUniformLocationForName("QF_Time"), -1);
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);

    const GLuint name = program->getProgram();
    const float time = Director::getInstance()->getAnimationInterval() *
                       static_cast<float>(Director::getInstance()->getTotalFrames());
    EXPECT_EQ(uniformFloats(name, program->getUniformLocationForName("QF_CosTime"), 4),
              (std::vector<GLfloat>{time / 8.0f, time / 4.0f, time / 2.0f, std::cos(time)}));
    // The range includes 0 and excludes 1, and each of the four components is checked.
    for (GLfloat value : uniformFloats(name, program->getUniformLocationForName("QF_Random01"), 4)) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
}

TEST_F(GLProgramTest, ResetForgetsNamesAndCachedValues)
{
    GLProgram* program = plainProgram();
    ASSERT_NE(program, nullptr);
    // Saved because reset() sets the name to 0 without deleting the GL program. The test still has
    // to delete it at the end.
    const GLuint oldName = program->getProgram();
    const GLint tint = program->getUniformLocation("u_tint");
    program->use();
    program->setUniformLocationWith4f(tint, 1.0f, 1.0f, 1.0f, 1.0f);

    program->reset();
    EXPECT_EQ(program->getProgram(), 0u);
    // The bytes are the same four 1.0 values sent before the reset, 4 * 4 = 16 of them. A cache
    // that survived would call them unchanged and return false.
    EXPECT_TRUE(program->updateUniformLocation(tint, std::vector<float>(4, 1.0f).data(), 16))
        << "the value cache starts empty";
    glDeleteProgram(oldName);
}

TEST_F(GLProgramTest, CreateWithFilenamesReadsBothFiles)
{
    TempDir folder;
    const std::string vertex = folder.write("shaders/plain.vsh", kPlainVertex);
    const std::string fragment = folder.write("shaders/plain.fsh", kPlainFragment);

    GLProgram* program = GLProgram::createWithFilenames(vertex, fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getProgram(), 0u);
    EXPECT_NE(program->getUniform("u_tint"), nullptr);

    EXPECT_EQ(GLProgram::createWithFilenames(vertex, folder.path() + "missing.fsh"), nullptr);
    // A file that exists but is empty has to fail in the same way as a missing one, with null and
    // no program built from half the sources.
    const std::string empty = folder.write("shaders/empty.fsh", "");
    EXPECT_EQ(GLProgram::createWithFilenames(vertex, empty), nullptr);
}

} // namespace
} // namespace qf::test
