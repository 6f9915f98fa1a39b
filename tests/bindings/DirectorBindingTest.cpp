// qf.Director and qf.GLView from script: the rooted singleton, the scene stack over frames, the
// matrix stacks and the design resolution.

#include "bindings/BindingsFixture.h"

#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace qf::test {
namespace {

using DirectorBindingTest = BindingsTest;

// The marker is put on the script object itself, so reading it back after a forced collection
// shows that the same object lived on, not a fresh one made for the same director.
TEST_F(DirectorBindingTest, TheDirectorHasOneScriptObjectRootedOnce)
{
    EXPECT_TRUE(eval("qf.Director.getInstance() === qf.Director.getInstance()").toBoolean());
    eval("qf.Director.getInstance().marker = 'kept';");
    collectGarbage();
    EXPECT_EQ(json("qf.Director.getInstance().marker"), "\"kept\"");
    // Script cannot see root counts, so the native side is asked. The lines above call
    // getInstance() four times, so a root taken by every call would show here as 4.
    se::Object* script = native_conversion::findMappedObject(director);
    ASSERT_NE(script, nullptr);
    // Rooted by the first call only, not once more by every call.
    EXPECT_EQ(script->getRootCount(), 1u);
    const std::string text = printed("qf.Director.getInstance(1);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1, was expecting 0")) << text;
}

TEST_F(DirectorBindingTest, TheMachinesCleanupGivesTheDirectorsReferenceBack)
{
    // Read before script first asks for the director, so the binding's own reference is not yet in
    // it.
    const unsigned before = director->getReferenceCount();
    eval("qf.Director.getInstance(); qf.Director.getInstance();");
    // Two calls add one reference, which cleanup() must give back exactly once.
    EXPECT_EQ(director->getReferenceCount(), before + 1);
    // A director kept alive past its purge would come back without its caches.
    output([] { se::ScriptEngine::getInstance()->cleanup(); });
    EXPECT_EQ(director->getReferenceCount(), before);
    // The bindings are registered before the machine starts again, so that the script below finds
    // qf in the new global object.
    jsb_register_all_modules();
    output([] { se::ScriptEngine::getInstance()->start(); });
    eval("qf.Director.getInstance();");
    EXPECT_EQ(director->getReferenceCount(), before + 1);
}

// Each request for a scene is given one frame before its effect is read.
TEST_F(DirectorBindingTest, ScenesRunPushAndPopOverFrames)
{
    eval("var d = qf.Director.getInstance(); var first = new qf.Scene(); var second = new qf.Scene();");
    EXPECT_EQ(json("d.getRunningScene()"), "null");
    eval("d.runWithScene(first);");
    runFrames(1);
    EXPECT_TRUE(eval("d.getRunningScene() === first && first.isRunning()").toBoolean());
    // The pushed scene stops the first one but leaves it on the stack, so popScene() below comes
    // back to the same object.
    eval("d.pushScene(second);");
    runFrames(1);
    EXPECT_TRUE(eval("d.getRunningScene() === second && !first.isRunning()").toBoolean());
    eval("d.popScene();");
    runFrames(1);
    EXPECT_TRUE(eval("d.getRunningScene() === first").toBoolean());
    // Null or undefined where an object is needed, and a negative stack level, are turned down as
    // argument errors.
    for (const char* refused : {"d.runWithScene(null)", "d.pushScene(undefined)", "d.replaceScene(null)",
                                "d.setScheduler(null)", "d.setOpenGLView(null)", "d.popToSceneStackLevel(-1)"}) {
        const std::string text = printed(std::string(refused) + ";");
        EXPECT_TRUE(contains(text, "Error processing arguments")) << refused << ":\n" << text;
    }
    // With one scene on the stack, level 5 lies above the top and nothing is to be popped. The
    // purge flag shows that the director was not told to end.
    eval("d.popToSceneStackLevel(5);");
    EXPECT_EQ(json("d.isPurgeDirectorInNextLoop()"), "false");
    // Unlike the setters above, this one accepts null, which takes the node away again.
    eval("d.setNotificationNode(new qf.Node()); d.setNotificationNode(null);");
    EXPECT_EQ(json("d.getNotificationNode()"), "null");
}

TEST_F(DirectorBindingTest, MatrixStacksTakeTheirNumbers)
{
    // A scale of 2 with a translation of (1, 2, 3) in the last four numbers; the different values
    // make an element out of place visible.
    eval("var d = qf.Director.getInstance(); var m = [2,0,0,0, 0,2,0,0, 0,0,2,0, 1,2,3,1];");
    eval("d.pushMatrix(0); d.loadMatrix(0, m);");
    EXPECT_EQ(json("d.getMatrix(0)"), "[2,0,0,0,0,2,0,0,0,0,2,0,1,2,3,1]");
    // Index 7 reads the same matrix as index 0.
    EXPECT_EQ(json("d.getMatrix(7)"), json("d.getMatrix(0)"));
    // The pop takes off what pushMatrix(0) added, so the first element is 1 again and not the 2
    // that was loaded.
    eval("d.loadMatrix(7, [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]); d.popMatrix(0);");
    EXPECT_EQ(json("d.getMatrix(0)[0]"), "1");
    // The newline closing the pushMatrix messages pins that nothing follows the count, while
    // loadMatrix also names the count it wanted.
    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"d.pushMatrix()", "wrong number of arguments: 0\n"},
        {"d.pushMatrix(0, 1, 2)", "wrong number of arguments: 3\n"},
        {"d.pushMatrix(1, [1,2,3])", "wrong number of arguments: 2\n"},
        {"d.loadMatrix(0)", "wrong number of arguments: 1, was expecting 2"},
    };
    for (const auto& failure : failures) {
        const std::string text = printed(std::string(failure.call) + ";");
        EXPECT_TRUE(contains(text, failure.message)) << failure.call << ":\n" << text;
    }
}

TEST_F(DirectorBindingTest, TheGLViewSetsItsDesignResolution)
{
    eval("var view = qf.Director.getInstance().getOpenGLView();");
    EXPECT_TRUE(eval("view instanceof qf.GLView && view === qf.Director.getInstance().getOpenGLView()").toBoolean());
    // The window is 480 × 320, so a design width of 240 gives a scale of 480 / 240 = 2.
    eval("view.setDesignResolutionSize(240, 160, 2);");
    EXPECT_EQ(json("[view.getDesignResolutionSize(), view.getResolutionPolicy(), view.getScaleX()]"),
              "[{\"width\":240,\"height\":160},2,2]");
    // A width of zero refuses the whole call: the size and also the policy stay as they were,
    // though policy 1 alone would be valid.
    eval("view.setDesignResolutionSize(0, 640, 1);");
    EXPECT_EQ(json("[view.getDesignResolutionSize(), view.getResolutionPolicy()]"),
              "[{\"width\":240,\"height\":160},2]");
    EXPECT_EQ(json("qf.Director.getInstance().getWinSize()"), "{\"width\":240,\"height\":160}");
    eval("view.setViewName(42);");
    EXPECT_EQ(json("[view.getViewName(), view.getFrameZoomFactor(), view.getRetinaFactor(), view.windowShouldClose()]"),
              "[\"42\",1,1,false]");
    const std::string render = printed("view.renderScene(new qf.Scene(), null);");
    EXPECT_TRUE(contains(render, "js_qf_GLView_renderScene : Error processing arguments")) << render;
}

} // namespace
} // namespace qf::test
