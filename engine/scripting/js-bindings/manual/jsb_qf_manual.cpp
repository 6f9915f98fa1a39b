/*
 * Adds hand-written script functions on top of the generated `qf` bindings: a `sys.localStorage`
 * object over the native key-value store, a four-number `setTexParameters` for textures, and
 * `retain` and `release` calls that do nothing. register_all_qf_manual is the way in and runs the
 * registration steps one after another, on the `qf` namespace, the global object or generated
 * prototypes, so the generated classes have to be registered first. The callbacks that take
 * arguments check the count, then convert, and touch the store or the texture only when every
 * conversion has succeeded.
 */
#include "scripting/js-bindings/manual/jsb_qf_manual.h"

#include "jsb_qf_auto.hpp"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/manual/KeepAliveHooks.h"
#include "scripting/js-bindings/manual/LocalStorage.h"
#include "scripting/js-bindings/manual/TMXLayerTiles.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using jsb::Site;

// The store's file in the writable folder. Without a writable folder the store is kept in memory
// for the run: never a file at the root of the file system.
std::string localStoragePath()
{
    const std::string writable = qf::FileUtils::getInstance()->getWritablePath();
    if (writable.empty()) {
        qf::log("localStorage: no writable folder; values are kept in memory for this run only");
        return "";
    }
    // A folder "/data/app" gives "/data/app/jsb.sqlite"; joined to an empty folder the name would
    // be "/jsb.sqlite", hence the early return above.
    return writable + "/jsb.sqlite";
}

// The result is false in every case, so a callback can report and fail in one return statement.
// The file and line printed are those of the callback's own Site, not of this helper.
bool wrongLocalStorageCount(const Site& site)
{
    std::printf("[ERROR] (%s, %d): Invalid number of arguments\n", site.file, site.line);
    std::fflush(stdout);
    return false;
}

