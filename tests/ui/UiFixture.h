#pragma once

// The script tests of the widgets: the bindings fixture (a 480 × 320 test view, the script engine
// started through the application shell's module list) with a running scene that script reaches as
// the global "scene", and touches synthesised through the GL view as a device would send them
// (view coordinates, y growing downwards).

#include "bindings/BindingsFixture.h"

#include "scene/Scene.h"
#include "scripting/script-engine/NativeConversions.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace qf::test {

class UiScriptTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        Scene* scene = Scene::create();
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene);
        runFrames(1);
        se::Value script;
        ASSERT_TRUE(native_ptr_to_seval(director->getRunningScene(), &script));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("scene", script);
    }

    void TearDown() override
    {
        eval("scene = undefined;");
        BindingsTest::TearDown();
    }

    // One finger (id 1) at a point in GL coordinates (y up), as the view reports it.
    void touch(void (GLView::*phase)(int, const intptr_t[], const float[], const float[]), float x, float y)
    {
        const intptr_t id = 1;
        const float xs[] = {x};
        const float ys[] = {static_cast<float>(kHeight) - y};
        (director->getOpenGLView()->*phase)(1, &id, xs, ys);
    }
    void began(float x, float y) { touch(&GLView::handleTouchesBegin, x, y); }
    void moved(float x, float y) { touch(&GLView::handleTouchesMove, x, y); }
    void ended(float x, float y) { touch(&GLView::handleTouchesEnd, x, y); }
    void cancelled(float x, float y) { touch(&GLView::handleTouchesCancel, x, y); }

    // The RGBA pixel at (x, y) of the last drawn frame (GL coordinates), as 0xRRGGBBAA.
    static uint32_t pixelAt(int x, int y)
    {
        uint8_t pixel[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return static_cast<uint32_t>(pixel[0]) << 24 | static_cast<uint32_t>(pixel[1]) << 16
               | static_cast<uint32_t>(pixel[2]) << 8 | pixel[3];
    }
};

} // namespace qf::test
