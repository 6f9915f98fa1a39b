// Draw nodes from script: point arrays with their counts (a count beyond the array refused), the
// overloads chosen by count, the line width, and nodes drawn before and after their initialisation.

#include "bindings/BindingsFixture.h"

#include "scene/draw/DrawNode.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace qf::test {
namespace {

// The script variables made here (RED, node and three) are used by name in the table of calls and
// in the tests.
class DrawNodeBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var RED = {r: 255, g: 0, b: 0, a: 255}; var node = qf.DrawNode.create();"
             "var three = [{x: 0, y: 0}, {x: 10, y: 0}, {x: 10, y: 10}];");
    }

    // Evaluates the name as script and gives the engine's object behind the result. The cast is
    // unchecked, so the expression must give a draw node.
    static DrawNode* native(const std::string& name)
    {
        return static_cast<DrawNode*>(eval(name).toObject()->getPrivateData());
    }
};

// Each call on a fresh node: the vertices it stored (triangles, points, lines) and what it printed.
struct PointArrayCase {
    // Script text put after "fresh.", so it may use RED and the array three.
    const char* call;
    // Vertices are counted, not shapes: one filled triangle is 3.
    int triangles;
    int points;
    int lines;
    // Part of the expected error, or empty for a call that must succeed and print nothing.
    const char* message;
};

// Three points fill one triangle, 3 vertices. A rectangle's four sides take two vertices each, 8,
// and the circle of 4 segments stores 10, which is five lines. The count 4294967295 is the largest
// unsigned 32-bit number and must be refused, not wrapped round, and {x: 0} is no point because it
// lacks y.
const PointArrayCase kPointArrayCases[] = {
    {"drawPoints([], 0, RED)", 0, 0, 0, ""},
    {"drawPoints(three, 2, RED)", 0, 2, 0, ""},
    {"drawPoints(three, 3, 4, RED)", 0, 3, 0, ""},
    {"drawPoints(three, 4, RED)", 0, 0, 0, "js_qf_DrawNode_drawPoints : Error processing arguments"},
    {"drawPoints(three, 4294967295, 2, RED)", 0, 0, 0, "js_qf_DrawNode_drawPoints : Error processing arguments"},
    {"drawPoints(three, 2, RED, 1, 2)", 0, 0, 0, "wrong number of arguments: 5\n"},
    {"drawSolidPoly(three, 3, RED)", 3, 0, 0, ""},
    {"drawSolidPoly(three, 9, RED)", 0, 0, 0, "js_qf_DrawNode_drawSolidPoly : Error processing arguments"},
    {"drawPolygon(three, 3, RED, 0, RED)", 3, 0, 0, ""},
    {"drawPolygon(three, 4, RED, 0, RED)", 0, 0, 0, "js_qf_DrawNode_drawPolygon : Error processing arguments"},
    {"drawPolygon(three, -1, RED, 0, RED)", 0, 0, 0, "js_qf_DrawNode_drawPolygon : Error processing arguments"},
    {"drawPolygon(three, 3, RED, 0)", 0, 0, 0, "wrong number of arguments: 4, was expecting 5"},
    {"drawPolygon([{x: 0}], 1, RED, 0, RED)", 0, 0, 0, "js_qf_DrawNode_drawPolygon : Error processing arguments"},
    {"drawRect({x: 0, y: 0}, {x: 5, y: 5}, RED)", 0, 0, 8, ""},
    {"drawRect({x: 0, y: 0}, {x: 5, y: 5}, RED, 1)", 0, 0, 0, "wrong number of arguments: 4\n"},
    {"drawCircle({x: 0, y: 0}, 5, 0, 4, false, 1, 1)", 0, 0, 0, "wrong number of arguments: 7\n"},
    {"drawCircle({x: 0, y: 0}, 5, 0, 4, false, RED)", 0, 0, 10, ""},
};

