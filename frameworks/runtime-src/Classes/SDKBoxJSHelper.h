#pragma once

// What the three ad plug-ins' script glue shares: the listener base that brings the kit's
// callbacks to the script delegate on the engine (main) thread, the dotted-path lookup of the
// second registration step, and setListener.

#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"
#include "scripting/script-engine/Value.h"

#include <new>
#include <string>

namespace sdkbox {

class JSListenerBase {
public:
    JSListenerBase();
    JSListenerBase(const JSListenerBase&) = delete;
    JSListenerBase& operator=(const JSListenerBase&) = delete;

    // The delegate becomes the value's object, held for plugin (jsb::ScriptHold; a plug-in's class
    // object carries no hidden property, so in practice it is rooted while held: the kit may call
    // it at any time); null or undefined make it none. Engine thread only.
    void setJSDelegate(se::Object* plugin, const se::Value& delegate);

    // Queues a call of the delegate's method of that name with copies of the arguments (strings,
    // numbers and booleans) for the end of the scheduler update after the main thread's next pass
    // of its run loop. Any thread.
    void invokeJSFun(const std::string& name, const se::ValueArray& args);
    // Calls the delegate's method now on the engine thread; from another thread the call is queued
    // as invokeJSFun does, so that no script ever runs on the kit's threads.
    void invokeJSFunSync(const std::string& name, const se::ValueArray& args);

    // Ends the old game's ads: the kit takes every ad off the screen and forgets what it cached,
    // loaded or owes (AdKit::reset), calls still queued are dropped, and every listener's delegate
    // is let go. Run before the script engine cleans up (a restart, the game's end), so that no
    // listener keeps or calls an object of a machine that is gone and the next game starts as at
    // launch. Engine thread only.
    static void endGameAds();
    // Makes endGameAds run at the script engine's next cleanup (once per start).
    static void endGameAdsAtCleanup(se::ScriptEngine* engine);

private:
    jsb::ScriptHold _delegate;
};

// The value at the end of the dotted path from root ("sdkbox.PluginAdMob"); undefined when a piece
// is missing or a piece before the last holds no object.
se::Value getJSObjectByPath(se::Object* root, const std::string& path);

// setListener of a plug-in: exactly one argument, an object, null or undefined. The kit's current
// listener is reused when it is of this glue's class, else a new one is handed to the kit first.
template <typename ListenerJS, typename Plugin>
bool setPluginListener(se::State& s, const jsb::Site& site)
{
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        return jsb::reportWrongCount(site, args.size(), 1);
    }
    if (!args[0].isObject() && !args[0].isNullOrUndefined()) {
        return jsb::reportArgumentError(site);
    }
    auto* listener = dynamic_cast<ListenerJS*>(Plugin::getListener());
    if (!listener) {
        listener = new (std::nothrow) ListenerJS();
        if (!listener) {
            return jsb::reportBindingError(site, "out of memory");
        }
        Plugin::setListener(listener);
    }
    listener->setJSDelegate(s.thisObject(), args[0]);
    return true;
}

} // namespace sdkbox
