// Script functions the engine keeps as callbacks: visit callbacks over frames, what they receive,
// and that none of them ever reaches a script object that is gone or runs off the script thread.

#include "bindings/BindingsFixture.h"

#include "scene/Node.h"
#include "scene/Scene.h"
#include "scripting/script-engine/NativeConversions.h"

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
    // The node's parent is held by native code alone: once script lets go of both, their script
    // objects are collected, and the node's function with them. Shown later, the native node's
    // callback reaches nothing.
    auto* parent = new Node();
    se::Value parentValue;
    ASSERT_TRUE(native_ptr_to_seval(parent, &parentValue));
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("nativeParent", parentValue);
    parentValue.setUndefined();
    eval("var visits = 0, nodeRef; (function () { var node = new qf.Node(); nativeParent.addChild(node);"
         "  nodeRef = new WeakRef(node);"
         "  node.setBeforeVisitCallback(function () { ++visits; return node; }); })(); nativeParent = undefined;");
    for (int round = 0; round < 3; ++round) {
        eval("(function () { var junk = []; for (var i = 0; i < 5000; ++i) junk.push({i: i}); })();");
        collectGarbage();
        runFrames(1);
    }
    EXPECT_EQ(json("nodeRef.deref()"), "undefined");
    director->getRunningScene()->addChild(parent);
    parent->release();
    runFrames(2);
    EXPECT_EQ(json("visits"), "0");
    EXPECT_EQ(director->getRunningScene()->getChildrenCount(), 1);
    EXPECT_EQ(parent->getChildrenCount(), 1);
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
