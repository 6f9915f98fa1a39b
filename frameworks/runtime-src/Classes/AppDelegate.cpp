#include "AppDelegate.h"

#include "audio/AudioEngine.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/events/EventDispatcher.h"
#include "core/base/ScriptEngineManager.h"
#include "jsb_module_register.h"
#include "platform/ios/GLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "scripting/script-engine/ScriptingCore.h"

#include <cstdlib>

#if QF_SCRIPT_MODULE_SDKBOX
bool register_all_PluginChartboostJS(se::Object* global);
bool register_all_PluginChartboostJS_helper(se::Object* global);
bool register_all_PluginAdMobJS(se::Object* global);
bool register_all_PluginAdMobJS_helper(se::Object* global);
bool register_all_PluginSdkboxAdsJS(se::Object* global);
bool register_all_PluginSdkboxAdsJS_helper(se::Object* global);
#endif

namespace {

constexpr const char* kViewName = "Quillfen";
constexpr float kViewWidth = 900.0f;
constexpr float kViewHeight = 640.0f;
constexpr float kAnimationInterval = 1.0f / 60.0f;
// 16 characters; the bytes are the XXTEA key of the game's encrypted scripts.
constexpr const char* kBuiltInScriptKey = "Quillfen-JS-Key!";

} // namespace

AppDelegate::~AppDelegate()
{
    // The audio device stays open until it is closed, which only a director reset does otherwise;
    // the sounds' finish callbacks go before the script engine they call into.
    qf::experimental::AudioEngine::end();
    qf::ScriptEngineManager::destroyInstance();
}

void AppDelegate::initGLContextAttrs()
{
    qf::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    qf::GLView::setGLContextAttrs(attrs);
}

void AppDelegate::logBecameActive()
{
    qf::log("返回后台！！！");
}

std::string AppDelegate::scriptKey()
{
    const char* fromEnvironment = std::getenv("QF_SCRIPT_KEY");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : kBuiltInScriptKey;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    qf::Director* director = qf::Director::getInstance();
    if (!director->getOpenGLView()) {
        qf::GLView* view =
            qf::GLViewImpl::createWithRect(kViewName, qf::Rect(0.0f, 0.0f, kViewWidth, kViewHeight), 1.0f);
        if (view) {
            director->setOpenGLView(view);
        }
    }
    director->setAnimationInterval(kAnimationInterval);

    qf::ScriptEngineManager::getInstance()->setScriptEngine(ScriptingCore::getInstance());

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    jsb_set_xxtea_key(scriptKey());
    jsb_init_file_operation_delegate();
    engine->setExceptionCallback([](const char* /*location*/, const char* /*message*/, const char* /*stack*/) {});

    jsb_register_all_modules();
#if QF_SCRIPT_MODULE_SDKBOX
    engine->addRegisterCallback(register_all_PluginChartboostJS);
    engine->addRegisterCallback(register_all_PluginChartboostJS_helper);
    engine->addRegisterCallback(register_all_PluginAdMobJS);
    engine->addRegisterCallback(register_all_PluginAdMobJS_helper);
    engine->addRegisterCallback(register_all_PluginSdkboxAdsJS);
    engine->addRegisterCallback(register_all_PluginSdkboxAdsJS_helper);
#endif
    // The script engine reports its own failures; the game starts whatever they were.
    engine->start();
    jsb_run_script("main.js");
    if (_started) {
        // The platform activates the application once, at launch: a restarted game hears of its
        // start here, as the first one heard of it then.
        applicationWillEnterForeground();
        logBecameActive();
    }
    _started = true;
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    qf::Director* director = qf::Director::getInstance();
    director->stopAnimation();
    director->getEventDispatcher()->dispatchCustomEvent("game_on_hide", nullptr);
}

void AppDelegate::applicationWillEnterForeground()
{
    qf::Director* director = qf::Director::getInstance();
    director->startAnimation();
    director->getEventDispatcher()->dispatchCustomEvent("game_on_show", nullptr);
}
