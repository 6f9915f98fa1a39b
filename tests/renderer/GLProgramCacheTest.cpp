/*
 * Exercises the shared table of built-in shader programs with GL calls and pixel read-back. One
 * table of cases drives two parameterized tests: the first looks up a key and checks its link
 * status and user uniforms, the second draws a full-surface quad with the program and compares the
 * centre pixel. The remaining tests treat the cache as an owner of reference-counted objects and
 * follow the counts when an entry is replaced, emptied, reloaded or destroyed with the cache. They
 * work on one shared instance, so a stored replacement stays there until another call changes it
 * or destroyInstance() drops the cache.
 */
#include "GLContextFixture.h"

#include "core/math/Mat4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"

#include <functional>
#include <set>
#include <string>

namespace qf::test {
namespace {

using Pixel = std::array<uint8_t, 4>;
using UniformSetup = std::function<void(GLProgram*)>;

// The value goes to whichever program is current in GL, so program->use() has to come before this
// call.
void setVec4(GLProgram* program, const char* name, float x, float y, float z, float w)
{
    program->setUniformLocationWith4f(program->getUniformLocationForName(name), x, y, z, w);
}

void setFloat(GLProgram* program, const char* name, float value)
{
    program->setUniformLocationWith1f(program->getUniformLocationForName(name), value);
}

// One built-in program: its user uniforms, and one full-surface draw with the pixel it must give at
// the centre of the surface (texture coordinates (0.5, 0.5)).
struct BuiltinCase {
    const char* key;
    // Names without the QF_ built-ins. The set can be empty although setup writes a uniform: the
    // alpha test rows set QF_alpha_value, which is not counted as a user uniform.
    std::set<std::string> userUniforms;
    Pixel texel;
    Pixel vertexColor;
    // Runs after use() and setUniformsForBuiltins(), so it can add to or overwrite what they set.
    // A nullptr makes an empty function, and the draw test then skips the step.
    UniformSetup setup;
    Pixel expected;
};

// GoogleTest appends this text to the test name, so keys must be unique and hold nothing but
// letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<BuiltinCase>& info)
{
    return info.param.key;
}

// Fields run key, user uniforms, texel, vertex colour, setup, expected pixel. The alpha test rows
// sit on both sides of the 0.5 limit: 100 / 255 is about 0.39 and leaves {0, 0, 0, 0}, while 200 /
// 255 is about 0.78 and the texel comes through. With u_alpha at 0.5, white becomes 255 * 0.5 =
// 127.5, expected as 128 in all four channels. The grey row expects 54 from pure red, a red weight
// of about 0.21.
const BuiltinCase kBuiltinCases[] = {
    {"ShaderPositionTextureColor", {}, {255, 128, 0, 255}, {255, 255, 255, 255}, nullptr, {255, 128, 0, 255}},
    {"ShaderPositionTextureColor_noMVP", {}, {255, 255, 255, 255}, {0, 128, 255, 255}, nullptr, {0, 128, 255, 255}},
    {"ShaderPositionTextureColorAlphaTest", {}, {255, 0, 0, 100}, {255, 255, 255, 255},
     [](GLProgram* program) { setFloat(program, "QF_alpha_value", 0.5f); }, {0, 0, 0, 0}},
    {"ShaderPositionTextureColorAlphaTest_NoMV", {}, {0, 255, 0, 200}, {255, 255, 255, 255},
     [](GLProgram* program) { setFloat(program, "QF_alpha_value", 0.5f); }, {0, 255, 0, 200}},
    {"ShaderPositionColor", {}, {0, 0, 0, 0}, {10, 200, 30, 255}, nullptr, {10, 200, 30, 255}},
    {"ShaderPositionColorTexAsPointsize", {"u_alpha"}, {0, 0, 0, 0}, {255, 255, 255, 255},
     [](GLProgram* program) { setFloat(program, "u_alpha", 0.5f); }, {128, 128, 128, 128}},
    {"ShaderPositionColor_noMVP", {}, {0, 0, 0, 0}, {0, 0, 255, 255}, nullptr, {0, 0, 255, 255}},
    {"ShaderPositionTexture", {}, {40, 80, 120, 255}, {0, 0, 0, 0}, nullptr, {40, 80, 120, 255}},
    {"ShaderPositionTexture_uColor", {"u_color"}, {255, 255, 255, 255}, {0, 0, 0, 0},
     [](GLProgram* program) { setVec4(program, "u_color", 0.0f, 0.0f, 1.0f, 1.0f); }, {0, 0, 255, 255}},
    {"ShaderPositionTextureA8Color", {}, {0, 0, 0, 128}, {255, 0, 0, 255}, nullptr, {255, 0, 0, 128}},
    {"ShaderPosition_uColor", {"u_color", "u_pointSize"}, {0, 0, 0, 0}, {0, 0, 0, 0},
     [](GLProgram* program) { setVec4(program, "u_color", 0.0f, 1.0f, 0.0f, 1.0f); }, {0, 255, 0, 255}},
    {"ShaderPositionLengthTextureColor", {"u_alpha"}, {0, 0, 0, 0}, {255, 0, 0, 255},
     [](GLProgram* program) { setFloat(program, "u_alpha", 1.0f); }, {255, 0, 0, 255}},
    {"ShaderLabelDFNormal", {"u_textColor"}, {0, 0, 0, 255}, {255, 255, 255, 255},
     [](GLProgram* program) { setVec4(program, "u_textColor", 1.0f, 1.0f, 0.0f, 1.0f); }, {255, 255, 0, 255}},
    {"ShaderLabelDFGlow", {"u_effectColor", "u_textColor"}, {0, 0, 0, 255}, {255, 255, 255, 255},
     [](GLProgram* program) {
         // Both colours are set and differ, so the expected {0, 255, 255, 255} shows that at full
         // texel alpha the text colour wins over the effect colour.
         setVec4(program, "u_effectColor", 1.0f, 0.0f, 0.0f, 1.0f);
         setVec4(program, "u_textColor", 0.0f, 1.0f, 1.0f, 1.0f);
     },
     {0, 255, 255, 255}},
    {"ShaderUIGrayScale", {}, {255, 0, 0, 255}, {255, 255, 255, 255}, nullptr, {54, 54, 54, 255}},
    {"ShaderSpriteDistortion", {"u_offset", "u_offset_tiling"}, {90, 60, 30, 255}, {255, 255, 255, 255},
     [](GLProgram* program) {
         // u_offset is not set and keeps the zero that GL gives a uniform at link time. With a
         // tiling of 1 the texel must come back unchanged.
         program->setUniformLocationWith2f(program->getUniformLocationForName("u_offset_tiling"), 1.0f, 1.0f);
     },
     {90, 60, 30, 255}},
    {"ShaderLabelNormal", {"u_textColor"}, {0, 0, 0, 255}, {255, 255, 255, 255},
     [](GLProgram* program) { setVec4(program, "u_textColor", 0.0f, 0.0f, 1.0f, 1.0f); }, {0, 0, 255, 255}},
    {"ShaderLabelOutline", {"u_effectColor", "u_textColor"}, {255, 0, 0, 0}, {255, 255, 255, 255},
     [](GLProgram* program) { setVec4(program, "u_effectColor", 1.0f, 0.0f, 0.0f, 1.0f); }, {255, 0, 0, 255}},
    {"ShaderCameraClear", {"depth"}, {0, 0, 0, 0}, {255, 128, 0, 0}, nullptr, {255, 128, 0, 255}},
};

class GLProgramCacheTest : public GLContextFixture {};

// A separate fixture is needed because GoogleTest wants one fixture class per suite, and these
// tests also take a BuiltinCase parameter.
class BuiltinProgramTest : public GLContextFixture, public ::testing::WithParamInterface<BuiltinCase> {};

TEST_P(BuiltinProgramTest, LinksWithTheExpectedUserUniforms)
{
    const BuiltinCase& builtin = GetParam();
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(builtin.key);
    ASSERT_NE(program, nullptr);
    // A program object can exist while its GL name is 0, which is how a failed link shows.
    // Stopping here keeps the later GL queries from running on name 0.
    ASSERT_NE(program->getProgram(), 0u) << program->getProgramLog();
    GLint linked = GL_FALSE;
    glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(builtin.key);
    ASSERT_NE(state, nullptr);
    // The equal count and the lookups below work together: if the numbers match and each listed
    // name is found, the program has no user uniform beyond the listed ones.
    EXPECT_EQ(state->getUniformCount(), builtin.userUniforms.size());
    for (const std::string& name : builtin.userUniforms) {
        EXPECT_NE(program->getUniform(name), nullptr) << name;
        EXPECT_NE(state->getUniformValue(name), nullptr) << name;
    }
}

TEST_P(BuiltinProgramTest, DrawsItsColour)
{
    const BuiltinCase& builtin = GetParam();
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(builtin.key);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->getProgram(), 0u);

