// The script object `gl`: objects made from script, uniforms set from lists, pixels read back, and
// every array, object name and value from script checked before OpenGL ES sees it.

#include "BindingsFixture.h"

#include "support/PixelAssertions.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

// The script's helpers: a linked program from two sources, and whether a call was refused (its
// argument error printed, nothing returned).
const char* const kScriptHelpers = R"(
var GL_VERTEX_SHADER = 0x8B31, GL_FRAGMENT_SHADER = 0x8B30, GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82, GL_ARRAY_BUFFER = 0x8892, GL_ELEMENT_ARRAY_BUFFER = 0x8893,
    GL_STATIC_DRAW = 0x88E4, GL_TEXTURE_2D = 0x0DE1, GL_RGBA = 0x1908, GL_RGB = 0x1907,
    GL_UNSIGNED_BYTE = 0x1401, GL_UNSIGNED_SHORT = 0x1403, GL_FLOAT = 0x1406, GL_TRIANGLES = 4,
    GL_COLOR_BUFFER_BIT = 0x4000, GL_POINTS = 0;
function makeShader(type, source) {
    var shader = gl._createShader(type);
    gl._shaderSource(shader, source);
    gl._compileShader(shader);
    return shader;
}
function makeProgram(vertexSource, fragmentSource) {
    var program = gl._createProgram();
    gl._attachShader(program, makeShader(GL_VERTEX_SHADER, vertexSource));
    gl._attachShader(program, makeShader(GL_FRAGMENT_SHADER, fragmentSource));
    gl._bindAttribLocation(program, 0, 'a_position');
    gl._linkProgram(program);
    return program;
}
var plainVertex = 'attribute vec4 a_position; void main() { gl_Position = a_position; }';
)";

// Gives each test the script helpers above, and a way to tell a refused call from one that went
// through.
class GLBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since eval needs its script engine.
        BindingsTest::SetUp();
        eval(kScriptHelpers);
    }

    // What the call printed when it was refused, or "" when it went through to OpenGL ES.
    static bool refused(const std::string& call)
    {
        // The result goes into a global so that json can look at it afterwards. True needs all
        // three signs: the argument error, the engine's failure line and an undefined result. A
        // call that fails with another message, such as a wrong argument count, is not "refused"
        // in this sense.
        const std::string log = printed("var refusedResult = " + call + ";");
        return contains(log, "Error processing arguments") && contains(log, "Failed to invoke")
            && json("refusedResult") == "undefined";
    }
};

TEST_F(GLBindingTest, ObjectsMadeFromScriptLink)
{
    // Goes through the whole path a script takes: two shaders compiled, attached and linked, then
    // a buffer created, bound and filled. The checks below read the results back through the
    // bindings and, for the buffer, through OpenGL ES directly.
    eval("var program = makeProgram(plainVertex, 'void main() { gl_FragColor = vec4(1.0); }');"
         "var buffer = gl._createBuffer(); gl._bindBuffer(GL_ARRAY_BUFFER, buffer);"
         "gl.bufferData(GL_ARRAY_BUFFER, new Float32Array([0, 1, 2, 3]), GL_STATIC_DRAW);");
    // The status arrives as the number 1, not as true.
    EXPECT_EQ(json("gl._getProgramParameter(program, GL_LINK_STATUS)"), "1");
    // The attached shaders come back as names that can be passed straight into another call; both
    // must have compiled.
    EXPECT_EQ(json("gl._getAttachedShaders(program).map(function(s) {"
                   " return gl._getShaderParameter(s, GL_COMPILE_STATUS); })"),
              "[1,1]");
    // Object names are plain numbers in script, and the is-queries answer 1 where one might expect
    // true.
    EXPECT_EQ(json("[typeof buffer, gl.isBuffer(buffer), gl.isProgram(program)]"), "[\"number\",1,1]");
    // Asked natively, so the script's binding and the test must share one context. Four floats of
    // 4 bytes make 16: the size passed on is in bytes, not elements.
    GLint bufferSize = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    EXPECT_EQ(bufferSize, 16);
    // Size 1 means the attribute is not an array; the type is the GL value for the vec4 declared
    // in plainVertex.
    EXPECT_EQ(json("gl._getActiveAttrib(program, 0)"), "{\"size\":1,\"type\":35666,\"name\":\"a_position\"}");
    // The source must come back exactly as it was given, without a trailing terminator.
    EXPECT_EQ(json("gl._getShaderSource(gl._getAttachedShaders(program)[0])"), "\"" + std::string(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }") + "\"");
    // None of the calls above may have left an error behind.
    EXPECT_EQ(json("gl.getError()"), "0");
}

