#pragma once

// Bindings tests that drop script owners and count how many are collected: a running scene,
// published to script as "scene", and the tracking script of support/TrackedOwners.h.

#include "bindings/BindingsFixture.h"
#include "scene/Scene.h"
#include "scripting/script-engine/NativeConversions.h"
#include "support/TrackedOwners.h"

#include <cstdint>
#include <string>

namespace qf::test {

class TrackedOwnersTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        runTrackedScene();
    }

    // Runs a new scene, published to the running script machine with the tracking script.
    void runTrackedScene()
    {
        director->runWithScene(Scene::create());
        runFrames(1);
        se::Value scene;
        ASSERT_TRUE(native_ptr_to_seval(director->getRunningScene(), &scene));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("scene", scene);
        eval(kTrackedOwnersScript);
    }

    void TearDown() override
    {
        eval("scene = undefined;");
        BindingsTest::TearDown();
    }

    // A frame after a collection from another depth of the stack (or, unforced, after a frame's
    // garbage), with a tap that every touch listener hears (none claims it).
    void collectedFrame(int frame, bool forced = true)
    {
        eval(collectionScript(frame, forced));
        runFrames(1);
        if (!forced) {
            passFrameTime();
        }
        tap();
    }

    // Frames that each run the test script's churn() (objects made and dropped), then a collected
    // frame.
    void churnedFrames(int count)
    {
        for (int index = 0; index < count; ++index) {
            eval("churn();");
            collectedFrame(_churnedFrames++);
        }
    }

    int aliveAfterCollections(int rounds = 12, bool forced = true)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds,
                              forced);
    }

private:
    int _churnedFrames = 0;
};

} // namespace qf::test