    const GLuint texture = makeTexture(builtin.texel);
    GL::bindTexture2D(texture);
    // The order matters: glUniform calls act on the current program, so use() comes first, then
    // the built-ins, then the case's own values.
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    if (builtin.setup) {
        builtin.setup(program);
    }
    // The shaders spell this attribute in two ways, so the second spelling is tried when the first
    // is not active. Both lookups give -1 for a program without texture coordinates, and drawQuad
    // receives that -1.
    GLint texCoord = program->getAttribLocation("a_texCoord");
    if (texCoord < 0) {
        texCoord = program->getAttribLocation("a_texcoord");
    }
    clearSurface();
    drawQuad(fullScreenQuad(builtin.vertexColor), program->getAttribLocation("a_position"),
             program->getAttribLocation("a_color"), texCoord);
    // Checked before the pixel, so a GL error from the set-up or the draw is reported as such and
    // not just as a wrong colour.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(centrePixel(), builtin.expected));
    GL::deleteTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, BuiltinProgramTest, ::testing::ValuesIn(kBuiltinCases), caseName);

TEST_F(GLProgramCacheTest, UnknownKeyGivesNull)
{
    EXPECT_EQ(GLProgramCache::getInstance()->getGLProgram("NoSuchShader"), nullptr);
}

// Code that draws with fixed attribute numbers, such as drawQuad(..., 0, -1, 2) further down,
// depends on these three locations.
TEST_F(GLProgramCacheTest, FixedAttributesHaveTheirLocations)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    const struct {
        const char* name;
        GLuint location;
    } attributes[] = {{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}};
    for (const auto& attribute : attributes) {
        const VertexAttrib* recorded = program->getVertexAttrib(attribute.name);
        ASSERT_NE(recorded, nullptr) << attribute.name;
        EXPECT_EQ(recorded->index, attribute.location) << attribute.name;
    }
}