TEST_F(GLBindingTest, ReadPixelsAfterClear)
{
    // Two pixels of four bytes fill the eight-byte array exactly.
    eval("gl.clearColor(1, 0.5, 0, 1); gl.clear(GL_COLOR_BUFFER_BIT);"
         "var pixels = new Uint8Array(8); gl.readPixels(3, 4, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);");
    // The green of 0.5 is 127.5 on the byte scale and reads back as 128. The copy into a plain
    // array matters, because JSON writes a typed array as an object with index keys.
    EXPECT_EQ(json("Array.prototype.slice.call(pixels)"), "[255,128,0,255,255,128,0,255]");
}

// The GL count of a list call is the element count divided by the values per item, rounded down.
TEST_F(GLBindingTest, UniformListCounts)
{
    // Every uniform feeds the colour, because a compiler may drop an unused one and its location
    // would then be -1.
    eval("var program = makeProgram(plainVertex,"
         " 'precision mediump float; uniform float f3[3]; uniform vec2 v2; uniform vec3 v3; uniform vec4 v4;"
         " uniform ivec2 i2; uniform mat2 m2; uniform mat4 m4[2];"
         " void main() { gl_FragColor = vec4(f3[0] + f3[1] + f3[2] + v2.x + v3.x + float(i2.x) + m2[0][0]"
         " + m4[0][0][0] + m4[1][0][0]) + v4; }');"
         "gl._useProgram(program);"
         "function at(name) { return gl._getUniformLocation(program, name); }");
    // The program's name is taken from OpenGL ES, so the native queries below ask the same program
    // the script set up.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    // The script call, the uniform to read back natively, and the values it must then hold.
    struct Case {
        const char* call;
        const char* uniform;
        std::vector<float> expected;
    };
    // The divisions at work: three values for a vec2 give 3 / 2 = 1 item and the last is dropped;
    // five for a vec3 give 1; three for a vec4 give 0, so v4 keeps its initial zeros. Five values
    // for a mat2 give 5 / 4 = 1 matrix, and 32 for a mat4 give 2, which is why m4[1] is the
    // element read back.
    const Case cases[] = {
        {"gl.uniform1fv(at('f3'), [1, 2, 3])", "f3[2]", {3}},
        {"gl.uniform2fv(at('v2'), [1, 2, 3])", "v2", {1, 2}},
        {"gl.uniform3fv(at('v3'), new Float32Array([4, 5, 6, 7, 8]))", "v3", {4, 5, 6}},
        {"gl.uniform4fv(at('v4'), [1, 2, 3])", "v4", {0, 0, 0, 0}},
        {"gl.uniform2iv(at('i2'), [7, 8, 9])", "i2", {7, 8}},
        {"gl.uniformMatrix2fv(at('m2'), false, [1, 2, 3, 4, 5])", "m2", {1, 2, 3, 4}},
        {"gl.uniformMatrix4fv(at('m4'), false, new Float32Array(32).fill(2))", "m4[1]",
         std::vector<float>(16, 2)},
    };
    for (const Case& c : cases) {
        // Leftover values, or too few for even one item, are no error: nothing is printed.
        EXPECT_EQ(printed(c.call), "") << c.call;
        // A name such as f3[2] gives the location of that one element, so the check shows that the
        // list reached the end of the array.
        const GLint location = glGetUniformLocation(static_cast<GLuint>(program), c.uniform);
        ASSERT_GE(location, 0) << c.uniform;
        // Sixteen floats hold a mat4, the largest uniform in the cases.
        float values[16] = {};
        // The integer uniform is read with the integer query, then converted so that one
        // comparison serves all cases.
        if (std::string(c.uniform) == "i2") {
            GLint ints[2] = {};
            glGetUniformiv(static_cast<GLuint>(program), location, ints);
            values[0] = static_cast<float>(ints[0]);
            values[1] = static_cast<float>(ints[1]);
        } else {
            glGetUniformfv(static_cast<GLuint>(program), location, values);
        }
        // Only as many values as the case expects are compared; the rest of the array is padding.
        EXPECT_EQ(std::vector<float>(values, values + c.expected.size()), c.expected) << c.call;
    }
    // The uniform's own type decides what comes back: three numbers for a vec3, and an Int32Array
    // for an ivec2.
    EXPECT_EQ(json("Array.prototype.slice.call(gl._getUniform(program, at('v3')))"), "[4,5,6]");
    EXPECT_EQ(json("gl._getUniform(program, at('i2')) instanceof Int32Array"), "true");
    // Location -1 is a valid number, so the arguments convert and the call fails later, at the
    // uniform's type. That is why the message differs from an argument error, although the result
    // is undefined all the same.
    const std::string unsupported = printed("var missing = gl._getUniform(program, -1);");
    EXPECT_TRUE(contains(unsupported, "JSB_glGetUniformfv: Uniform Type (-1) not supported")) << unsupported;
    EXPECT_FALSE(contains(unsupported, "Error processing arguments")) << unsupported;
    EXPECT_EQ(json("missing"), "undefined");
}

