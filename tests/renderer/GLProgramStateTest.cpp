/*
 * Checks the object that stores uniform and attribute values for a shader program and sends them
 * to GL when applied. A fixture builds one program that uses many uniform types and a state on top
 * of it; tests set values on the state, apply it, and read the result back from GL, so they see
 * what arrived and not what was stored. Further tests cover texture unit numbering, callbacks,
 * swapping the program, cloning, bindings resolved through a node, and the caches that share
 * states and programs. A setter alone changes nothing in GL: the values travel on apply(),
 * applyUniforms() or applyAttributes().
 */
#include "GLContextFixture.h"

#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLProgramStateCache.h"
#include "scene/Node.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// QF_MVPMatrix is used without a declaration because the program puts its own preamble, with the
// built-in declarations, in front of the source. The three attributes are the ones the attribute
// tests count and address.
const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_color;
varying vec2 v_texCoord;
void main()
{
    gl_Position = QF_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Every kind of user uniform a state can feed.
const char* const kFragment = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
uniform int u_count;
uniform float u_gain;
uniform vec2 u_offset;
uniform vec3 u_tint;
uniform vec4 u_quad[2];
uniform mat4 u_transform;
uniform vec2 u_points[3];
uniform vec3 u_axes[2];
uniform sampler2D u_mask;
uniform sampler2D u_noise;
void main()
{
    vec4 sum = vec4(float(u_count) * u_gain, u_offset.x, u_tint.z, 1.0) + u_quad[0] + u_quad[1];
    sum += u_transform * v_color + vec4(u_points[0], u_points[2]) + vec4(u_axes[0] + u_axes[1], 0.0);
    gl_FragColor = sum * texture2D(u_mask, v_texCoord) * texture2D(u_noise, v_texCoord);
}
)";

// Has no user uniforms and outputs the vertex colour alone, so a draw with it depends on nothing
// but the position and colour arrays.
const char* const kColourFragment = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
void main() { gl_FragColor = v_color; }
)";

// Uses EXPECT and not ASSERT because the fatal macros return without a value and so need a void
// function. Callers have to check the result for null themselves.
GLProgram* buildProgram(const char* vertex, const char* fragment)
{
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    EXPECT_NE(program, nullptr);
    if (program) {
        EXPECT_NE(program->getProgram(), 0u) << program->getProgramLog();
    }
    return program;
}

// Gives each test a fresh program and a fresh state for it. The state starts without values, so
// nothing carries over from one test to the next through these two objects. The fixture takes no
// reference of its own, and tests must not release either pointer.
class GLProgramStateTest : public GLContextFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since compiling shaders needs a current GL context. A
        // failed ASSERT below makes GoogleTest skip the test body, so tests can use both pointers
        // unchecked.
        GLContextFixture::SetUp();
        _program = buildProgram(kVertex, kFragment);
        ASSERT_NE(_program, nullptr);
        _state = GLProgramState::create(_program);
        ASSERT_NE(_state, nullptr);
    }

    // Reads the value from the GL program itself. The name may address one array element, as in
    // "u_points[2]", which lets a test check that the end of an array was filled.
    std::vector<GLfloat> uniform(const char* name, size_t count) const
    {
        return uniformFloats(_program->getProgram(), _program->getUniformLocationForName(name), count);
    }
    GLint uniformInteger(const char* name) const
    {
        return uniformInt(_program->getProgram(), _program->getUniformLocationForName(name));
    }

    GLProgram* _program = nullptr;
    GLProgramState* _state = nullptr;
};

// The count of 10 takes each array as one uniform and leaves out QF_MVPMatrix. It also relies on
// kFragment reading all ten, because the linker drops uniforms that do not affect the output.
TEST_F(GLProgramStateTest, HoldsOneValuePerUserUniformAndAttribute)
{
    EXPECT_EQ(_state->getUniformCount(), 10u);
    EXPECT_EQ(_state->getVertexAttribCount(), 3u);
    EXPECT_EQ(_state->getVertexAttribsFlags(), 0u);
    EXPECT_EQ(_state->getGLProgram(), _program);
    EXPECT_NE(_state->getUniformValue("u_gain"), nullptr);
    EXPECT_EQ(_state->getUniformValue("QF_MVPMatrix"), nullptr);
    EXPECT_EQ(_state->getUniformValue("u_unknown"), nullptr);
}

