/*
 * Launches the game shell inside the test process and checks how a start, a restart, the lifecycle
 * events and the script key affect the director, the script engine and the analytics record.
 * Fixture tests pass launch() a bundle, a map from file path to script text, and read the outcome
 * through evalScript, launchOutput, eventCounts or Analytics::calls(). The order of a start is
 * observed from the scripts themselves: the prepare script creates a global list, the later ones
 * append to it, and the test joins it. The pixel test also lays out the view and drives the main
 * loop by hand before it reads a frame. Singletons hold most of this state, so a test that counts
 * analytics calls clears the record just before the step it measures.
 */
#include "AppDelegate.h"
#include "ShellFixture.h"
#include "jsb_module_register.h"
#include "platform/ios/GLViewImpl.h"
#include "platform/ios/QFEAGLView.h"
#include "scripting/script-engine/ScriptingCore.h"
#include "script/ScriptRuntimeSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qf::Analytics;
using qf::LifecycleEvent;

// Every registration of the game's script API, in the order the game must make them.
const std::vector<std::string> kFullModuleOrder = {
    "jsb_register_global_variables", "run_prepare_script", "registerAllCoreBindings",
    "registerNodeManualBindings", "register_all_qf_manual", "registerGLBindings", "register_all_audioengine",
    "register_all_qf_ui", "register_ui_manual", "register_all_video", "register_all_webView",
    "register_all_qf_spine", "js_register_spine_TrackEntry", "register_all_qf_dragonbones",
    "register_all_dragonbones_manual", "register_all_box2dclasses", "register_all_box2d_manual",
    "register_all_editor_physics", "register_all_editor_physics_manual", "register_all_editor_camera",
    "register_all_editor_graphics", "register_all_qf_network", "register_all_xmlhttprequest",
    "register_all_websocket", "register_all_socketio", "register_all_editor", "register_all_editor_manual",
    "register_all_qf_extension", "register_all_qf_extension_manual", "register_javascript_bridge",
    "run_boot_script",
};

// Scripts that record, in a global list, when each of them ran and what existed then.
const std::map<std::string, std::string> kRecordingBundle = {
    {"script/jsb_prepare.js", "var startup = ['prepare qf:' + typeof qf + ' bridge:' + (typeof JavaScriptObjCBridge !== 'undefined')];"},
    {"script/jsb_boot.js", "startup.push('boot bridge:' + (typeof JavaScriptObjCBridge !== 'undefined'));"},
    {"main.js", "startup.push('main'); log('main ran');"},
};

// A file that cannot be opened yields an empty string, not an error; the tests that launch with it
// then fail at their first use of what the script defines. QF_SAMPLE_BUNDLE_DIR must be a string
// literal, as it is joined to the path at compile time.
std::string samplePrepareScript()
{
    std::ifstream file(QF_SAMPLE_BUNDLE_DIR "/script/jsb_prepare.js");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using Rgb = std::array<uint8_t, 3>;
// The channels of the three colours are all 0 or 255 and alpha is left out, so a pixel must match
// exactly, with no tolerance.
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kMagenta = {255, 0, 255};
constexpr Rgb kYellow = {255, 255, 0};

class AppStartupTest : public qf::test::ShellTest {
protected:
    // Works only when the bundle's prepare script has declared the global startup; otherwise the
    // expression throws instead of giving a record.
    std::string startupRecord() { return evalScript("startup.join(' | ')").toString(); }

    // The last of that many frames as the window was given it, rows from the top.
    std::vector<uint8_t> presentedFrameAfterFrames(int frames)
    {
        qf::QFEAGLView* view = controller->viewController()->view();
        // Switched on before the loop, since the frame read afterwards is one that the loop
        // presented.
        view->setKeepsPresentedFrames(true);
        qf::test::capturedOutput([&] {
            // Held until the whole loop is done, as around the other direct calls to
            // layoutSubviews, restart and mainLoop in these tests.
            const qf::Application::ShellCall call;
            for (int i = 0; i < frames; ++i) {
                qf::Director::getInstance()->mainLoop();
            }
        });
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        // A frame of another size counts as no frame, because pixelAt takes kScreenWidth as the
        // row length and would look in the wrong places.
        if (!view->readPresentedFrame(&pixels, &width, &height) || width != kScreenWidth
            || height != kScreenHeight) {
            ADD_FAILURE() << "no frame of " << kScreenWidth << " x " << kScreenHeight << " was presented (" << width
                          << " x " << height << ")";
            // ADD_FAILURE does not leave the function, so the result is emptied here for callers
            // to test, and the switch below is still turned off.
            pixels.clear();
        }
        view->setKeepsPresentedFrames(false);
        return pixels;
    }

    static Rgb pixelAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Pixels are four bytes each, row after row: (10, 0) starts at byte 40, and its red, green
        // and blue are bytes 40, 41 and 42. The cast makes the multiplication run in size_t.
        const size_t at = (static_cast<size_t>(y) * kScreenWidth + x) * 4;
        // A position past the end gives black, which is none of the expected colours, so an empty
        // frame fails the comparison instead of being read out of bounds.
        return at + 2 < pixels.size() ? Rgb{pixels[at], pixels[at + 1], pixels[at + 2]} : Rgb{};
    }
};

