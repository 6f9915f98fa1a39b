// GL calls the engine does not make: the snapshot of the state the engine relies on puts back every
// piece of it, and the renderer draws as if nothing happened after a foreign draw, a foreign call
// during a render or between frames left that piece changed.

#include "RendererFixture.h"

#include "renderer/CustomCommand.h"
#include "renderer/ForeignGLCalls.h"
#include "renderer/GLStateSnapshot.h"
#include "renderer/QuadCommand.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

// Objects of a game's own, made behind the engine's back.
struct ForeignObjects {
    GLuint program = 0;
    GLuint texture = 0;
    GLuint buffer = 0;
    GLuint framebuffer = 0;
    GLuint framebufferTexture = 0;
    // SetUp only generates the names of the cube map and the renderbuffer. GL makes the objects
    // themselves when a state piece first binds them.
    GLuint cubeMap = 0;
    GLuint renderbuffer = 0;
};

class ForeignObjectsFixture : public RendererFixture {
protected:
    // Makes the foreign objects with plain GL calls, which the engine's state cache does not see.
    // Each binding changed on the way is therefore read first and put back, or the cache would
    // disagree with GL before a test has begun. The base SetUp comes first because it provides the
    // context.
    void SetUp() override
    {
        RendererFixture::SetUp();
        foreign.program = linkedProgram("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                                          "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }");
        foreign.texture = makeTexture({255, 0, 255, 255});
        glGenBuffers(1, &foreign.buffer);
        GLint previous = integer(GL_ARRAY_BUFFER_BINDING);
        glBindBuffer(GL_ARRAY_BUFFER, foreign.buffer);
        // Three 2D points, 24 bytes in all. What matters to the tests is that the buffer has a
        // data store, not what it draws.
        const GLfloat positions[] = {0, 0, 1, 0, 0, 1};
        glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
        foreign.framebufferTexture = makeTexture({0, 0, 0, 0});
        glGenFramebuffers(1, &foreign.framebuffer);
        previous = integer(GL_FRAMEBUFFER_BINDING);
        glBindFramebuffer(GL_FRAMEBUFFER, foreign.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, foreign.framebufferTexture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glGenTextures(1, &foreign.cubeMap);
        glGenRenderbuffers(1, &foreign.renderbuffer);
        // GL errors stay pending until read, so one left here would be blamed on the first
        // glGetError() check of a test.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The names belong to this test's context, so they are deleted before the base class tears its
    // own things down.
    void TearDown() override
    {
        glDeleteProgram(foreign.program);
        glDeleteTextures(1, &foreign.texture);
        glDeleteTextures(1, &foreign.framebufferTexture);
        glDeleteBuffers(1, &foreign.buffer);
        glDeleteFramebuffers(1, &foreign.framebuffer);
        glDeleteTextures(1, &foreign.cubeMap);
        glDeleteRenderbuffers(1, &foreign.renderbuffer);
        RendererFixture::TearDown();
    }

    ForeignObjects foreign;
};

// One piece of state: how to change it away from what it is, and how to read it.
struct StatePiece {
    const char* name;
    // Has to leave a value other than the present one, or putting it back would prove nothing. It
    // may disturb other state too, such as the active unit, which read does not report.
    std::function<void(const ForeignObjects&)> change;
    // Integers, enums and floats all come back as doubles, which hold any 32-bit integer or float
    // exactly. Comparing two readings with == is therefore exact.
    std::function<std::vector<double>()> read;
};

// Reads an integer state of up to four values and returns the first count of them. The buffer has
// four places, so neither count nor the number of values GL writes for name may exceed that.
std::vector<double> integers(GLenum name, int count)
{
    GLint values[4] = {};
    glGetIntegerv(name, values);
    return std::vector<double>(values, values + count);
}

// Like integers(), with the same limit of four, for state that would lose its fraction if asked
// for as integers: a clear depth of 0.5, for example.
std::vector<double> floats(GLenum name, int count)
{
    GLfloat values[4] = {};
    glGetFloatv(name, values);
    return std::vector<double>(values, values + count);
}

std::vector<double> capability(GLenum name)
{
    return {static_cast<double>(glIsEnabled(name))};
}

// Returns eleven values in a fixed order: 0 enabled, 1 size, 2 type, 3 normalized, 4 stride, 5
// buffer, 6 pointer, 7 to 10 the current value used while the array is off.
// AnObjectDeletedMeanwhileIsPutBackAsZero picks entries by these indices, so a new query belongs
// at the end.
std::vector<double> attribute(GLuint index)
{
    std::vector<double> values;
    for (GLenum name : {GL_VERTEX_ATTRIB_ARRAY_ENABLED, GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_TYPE,
                        GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, GL_VERTEX_ATTRIB_ARRAY_STRIDE,
                        GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING}) {
        GLint value = 0;
        glGetVertexAttribiv(index, name, &value);
        values.push_back(value);
    }
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a buffer attached this is a byte offset into it, otherwise an address in client memory.
    // Entry 5 tells which.
    values.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    GLfloat current[4] = {};
    glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, current);
    values.insert(values.end(), current, current + 4);
    return values;
}

// The 2D and cube-map textures of a unit; the active unit is left as it was.
std::vector<double> unitTextures(GLuint unit)
{
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Texture binding queries answer for the active unit only, so the unit has to be switched to
    // be read. Without the switch back below, reading unit 5 would itself change the active unit
    // that the snapshot captures next.
    glActiveTexture(GL_TEXTURE0 + unit);
    std::vector<double> values = integers(GL_TEXTURE_BINDING_2D, 1);
    values.push_back(integers(GL_TEXTURE_BINDING_CUBE_MAP, 1)[0]);
    glActiveTexture(static_cast<GLenum>(active));
    return values;
}

// Builds the list that EveryPieceIsPutBackAsItWas walks through: first one entry for each
// capability, then the pieces that need a change and a reading of their own. State added to the
// snapshot is covered once it has an entry here.
std::vector<StatePiece> statePieces()
{
    using F = const ForeignObjects&;
    std::vector<StatePiece> pieces;
    for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL,
                       GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST}) {
        // Flips the capability from whatever it is now, so the change takes effect whether it
        // starts on or off. cap is captured by value because the loop variable is gone by the time
        // the functions run.
        pieces.push_back({"capability", [cap](F) { glIsEnabled(cap) ? glDisable(cap) : glEnable(cap); },
                          [cap] { return capability(cap); }});
    }
    // Most of these set fixed values, which must differ from what the fixture leaves; \"vertex
    // array 0 enabled\", for one, needs array 0 to start disabled. The test asserts the
    // difference, so a value that happens to match is reported instead of passing unnoticed.
    const StatePiece others[] = {
        {"viewport", [](F) { glViewport(1, 2, 3, 4); }, [] { return integers(GL_VIEWPORT, 4); }},
        {"scissor box", [](F) { glScissor(5, 6, 7, 8); }, [] { return integers(GL_SCISSOR_BOX, 4); }},
        {"colour mask", [](F) { glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE); },
         [] { return integers(GL_COLOR_WRITEMASK, 4); }},
        {"depth mask", [](F) { glDepthMask(integers(GL_DEPTH_WRITEMASK, 1)[0] != 0 ? GL_FALSE : GL_TRUE); },
         [] { return integers(GL_DEPTH_WRITEMASK, 1); }},
        {"blend function", [](F) { glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_DST_ALPHA, GL_SRC_COLOR); },
         [] {
             std::vector<double> values;
             for (GLenum name : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA}) {
                 values.push_back(integers(name, 1)[0]);
             }
             return values;
         }},
        {"blend equation", [](F) { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT); },
         [] { return std::vector<double>{integers(GL_BLEND_EQUATION_RGB, 1)[0], integers(GL_BLEND_EQUATION_ALPHA, 1)[0]}; }},
        {"blend colour", [](F) { glBlendColor(0.25f, 0.5f, 0.75f, 1.0f); }, [] { return floats(GL_BLEND_COLOR, 4); }},
        {"depth function", [](F) { glDepthFunc(GL_NEVER); }, [] { return integers(GL_DEPTH_FUNC, 1); }},
        {"depth range", [](F) { glDepthRangef(0.25f, 0.5f); }, [] { return floats(GL_DEPTH_RANGE, 2); }},
        {"stencil function", [](F) { glStencilFuncSeparate(GL_FRONT, GL_NEVER, 3, 0x0f); },
         [] {
             // Only the front face is read, as only the front face was changed. The entry for the
             // stencil operations does the same for the back face.
             std::vector<double> values;
             for (GLenum name : {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK}) {
                 values.push_back(integers(name, 1)[0]);
             }
             return values;
         }},
        {"back stencil operations", [](F) { glStencilOpSeparate(GL_BACK, GL_ZERO, GL_INCR, GL_INVERT); },
         [] {
             std::vector<double> values;
             for (GLenum name : {GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS}) {
                 values.push_back(integers(name, 1)[0]);
             }
             return values;
         }},
        {"stencil write mask", [](F) { glStencilMask(0x05); }, [] { return integers(GL_STENCIL_WRITEMASK, 1); }},
        {"clear colour", [](F) { glClearColor(0.5f, 0.25f, 1.0f, 0.5f); }, [] { return floats(GL_COLOR_CLEAR_VALUE, 4); }},
        {"clear depth", [](F) { glClearDepthf(0.5f); }, [] { return floats(GL_DEPTH_CLEAR_VALUE, 1); }},
        {"clear stencil", [](F) { glClearStencil(7); }, [] { return integers(GL_STENCIL_CLEAR_VALUE, 1); }},
        {"cull face", [](F) { glCullFace(GL_FRONT_AND_BACK); }, [] { return integers(GL_CULL_FACE_MODE, 1); }},
        {"front face", [](F) { glFrontFace(GL_CW); }, [] { return integers(GL_FRONT_FACE, 1); }},
        {"line width", [](F) { glLineWidth(3.0f); }, [] { return floats(GL_LINE_WIDTH, 1); }},
        {"polygon offset", [](F) { glPolygonOffset(2.0f, 3.0f); },
         [] { return std::vector<double>{floats(GL_POLYGON_OFFSET_FACTOR, 1)[0], floats(GL_POLYGON_OFFSET_UNITS, 1)[0]}; }},
        {"sample coverage", [](F) { glSampleCoverage(0.5f, GL_TRUE); },
         [] { return std::vector<double>{floats(GL_SAMPLE_COVERAGE_VALUE, 1)[0], integers(GL_SAMPLE_COVERAGE_INVERT, 1)[0]}; }},
        {"pack alignment", [](F) { glPixelStorei(GL_PACK_ALIGNMENT, 8); }, [] { return integers(GL_PACK_ALIGNMENT, 1); }},
        {"unpack alignment", [](F) { glPixelStorei(GL_UNPACK_ALIGNMENT, 2); }, [] { return integers(GL_UNPACK_ALIGNMENT, 1); }},
        {"mipmap hint", [](F) { glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST); }, [] { return integers(GL_GENERATE_MIPMAP_HINT, 1); }},
        {"framebuffer", [](F f) { glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer); },
         [] { return integers(GL_FRAMEBUFFER_BINDING, 1); }},
        {"renderbuffer", [](F f) { glBindRenderbuffer(GL_RENDERBUFFER, f.renderbuffer); },
         [] { return integers(GL_RENDERBUFFER_BINDING, 1); }},
        {"array buffer", [](F f) { glBindBuffer(GL_ARRAY_BUFFER, f.buffer); }, [] { return integers(GL_ARRAY_BUFFER_BINDING, 1); }},
        {"element array buffer", [](F f) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.buffer); },
         [] { return integers(GL_ELEMENT_ARRAY_BUFFER_BINDING, 1); }},
        {"program", [](F f) { glUseProgram(f.program); }, [] { return integers(GL_CURRENT_PROGRAM, 1); }},
        {"active texture unit", [](F) { glActiveTexture(GL_TEXTURE3); }, [] { return integers(GL_ACTIVE_TEXTURE, 1); }},
        {"texture of unit 5", [](F f) { glActiveTexture(GL_TEXTURE5); glBindTexture(GL_TEXTURE_2D, f.texture); },
         [] { return unitTextures(5); }},
        {"cube map of unit 0", [](F f) { glActiveTexture(GL_TEXTURE0); glBindTexture(GL_TEXTURE_CUBE_MAP, f.cubeMap); },
         [] { return unitTextures(0); }},
        {"vertex array 0 enabled", [](F) { glEnableVertexAttribArray(0); }, [] { return attribute(0); }},
        {"vertex array 9 pointer", [](F f) {
             // glVertexAttribPointer() records the buffer bound to GL_ARRAY_BUFFER at the time of
             // the call, so the bind has to come first. The 4 is then an offset into that buffer;
             // with no buffer bound it would be a client address.
             glBindBuffer(GL_ARRAY_BUFFER, f.buffer);
             glVertexAttribPointer(9, 2, GL_SHORT, GL_TRUE, 12, reinterpret_cast<const void*>(4));
         },
         [] { return attribute(9); }},
        {"vertex attribute 2 value", [](F) { glVertexAttrib4f(2, 1, 2, 3, 4); }, [] { return attribute(2); }},
    };
    pieces.insert(pieces.end(), std::begin(others), std::end(others));
    return pieces;
}