TEST_F(GLProgramStateTest, AppliesValuesOfEveryKind)
{
    Mat4 transform;
    Mat4::createTranslation(1.0f, 2.0f, 3.0f, &transform);
    const Vec2 points[] = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    const Vec3 axes[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

    _state->setUniformInt("u_count", 3);
    _state->setUniformFloat("u_gain", 0.25f);
    _state->setUniformVec2("u_offset", Vec2(0.5f, 1.5f));
    // This one goes by location and the others go by name, so both forms of the setter are
    // covered.
    _state->setUniformVec3(_program->getUniformLocation("u_tint"), Vec3(0.1f, 0.2f, 0.3f));
    _state->setUniformMat4("u_transform", transform);
    _state->setUniformVec2v("u_points", 3, points);
    _state->setUniformVec3v("u_axes", 2, axes);
    _state->apply(Mat4::IDENTITY);

    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(_program->getProgram()));
    EXPECT_EQ(uniformInteger("u_count"), 3);
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{0.25f});
    EXPECT_EQ(uniform("u_offset", 2), (std::vector<GLfloat>{0.5f, 1.5f}));
    EXPECT_EQ(uniform("u_tint", 3), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(uniform("u_transform", 16), std::vector<GLfloat>(transform.m, transform.m + 16));
    // Checking the last element of each array shows that the whole array arrived and not just its
    // first entry.
    EXPECT_EQ(uniform("u_points[2]", 2), (std::vector<GLfloat>{5.0f, 6.0f}));
    EXPECT_EQ(uniform("u_axes[1]", 3), (std::vector<GLfloat>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(uniform("QF_MVPMatrix", 16), std::vector<GLfloat>(Mat4::IDENTITY.m, Mat4::IDENTITY.m + 16));
}

// Three ways to miss: a name the program lacks, a location it lacks, and a built-in that states do
// not manage. Each must be dropped without adding an entry, so the count stays at 10.
TEST_F(GLProgramStateTest, UnknownNamesAndLocationsAreIgnored)
{
    _state->setUniformFloat("u_missing", 1.0f);
    _state->setUniformFloat(9999, 1.0f);
    _state->setUniformFloat("QF_Time", 1.0f);
    _state->applyUniforms();
    EXPECT_EQ(_state->getUniformCount(), 10u);
}

TEST_F(GLProgramStateTest, PointerValuesNeverReadPastTheCallersArray)
{
    // Two Vec2 are four floats: enough for one vec4 of u_quad, not two.
    auto points = std::make_unique<Vec2[]>(2);
    points[0] = Vec2(1.0f, 2.0f);
    points[1] = Vec2(3.0f, 4.0f);
    // The count of 2 matches the declared length of u_quad, but its elements are vec4. Filling
    // both would take 8 floats and the array holds 4, so the upload has to stop after one element.
    // The heap array is exactly that size, so a read beyond it would leave the allocation.
    _state->setUniformVec2v("u_quad", 2, points.get());
    _state->applyUniforms();
    EXPECT_EQ(uniform("u_quad[0]", 4), (std::vector<GLfloat>{1.0f, 2.0f, 3.0f, 4.0f}));
    // GL sets uniforms to zero at link time, so zeros here mean the second element was not written
    // at all.
    EXPECT_EQ(uniform("u_quad[1]", 4), (std::vector<GLfloat>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// Units are given out in the order in which samplers first receive a texture: u_mask gets 4,
// u_noise gets 5. Setting another texture on u_mask swaps the texture on unit 4 and does not use
// up unit 6.
TEST_F(GLProgramStateTest, TexturesTakeUnitsFromFourAndKeepThem)
{
    const GLuint mask = makeTexture({255, 0, 0, 255});
    const GLuint noise = makeTexture({0, 255, 0, 255});
    const GLuint other = makeTexture({0, 0, 255, 255});

    _state->setUniformTexture("u_mask", mask);
    _state->setUniformTexture("u_noise", noise);
    _state->applyUniforms();
    EXPECT_EQ(uniformInteger("u_mask"), 4);
    EXPECT_EQ(uniformInteger("u_noise"), 5);
    EXPECT_EQ(textureOnUnit(4), static_cast<GLint>(mask));
    EXPECT_EQ(textureOnUnit(5), static_cast<GLint>(noise));

    _state->setUniformTexture(_program->getUniformLocation("u_mask"), other);
    _state->applyUniforms();
    EXPECT_EQ(uniformInteger("u_mask"), 4);
    EXPECT_EQ(textureOnUnit(4), static_cast<GLint>(other));

    for (GLuint texture : {mask, noise, other}) {
        GL::deleteTexture(texture);
    }
}

TEST_F(GLProgramStateTest, CallbacksRunWithTheProgramAndAreFreedWhenReplaced)
{
    // The use count tells whether the state still holds the callback: one reference is this
    // variable and one is the copy captured in the stored lambda, which makes 2.
    auto token = std::make_shared<int>(0);
    int calls = 0;
    _state->setUniformCallback("u_gain", [token, &calls, this](GLProgram* program, Uniform* uniform) {
        ++calls;
        EXPECT_EQ(program, _program);
        EXPECT_EQ(uniform->name, "u_gain");
        program->setUniformLocationWith1f(uniform->location, 0.75f);
    });
    EXPECT_EQ(token.use_count(), 2);
    _state->applyUniforms();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{0.75f});

    // A uniform has one source at a time, so a plain value displaces the callback. The count of
    // calls must stay at 1 on the next apply, and the captured token must be let go at once.
    _state->setUniformFloat("u_gain", 0.5f);
    EXPECT_EQ(token.use_count(), 1) << "the replaced callback is destroyed";
    _state->applyUniforms();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{0.5f});
}

TEST_F(GLProgramStateTest, AttributeValuesEnableAndPointTheirArrays)
{
    const GLfloat positions[] = {0.0f, 0.0f, 0.0f};
    int callbackCalls = 0;
    _state->setVertexAttribCallback("a_color", [&callbackCalls](VertexAttrib* attribute) {
        ++callbackCalls;
        EXPECT_EQ(attribute->name, "a_color");
    });
    // The stride of 12 is three floats of 4 bytes. The pointer is stored as given, so positions
    // has to stay alive for as long as the state may apply it.
    _state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, 12, positions);
    _state->setVertexAttribCallback("a_unknown", [](VertexAttrib*) { FAIL() << "not an attribute of the program"; });
    // A callback marks its attribute as enabled just as a pointer does. a_texCoord has neither, so
    // its flag is missing here and its array must be off after applying.
    EXPECT_EQ(_state->getVertexAttribsFlags(), GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_COLOR);

    // With a buffer bound, GL would take the pointer as an offset into that buffer. Binding 0
    // makes it an address in client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _state->applyAttributes();
    EXPECT_EQ(callbackCalls, 1);
    EXPECT_TRUE(attribArrayEnabled(0));
    EXPECT_TRUE(attribArrayEnabled(1));
    EXPECT_FALSE(attribArrayEnabled(2));
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, positions);
    GLint size = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 3);
}

