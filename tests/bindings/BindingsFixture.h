#pragma once

// The engine's script API as a game meets it: a director with a 480 × 320 test view on a GL
// context, the script engine started through the application shell's module list with the sample
// bundle's boot scripts, and helpers to run script, read its output and run frames. Everything is
// torn down after each test.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/ScriptEngineManager.h"
#include "core/files/FileUtils.h"
#include "jsb_module_register.h"
#include "platform/ios/MainBundle.h"
#include "platform/ios/MainQueue.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "scripting/script-engine/ScriptingCore.h"
#include "support/GLStateCacheReset.h"
#include "support/GlesContext.h"
#include "support/TempDir.h"
#include "support/TestGLView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

class BindingsTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    BindingsTest() : gl(kWidth, kHeight) {}

    void SetUp() override
    {
        ASSERT_TRUE(gl.isValid()) << gl.error();
        resetGLStateCacheForNewContext();
        MainBundle::setBundlePath(QF_SAMPLE_BUNDLE_DIR);
        MainBundle::setDocumentsPath(documents.path());
        FileUtils::destroyInstance();
        director = Director::getInstance();
        auto* view = new TestGLView(Size(kWidth, kHeight), &viewRecord);
        director->setOpenGLView(view);
        view->release();
        ScriptEngineManager::getInstance()->setScriptEngine(ScriptingCore::getInstance());
        jsb_init_file_operation_delegate();
        jsb_register_all_modules();
        startOutput = output([] { se::ScriptEngine::getInstance()->start(); });
    }

    void TearDown() override
    {
        output([this] {
            se::ScriptEngine::getInstance()->cleanup();
            ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
            director->end();
            director->mainLoop();
            AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        });
        GL::enableVertexAttribs(0);
        GL::invalidateStateCache();
        FileUtils::destroyInstance();
        MainBundle::setBundlePath("");
        MainBundle::setDocumentsPath("");
    }

    // The standard output while the function runs.
    template <typename Function>
    static std::string output(Function&& function)
    {
        ::testing::internal::CaptureStdout();
        function();
        return ::testing::internal::GetCapturedStdout();
    }

    // The script's result; a script that throws fails the test.
    static se::Value eval(const std::string& code)
    {
        se::Value result;
        EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &result, "test.js")) << code;
        return result;
    }

    // The result as JSON text ("undefined" for undefined).
    static std::string json(const std::string& expression)
    {
        const se::Value result = eval("(function(){ var r = (" + expression
                                      + "); return r === undefined ? 'undefined' : JSON.stringify(r); })()");
        return result.isString() ? result.toString() : "<not a string>";
    }

    // What running the code printed.
    static std::string printed(const std::string& code)
    {
        return output([&] { eval(code); });
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // Runs frames as the run loop does: work other threads handed to the main thread, then the
    // director's main loop (which ends by draining the autorelease pool).
    void runFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            MainQueue::drain();
            director->mainLoop();
        }
    }

    // A finger put down and lifted at (x, y) in the view (its y axis points down).
    void tap(float x = kWidth / 2.0f, float y = kHeight / 2.0f)
    {
        const intptr_t id = 1;
        director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
        director->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
    }

    // Writes a width × height PNG of one RGBA colour into the documents folder; its full path.
    std::string writePng(const std::string& name, int width, int height, uint32_t rgba = 0xff0000ff)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < width * height; ++i) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                pixels.push_back(static_cast<uint8_t>(rgba >> shift));
            }
        }
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false);
        const std::string path = documents.path() + name;
        EXPECT_TRUE(image->saveToFile(path, false)) << path;
        image->release();
        return path;
    }

    // A full collection; objects whose last reference their script object gave back are freed at
    // the end of the frame.
    static void collectGarbage() { se::ScriptEngine::getInstance()->garbageCollect(); }

    GlesContext gl;
    TempDir documents;
    TestGLViewRecord viewRecord;
    Director* director = nullptr;
    std::string startOutput;
};

} // namespace qf::test