TEST(ScriptModuleTableTest, ModulesAreRegisteredInTheGameOrder)
{
    size_t count = 0;
    const ScriptModule* modules = jsb_script_modules(&count);
    // Fatal, because the checks below index from both ends: with a count below 2, count - 2 would
    // wrap round to a huge index.
    ASSERT_GE(count, 4u);
    EXPECT_STREQ(modules[0].name, "jsb_register_global_variables");
    EXPECT_STREQ(modules[1].name, "run_prepare_script");
    EXPECT_STREQ(modules[count - 2].name, "register_javascript_bridge");
    EXPECT_STREQ(modules[count - 1].name, "run_boot_script");

    // Modules of subsystems not in this build are left out; the rest keep the full order.
    size_t position = 0;
    // Checks that the table is a subsequence of the full list. The position only moves forward: if
    // registerGLBindings came third, it would move from 1 to 5, passing the three names left out.
    // A name that belongs earlier is then no longer found, the position reaches the end and the
    // assertion below stops the test.
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(modules[i].registration, nullptr) << modules[i].name;
        while (position < kFullModuleOrder.size() && kFullModuleOrder[position] != modules[i].name) {
            ++position;
        }
        ASSERT_LT(position, kFullModuleOrder.size()) << modules[i].name << " is out of order or unknown";
    }
}

TEST_F(AppStartupTest, LaunchRunsThePrepareScriptBeforeTheModulesAndTheBootScriptAfterThemThenMain)
{
    launch(kRecordingBundle);
    // The bridge is the last module registered before the boot script, so its absence in the
    // prepare script and its presence in the boot script place the two on either side of the
    // registrations. The global qf exists already when the prepare script runs.
    EXPECT_EQ(startupRecord(), "prepare qf:object bridge:false | boot bridge:true | main");
    EXPECT_EQ(qf::test::occurrences(launchOutput, "main ran"), 1u);
}

TEST_F(AppStartupTest, LaunchWiresTheWindowViewDirectorScriptEngineAndFrameDriver)
{
    launch(kRecordingBundle);

    qf::Director* director = qf::Director::getInstance();
    auto* glView = dynamic_cast<qf::GLViewImpl*>(director->getOpenGLView());
    // The cast gives null for a view of any other class, so the test must stop here before the
    // pointer is used.
    ASSERT_NE(glView, nullptr);
    qf::QFEAGLView* view = controller->viewController()->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(glView->getEAGLView(), view);
    EXPECT_TRUE(view->isInWindow());
    EXPECT_EQ(view->getWidth(), kScreenWidth);
    EXPECT_EQ(view->getHeight(), kScreenHeight);
    EXPECT_EQ(view->depthFormat(), static_cast<GLenum>(GL_DEPTH24_STENCIL8_OES));
    EXPECT_EQ(view->pixelFormat(), qf::kEAGLColorFormatRGBA8);

    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60.0f);
    EXPECT_TRUE(director->isValid());
    EXPECT_EQ(qf::ScriptEngineManager::getInstance()->currentEngine(), ScriptingCore::getInstance());
    EXPECT_TRUE(qf::QFDirectorCaller::sharedDirectorCaller()->isMainLoopRunning());
    EXPECT_EQ(qf::QFDirectorCaller::sharedDirectorCaller()->getInterval(), 1);
    EXPECT_NE(dynamic_cast<AppDelegate*>(qf::Application::getInstance()), nullptr);
    EXPECT_EQ(controller->window(), qf::PlatformWindow::getMain());

    // Calling front() on an empty vector is undefined behaviour, so an empty record ends the test
    // here.
    ASSERT_FALSE(Analytics::calls().empty());
    EXPECT_EQ(Analytics::calls().front(), Analytics::Call::DebugOutputOff);
}

