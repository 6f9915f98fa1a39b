#pragma once

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/ScriptEngineManager.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "platform/ios/Application.h"
#include "scene/Scene.h"
#include "scene/TransitionScene.h"
#include "support/TestGLView.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace qf::test {

using CallLog = std::vector<std::string>;

// A scene (or transition) that writes "<name>.<call>" into a shared log for every life-cycle call and
// every render, then does the base class's work.
template <class Base>
class RecordingSceneOf : public Base {
public:
    static RecordingSceneOf* create(const std::string& name, CallLog* log)
    {
        auto* scene = new (std::nothrow) RecordingSceneOf(name, log);
        scene->autorelease();
        return scene;
    }

    void onEnter() override
    {
        record("onEnter");
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("onEnterTransitionDidFinish");
        Base::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("onExitTransitionDidStart");
        Base::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("onExit");
        Base::onExit();
    }
    void cleanup() override
    {
        record("cleanup");
        Base::cleanup();
    }
    void render(Renderer* renderer) override
    {
        record("render");
        Base::render(renderer);
    }

private:
    RecordingSceneOf(const std::string& name, CallLog* log) : _name(name), _log(log) {}

    void record(const char* call) { _log->push_back(_name + "." + call); }

    std::string _name;
    CallLog* _log;
};

using RecordingScene = RecordingSceneOf<Scene>;
using RecordingTransition = RecordingSceneOf<TransitionScene>;

// Records what the director tells the script side: "link:<name>", "unlink:<name>" and
// "event:<kind>". Scene names come from the names map the test fills.
class RecordingScriptEngine : public ScriptEngineProtocol {
public:
    explicit RecordingScriptEngine(CallLog* log) : _log(log) {}

    int32_t scriptKind() const override { return 0; }
    void linkScriptObject(Ref* /*owner*/, Ref* target, TieReason) override
    {
        _log->push_back("link:" + nameOf(target));
    }
    void unlinkScriptObject(Ref* /*owner*/, Ref* target, TieReason) override
    {
        _log->push_back("unlink:" + nameOf(target));
    }
    void unlinkChildrenRecursive(Node* /*node*/) override {}
    void dropHandler(int32_t /*id*/) override {}
    int32_t deliverScriptEvent(ScriptHookEvent* event) override
    {
        _log->push_back("event:" + std::to_string(static_cast<int32_t>(event->kind)));
        return 0;
    }
    void setCallFromScript(bool flag) override { _callFromScript = flag; }
    bool isCallFromScript() const override { return _callFromScript; }

    std::vector<std::pair<Ref*, std::string>> names;

private:
    std::string nameOf(Ref* target) const
    {
        for (const auto& entry : names) {
            if (entry.first == target) {
                return entry.second;
            }
        }
        return "?";
    }

    CallLog* _log;
    bool _callFromScript = false;
};

// The application object the director hands its animation interval to.
class TestApplication : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void setAnimationInterval(float interval) override { intervals.push_back(interval); }
    LanguageType getCurrentLanguage() override { return LanguageType::ENGLISH; }
    const char* getCurrentLanguageCode() override { return "en"; }
    TargetPlatform getTargetPlatform() override { return TargetPlatform::IPHONE; }
    std::string getVersion() override { return ""; }
    bool openURL(const std::string& /*url*/) override { return false; }

    std::vector<float> intervals;
};

// A fresh director with a 480 × 320 test view for every test; ended (purged) afterwards.
class DirectorTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 320.0f;

    void SetUp() override
    {
        // The application object lives for the whole test program, as it does in the game.
        static TestApplication* sharedApplication = new TestApplication();
        application = sharedApplication;
        application->intervals.clear();
        director = Director::getInstance();
        attachView();
    }

    void TearDown() override
    {
        endDirector();
        ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    void attachView()
    {
        view = new TestGLView(Size(kWidth, kHeight), &viewRecord);
        director->setOpenGLView(view);
        view->release();
    }

    // Ends the current director at once; the next Director::getInstance() builds a new one.
    void endDirector()
    {
        if (director) {
            director->end();
            director->mainLoop();
            director = nullptr;
            view = nullptr;
        }
    }

    void startFreshDirectorWithoutView()
    {
        endDirector();
        director = Director::getInstance();
    }

    RecordingScriptEngine* installScriptEngine()
    {
        auto* engine = new RecordingScriptEngine(&log);
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine;
    }

    // Logs every custom event the director sends, by name.
    void recordDirectorEvents()
    {
        for (const char* name : {Director::EVENT_PROJECTION_CHANGED, Director::EVENT_AFTER_DRAW,
                                 Director::EVENT_AFTER_VISIT, Director::EVENT_BEFORE_UPDATE,
                                 Director::EVENT_AFTER_UPDATE, Director::EVENT_RESET}) {
            director->getEventDispatcher()->addCustomEventListener(
                name, [this](EventCustom* event) { log.push_back(event->getEventName()); });
        }
    }

    TestApplication* application = nullptr;
    Director* director = nullptr;
    TestGLView* view = nullptr;
    TestGLViewRecord viewRecord;
    CallLog log;
};

} // namespace qf::test