// Too short for what OpenGL ES would read or write: refused before the call; long enough: accepted.
TEST_F(GLBindingTest, ShortArraysAreRefused)
{
    // The 2 by 2 texture is what _texSubImage2D updates, and the program is there for the draw
    // calls.
    eval("var texture = gl._createTexture(); gl._bindTexture(GL_TEXTURE_2D, texture);"
         "gl._texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(16));"
         "var program = makeProgram(plainVertex, 'void main() { gl_FragColor = vec4(1.0); }');"
         "gl._useProgram(program);");
    // Two calls of the same kind, one to be refused and one to be accepted.
    struct Case {
        const char* tooShort;
        const char* enough;
    };
    // Sizes are compared in bytes. A 2 by 2 RGBA image needs 16, so four 32-bit elements are
    // enough. Two RGBA pixels of floats need 32 bytes, or 8 floats, and 7 fall short; as unsigned
    // bytes they need 8, which two floats give. Three short indices need 6 bytes, so a Uint8Array
    // of 5 fails. The two RGB rows need 12 + 9 = 21. A compressed upload may not claim 9 bytes
    // from an array of 8, and bufferData refuses an empty array.
    const Case cases[] = {
        {"gl.readPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(15))",
         "gl.readPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(16))"},
        // Rows of 9 bytes padded to the pack alignment of 4; the last row is not padded.
        {"gl.readPixels(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, new Uint8Array(20))",
         "gl.readPixels(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, new Uint8Array(21))"},
        {"gl._texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(15))",
         "gl._texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, new Uint32Array(4))"},
        {"gl._texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_FLOAT, new Float32Array(7))",
         "gl._texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, new Float32Array(2))"},
        {"gl.compressedTexImage2D(GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 9, new Uint8Array(8))",
         "gl.compressedTexImage2D(GL_TEXTURE_2D, 0, 0x8D64, 4, 4, 0, 8, new Uint8Array(8))"},
        {"gl.vertexAttrib4fv(1, [1, 2, 3])", "gl.vertexAttrib4fv(1, [1, 2, 3, 4])"},
        {"gl.vertexAttrib2fv(1, new Float32Array(1))", "gl.vertexAttrib2fv(1, new Float32Array(2))"},
        {"gl.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, new Uint16Array(5))",
         "gl.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, new Uint16Array(6))"},
        {"gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, new Uint8Array(5))",
         "gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, new Uint8Array(3))"},
        {"gl.bufferData(GL_ARRAY_BUFFER, new Uint8Array(0), GL_STATIC_DRAW)",
         "gl.bufferData(GL_ARRAY_BUFFER, new Uint8Array(1), GL_STATIC_DRAW)"},
        // A row length would make the next upload read past the sizes checked above.
        {"gl.pixelStorei(0x0CF2, 64)", "gl.pixelStorei(0x0CF5, 1)"},
    };
    // Gives the bufferData cases a buffer to fill.
    eval("gl._bindBuffer(GL_ARRAY_BUFFER, gl._createBuffer());");
    // The accepted twin shows that the refusal comes from the size or value and not from the
    // function failing for every input.
    for (const Case& c : cases) {
        EXPECT_TRUE(refused(c.tooShort)) << c.tooShort;
        EXPECT_EQ(printed(c.enough), "") << c.enough;
    }
}

