// Script functions the engine keeps as callbacks: visit callbacks over frames, what they receive,
// and that none of them ever reaches a script object that is gone or runs off the script thread.

#include "bindings/BindingsFixture.h"

#include "scene/Node.h"
#include "scene/Scene.h"

#include <functional>
#include <string>
#include <thread>

namespace qf::test {
namespace {

class CallbackBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);");
        runFrames(1);
    }
};

TEST_F(CallbackBindingTest, VisitCallbacksRunAroundTheNodesVisit)
{
    eval("var order = []; var node = new qf.Node(); scene.addChild(node);"
         "node.setBeforeVisitCallback(function (renderer) { order.push(['before', renderer, this === node]); });"
         "node.setAfterVisitCallback(function () { order.push(['after']); });");
    runFrames(1);
    EXPECT_EQ(json("order"), "[[\"before\",null,true],[\"after\"]]");
    eval("node.setBeforeVisitCallback(null); node.setVisible(false);");
    runFrames(1);
    EXPECT_EQ(json("order.length"), "2");
}

TEST_F(CallbackBindingTest, ACallbackWhoseNodesScriptObjectWasCollectedDoesNothing)
{
    // The native node stays in the scene; its script object, untied from the scene's, is collected
    // and its function with it: the engine's calls then reach nothing.
    eval("var visits = 0, nodeRef; (function () { var node = new qf.Node(); scene.addChild(node);"
         "  jsb.unregisterNativeRef(scene, node); nodeRef = new WeakRef(node);"
         "  node.setBeforeVisitCallback(function () { ++visits; return node; }); })();");
    runFrames(1);
    EXPECT_EQ(json("visits"), "1");
    for (int round = 0; round < 3; ++round) {
        eval("(function () { var junk = []; for (var i = 0; i < 5000; ++i) junk.push({i: i}); })();");
        collectGarbage();
        runFrames(1);
    }
    EXPECT_EQ(json("nodeRef.deref()"), "undefined");
    eval("visits = 0;");
    runFrames(2);
    EXPECT_EQ(json("visits"), "0");
    EXPECT_EQ(director->getRunningScene()->getChildrenCount(), 1);
}

TEST_F(CallbackBindingTest, ACallbackCalledOffTheScriptThreadDoesNotRun)
{
    eval("var node = new qf.Node(); scene.addChild(node); var calls = 0;"
         "node.enumerateChildren('x', function () { calls++; });"
         "node.setAfterVisitCallback(function () { calls++; });");
    Node* node = director->getRunningScene()->getChildren().at(0);
    std::string text = output([&] {
        std::thread other([node] { node->getAfterVisitCallback()(nullptr); });
        other.join();
    });
    EXPECT_TRUE(contains(text, "a script callback was called off the script thread")) << text;
    EXPECT_EQ(json("calls"), "0");
}

} // namespace
} // namespace qf::test
