// Parallax nodes from script: children entering with a ratio and an offset move by their ratio of
// the node's movement; the plain addChild forms add nothing.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using ParallaxBindingTest = BindingsTest;

// Drives parallax nodes through script and compares positions and child counts as JSON. The first
// test runs a node in a scene, moves it, lets frames pass and then reads where the children ended
// up. The other tests never run a scene, so they see only what addChild itself leaves behind.
// Refused calls are judged by both their answer and the text they log.
TEST_F(ParallaxBindingTest, AChildMovesByItsRatioOfTheNodesMovement)
{
    eval("var scene = new qf.Scene(); var parallax = qf.ParallaxNode.create(); var far = new qf.Node();"
         "var near = new qf.Node(); scene.addChild(parallax); qf.Director.getInstance().runWithScene(scene);"
         "parallax.addChild(far, 1, {x: 0.5, y: 0.25}, {x: 10, y: 20}); parallax.addChild(near, 2, {x: 1, y: 1}, {x: 0, y: 0});");
    // The node still stands at the origin and no frame has run, so the child is exactly at its
    // offset.
    EXPECT_EQ(json("[far.getParent() === parallax, far.getLocalZOrder(), far.getPosition()]"),
              "[true,1,{\"x\":10,\"y\":20}]");
    eval("parallax.setPosition(100, 40);");
    // For far this gives 100 * 0.5 - 100 + 10 = -40 and 40 * 0.25 - 40 + 20 = -10. A ratio of 1
    // with no offset cancels out, so near stays at (0, 0).
    runFrames(2);
    // At (100, 40) a child sits at the position times its ratio, minus the position, plus its offset.
    EXPECT_EQ(json("[far.getPosition(), near.getPosition()]"), "[{\"x\":-40,\"y\":-10},{\"x\":0,\"y\":0}]");

    eval("parallax.removeAllChildrenWithCleanup(true); parallax.setPosition(0, 0);");
    runFrames(1);
    EXPECT_EQ(json("[parallax.getChildrenCount(), far.getParent()]"), "[0,null]");
}

TEST_F(ParallaxBindingTest, ThePlainAddChildFormsAddNothing)
{
    eval("var parallax = new qf.ParallaxNode(); var child = new qf.Node();");
    // Both forms go through without an error, yet the count and parent read next show that the
    // child was not attached.
    const std::string plain = printed("parallax.addChild(child, 1, 7); parallax.addChild(child, 1, 'name');");
    EXPECT_FALSE(contains(plain, "[ERROR]")) << plain;
    EXPECT_EQ(json("[parallax.getChildrenCount(), child.getParent()]"), "[0,null]");

    struct Refused {
        const char* call;
        const char* message;
    };
    const Refused refused[] = {
        {"parallax.addChild(child)", "): wrong number of arguments: 1\n"},
        {"parallax.addChild(child, 1)", "): wrong number of arguments: 2\n"},
        {"parallax.addChild(5, 1, {x: 1, y: 1}, {x: 0, y: 0})", "): wrong number of arguments: 4\n"},
        {"parallax.removeAllChildrenWithCleanup()", "wrong number of arguments: 0, was expecting 1"},
        {"qf.ParallaxNode.create(1)", "wrong number of arguments: 1, was expecting 0"},
    };
    for (const Refused& r : refused) {
        std::string answer;
        // The call is evaluated inside output, so its answer and its log come from the same single
        // run.
        const std::string text = output([&] { answer = json(r.call); });
        EXPECT_EQ(answer, "undefined") << r.call;
        EXPECT_TRUE(contains(text, r.message)) << r.call << ":\n" << text;
    }
    EXPECT_EQ(json("parallax.getChildrenCount()"), "0");
}

TEST_F(ParallaxBindingTest, AScriptSubclassIsAParallaxNode)
{
    // The subclass calls the inherited four-argument addChild; with sky at the origin, cloud lands
    // on its offset (3, 4).
    eval("var Sky = qf.ParallaxNode.extend({ ctor: function () { this._super(); this.layers = 0; },"
         " add: function (node) { this.addChild(node, 0, {x: 0.5, y: 0.5}, {x: 3, y: 4}); this.layers++; } });"
         "var sky = new Sky(); var cloud = new qf.Node(); sky.add(cloud);");
    EXPECT_EQ(json("[sky instanceof qf.ParallaxNode, sky instanceof qf.Node, sky.layers, cloud.getPosition(),"
                   " qf.ParallaxNode.create() !== qf.ParallaxNode.create()]"),
              "[true,true,1,{\"x\":3,\"y\":4},true]");
}

} // namespace
} // namespace qf::test