// The indices are the script's array even while an element buffer is bound: the triangle they
// name covers the view although the bound buffer holds nothing useful.
TEST_F(GLBindingTest, DrawElementsReadsTheScriptsIndices)
{
    // The vertices (-1,-1), (3,-1) and (-1,3) form one triangle that covers the whole view. With
    // an element buffer bound, OpenGL ES would take the last argument of glDrawElements as an
    // offset into that buffer. Its indices 9, 9, 9 lie past the three vertices and span no area,
    // so the pixel turns green only if the script's own 0, 1, 2 are used.
    eval("var program = makeProgram(plainVertex, 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }');"
         "gl._useProgram(program);"
         "var vertices = gl._createBuffer(); gl._bindBuffer(GL_ARRAY_BUFFER, vertices);"
         "gl.bufferData(GL_ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), GL_STATIC_DRAW);"
         "gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);"
         "var elements = gl._createBuffer(); gl._bindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);"
         "gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, new Uint16Array([9, 9, 9]), GL_STATIC_DRAW);"
         "gl.clearColor(0, 0, 0, 1); gl.clear(GL_COLOR_BUFFER_BIT);"
         "gl.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, new Uint16Array([0, 1, 2]));"
         "var pixel = new Uint8Array(4); gl.readPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);");
    EXPECT_EQ(json("Array.prototype.slice.call(pixel)"), "[0,255,0,255]");
    EXPECT_EQ(json("gl.getError()"), "0");
    // The draw must leave the script's element buffer bound, whatever it did to read the array, or
    // later calls of the script would act on another binding.
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(json("elements"), std::to_string(elementBuffer));
    // The script enabled this array; left on, it would carry over into the context's next draws.
    glDisableVertexAttribArray(0);
}

// drawArrays reads vertices first to first + count - 1 of every enabled array the program reads: a
// range past a buffer's end, or a draw without a program, is refused with a line that says why.
struct DrawArraysCase {
    // An empty text keeps the arrays of the case before, so the order of the cases matters.
    const char* arrays;  // script run before the draw
    const char* draw;
    // Matched as a part of the printed text, not as the whole line.
    const char* refusal;  // "" when the draw goes through
};