TEST_F(DrawNodeBindingTest, APointArrayIsReadNoFurtherThanItsLength)
{
    // A new node for each case keeps the counts to that one call; zeros beside a message mean that
    // nothing was stored before the refusal.
    for (const PointArrayCase& c : kPointArrayCases) {
        eval("var fresh = qf.DrawNode.create();");
        DrawNode* fresh = native("fresh");
        const std::string text = printed(std::string("fresh.") + c.call + ";");
        EXPECT_EQ(fresh->getTriangleVertexCount(), c.triangles) << c.call;
        EXPECT_EQ(fresh->getPointVertexCount(), c.points) << c.call;
        EXPECT_EQ(fresh->getLineVertexCount(), c.lines) << c.call;
        if (*c.message) {
            EXPECT_TRUE(contains(text, c.message)) << c.call << ":\n" << text;
            EXPECT_TRUE(contains(text, "Failed to invoke js_qf_DrawNode_")) << c.call << ":\n" << text;
        } else {
            EXPECT_EQ(text, "") << c.call;
        }
    }
}

TEST_F(DrawNodeBindingTest, TheLineWidthIsAnIntegerThatClearRestores)
{
    // 2.7 is cut to 2 and true becomes 1, while clear() brings back the starting width of 2, not
    // the 5 set last.
    eval("node.setLineWidth(2.7); var a = node.getLineWidth(); node.setLineWidth(true); var b = node.getLineWidth();"
         "node.setLineWidth(5); node.clear();");
    EXPECT_EQ(json("[a, b, node.getLineWidth(), qf.DrawNode.create(7).getLineWidth()]"), "[2,1,2,7]");
    const std::string two = printed("qf.DrawNode.create(1, 2);");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2, was expecting 1")) << two;
    EXPECT_EQ(json("[qf.DrawNode.create() !== qf.DrawNode.create(), new qf.DrawNode().getLineWidth()]"), "[true,2]");
    // A null point array adds no vertices: the node was cleared above, so its line count has to
    // stay 0.
    eval("node.setBlendFunc({src: 1, dst: 0}); node.drawCatmullRom(null, 4, RED);");
    EXPECT_EQ(json("node.getBlendFunc()"), "{\"src\":1,\"dst\":0}");
    EXPECT_EQ(native("node")->getLineVertexCount(), 0);
}

// `new` does not prepare the node's buffers; drawing it before `init` draws nothing (and must not
// read vertices from where no buffer is), drawing it after shows the primitives.
TEST_F(DrawNodeBindingTest, ANodeDrawsOnlyOnceInitialised)
{
    // The four primitives leave something to draw in triangles, lines and points alike, so none of
    // the three draw paths is skipped for being empty.
    eval("var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);"
         "var raw = new qf.DrawNode(); scene.addChild(raw);"
         "raw.drawSolidRect({x: 0, y: 0}, {x: 480, y: 320}, RED); raw.drawLine({x: 0, y: 0}, {x: 10, y: 10}, RED);"
         "raw.drawDot({x: 5, y: 5}, 3, RED); raw.drawPoint({x: 1, y: 1}, 4, RED);");
    runFrames(2);
    // The three draw callbacks are also called straight from script, so that they run whatever a
    // frame decides about the node.
    eval("raw.onDraw(new Array(16).fill(0), 0); raw.onDrawGLLine(new Array(16).fill(0), 0);"
         "raw.onDrawGLPoint(new Array(16).fill(0), 0);");
    eval("var ready = new qf.DrawNode(); ready.init(); scene.addChild(ready);"
         "ready.drawSolidRect({x: 0, y: 0}, {x: 480, y: 320}, {r: 0, g: 255, b: 0, a: 255});");
    runFrames(2);
    // The middle of the screen lies inside both full-screen rectangles; green without red means
    // that the one of the initialised node is what shows.
    uint8_t pixel[4] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
}

} // namespace
} // namespace qf::test
