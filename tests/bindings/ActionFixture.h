#pragma once

// Actions from script over real frames with a fixed delta time: a running scene holding the node
// "node" (script variable), and frames that step the director's scheduler by a fixed dt and then
// draw the director's frame (the director is paused, so its frame adds no step of its own).

#include "bindings/BindingsFixture.h"

#include "core/base/Scheduler.h"

namespace qf::test {

class ActionBindingsTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);");
        director->pause();
        frame(0);
        eval("var node = new qf.Node(); scene.addChild(node);");
    }

    void frame(float dt)
    {
        director->getScheduler()->update(dt);
        director->mainLoop();
    }

    void frames(int count, float dt)
    {
        for (int i = 0; i < count; ++i) {
            frame(dt);
        }
    }
};

} // namespace qf::test
