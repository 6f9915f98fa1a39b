#pragma once

// A launched game on a window without a display: a GL ES context on a pbuffer, a headless main
// window, a bundle in a temporary folder and the application shell started on it. Shared by the
// tests of the application shell.

#include "AppController.h"
#include "RootViewController.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/files/FileUtils.h"
#include "platform/ios/Analytics.h"
#include "platform/ios/Application.h"
#include "platform/ios/HeadlessWindow.h"
#include "platform/ios/MainBundle.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/QFDirectorCaller.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "support/GlesContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {

// The standard output while the function runs.
template <typename Function>
std::string capturedOutput(Function&& function)
{
    ::testing::internal::CaptureStdout();
    function();
    return ::testing::internal::GetCapturedStdout();
}

inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A bundle folder of the given files (relative path → contents) and the main window, for one test.
class BundleTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 960;
    static constexpr int kScreenHeight = 640;

    void useBundle(const std::map<std::string, std::string>& files)
    {
        for (const auto& file : files) {
            bundle.write(file.first, file.second);
        }
        MainBundle::setBundlePath(bundle.path());
        MainBundle::setDocumentsPath(bundle.path() + "Documents");
        FileUtils::destroyInstance();
    }

    void useHeadlessWindow(const Size& sizeInPoints, float scale = 1.0f)
    {
        auto window = std::make_unique<HeadlessWindow>(sizeInPoints, scale);
        window->setDrawableSize(static_cast<int>(sizeInPoints.width * scale),
                                static_cast<int>(sizeInPoints.height * scale));
        PlatformWindow::setMain(std::move(window));
    }

    void TearDown() override
    {
        PlatformWindow::setMain(nullptr);
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
        FileUtils::destroyInstance();
        MainBundle::setBundlePath("");
        MainBundle::setDocumentsPath("");
    }

    TempDir bundle;
};

// The game launched through the AppController on a headless window. Launch output is kept in
// launchOutput; the test ends the director and terminates the application.
class ShellTest : public BundleTest {
protected:
    void launch(const std::map<std::string, std::string>& files)
    {
        ASSERT_TRUE(gl.isValid()) << gl.error();
        useBundle(files);
        useHeadlessWindow(Size(kScreenWidth, kScreenHeight));
        Analytics::clearCalls();
        WindowSettings screen;
        screen.width = kScreenWidth;
        screen.height = kScreenHeight;
        controller = std::make_unique<AppController>(screen);
        bool launched = false;
        launchOutput = capturedOutput([&] {
            const Application::ShellCall call;
            launched = controller->applicationDidFinishLaunching();
        });
        ASSERT_TRUE(launched) << launchOutput;
    }

    // Counts the custom events of these names that reach the director's dispatcher.
    void countEvents(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            Director::getInstance()->getEventDispatcher()->addCustomEventListener(
                name, [this, name](EventCustom*) { ++eventCounts[name]; });
        }
    }

    void post(LifecycleEvent event)
    {
        const Application::ShellCall call;
        PlatformEvents::post(PlatformEvent::lifecycle(event));
    }

    se::Value evalScript(const std::string& code)
    {
        se::Value result;
        EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(code.c_str(), -1, &result, "test.js")) << code;
        return result;
    }

    void TearDown() override
    {
        capturedOutput([&] {
            if (controller) {
                Director* director = Director::getInstance();
                director->end();
                director->mainLoop();
                post(LifecycleEvent::WILL_TERMINATE);
                controller.reset();
            }
            Application::destroyInstance();
            QFDirectorCaller::destroy();
        });
        BundleTest::TearDown();
    }

    GlesContext gl{kScreenWidth, kScreenHeight};
    std::unique_ptr<AppController> controller;
    std::string launchOutput;
    std::map<std::string, int> eventCounts;
};

} // namespace qf::test