bool JSB_localStorageGetItem(se::State& s)
{
    const Site site{"JSB_localStorageGetItem", __FILE__, __LINE__};
    if (s.args().size() != 1) {
        return wrongLocalStorageCount(site);
    }
    std::string key;
    if (!seval_to_std_string(s.args()[0], &key)) {
        return jsb::reportArgumentError(site);
    }
    std::string value;
    // A key the store does not find answers null, as getItem does in browsers, so a script can
    // tell it from a stored string.
    if (localStorageGetItem(key, &value)) {
        s.rval().setString(value);
    } else {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNCTION(JSB_localStorageGetItem)

bool JSB_localStorageRemoveItem(se::State& s)
{
    const Site site{"JSB_localStorageRemoveItem", __FILE__, __LINE__};
    if (s.args().size() != 1) {
        return wrongLocalStorageCount(site);
    }
    std::string key;
    if (!seval_to_std_string(s.args()[0], &key)) {
        return jsb::reportArgumentError(site);
    }
    localStorageRemoveItem(key);
    return true;
}
SE_BIND_FUNCTION(JSB_localStorageRemoveItem)

bool JSB_localStorageSetItem(se::State& s)
{
    const Site site{"JSB_localStorageSetItem", __FILE__, __LINE__};
    if (s.args().size() != 2) {
        return wrongLocalStorageCount(site);
    }
    std::string key;
    std::string value;
    // Both conversions come before the write: when the value fails to convert, the entry already
    // under the key stays as it was.
    if (!seval_to_std_string(s.args()[0], &key) || !seval_to_std_string(s.args()[1], &value)) {
        return jsb::reportArgumentError(site);
    }
    localStorageSetItem(key, value);
    return true;
}
SE_BIND_FUNCTION(JSB_localStorageSetItem)

bool JSB_localStorageClear(se::State& s)
{
    const Site site{"JSB_localStorageClear", __FILE__, __LINE__};
    // Even one undefined argument counts: clear(undefined) has a count of 1 and is refused, with
    // the store left alone.
    if (!s.args().empty()) {
        return wrongLocalStorageCount(site);
    }
    localStorageClear();
    return true;
}
SE_BIND_FUNCTION(JSB_localStorageClear)

void register_sys_localStorage(se::Object* global)
{
    se::Value sys;
    // An existing `sys` object is kept with its other properties; a new one is made only when the
    // property is missing or not an object.
    if (!global->getProperty("sys", &sys) || !sys.isObject()) {
        se::Object* created = se::Object::createPlainObject();
        sys.setObject(created, true);
        // The value takes hold of the object before the creation reference is dropped; in the
        // other order the object could be freed while still in use.
        created->decRef();
        global->setProperty("sys", sys);
    }
    se::Object* localStorage = se::Object::createPlainObject();
    const se::Value holder(localStorage, true);
    localStorage->decRef();
    // Replaces any earlier `localStorage` property. The functions defined below still reach
    // scripts, because the property refers to this same object, which the holder keeps alive until
    // the function returns.
    sys.toObject()->setProperty("localStorage", holder);
    localStorage->defineFunction("getItem", SE_CALLBACK(JSB_localStorageGetItem));
    localStorage->defineFunction("removeItem", SE_CALLBACK(JSB_localStorageRemoveItem));
    localStorage->defineFunction("setItem", SE_CALLBACK(JSB_localStorageSetItem));
    localStorage->defineFunction("clear", SE_CALLBACK(JSB_localStorageClear));
    localStorageInit(localStoragePath());
    // Ties the store's lifetime to the script engine: it is opened here and released just before
    // the engine cleans up.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { localStorageFree(); });
}

// Succeeds whatever the arguments and sets no return value; one callback serves both `retain` and
// `release` on each listed class.
bool jsb_empty_function(se::State& /*s*/)
{
    return true;
}
SE_BIND_FUNCTION(jsb_empty_function)

bool js_qf_Texture2D_setTexParameters(se::State& s)
{
    const Site site{"js_qf_Texture2D_setTexParameters", __FILE__, __LINE__};
    auto* texture = jsb::nativeThis<qf::Texture2D>(s, site, jsb_Texture2D_class);
    if (!texture) {
        return false;
    }
    if (s.args().size() != 4) {
        return jsb::reportWrongCount(site, s.args().size(), 4);
    }
    // Collected in full before the texture is touched: if the third argument fails to convert, the
    // first two are not applied either. Script argument order is the order of the fields passed
    // on.
    uint32_t values[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        if (!seval_to_uint32(s.args()[i], &values[i])) {
            return jsb::reportConversionFailure(site, "Converting arguments failed!");
        }
    }
    texture->setTexParameters({values[0], values[1], values[2], values[3]});
    return true;
}
SE_BIND_FUNCTION(js_qf_Texture2D_setTexParameters)

// The families whose script calls of retain and release do nothing; subclasses inherit them.
constexpr const char* kNoOpReferenceCountingClasses[] = {
    "Action", "SpriteFrame", "Node", "EventListener", "GLProgram", "Scheduler", "ActionManager", "Texture2D", "Touch",
};

// A class that another module may not have registered is looked up by name and skipped (logged)
// when missing.
se::Object* prototypeOf(se::Object* ns, const char* className, se::Value* holder)
{
    // The returned pointer is borrowed from the caller's holder, which must outlive its use; the
    // class value itself is let go on return.
    se::Value cls;
    if (!ns->getProperty(className, &cls) || !cls.isObject() || !cls.toObject()->getProperty("prototype", holder)
        || !holder->isObject()) {
        qf::log("register_all_qf_manual: qf.%s is not registered; its methods are skipped", className);
        return nullptr;
    }
    return holder->toObject();
}

void registerNoOpReferenceCounting(se::Object* ns)
{
    for (const char* className : kNoOpReferenceCountingClasses) {
        se::Value holder;
        if (se::Object* proto = prototypeOf(ns, className, &holder)) {
            proto->defineFunction("retain", SE_CALLBACK(jsb_empty_function));
            proto->defineFunction("release", SE_CALLBACK(jsb_empty_function));
        }
    }
}

} // namespace

bool register_all_qf_manual(se::Object* global)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    se::Value qfValue;
    // Without a `qf` object nothing at all is registered, `sys.localStorage` included, and the
    // result is still true.
    if (!global->getProperty("qf", &qfValue) || !qfValue.isObject()) {
        return true;
    }
    se::Object* ns = qfValue.toObject();

    registerPlistParser(ns);
    // Clearing between steps keeps an exception left by one registration from being pending when
    // the next one calls into the engine.
    engine->clearException();

    register_sys_localStorage(global);
    engine->clearException();

    registerEventListenerFactories(ns);

    installKeepAliveHooks();
    engine->clearException();

    registerActionConveniences(ns);
    engine->clearException();

    registerNoOpReferenceCounting(ns);
    engine->clearException();

    // Uses the generated prototype directly rather than by a lookup that can skip it, so Texture2D
    // must already be registered here.
    jsb_Texture2D_proto->defineFunction("setTexParameters", SE_CALLBACK(js_qf_Texture2D_setTexParameters));
    engine->clearException();

    registerTMXLayerTiles();
    engine->clearException();

    return true;
}
