#include "SDKBoxJSHelper.h"

#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "platform/ios/MainQueue.h"
#include "platform/ios/RunLoop.h"
#include "scripting/script-engine/Object.h"
#include "sdkbox/AdKit.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace sdkbox {

namespace {

// Every listener made; listeners live as long as the process. Engine thread only.
std::vector<JSListenerBase*>& listeners()
{
    static std::vector<JSListenerBase*>* all = new std::vector<JSListenerBase*>();
    return *all;
}

bool g_endScheduled = false;
// Counts the script engine's cleanups: a call queued before one is dropped, never handed to the
// next machine's delegate.
std::atomic<uint64_t> g_machine{0};

} // namespace

JSListenerBase::JSListenerBase()
{
    listeners().push_back(this);
}

void JSListenerBase::setJSDelegate(se::Object* plugin, const se::Value& delegate)
{
    se::Object* held = delegate.isObject() ? delegate.toObject() : nullptr;
    _delegate = jsb::ScriptHold(plugin, held, jsb::ScriptHold::Tie::Owner);
}

void JSListenerBase::invokeJSFun(const std::string& name, const se::ValueArray& args)
{
    // The kit answers on its own threads at any time, the director's end included, so only the main
    // thread touches the director: the call reaches it through the main thread's queue, which lasts
    // as long as the process, and then waits in the scheduler's queue for the next update (none runs
    // while the director is paused).
    JSListenerBase* self = this;
    const uint64_t machine = g_machine.load();
    auto call = [self, machine, name, args] {
        if (machine == g_machine.load()) {
            self->invokeJSFunSync(name, args);
        }
    };
    qf::MainQueue::post([machine, call = std::move(call)] {
        if (machine == g_machine.load()) {
            qf::Director::getInstance()->getScheduler()->performFunctionInEngineThread(call);
        }
    });
}

void JSListenerBase::invokeJSFunSync(const std::string& name, const se::ValueArray& args)
{
    if (!qf::RunLoop::isMainThread()) {
        invokeJSFun(name, args);
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->clearException();
    se::AutoHandleScope scope;
    (void)scope;
    // The delegate stays alive through the call even when the method replaces it.
    const jsb::ScriptHold held = _delegate.shared();
    se::Object* delegate = engine->isValid() ? held.held() : nullptr;
    if (!delegate) {
        return;
    }
    se::Value method;
    if (delegate->getProperty(name.c_str(), &method) && method.isObject() && method.toObject()->isFunction()) {
        if (!method.toObject()->call(args, delegate)) {
            engine->clearException();
        }
    }
}

void JSListenerBase::endGameAds()
{
    // The kit first: once its reset returns it reports nothing of the old game's, so every call
    // queued from here on belongs to the next machine.
    kit::AdKit::getInstance().reset();
    ++g_machine;
    for (JSListenerBase* listener : listeners()) {
        listener->_delegate = jsb::ScriptHold();
    }
    g_endScheduled = false;
}

void JSListenerBase::endGameAdsAtCleanup(se::ScriptEngine* engine)
{
    if (g_endScheduled) {
        return;
    }
    g_endScheduled = true;
    engine->addBeforeCleanupHook([] { endGameAds(); });
}

se::Value getJSObjectByPath(se::Object* root, const std::string& path)
{
    se::Value result;
    se::Object* current = root;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string piece = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!current || !current->getProperty(piece.c_str(), &result)) {
            return se::Value();
        }
        if (dot == std::string::npos) {
            return result;
        }
        current = result.isObject() ? result.toObject() : nullptr;
        start = dot + 1;
    }
}

} // namespace sdkbox