using GLStateSnapshotTest = ForeignObjectsFixture;

// Runs the same steps for each piece: read, capture, change, restore, read again. A fresh snapshot
// is taken each time, and since a piece ends as it began, the next one starts from the same state.
TEST_F(GLStateSnapshotTest, EveryPieceIsPutBackAsItWas)
{
    for (const StatePiece& piece : statePieces()) {
        SCOPED_TRACE(piece.name);
        const std::vector<double> before = piece.read();
        GLStateSnapshot snapshot;
        snapshot.capture();
        piece.change(foreign);
        // Guards against an empty success: if the change had no effect, the check after restore()
        // would pass even if restore() did nothing. Being an ASSERT, it ends the whole test, so
        // later pieces are not tried.
        ASSERT_NE(piece.read(), before) << "the change changes nothing";
        snapshot.restore();
        EXPECT_EQ(piece.read(), before);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A bound object deleted before the state is put back is not made again by binding its name.
TEST_F(GLStateSnapshotTest, AnObjectDeletedMeanwhileIsPutBackAsZero)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    // Attaches the buffer bound above to array 4, at offset 16, so the snapshot holds the buffer's
    // name twice: as the array buffer binding and in the array.
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(4);
    const GLuint texture = makeTexture({1, 2, 3, 4});
    // makeTexture() puts the previous binding back, so the texture has to be bound again for the
    // snapshot to find it.
    glBindTexture(GL_TEXTURE_2D, texture);
    GLStateSnapshot snapshot;
    snapshot.capture();
    // Deleting a bound object sets its binding in the current context to zero and frees the name.
    // In ES 2, binding a freed name creates a new, empty object under it, so a restore that simply
    // bound the captured names would bring both back.
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    snapshot.restore();
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    // These two tell a restored zero from a name made anew: glIsBuffer() and glIsTexture() answer
    // true once a name has been bound again.
    EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    // The array pointed into the buffer: it is off, and points at no memory.
    const std::vector<double> array = attribute(4);
    // Entries 0, 5 and 6 of attribute() are enabled, buffer and pointer. If the array stayed on
    // with no buffer and the old 16 as its pointer, the next draw would read client memory at
    // address 16.
    EXPECT_EQ(array[0], 0.0);
    EXPECT_EQ(array[5], 0.0);
    EXPECT_EQ(array[6], 0.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Where a foreign call changes the piece: in a draw handed to the game, in a call made during a render
// (a callback the engine ran), or in a call made between frames.
enum class Place { DRAW_SCOPE, CALL_IN_A_COMMAND, CALL_BETWEEN_FRAMES };

struct LeftState {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    // Unlike a StatePiece this has no reader: whether the engine recovers is judged by the pixels
    // it draws afterwards.
    std::function<void(const ForeignObjects&)> leave;
};

// Each row leaves something that would spoil the quads drawn next if it stayed. With
// BlendFunction, source times zero plus destination times one leaves the blue background
// untouched; with BlendingOff, a red quad would come out as (128, 0, 0) without the blue behind
// it.
const LeftState kLeftStates[] = {
    {"NoProgram", [](const ForeignObjects&) { glUseProgram(0); }},
    {"ForeignProgram", [](const ForeignObjects& f) { glUseProgram(f.program); }},
    {"NoTexture", [](const ForeignObjects&) { glBindTexture(GL_TEXTURE_2D, 0); }},
    {"ForeignTexture", [](const ForeignObjects& f) { glBindTexture(GL_TEXTURE_2D, f.texture); }},
    {"SecondUnitActive", [](const ForeignObjects& f) {
         // Changes two things: which unit is active and what unit 1 holds. A later bind meant for
         // unit 0 would land on unit 1 if the active unit were taken for granted.
         glActiveTexture(GL_TEXTURE1);
         glBindTexture(GL_TEXTURE_2D, f.texture);
     }},
    {"BlendingOff", [](const ForeignObjects&) { glDisable(GL_BLEND); }},
    {"BlendFunction", [](const ForeignObjects&) { glBlendFunc(GL_ZERO, GL_ONE); }},
    {"BlendEquation", [](const ForeignObjects&) { glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); }},
    {"Scissor", [](const ForeignObjects&) {
         // The box has no effect unless the test is enabled. It lets through only the corner
         // pixel, which is none of those sampled below.
         glEnable(GL_SCISSOR_TEST);
         glScissor(0, 0, 1, 1);
     }},
    {"Viewport", [](const ForeignObjects&) { glViewport(0, 0, 4, 4); }},
    {"ColourMask", [](const ForeignObjects&) { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }},
    {"Stencil", [](const ForeignObjects&) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 0, 0xff);
     }},
    {"Depth", [](const ForeignObjects&) {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_NEVER);
     }},
    {"CullFace", [](const ForeignObjects&) {
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
     }},
    {"Framebuffer", [](const ForeignObjects& f) { glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer); }},
    {"VertexArraysOff", [](const ForeignObjects&) {
         // Turns off arrays 0, 1 and 2 but leaves their pointers alone; an attribute whose array
         // is off takes one constant value for all vertices.
         for (GLuint index = 0; index < 3; ++index) {
             glDisableVertexAttribArray(index);
         }
     }},
};