TEST_F(GLBindingTest, DrawArraysStaysInsideTheBuffers)
{
    // The locations are bound before linking, since they take effect only then; arrayOf can rely
    // on 0 for positions and 1 for colours. It makes a new buffer each time, so a case replaces an
    // array without touching the old buffer's data.
    eval("var program = gl._createProgram();"
         "gl._attachShader(program, makeShader(GL_VERTEX_SHADER, 'attribute vec2 a_position;"
         " attribute vec4 a_color; varying vec4 v_color;"
         " void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }'));"
         "gl._attachShader(program, makeShader(GL_FRAGMENT_SHADER, 'precision mediump float; varying vec4 v_color;"
         " void main() { gl_FragColor = v_color; }'));"
         "gl._bindAttribLocation(program, 0, 'a_position'); gl._bindAttribLocation(program, 1, 'a_color');"
         "gl._linkProgram(program); gl._useProgram(program);"
         "function arrayOf(location, size, type, normalized, stride, offset, data) {"
         "  var buffer = gl._createBuffer(); gl._bindBuffer(GL_ARRAY_BUFFER, buffer);"
         "  gl.bufferData(GL_ARRAY_BUFFER, data, GL_STATIC_DRAW); gl.enableVertexAttribArray(location);"
         "  gl.vertexAttribPointer(location, size, type, normalized, stride, offset); return buffer; }"
         // Three vertices covering the view; a whole-screen colour for them.
         "var positions = new Float32Array([-1, -1, 3, -1, -1, 3]);"
         "var colours = new Uint8Array([0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255]);");
    // The positions take 8 bytes a vertex, so 24 bytes hold vertices 0 to 2 and a draw of three
    // from vertex 1 is one too far. The two huge values end at 2147483647 + 2147483647 - 1 =
    // 4294967293, which a signed 32-bit sum could not hold. With stride 16 and offset 8, vertex 1
    // ends at byte 32 and vertex 2 at 48, past the 40 there are. Eight bytes of colours hold two
    // vertices, not three. A count of 0 reads nothing and passes from any start, even without a
    // program.
    const DrawArraysCase cases[] = {
        {"arrayOf(0, 2, GL_FLOAT, false, 0, 0, positions); arrayOf(1, 4, GL_UNSIGNED_BYTE, true, 0, 0, colours);",
         "gl.drawArrays(GL_TRIANGLES, 0, 3)", ""},
        {"", "gl.drawArrays(GL_TRIANGLES, 0, 4)", "vertices 0 to 3 reach past the array of attribute 0: its buffer"},
        {"", "gl.drawArrays(GL_TRIANGLES, 1, 3)", "(24 bytes) holds 3 vertices; nothing is drawn"},
        {"", "gl.drawArrays(GL_TRIANGLES, 0, 1e9)", "vertices 0 to 999999999 reach past"},
        {"", "gl.drawArrays(GL_TRIANGLES, 2147483647, 2147483647)", "vertices 2147483647 to 4294967293 reach past"},
        {"", "gl.drawArrays(GL_TRIANGLES, 3, 0)", ""},
        // Strides and offsets: vertex v of a 2-float array at offset 8, stride 16, ends at 16 + 16v.
        {"arrayOf(0, 2, GL_FLOAT, false, 16, 8, new Float32Array(10));", "gl.drawArrays(GL_POINTS, 0, 2)", ""},
        {"", "gl.drawArrays(GL_POINTS, 0, 3)", "(40 bytes) holds 2 vertices"},
        {"arrayOf(0, 2, GL_FLOAT, false, 0, 0, positions); arrayOf(1, 4, GL_UNSIGNED_BYTE, true, 0, 0, colours.subarray(0, 8));",
         "gl.drawArrays(GL_TRIANGLES, 0, 3)", "reach past the array of attribute 1: its buffer"},
        // A disabled array gives every vertex the attribute's current value.
        {"gl.disableVertexAttribArray(1);", "gl.drawArrays(GL_TRIANGLES, 0, 3)", ""},
        // An array the program does not read is not measured.
        {"arrayOf(5, 4, GL_FLOAT, false, 0, 0, new Float32Array(1));", "gl.drawArrays(GL_TRIANGLES, 0, 3)", ""},
        // Without a program a driver may still go through every vertex.
        {"gl._useProgram(0);", "gl.drawArrays(GL_TRIANGLES, 0, 1e9)", "no program is in use; nothing is drawn"},
        {"", "gl.drawArrays(GL_TRIANGLES, 0, 0)", ""},
    };
    for (const DrawArraysCase& c : cases) {
        // Run apart from the draw, so that only the draw's own output lands in the log.
        eval(c.arrays);
        const std::string log = printed("var drawn = " + std::string(c.draw) + ";");
        // A draw that goes through must print nothing at all.
        if (*c.refusal == 0) {
            EXPECT_EQ(log, "") << c.draw;
        } else {
            // A refusal has three parts: the reason, the function's name in front, and the
            // engine's line for the failed call.
            EXPECT_TRUE(contains(log, c.refusal) && contains(log, "JSB_glDrawArrays: ")
                        && contains(log, "Failed to invoke JSB_glDrawArrays"))
                << c.draw << ":\n" << log;
        }
    }
    // The last cases left no program in use and changed the arrays, so both are set up again.
    // Clearing to black first makes sure that the green comes from this draw.
    eval("gl._useProgram(program); arrayOf(0, 2, GL_FLOAT, false, 0, 0, positions);"
         "arrayOf(1, 4, GL_UNSIGNED_BYTE, true, 0, 0, colours);"
         "gl.clearColor(0, 0, 0, 1); gl.clear(GL_COLOR_BUFFER_BIT); gl.drawArrays(GL_TRIANGLES, 0, 3);");
    EXPECT_TRUE(pixelNear(gl.pixelAt(5, 5), {0, 255, 0, 255}));
    // Negative values are OpenGL ES's to refuse.
    EXPECT_EQ(json("gl.getError()"), "0");
    // Negative values are not measured against the buffers: they pass without a message, and
    // OpenGL ES records an invalid value.
    EXPECT_EQ(printed("gl.drawArrays(GL_TRIANGLES, -1, 3); gl.drawArrays(GL_TRIANGLES, 0, -3);"), "");
    // The error stays set until it is read, so a single read after both calls is enough to see it.
    EXPECT_EQ(json("gl.getError()"), "1281");
    // These are the locations the cases enabled; they are switched off so that later draws on the
    // context do not read them.
    for (GLuint index : {0u, 1u, 5u}) {
        glDisableVertexAttribArray(index);
    }
}

