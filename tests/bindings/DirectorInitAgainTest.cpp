// init() on the director that runs: refused with a line, and everything the director set up at its
// start (scheduler, action manager, dispatcher, texture cache, renderer) stays, with what runs on it.

#include "bindings/BindingsFixture.h"

#include "renderer/Renderer.h"

#include <string>

namespace qf::test {
namespace {

using DirectorInitAgainTest = BindingsTest;

TEST_F(DirectorInitAgainTest, IsRefusedAndTheGameGoesOn)
{
    // One thing runs through each part that a second set-up would replace: a callback through the
    // scheduler, a move through the action manager, a listener through the dispatcher. The move
    // lasts 100 seconds, so it is still under way at the end.
    eval("var scene = new qf.Scene(); scene.init(); var node = new qf.Node(); scene.addChild(node);"
         "var director = qf.Director.getInstance(); director.runWithScene(scene);"
         "var ticks = 0; node.schedule(function () { ticks++; });"
         "node.runAction(qf.MoveBy.create(100, {x: 100, y: 0}));"
         "var heard = 0; qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.CUSTOM,"
         " eventName: 'ping', callback: function () { heard++; }}), 1);");
    runFrames(3);
    Scheduler* scheduler = director->getScheduler();
    ActionManager* actions = director->getActionManager();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    TextureCache* textures = director->getTextureCache();
    Renderer* renderer = director->getRenderer();
    eval("var scriptScheduler = director.getScheduler();");

    // The returned value and the printed line are caught apart, because the refusal must give
    // both.
    std::string said;
    const std::string answer = output([&] { said = json("director.init()"); });
    EXPECT_EQ(said, "false");
    EXPECT_EQ(answer, "Director: init() is refused: the director is set up already (getInstance() gives it ready)\n");

    EXPECT_EQ(director->getScheduler(), scheduler);
    EXPECT_EQ(director->getActionManager(), actions);
    EXPECT_EQ(director->getEventDispatcher(), dispatcher);
    EXPECT_EQ(director->getTextureCache(), textures);
    EXPECT_EQ(director->getRenderer(), renderer);
    EXPECT_EQ(json("director.getScheduler() === scriptScheduler && director.getRunningScene() === scene"), "true");

    // Ticks and position are compared with their values after the refusal. Three more frames must
    // add exactly three ticks, so a callback lost or scheduled twice would both show, and the one
    // 'ping' must be heard once.
    eval("var before = [ticks, node.getPositionX()];");
    runFrames(3);
    eval("director.getEventDispatcher().dispatchEvent(new qf.EventCustom('ping'));");
    EXPECT_EQ(json("[ticks - before[0], node.getPositionX() > before[1], heard]"), "[3,true,1]");
}

} // namespace
} // namespace qf::test