using LeftStateParam = std::tuple<int, Place, UploadPath>;

class ForeignLeftStateTest : public ForeignObjectsFixture, public ::testing::WithParamInterface<LeftStateParam> {
protected:
    // Overrides the fixture's choice, so the third part of the parameter decides which upload path
    // the renderer is tested with.
    UploadPath uploadPath() const override { return std::get<2>(GetParam()); }
    // The parameter carries an index into kLeftStates instead of the row itself, which lets
    // Range() generate it and leaves the name to be looked up by leftStateName().
    const LeftState& left() const { return kLeftStates[std::get<0>(GetParam())]; }
    Place place() const { return std::get<1>(GetParam()); }
};

std::string leftStateName(const ::testing::TestParamInfo<LeftStateParam>& info)
{
    // Indexed by the value of Place, so the order must follow the enumerators. A full name reads,
    // for example, ScissorInACommandPlain.
    static const char* const places[] = {"InADrawScope", "InACommand", "BetweenFrames"};
    return std::string(kLeftStates[std::get<0>(info.param)].name) + places[static_cast<int>(std::get<1>(info.param))]
           + (std::get<2>(info.param) == UploadPath::MAPPED_VAO ? "MappedVAO" : "Plain");
}

// A premultiplied colour times an opaque grey texel, over opaque blue.
std::array<uint8_t, 4> overBlue(Color4B colour, int texel)
{
    // Only the colour channels are scaled: the texel is opaque, so alpha stays as it is and the
    // share of blue showing through does not depend on the texel. For (128, 0, 0, 128), texel 255
    // gives (128, 0, 127, 255) and texel 128 gives (64, 0, 127, 255), each division rounding down.
    const auto scaled = [texel](int channel) { return channel * texel / 255; };
    return {static_cast<uint8_t>(scaled(colour.r)), static_cast<uint8_t>(scaled(colour.g)),
            static_cast<uint8_t>(scaled(colour.b) + 255 * (255 - colour.a) / 255), 255};
}