// Storing an object over itself must come out even. One retain too many would leak the program,
// and one release too many would leave the cache with a dangling pointer.
TEST_F(GLProgramCacheTest, AddingTheStoredProgramChangesNoReferenceCount)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* stored = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    const unsigned int before = stored->getReferenceCount();
    cache->addGLProgram(stored, GLProgram::SHADER_NAME_POSITION_COLOR);
    EXPECT_EQ(stored->getReferenceCount(), before);
    EXPECT_EQ(cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR), stored);
}

TEST_F(GLProgramCacheTest, ReplacingAProgramReleasesTheOldOne)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* old = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    // This extra reference keeps the old program alive after the cache lets go of it, so its count
    // can still be read. It is included in before, hence the expected before - 1.
    old->retain();
    const unsigned int before = old->getReferenceCount();

    auto* replacement = new GLProgram();
    // A new object starts with one reference, owned by this test, and the cache adds the second.
    // Adding nullptr below empties the entry and takes the count back to 1.
    cache->addGLProgram(replacement, GLProgram::SHADER_NAME_POSITION_COLOR);
    EXPECT_EQ(old->getReferenceCount(), before - 1);
    EXPECT_EQ(replacement->getReferenceCount(), 2u);
    EXPECT_EQ(cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR), replacement);

    cache->addGLProgram(nullptr, GLProgram::SHADER_NAME_POSITION_COLOR);
    EXPECT_EQ(cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR), nullptr);
    EXPECT_EQ(replacement->getReferenceCount(), 1u);
    replacement->release();
    old->release();
}