TEST_F(GLProgramStateTest, NoEnabledAttributeLeavesTheArraysAlone)
{
    // Location 3 stands for an array that somebody else switched on. With its own flags at 0, the
    // state must not touch the enabled set; applying that 0 would switch location 3 off.
    GL::enableVertexAttribs(1u << 3);
    _state->applyAttributes();
    EXPECT_TRUE(attribArrayEnabled(3)) << "the renderer's own attribute set-up stays in force";
}

TEST_F(GLProgramStateTest, AppliedStateDrawsThroughItsAttributes)
{
    GLProgram* program = buildProgram(kVertex, kColourFragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    // GL reads client arrays when the draw call runs and not when the pointer is set, so this quad
    // must outlive glDrawArrays below.
    const Quad quad = fullScreenQuad({255, 0, 255, 255});
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    state->setVertexAttribPointer("a_position", 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), &quad[0].x);
    // GL_TRUE asks for normalised values: the bytes 0 to 255 reach the shader as 0.0 to 1.0. The
    // stride of sizeof(Vertex) steps over the other fields of each interleaved vertex.
    state->setVertexAttribPointer("a_color", 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), quad[0].color);
    clearSurface();
    state->apply(Mat4::IDENTITY);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_TRUE(pixelNear(centrePixel(), {255, 0, 255, 255}));
}