// Names the script did not make, or already deleted, are not deleted; names that stand for no
// object of their kind are not used.
TEST_F(GLBindingTest, ObjectNamesAreChecked)
{
    // Made natively, this texture stands for one the engine owns and the script only knows by
    // number.
    GLuint engineTexture = 0;
    glGenTextures(1, &engineTexture);
    // A generated name becomes a texture only when it is first bound; without this, glIsTexture
    // below would answer false.
    glBindTexture(GL_TEXTURE_2D, engineTexture);
    eval("var engineTexture = " + std::to_string(engineTexture) + "; var texture = gl._createTexture();");
    // A script may bind a texture it did not make, unbind with 0, and delete its own.
    EXPECT_EQ(printed("gl._bindTexture(GL_TEXTURE_2D, engineTexture); gl._bindTexture(GL_TEXTURE_2D, texture);"
                      "gl._bindTexture(GL_TEXTURE_2D, 0); gl._deleteTexture(texture);"),
              "");
    // Once deleted, the name is neither deleted again nor bound.
    EXPECT_TRUE(refused("gl._deleteTexture(texture)"));
    EXPECT_TRUE(refused("gl._bindTexture(GL_TEXTURE_2D, texture)"));
    // Binding this texture was allowed above, deleting it is not; the native query confirms that
    // it still exists.
    EXPECT_TRUE(refused("gl._deleteTexture(engineTexture)"));
    EXPECT_EQ(glIsTexture(engineTexture), GL_TRUE);
    eval("var shader = gl._createShader(GL_VERTEX_SHADER); var program = gl._createProgram();");
    // Adding 1000 gives names that no object here has. Null is refused although 0 would unbind,
    // and program 0 is refused although OpenGL ES would ignore its deletion.
    for (const char* call : {"gl._useProgram(shader + 1000)", "gl._attachShader(program, program + 1000)",
                             "gl._compileShader(program + 1000)", "gl._bindTexture(GL_TEXTURE_2D, null)",
                             "gl._bindBuffer(GL_ARRAY_BUFFER, 4242)", "gl._deleteProgram(0)"}) {
        EXPECT_TRUE(refused(call)) << call;
    }
    // Each object may be deleted once by the script that made it; the second attempt below is
    // refused.
    EXPECT_EQ(printed("gl._deleteShader(shader); gl._deleteProgram(program);"), "");
    EXPECT_TRUE(refused("gl._deleteShader(shader)"));
    // The script could not delete this one, so the test does it natively.
    glDeleteTextures(1, &engineTexture);
}