// A second loading pass may fill in missing keys but must not overwrite an occupied one; otherwise
// the lookup would return a freshly built default and custom would lose the cache's reference.
TEST_F(GLProgramCacheTest, LoadingDefaultsKeepsProgramsAlreadyStored)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* custom = GLProgram::createWithByteArrays(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }",
        "void main() { gl_FragColor = vec4(1.0); }");
    ASSERT_NE(custom, nullptr);
    cache->addGLProgram(custom, GLProgram::SHADER_NAME_LABEL_NORMAL);
    cache->loadDefaultGLPrograms();
    EXPECT_EQ(cache->getGLProgram(GLProgram::SHADER_NAME_LABEL_NORMAL), custom);
    EXPECT_EQ(custom->getReferenceCount(), 2u) << "one for the cache, one for the autorelease pool";
}

// The upload is projection * modelView. With an identity projection that equals modelView exactly,
// without rounding, so the 16 floats can be compared with ==.
TEST_F(GLProgramCacheTest, UniformColourProgramUsesTheMVPMatrix)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(program, nullptr);
    Mat4 modelView;
    Mat4::createTranslation(0.25f, -0.5f, 0.0f, &modelView);
    program->use();
    program->setUniformsForBuiltins(modelView);
    const GLint location = program->getUniformLocationForName("QF_MVPMatrix");
    ASSERT_GE(location, 0);
    const std::vector<GLfloat> mvp = uniformFloats(program->getProgram(), location, 16);
    EXPECT_EQ(mvp, std::vector<GLfloat>(modelView.m, modelView.m + 16)) << "the projection is the identity";
}

TEST_F(GLProgramCacheTest, ReloadRebuildsTheSameObjectsInPlace)
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
    // Taken before the reload on purpose: the state keeps pointing to the same GLProgram object,
    // whose GL name changes underneath it.
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
    const GLuint oldName = program->getProgram();

    cache->reloadDefaultGLPrograms();
    EXPECT_EQ(cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR), program);
    EXPECT_NE(program->getProgram(), 0u);
    // The comparison is meaningful because the old GL program still exists at this point, so GL
    // cannot hand out its name again. Deleting oldName any earlier would break that.
    EXPECT_NE(program->getProgram(), oldName) << "a new GL program was built";
    glDeleteProgram(oldName); // reload assumes the old objects are gone; here they are not

    // The state obtained before the reload still drives the rebuilt program.
    const GLuint texture = makeTexture({255, 255, 255, 255});
    GL::bindTexture2D(texture);
    // The callback runs inside apply() and takes the location from the Uniform passed to it, so no
    // location from before the reload is used. A white texel times (1, 0, 1, 1) gives the expected
    // magenta.
    state->setUniformCallback("u_color", [](GLProgram* target, Uniform* uniform) {
        target->setUniformLocationWith4f(uniform->location, 1.0f, 0.0f, 1.0f, 1.0f);
    });
    state->apply(Mat4::IDENTITY);
    clearSurface();
    drawQuad(fullScreenQuad({0, 0, 0, 0}), 0, -1, 2);
    EXPECT_TRUE(pixelNear(centrePixel(), {255, 0, 255, 255}));
    GL::deleteTexture(texture);
}

TEST_F(GLProgramCacheTest, DestroyInstanceBuildsEverythingAgainOnNextUse)
{
    GLProgram* before = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_CAMERA_CLEAR);
    // Keeps the old object alive past destroyInstance(). That lets its count be read, and it keeps
    // its address occupied, so the new program cannot land on the same pointer and fail the
    // comparison below.
    before->retain();
    GLProgramCache::destroyInstance();
    EXPECT_EQ(before->getReferenceCount(), 1u) << "the cache released its reference";

    GLProgram* after = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_CAMERA_CLEAR);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_NE(after->getProgram(), 0u);
    before->release();
}

// A type number outside the known set must leave the program untouched, seen here as a GL name
// that is still 0 after both calls. The object never enters the cache, so one release() frees it.
TEST_F(GLProgramCacheTest, OtherTypeNumbersBuildNothing)
{
    auto* program = new GLProgram();
    GLProgramCache::getInstance()->loadDefaultGLProgram(program, 19);
    GLProgramCache::getInstance()->loadDefaultGLProgram(program, -1);
    EXPECT_EQ(program->getProgram(), 0u);
    program->release();
}

} // namespace
} // namespace qf::test