TEST_F(AppStartupTest, FailingBootScriptsDoNotStopTheStart)
{
    // The prepare and boot scripts each record themselves before they throw, so the list shows
    // that they ran and not only that the start survived them. The bridge seen by main.js proves
    // that the modules were still registered after the prepare script failed.
    launch({
        {"script/jsb_prepare.js", "var startup = ['prepare']; throw new Error('broken prepare');"},
        {"script/jsb_boot.js", "startup.push('boot'); undefinedFunction();"},
        {"main.js", "startup.push('main bridge:' + (typeof JavaScriptObjCBridge !== 'undefined'));"},
    });
    EXPECT_EQ(startupRecord(), "prepare | boot | main bridge:true");
}

TEST_F(AppStartupTest, RestartRunsMainAgainOnTheSameViewAndShowsItsSceneAsAtTheFirstStart)
{
    // A full-screen green layer, a magenta sprite in the middle, a yellow layer near the corner.
    std::map<std::string, std::string> bundle = kRecordingBundle;
    // Appended to the recording main.js, so its list entry and log line remain. The green layer is
    // added first and fills the screen; the sprite and the small layer must show on top of it.
    bundle["main.js"] += "var scene = new qf.Scene(); scene.init();"
                         "var green = new qf.LayerColor(); green.init({r: 0, g: 255, b: 0, a: 255});"
                         "scene.addChild(green);"
                         "var sprite = new qf.Sprite(); sprite.initWithTexture(null, {x: 0, y: 0, width: 100, height: 100});"
                         "sprite.setColor({r: 255, g: 0, b: 255}); sprite.setPosition(480, 320); scene.addChild(sprite);"
                         "var small = new qf.LayerColor(); small.init({r: 255, g: 255, b: 0, a: 255}, 100, 100);"
                         "small.setPosition(50, 50); scene.addChild(small);"
                         "qf.Director.getInstance().runWithScene(scene);";
    launch(bundle);
    qf::Director* director = qf::Director::getInstance();
    // Kept only to compare addresses after the restart, which must go on using this same view.
    qf::GLView* viewBefore = director->getOpenGLView();
    // The window's first layout gives the view its surface, as the platform's first event pass does.
    qf::test::capturedOutput([&] {
        const qf::Application::ShellCall call;
        controller->viewController()->view()->layoutSubviews();
    });
    const std::vector<uint8_t> firstStart = presentedFrameAfterFrames(3);
    // Without this stop, two empty results would compare equal at the end and the test would pass
    // with no picture at all.
    ASSERT_FALSE(firstStart.empty());
    EXPECT_EQ(pixelAt(firstStart, 480, 320), kMagenta);
    // Scripts measure y from the bottom, the frame from the top. The small layer covers 50 to 150
    // in both directions, so its middle at (100, 100) lies in row kScreenHeight - 100.
    EXPECT_EQ(pixelAt(firstStart, 100, kScreenHeight - 100), kYellow);
    EXPECT_EQ(pixelAt(firstStart, 10, 10), kGreen);

    const std::string output = qf::test::capturedOutput([&] {
        const qf::Application::ShellCall call;
        director->restart();
        // One pass of the main loop belongs to the same capture, so the line from main.js is
        // counted whether the restart call or the next frame runs the script.
        director->mainLoop();
    });

    EXPECT_EQ(qf::test::occurrences(output, "main ran"), 1u) << output;
    EXPECT_EQ(qf::Director::getInstance()->getOpenGLView(), viewBefore);
    // The prepare script finds no bridge again, so the restart gave it fresh globals: had the old
    // ones survived, the bridge of the first start would still be there.
    EXPECT_EQ(startupRecord(), "prepare qf:object bridge:false | boot bridge:true | main");
    const std::vector<uint8_t> restarted = presentedFrameAfterFrames(3);
    EXPECT_EQ(pixelAt(restarted, 480, 320), kMagenta);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the contents of
    // two pixel buffers.
    EXPECT_TRUE(restarted == firstStart) << "the restarted game's frame differs from the first start's";
}