TEST_F(GLProgramStateTest, ChangingTheProgramLeavesNothingOfTheOldOneBehind)
{
    const GLuint texture = makeTexture({255, 255, 255, 255});
    // These two calls use up units 4 and 5, so that the check for unit 4 at the end can tell a
    // restart of the numbering from a continuation.
    _state->setUniformTexture("u_mask", texture);
    _state->setUniformTexture("u_noise", texture);
    _state->setUniformFloat("u_gain", 2.0f);

    // The other program's only uniforms sit where the first program's may have been.
    GLProgram* other = buildProgram(kVertex, R"(
varying vec4 v_color;
varying vec2 v_texCoord;
uniform float u_level;
uniform sampler2D u_noise;
void main() { gl_FragColor = v_color * u_level * texture2D(u_noise, v_texCoord); }
)");
    ASSERT_NE(other, nullptr);
    _state->setGLProgram(other);
    EXPECT_EQ(_state->getGLProgram(), other);
    EXPECT_EQ(_state->getUniformCount(), 2u);
    EXPECT_EQ(_state->getUniformValue("u_gain"), nullptr);
    EXPECT_EQ(_state->getUniformValue("u_mask"), nullptr);

    // u_gain and u_mask no longer exist in the new program. Writing u_gain through a leftover
    // location could land on u_level, which must still read 0. A unit given to u_mask would push
    // u_noise to 5.
    _state->setUniformFloat("u_gain", 5.0f);
    _state->setUniformTexture("u_mask", texture);
    _state->setUniformTexture("u_noise", texture);
    _state->apply(Mat4::IDENTITY);
    const GLuint name = other->getProgram();
    EXPECT_EQ(uniformFloats(name, other->getUniformLocation("u_level"), 1), std::vector<GLfloat>{0.0f})
        << "a stale name must not address the new program's uniforms";
    EXPECT_EQ(uniformInt(name, other->getUniformLocation("u_noise")), 4) << "texture units start afresh";
    GL::deleteTexture(texture);
}

// Setting the program that is already in place must not rebuild the value table, which would lose
// u_gain and leave it at 0.
TEST_F(GLProgramStateTest, SettingTheSameProgramKeepsTheValues)
{
    _state->setUniformFloat("u_gain", 2.0f);
    _state->setGLProgram(_program);
    _state->applyUniforms();
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{2.0f});
}

TEST_F(GLProgramStateTest, CloneCopiesValuesButNotTheNodeBinding)
{
    Node* node = Node::create();
    _state->setNodeBinding(node);
    _state->setUniformFloat("u_gain", 2.0f);
    // The 7 and the 8 further down are plain numbers and not textures made by this test. That is
    // enough because the test reads back the sampler's unit and not a colour.
    _state->setUniformTexture("u_mask", 7u);
    _state->setParameterAutoBinding("u_gain", "some_binding");

    const unsigned int programReferences = _program->getReferenceCount();
    GLProgramState* copy = _state->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNodeBinding(), nullptr);
    EXPECT_EQ(copy->getGLProgram(), _program);
    // The copy holds its own reference to the shared program, which accounts for the one extra.
    EXPECT_EQ(_program->getReferenceCount(), programReferences + 1);
    EXPECT_EQ(copy->getUniformCount(), _state->getUniformCount());

    copy->setUniformFloat("u_gain", 3.0f);
    copy->setUniformTexture("u_noise", 8u);
    copy->applyUniforms();
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{3.0f});
    EXPECT_EQ(uniformInteger("u_noise"), 5) << "the copy continues the unit numbering";
    // Both states feed the same GL program, so the last one applied decides what GL holds.
    // Applying the original again and reading 2.0 shows that the copy's 3.0 did not change the
    // original's stored value.
    _state->applyUniforms();
    EXPECT_EQ(uniform("u_gain", 1), std::vector<GLfloat>{2.0f}) << "the original keeps its own value";
}