// A half-transparent quad on the left from a white texture, a foreign call, then one at the top
// right from the same texture and one at the bottom right from a grey texture, over blue: each
// blended and textured as the engine set it, frame after frame. The colours swap every frame, so
// that a frame drawn nowhere shows.
TEST_P(ForeignLeftStateTest, QuadsBeforeAndAfterDrawAsIfNothingHappened)
{
    const Color4B red(128, 0, 0, 128);
    const Color4B green(0, 128, 0, 128);
    const GLuint grey = makeTexture({128, 128, 128, 255});
    QuadCommand before;
    QuadCommand afterWhite;
    QuadCommand afterGrey;
    CustomCommand foreignDraw;
    foreignDraw.init(0);
    // Runs when the renderer reaches this command, between the first quad and the other two. For
    // CALL_BETWEEN_FRAMES it does nothing, and the change is made at the end of the loop instead.
    foreignDraw.func = [this] {
        if (place() == Place::DRAW_SCOPE) {
            // Has to be a named object: it lives to the end of this block and so encloses the
            // change, where an unnamed temporary would be gone before leave() ran.
            const GL::ForeignDrawScope scope;
            left().leave(foreign);
        } else if (place() == Place::CALL_IN_A_COMMAND) {
            // The note comes before the change, while GL still holds the engine's values;
            // afterwards they could no longer be read from it.
            GL::noteForeignCall();
            left().leave(foreign);
        }
    };
    renderer->setClearColor(Color4F(0.0f, 0.0f, 1.0f, 1.0f));
    // Four frames show each colouring twice. A change made between frames can only show from the
    // second frame on.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Color4B leftColour = frame % 2 == 0 ? red : green;
        const Color4B rightColour = frame % 2 == 0 ? green : red;
        // Lives until the end of the loop body, past render(), so the pointers passed to init()
        // stay valid while the commands are drawn.
        V3F_C4B_T2F_Quad quads[] = {quad(-1.0f, -1.0f, 0.0f, 1.0f, leftColour),
                                    quad(0.0f, 0.0f, 1.0f, 1.0f, rightColour),
                                    quad(0.0f, -1.0f, 1.0f, 0.0f, rightColour)};
        const BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
        // before and afterWhite differ only in their quad, so if the engine wrongly took its
        // texture or program as still set, afterWhite would show it. afterGrey needs another
        // texture and so tests a new bind after the foreign call.
        before.init(0, white, textureColorState(), blend, &quads[0], 1, Mat4::IDENTITY, 0);
        afterWhite.init(0, white, textureColorState(), blend, &quads[1], 1, Mat4::IDENTITY, 0);
        afterGrey.init(0, grey, textureColorState(), blend, &quads[2], 1, Mat4::IDENTITY, 0);
        renderer->clear();
        // foreignDraw must sit between before and the other two: the first quad shows drawing up
        // to the foreign call, the others drawing after it.
        for (RenderCommand* command : std::initializer_list<RenderCommand*>{&before, &foreignDraw, &afterWhite,
                                                                            &afterGrey}) {
            renderer->addCommand(command);
        }
        renderer->render();
        // GL reads pixels from the bound framebuffer, so with the foreign one still bound the
        // checks below would look at the wrong surface.
        ASSERT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
        // The centres of the three quads on a surface of 64 × 64 pixels, with y counted from the
        // bottom. In frame 0 they should be near (128, 0, 127), (0, 128, 127) and (0, 64, 127).
        EXPECT_TRUE(pixelNear(pixel(16, 32), overBlue(leftColour, 255)));
        EXPECT_TRUE(pixelNear(pixel(48, 48), overBlue(rightColour, 255)));
        EXPECT_TRUE(pixelNear(pixel(48, 16), overBlue(rightColour, 128)));
        // Done after the pixels are checked, so it is the next frame's clear() and render() that
        // have to cope. After the last frame no render follows, which leaves the change to the
        // call behind the loop.
        if (place() == Place::CALL_BETWEEN_FRAMES) {
            GL::noteForeignCall();
            left().leave(foreign);
        }
    }
    // Nothing recorded in this context is left for the next test's.
    GL::restoreAfterForeignCalls();
    glDeleteTextures(1, &grey);
}

// Runs 16 states in 3 places on 2 upload paths, 96 tests. Range() leaves out its end, and the end
// is computed from the table, so a new row is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(
    EveryPieceEveryPlace, ForeignLeftStateTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(sizeof kLeftStates / sizeof kLeftStates[0])),
                       ::testing::Values(Place::DRAW_SCOPE, Place::CALL_IN_A_COMMAND, Place::CALL_BETWEEN_FRAMES),
                       ::testing::Values(UploadPath::MAPPED_VAO, UploadPath::PLAIN)),
    leftStateName);

} // namespace
} // namespace qf::test