// The game's main.js hears "game_on_show" once at every start, the first (the platform's activation
// after launch) and each restart alike (which no activation follows), with the start's line after
// main.js.
TEST_F(AppStartupTest, EveryStartOfTheScriptMachineSendsShowOnceWithItsLine)
{
    std::map<std::string, std::string> bundle = kRecordingBundle;
    // Replaces the recording main.js instead of adding to it. The listener is in place before
    // "main ran" is logged, so a show sent after that line is heard.
    bundle["main.js"] = "qf.Director.getInstance().getEventDispatcher().addCustomListener('game_on_show',"
                        " function () { log('shown'); }); log('main ran');";
    launch(bundle);
    const std::string firstStart = qf::test::capturedOutput([&] { post(LifecycleEvent::DID_BECOME_ACTIVE); });
    EXPECT_EQ(qf::test::occurrences(firstStart, "shown"), 1u) << firstStart;
    EXPECT_EQ(qf::test::occurrences(firstStart, "返回后台！！！"), 1u) << firstStart;

    qf::Director* director = qf::Director::getInstance();
    // Several restarts in a row would reveal a listener or handler that piles up: the counts would
    // then grow past one with each round.
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        // Cleared in every round, so the activation after launch does not count against the
        // restarts.
        Analytics::clearCalls();
        const std::string output = qf::test::capturedOutput([&] {
            const qf::Application::ShellCall call;
            director->restart();
            director->mainLoop();
            director->mainLoop();
        });
        EXPECT_EQ(qf::test::occurrences(output, "main ran"), 1u) << output;
        EXPECT_EQ(qf::test::occurrences(output, "shown"), 1u) << output;
        EXPECT_EQ(qf::test::occurrences(output, "返回后台！！！"), 1u) << output;
        // If main.js never logged, find() would give npos, the largest value, and this would fail.
        // A missing second line would slip through here, but the count above already rules that
        // out.
        EXPECT_LT(output.find("main ran"), output.find("返回后台！！！")) << output;
        EXPECT_TRUE(director->isValid()) << "the frames go on";
        EXPECT_TRUE(Analytics::calls().empty()) << "a restart is no return from the background";
    }
}

TEST_F(AppStartupTest, EncryptedScriptsOpenWithTheKeyFromTheEnvironmentWhichIsNeverPrinted)
{
    const std::string key = "TestKey-12345678";
    // Must be set before launch(), which needs the key to open main.jsc; the last argument lets it
    // replace a value inherited from the shell.
    setenv("QF_SCRIPT_KEY", key.c_str(), 1);
    EXPECT_EQ(AppDelegate::scriptKey(), key);
    launch({
        {"script/jsb_prepare.js", "var startup = [];"},
        {"main.jsc", qf::test::encryptScript("startup.push('encrypted main');", key)},
    });
    // Removed before the checks, so that later tests in this process do not inherit the key even
    // when a check fails.
    unsetenv("QF_SCRIPT_KEY");
    EXPECT_EQ(startupRecord(), "encrypted main");
    EXPECT_EQ(launchOutput.find(key), std::string::npos) << launchOutput;
}

TEST(AppDelegateKeyTest, WithoutTheEnvironmentTheGameKeyOf16CharactersIsUsed)
{
    // A value inherited from the shell that runs the tests would otherwise decide the result. No
    // launch is needed, as scriptKey() is static.
    unsetenv("QF_SCRIPT_KEY");
    EXPECT_EQ(AppDelegate::scriptKey().size(), 16u);
    setenv("QF_SCRIPT_KEY", "", 1);
    EXPECT_EQ(AppDelegate::scriptKey().size(), 16u);
    unsetenv("QF_SCRIPT_KEY");
}