// Whatever a script passes fails cleanly: wrong counts and types, throwing getters, proxies.
TEST_F(GLBindingTest, HostileArgumentsFailCleanly)
{
    // A wrong count is reported in other words than a wrong type, so refused() would not recognise
    // it and the text is checked here.
    const std::string count = printed("gl.finish(1)");
    EXPECT_TRUE(contains(count, "Function: JSB_glFinish") && contains(count, "Invalid number of arguments")
                && contains(count, "Failed to invoke JSB_glFinish"))
        << count;
    // Among these are values that look usable but are not: a bare ArrayBuffer in place of a view,
    // an object that only has a length, and an offset of 0 where drawElements wants an index
    // array. Null pixels are refused as well. In the last call no array buffer has been bound by
    // this test, so the offset would be taken as an address in client memory.
    for (const char* call : {"gl.clearColor({valueOf: function() { throw 1; }}, 0, 0, 1)",
                             "gl.bufferData(GL_ARRAY_BUFFER, 1024, GL_STATIC_DRAW)",
                             "gl.readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, new ArrayBuffer(4))",
                             "gl.uniform4fv(0, 'abcd')", "gl.uniform1fv(0, [])",
                             "gl.uniform4fv(0, {length: 4, 0: 1})",
                             "gl.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0)",
                             "gl._texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, null)",
                             "gl._texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, 0x1234, GL_UNSIGNED_BYTE, "
                             "new Uint8Array(64))",
                             "gl.vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0)"}) {
        EXPECT_TRUE(refused(call)) << call;
    }
    // An empty list also gets a line of its own from the array conversion.
    EXPECT_TRUE(contains(printed("gl.uniform1fv(0, [])"), "Failed to get array data"));
    // Elements that cannot be read count as 0; a proxy's throwing traps are reported by the engine.
    EXPECT_EQ(printed("gl.vertexAttrib4fv(1, [1, 2, 3, 4].concat());"), "");
    // The proxy answers only for its length and throws for each element; the second array throws
    // for index 2 alone. The output is not compared here; what counts is the stored attribute read
    // below.
    printed("var trap = new Proxy([1, 2, 3, 4], {get: function(t, k) { if (k !== 'length') throw 1; return 4; }});"
            "gl.vertexAttrib4fv(1, trap);"
            "var getter = [1, 2, 3, 4]; Object.defineProperty(getter, 2, {get: function() { throw 2; }});"
            "gl.vertexAttrib4fv(2, getter);");
    // Read natively: the element whose getter threw became 0, and the three around it kept their
    // values, so one bad element does not discard the list.
    GLfloat attribute[4] = {};
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, attribute);
    EXPECT_EQ(std::vector<float>(attribute, attribute + 4), (std::vector<float>{1, 2, 0, 4}));
    // getTexParameter needs a bound texture, and a new one still has its default parameters.
    eval("gl._bindTexture(GL_TEXTURE_2D, gl._createTexture());");
    // False counts as the name 0, which is no texture. lineWidth returns undefined, which JSON
    // writes as null inside an array.
    EXPECT_EQ(json("[gl.isTexture(false), gl.lineWidth(1.5), gl.getTexParameter(GL_TEXTURE_2D, 0x2802)]"),
              "[0,null,10497]");
}

TEST_F(GLBindingTest, SupportedExtensionsAreSplit)
{
    // OpenGL ES gives all the names in one string, separated by spaces.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    // With a single extension there is no space to find, and substr then takes the whole string.
    const std::string first = std::string(extensions).substr(0, std::string(extensions).find(' '));
    EXPECT_EQ(json("gl.getSupportedExtensions()[0]"), "\"" + first + "\"");
    // A trailing space in the driver's string must not turn into an empty last name.
    EXPECT_EQ(json("gl.getSupportedExtensions().every(function(name) { return name.length > 0; })"), "true");
}

} // namespace
} // namespace qf::test
