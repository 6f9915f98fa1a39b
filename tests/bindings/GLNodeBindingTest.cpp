// qf.GLNode: a node whose drawing a script writes, called once per rendered frame with the
// director's model-view matrix set to the node's transform.

#include "BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

class GLNodeBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var director = qf.Director.getInstance(); var scene = new qf.Scene(); scene.init();"
             "director.runWithScene(scene);"
             "var calls = [];"
             "var Drawn = qf.GLNode.extend({draw: function() {"
             "    calls.push({self: this === node, args: arguments.length,"
             "                matrix: director.getMatrix(0)});"
             "}});"
             "var node = new Drawn(); node.setPosition(30, 40); scene.addChild(node);");
    }
};

TEST_F(GLNodeBindingTest, DrawRunsOncePerFrameWithTheNodesMatrix)
{
    runFrames(1);
    const std::string outside = json("director.getMatrix(0)");
    eval("calls = [];");
    runFrames(3);
    EXPECT_EQ(json("calls.length"), "3");
    EXPECT_EQ(json("calls.every(function(c) { return c.self && c.args === 0; })"), "true");
    // A base model-view that is the identity makes the matrix seen the node's own transform.
    if (outside == "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") {
        EXPECT_EQ(json("calls[2].matrix"), "[1,0,0,0,0,1,0,0,0,0,1,0,30,40,0,1]");
    }
    EXPECT_EQ(json("[calls[2].matrix[12], calls[2].matrix[13]]"), "[30,40]");
    EXPECT_EQ(json("director.getMatrix(0)"), outside);

    // The matrix of a frame is that frame's placement.
    eval("calls = []; node.setPosition(70, 5);");
    runFrames(1);
    EXPECT_EQ(json("[calls.length, calls[0].matrix[12], calls[0].matrix[13]]"), "[1,70,5]");
}

TEST_F(GLNodeBindingTest, DrawsThroughGl)
{
    eval("var Clearing = qf.GLNode.extend({draw: function() {"
         "    gl.enable(0x0C11); gl.scissor(0, 0, 8, 8); gl.clearColor(0, 0, 1, 1); gl.clear(0x4000);"
         "    gl.disable(0x0C11);"
         "}});"
         "scene.addChild(new Clearing());");
    runFrames(1);
    std::vector<uint8_t> pixel(4);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A GLNode without a "draw" of its own inherits qf.Node's, which draws nothing more.
TEST_F(GLNodeBindingTest, NodesThatDrawNothing)
{
    eval("var plain = qf.GLNode.create(); scene.addChild(plain);"
         "var notAFunction = new qf.GLNode(); notAFunction.draw = 5; scene.addChild(notAFunction);"
         "var hidden = new Drawn(); hidden.setVisible(false); scene.addChild(hidden);"
         "var parent = new qf.Node(); parent.setVisible(false); parent.addChild(new Drawn());"
         "scene.addChild(parent);"
         "calls = [];");
    EXPECT_EQ(output([this] { runFrames(2); }), "");
    EXPECT_EQ(json("[calls.length, plain instanceof qf.Node, plain instanceof qf.GLNode]"), "[2,true,true]");
    eval("calls = []; var Again = Drawn.extend({draw: function() { this._super(); qf.Node.prototype.draw.call(this); }});"
         "scene.addChild(new Again());");
    runFrames(2);
    EXPECT_EQ(json("calls.length"), "4");
}

TEST_F(GLNodeBindingTest, CreateTakesNoArguments)
{
    const std::string log = printed("var made = qf.GLNode.create(1);");
    EXPECT_TRUE(contains(log, "wrong number of arguments: 1, was expecting 0")) << log;
    EXPECT_TRUE(contains(log, "Failed to invoke js_qf_GLNode_create")) << log;
    EXPECT_EQ(json("made"), "undefined");
}

// A script that draws before a node takes it out of the scene: the node stays alive until the
// frame has rendered its command.
TEST_F(GLNodeBindingTest, NodeRemovedWhileItsCommandIsQueued)
{
    eval("scene.addChild(new Drawn(), 1, 7);"
         "var Remover = qf.GLNode.extend({draw: function() { scene.removeChildByTag(7); }});"
         "scene.addChild(new Remover(), 0);");
    collectGarbage();
    runFrames(3);
    collectGarbage();
    runFrames(1);
}

} // namespace
} // namespace qf::test