TEST_F(AppStartupTest, BackgroundStopsTheDirectorAndSendsHideOnce)
{
    launch(kRecordingBundle);
    countEvents({"game_on_hide", "game_on_show"});
    Analytics::clearCalls();

    // Resigning active alone changes nothing that is checked here: the director stays valid and
    // neither the game nor analytics is told. All of that waits for the background event below.
    post(LifecycleEvent::WILL_RESIGN_ACTIVE);
    EXPECT_EQ(eventCounts["game_on_hide"], 0);
    EXPECT_TRUE(qf::Director::getInstance()->isValid());
    EXPECT_TRUE(Analytics::calls().empty());

    post(LifecycleEvent::DID_ENTER_BACKGROUND);
    EXPECT_EQ(eventCounts["game_on_hide"], 1);
    EXPECT_EQ(eventCounts["game_on_show"], 0);
    EXPECT_FALSE(qf::Director::getInstance()->isValid());
    // Comparing the whole record, not searching it, also rejects a second pause or any other call.
    EXPECT_EQ(Analytics::calls(), std::vector<Analytics::Call>{Analytics::Call::Pause});
}

TEST_F(AppStartupTest, ReturningSendsShowTwiceWhileTheGameViewIsOnTop)
{
    launch(kRecordingBundle);
    countEvents({"game_on_hide", "game_on_show"});
    post(LifecycleEvent::WILL_RESIGN_ACTIVE);
    post(LifecycleEvent::DID_ENTER_BACKGROUND);
    Analytics::clearCalls();

    const std::string output = qf::test::capturedOutput([&] {
        post(LifecycleEvent::WILL_ENTER_FOREGROUND);
        post(LifecycleEvent::DID_BECOME_ACTIVE);
    });
    // Each of the two events sends one show while the view is in the window. The log line appears
    // once for the pair, whereas analytics hears a resume for each.
    EXPECT_EQ(eventCounts["game_on_show"], 2);
    EXPECT_TRUE(qf::Director::getInstance()->isValid());
    EXPECT_EQ(qf::test::occurrences(output, "返回后台！！！"), 1u);
    // The extra parentheses keep the macro from taking the comma in the braces as the start of
    // another argument.
    EXPECT_EQ(Analytics::calls(), (std::vector<Analytics::Call>{Analytics::Call::Resume, Analytics::Call::Resume}));
}

TEST_F(AppStartupTest, WithTheGameViewOffTheWindowOnlyBecomingActiveSendsShow)
{
    launch(kRecordingBundle);
    countEvents({"game_on_show"});
    // Entering the foreground sends show only when the view is in the window, while becoming
    // active does not depend on it; taking the view out separates the two.
    controller->viewController()->view()->removeFromSuperview();

    post(LifecycleEvent::WILL_ENTER_FOREGROUND);
    EXPECT_EQ(eventCounts["game_on_show"], 0);
    post(LifecycleEvent::DID_BECOME_ACTIVE);
    EXPECT_EQ(eventCounts["game_on_show"], 1);
}

TEST_F(AppStartupTest, TerminationDeletesTheApplicationObjectAndTellsAnalytics)
{
    launch(kRecordingBundle);
    Analytics::clearCalls();
    qf::test::capturedOutput([&] { post(LifecycleEvent::WILL_TERMINATE); });
    EXPECT_EQ(qf::Application::getInstance(), nullptr);
    EXPECT_EQ(Analytics::calls(), std::vector<Analytics::Call>{Analytics::Call::Terminate});
    EXPECT_EQ(qf::ScriptEngineManager::getInstance()->currentEngine(), nullptr);
}

// The sample bundle's prepare script: classes scripts can extend and the ties that keep script
// objects reachable from their owners.
TEST_F(AppStartupTest, SampleBundleClassesExtendAndCallTheirSuper)
{
    launch({
        {"script/jsb_prepare.js", samplePrepareScript()},
    });
    // Everything below builds on qf.Class, so a prepare script that is missing or failed stops the
    // test here, with the launch output as the explanation.
    ASSERT_EQ(evalScript("typeof qf.Class").toString(), "function") << launchOutput;
    // The override calls the base method through _super, which gives "base 7" before " derived" is
    // added. Outside such a call d._super is undefined, and join() turns that into nothing, hence
    // the comma at the end of the expected text.
    EXPECT_EQ(evalScript(R"(
        var Base = qf.Class.extend({
            ctor: function (n) { this.n = n; },
            describe: function () { return 'base ' + this.n; },
        });
        var Derived = Base.extend({
            describe: function () { return this._super() + ' derived'; },
        });
        var d = new Derived(7);
        [d.describe(), d instanceof Base, d instanceof Derived, typeof Derived.extend, d._super].join(',');
    )").toString(),
              "base 7 derived,true,true,function,");
}