// Writes down each request as "uniform=binding" and answers with a fixed result. The tests make no
// registration call: constructing the object is enough for it to be asked.
class RecordingResolver : public GLProgramState::AutoBindingResolver {
public:
    explicit RecordingResolver(bool accepts) : _accepts(accepts) {}
    bool resolveAutoBinding(GLProgramState*, Node* node, const std::string& uniformName,
                            const std::string& bindingName) override
    {
        calls.push_back(uniformName + "=" + bindingName);
        lastNode = node;
        return _accepts;
    }
    std::vector<std::string> calls;
    Node* lastNode = nullptr;

private:
    bool _accepts;
};

// Resolvers are asked one after the other until one accepts. Declining returns false, so accepting
// is asked next; it returns true, so the third is not reached. The second binding for u_gain
// replaces the first, which is why "first" appears in no list.
TEST_F(GLProgramStateTest, AutoBindingsAreResolvedInRegistrationOrderOnceANodeIsBound)
{
    RecordingResolver declining(false);
    RecordingResolver accepting(true);
    RecordingResolver never(true);

    _state->setParameterAutoBinding("u_gain", "first");
    _state->setParameterAutoBinding("u_gain", "second");
    EXPECT_TRUE(declining.calls.empty()) << "no node bound yet";

    Node* node = Node::create();
    _state->setNodeBinding(node);
    EXPECT_EQ(declining.calls, std::vector<std::string>{"u_gain=second"});
    EXPECT_EQ(accepting.calls, std::vector<std::string>{"u_gain=second"});
    EXPECT_EQ(accepting.lastNode, node);
    EXPECT_TRUE(never.calls.empty());

    // With a node already bound, a new binding is resolved straight away and does not wait for
    // another setNodeBinding().
    _state->setParameterAutoBinding("u_offset", "third");
    EXPECT_EQ(accepting.calls.back(), "u_offset=third");
}

// The same key has to give the same state, owned by the cache alone, so callers who want to keep
// it must retain it. Unknown names and null programs give null and no empty state.
TEST_F(GLProgramStateTest, SharedStatesComeFromTheStateCache)
{
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);

    GLProgramState* shared = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_LABEL_OUTLINE);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_LABEL_OUTLINE), shared);
    EXPECT_EQ(shared->getReferenceCount(), 1u) << "the cache holds the only reference";
    EXPECT_EQ(shared->getUniformCount(), 2u);

    GLProgramState* noMVP =
        GLProgramState::getOrCreateWithGLProgram(GLProgramCache::getInstance()->getGLProgram(
            GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    ASSERT_NE(noMVP, nullptr);
    EXPECT_EQ(noMVP->getUniformCount(), 0u);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(nullptr), nullptr);
    EXPECT_EQ(GLProgramState::create(nullptr), nullptr);
}

TEST_F(GLProgramStateTest, RemovingAllSharedStatesReleasesThem)
{
    GLProgramState* shared = GLProgramState::getOrCreateWithGLProgram(_program);
    // Without this reference the state could be freed by the removal. Holding it makes the count
    // readable and keeps the address in use, so the state created afterwards must differ from it.
    shared->retain();
    GLProgramStateCache::getInstance()->removeAllGLProgramState();
    EXPECT_EQ(shared->getReferenceCount(), 1u);
    EXPECT_NE(GLProgramState::getOrCreateWithGLProgram(_program), shared);
    shared->release();
}

// The compiled program is shared under the key "vertex+fragment+defines", built from the two
// paths, while each call returns its own state. Two users of the same files can therefore set
// different values. A file that cannot be found gives null.
TEST_F(GLProgramStateTest, ShaderFilesCompileOnceButGiveFreshStates)
{
    TempDir folder;
    const std::string vertex = folder.write("state.vsh", kVertex);
    const std::string fragment = folder.write("state.fsh", kColourFragment);

    GLProgramState* first = GLProgramState::getOrCreateWithShaders(vertex, fragment, "FLAG");
    GLProgramState* second = GLProgramState::getOrCreateWithShaders(vertex, fragment, "FLAG");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getGLProgram(), second->getGLProgram());
    EXPECT_EQ(GLProgramCache::getInstance()->getGLProgram(vertex + "+" + fragment + "+FLAG"), first->getGLProgram());

    EXPECT_EQ(GLProgramState::getOrCreateWithShaders(vertex, folder.path() + "missing.fsh", ""), nullptr);
}

} // namespace
} // namespace qf::test
