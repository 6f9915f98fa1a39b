#include "jsb_module_register.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "platform/ios/MainBundle.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/JavaScriptObjCBridge.h"
#include "scripting/script-engine/ScriptLoader.h"

// The binding modules of subsystems that are not part of this build yet are compiled out: each
// group is switched on with its QF_SCRIPT_MODULE_... definition once its library exists.
#if QF_SCRIPT_MODULE_CORE
#include "jsb_qf_auto.hpp"
#include "scripting/js-bindings/manual/jsb_node.h"
#include "scripting/js-bindings/manual/jsb_qf_manual.h"
#endif
#if QF_SCRIPT_MODULE_MANUAL
bool registerGLBindings(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_AUDIO
#include "scripting/js-bindings/manual/jsb_audioengine.h"
#endif
#if QF_SCRIPT_MODULE_UI
#include "jsb_qf_ui_auto.hpp"
#endif
#if QF_SCRIPT_MODULE_UI_EDITBOX
bool register_ui_manual(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_UI_VIDEO
bool register_all_video(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_UI_WEBVIEW
bool register_all_webView(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_SPINE
bool register_all_qf_spine(se::Object* global);
bool js_register_spine_TrackEntry(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_DRAGONBONES
bool register_all_qf_dragonbones(se::Object* global);
bool register_all_dragonbones_manual(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_PHYSICS
#include "jsb_box2dclasses_auto.hpp"
#include "scripting/js-bindings/manual/box2d/jsb_box2d_manual.h"
#endif
#if QF_SCRIPT_MODULE_EDITOR_PHYSICS
bool register_all_editor_physics(se::Object* global);
bool register_all_editor_physics_manual(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_EDITOR
bool register_all_editor_camera(se::Object* global);
bool register_all_editor_graphics(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_NETWORK_AUTO
#include "scripting/js-bindings/manual/jsb_downloader.h"
#endif
#if QF_SCRIPT_MODULE_NETWORK
#include "scripting/js-bindings/manual/jsb_socketio.h"
#include "scripting/js-bindings/manual/jsb_websocket.h"
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"
#endif
#if QF_SCRIPT_MODULE_EDITOR
bool register_all_editor(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_EDITOR && QF_SCRIPT_MODULE_SPINE
bool register_all_editor_manual(se::Object* global);
#endif
#if QF_SCRIPT_MODULE_EXTENSION
#include "jsb_qf_extension_auto.hpp"
#include "scripting/js-bindings/manual/jsb_qf_extension_manual.h"
#endif

namespace {

// A bundle made without the sample bundle's script/ folder has no boot scripts: the game then runs
// without what they set up, so the log says what to copy.
void runBootScript(const std::string& path)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    if (!jsb_run_script(path) && !files->isFileExist(path) && !files->isFileExist(path + "c")) {
        qf::log("quillfen: the boot script %s was not found in the bundle %s; copy the folder script/ of the sample "
                "bundle (frameworks/runtime-src/bundle/script) into it",
                path.c_str(), qf::MainBundle::bundlePath().c_str());
    }
}

// The boot scripts report success whatever they gave, so a broken one never stops the start.
bool run_prepare_script(se::Object* /*global*/)
{
    runBootScript("script/jsb_prepare.js");
    return true;
}

bool run_boot_script(se::Object* /*global*/)
{
    runBootScript("script/jsb_boot.js");
    return true;
}

// The prepare script runs once the global objects exist and before any class is registered; the
// core classes come before every other binding module, whose classes take their prototypes as
// parents; the boot script runs once every class is registered.
const ScriptModule kScriptModules[] = {
    {"jsb_register_global_variables", jsb_register_global_variables},
    {"run_prepare_script", run_prepare_script},
#if QF_SCRIPT_MODULE_CORE
    {"registerAllCoreBindings", registerAllCoreBindings},
    {"registerNodeManualBindings", registerNodeManualBindings},
    {"register_all_qf_manual", register_all_qf_manual},
#endif
#if QF_SCRIPT_MODULE_MANUAL
    {"registerGLBindings", registerGLBindings},
#endif
#if QF_SCRIPT_MODULE_AUDIO
    {"register_all_audioengine", register_all_audioengine},
#endif
#if QF_SCRIPT_MODULE_UI
    {"register_all_qf_ui", register_all_qf_ui},
#endif
#if QF_SCRIPT_MODULE_UI_EDITBOX
    {"register_ui_manual", register_ui_manual},
#endif
#if QF_SCRIPT_MODULE_UI_VIDEO
    {"register_all_video", register_all_video},
#endif
#if QF_SCRIPT_MODULE_UI_WEBVIEW
    {"register_all_webView", register_all_webView},
#endif
#if QF_SCRIPT_MODULE_SPINE
    {"register_all_qf_spine", register_all_qf_spine},
    {"js_register_spine_TrackEntry", js_register_spine_TrackEntry},
#endif
#if QF_SCRIPT_MODULE_DRAGONBONES
    {"register_all_qf_dragonbones", register_all_qf_dragonbones},
    {"register_all_dragonbones_manual", register_all_dragonbones_manual},
#endif
#if QF_SCRIPT_MODULE_PHYSICS
    {"register_all_box2dclasses", register_all_box2dclasses},
    {"register_all_box2d_manual", register_all_box2d_manual},
#endif
#if QF_SCRIPT_MODULE_EDITOR_PHYSICS
    {"register_all_editor_physics", register_all_editor_physics},
    {"register_all_editor_physics_manual", register_all_editor_physics_manual},
#endif
#if QF_SCRIPT_MODULE_EDITOR
    {"register_all_editor_camera", register_all_editor_camera},
    {"register_all_editor_graphics", register_all_editor_graphics},
#endif
#if QF_SCRIPT_MODULE_NETWORK_AUTO
    {"register_all_qf_network", register_all_network},
#endif
#if QF_SCRIPT_MODULE_NETWORK
    {"register_all_xmlhttprequest", register_all_xmlhttprequest},
    {"register_all_websocket", register_all_websocket},
    {"register_all_socketio", register_all_socketio},
#endif
#if QF_SCRIPT_MODULE_EDITOR
    {"register_all_editor", register_all_editor},
#endif
#if QF_SCRIPT_MODULE_EDITOR && QF_SCRIPT_MODULE_SPINE
    {"register_all_editor_manual", register_all_editor_manual},
#endif
#if QF_SCRIPT_MODULE_EXTENSION
    {"register_all_qf_extension", register_all_qf_extension},
    {"register_all_qf_extension_manual", register_all_qf_extension_manual},
#endif
    {"register_javascript_bridge", register_javascript_bridge},
    {"run_boot_script", run_boot_script},
};

void drainCurrentAutoreleasePool()
{
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

const ScriptModule* jsb_script_modules(size_t* count)
{
    *count = sizeof kScriptModules / sizeof kScriptModules[0];
    return kScriptModules;
}

bool jsb_register_all_modules()
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();

    engine->addBeforeInitHook([] { BindingClassTypeMap::init(); });
    // Objects freed by one collection may hold the last references of others: two rounds.
    engine->addBeforeCleanupHook([engine] {
        for (int round = 0; round < 2; ++round) {
            engine->garbageCollect();
            drainCurrentAutoreleasePool();
        }
    });

    for (const ScriptModule& module : kScriptModules) {
        engine->addRegisterCallback(module.registration);
    }

    engine->addAfterCleanupHook([] {
        drainCurrentAutoreleasePool();
        BindingClassTypeMap::destroy();
    });
    return true;
}