TEST_F(AppStartupTest, SampleBundleTiesKeepAChildUntilItIsUntied)
{
    launch({
        {"script/jsb_prepare.js", samplePrepareScript()},
    });
    // Owners of every kind a game can lock; each child is tied twice, by the engine and by the game,
    // and is reachable through its ties alone.
    evalScript("var owners = [{}, Object.freeze({}), Object.seal({}), Object.preventExtensions({}),"
               " new Proxy({}, { defineProperty: function () { throw new Error('no'); } }), function () {}];"
               "function childOf(owner) { var child = {name: 'child'}; jsb.registerNativeRef(owner, child);"
               " return child; }"
               "function alive(refs) { return refs.filter(function (ref) { return ref.deref() !== undefined; }).length; }"
               "var refs = owners.map(function (owner) { return new WeakRef(childOf(owner)); }); undefined;");
    for (int index = 0; index < 6; ++index) {
        se::Value owner = evalScript("owners[" + std::to_string(index) + "]");
        se::Value child = evalScript("refs[" + std::to_string(index) + "].deref()");
        // A child already collected would answer undefined here, and toObject() needs an object,
        // so the test stops first.
        ASSERT_TRUE(owner.isObject() && child.isObject());
        // Adds the engine's tie under its own reason, beside the one registerNativeRef made, so
        // each can later be undone alone.
        EXPECT_TRUE(owner.toObject()->attachObject(child.toObject(), se::TieReason::Member));
    }
    const auto collect = [this] {
        // Each round leaves 20000 short-lived objects behind and then forces a collection; a child
        // that one pass misses can still go in a later one.
        for (int round = 0; round < 4; ++round) {
            evalScript("(function () { var junk = []; for (var i = 0; i < 20000; ++i) junk.push({i: i}); })();"
                       " forceGC(); undefined;");
        }
    };
    collect();
    EXPECT_EQ(evalScript("alive(refs)").toInt32(), 6);
    // A tie must not show up as a property of its owner, or scripts that list an object's keys
    // would meet it.
    EXPECT_EQ(evalScript("Object.keys(owners[0]).length + Object.getOwnPropertyNames(owners[0]).length").toInt32(),
              0);
    // The game's untie ends the game's tie only; the engine's ends with its own.
    evalScript("owners.forEach(function (owner, i) { jsb.unregisterNativeRef(owner, refs[i].deref()); }); undefined;");
    collect();
    // The game's ties are gone by now, so the engine's Member ties alone must hold all six
    // children.
    EXPECT_EQ(evalScript("alive(refs)").toInt32(), 6);
    for (int index = 0; index < 6; ++index) {
        se::Value owner = evalScript("owners[" + std::to_string(index) + "]");
        se::Value child = evalScript("refs[" + std::to_string(index) + "].deref()");
        ASSERT_TRUE(owner.isObject() && child.isObject());
        EXPECT_TRUE(owner.toObject()->detachObject(child.toObject(), se::TieReason::Member));
    }
    // The collector scans the stack conservatively: an evaluation that answers no object leaves no
    // stale copy of the last child where the last one answered it.
    evalScript("undefined");
    collect();
    // With both ties undone, only weak references are left, so even one survivor means that a tie
    // outlived its removal.
    EXPECT_EQ(evalScript("alive(refs)").toInt32(), 0);
    // Ties with a missing side, a side that is no object, or of an object to itself, are ignored.
    EXPECT_EQ(evalScript("jsb.registerNativeRef(owners[0], owners[0]); jsb.registerNativeRef(null, {});"
                         " jsb.registerNativeRef(7, {}); jsb.registerNativeRef('text', {});"
                         " jsb.unregisterNativeRef(undefined, {}); jsb.unregisterNativeRef(7, {}); 'no throw'")
                  .toString(),
              "no throw");
}

} // namespace
