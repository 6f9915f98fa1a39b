#include "scripting/js-bindings/manual/jsb_socketio.h"

#include "core/base/Log.h"
#include "core/base/Ref.h"
#include "network/SIOClient.h"
#include "network/SocketIO.h"
#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/js-bindings/frame/WorkInFlight.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptErrorReport.h"

#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>

using qf::network::SIOClient;
using qf::network::SocketIO;

namespace {

using jsb::Site;

se::Class* s_socketIOClass = nullptr;
se::Object* s_socketIOProto = nullptr;


SIOClient* nativeClient(se::State& s)
{
    se::Object* thisObject = s.thisObject();
    if (!thisObject || !thisObject->isInstanceOf(s_socketIOClass)) {
        return nullptr;
    }
    return static_cast<SIOClient*>(s.nativeThisObject());
}

// "Wrong number of arguments: %d, expected: %d" with the script-layer prefix.
bool reportCount(size_t given, int expected)
{
    QF_SCRIPT_ERROR("Wrong number of arguments: %d, expected: %d\n", static_cast<int>(given), expected);
    return false;
}

void releaseDelegate(qf::Ref* delegate)
{
    jsb::releaseScriptReference(delegate);
}

} // namespace

// Hands every event of one endpoint to the script handler registered for its name. Holds one
// reference for the script object (given back by the finalizer) and one for the connection (given
// back by onClose, or when the connection lets go of the endpoint alone).
class JSB_SocketIODelegate : public qf::Ref, public SocketIO::SIODelegate {
public:
    void onConnect(SIOClient*) override {}
    void onMessage(SIOClient*, const std::string&) override {}

    // The endpoint's work ends with either.
    void onClose(SIOClient* client) override
    {
        forwardEventToScript(client, "disconnect", "");
        jsb::endWork(client);
        releaseDelegate(this);
    }

    void onEndpointLeft(SIOClient* client) override
    {
        jsb::endWork(client);
        releaseDelegate(this);
    }

    void onError(SIOClient* client, const std::string& data) override { forwardEventToScript(client, "error", data); }

    void forwardEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) override
    {
        // A server's disconnect packet is followed by the close of its transport: the endpoint ends
        // once, whichever comes first.
        const bool isDisconnect = eventName == "disconnect";
        if (isDisconnect && _disconnected) {
            return;
        }
        _disconnected = _disconnected || isDisconnect;
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // A finalizer (the script object collected as the machine is cleaned up) that gives up an
        // endpoint still connecting runs no script: none may run during a collection.
        if (!engine->isValid() || engine->isGarbageCollecting() || engine->isInCleanup()) {
            return;
        }
        engine->clearException();
        se::Object* target = native_conversion::findMappedObject(client);
        if (!target) {
            return;
        }
        // The script object, and with it the handler, stays until the handler returns: the
        // endpoint's work may have ended just before its last event (the server left the endpoint,
        // then its "disconnect" comes), and the call allocates.
        target->incRef();
        const se::HandleObject rootedTarget(target);
        se::ValueArray args;
        args.push_back(data.empty() ? se::Value(se::Value::Type::Null) : se::Value(data));
        const auto found = _handlers.find(eventName);
        if (found != _handlers.end()) {
            // The handler may replace itself with "on".
            const jsb::ScriptHold handler = found->second.shared();
            jsb::callScriptFunction(handler, args, nullptr);
        }
        if (isDisconnect) {
            qf::log("disconnect ... ");
        }
    }

    // The handler is held for target, the endpoint's script object, and called on it; anything but
    // a function removes the event's handler.
    void setHandler(const std::string& eventName, se::Object* function, se::Object* target)
    {
        _handlers[eventName] = jsb::ScriptHold(target, function, jsb::ScriptHold::Tie::Owner);
    }

private:
    std::unordered_map<std::string, jsb::ScriptHold> _handlers;
    bool _disconnected = false;
};

namespace {

bool SocketIO_connect(se::State& s)
{
    const se::ValueArray& args = s.args();
    if (args.empty() || args.size() > 3) {
        QF_SCRIPT_ERROR("JSB SocketIO.connect: Wrong number of arguments\n");
        return false;
    }
    std::string url;
    if (!seval_to_std_string(args[0], &url)) {
        return jsb::reportArgumentError({"SocketIO_connect", __FILE__, __LINE__});
    }
    std::string caFilePath;
    const se::Value& caArgument = args[args.size() == 3 ? 2 : args.size() - 1];
    if (args.size() >= 2 && caArgument.isString()) {
        caFilePath = caArgument.toString();
    }
    auto* delegate = new (std::nothrow) JSB_SocketIODelegate();
    if (!delegate) {
        return false;
    }
    SIOClient* client = SocketIO::connect(url, *delegate, caFilePath);
    if (!client) {
        delegate->release();
        QF_SCRIPT_ERROR("SocketIO.connect return nullptr!\n");
        return false;
    }
    se::Object* object = se::Object::createObjectWithClass(s_socketIOClass);
    if (!object) {
        // The connection keeps the delegate's first reference until it closes.
        return false;
    }
    client->retain();
    delegate->retain();
    // The wrapper's creation reference belongs to the script object; the finalizer drops it.
    s.rval().setObject(object, true);
    object->setPrivateData(client);
    // Kept, handlers and all, while the endpoint is connecting or connected.
    jsb::beginWork(client);
    return true;
}
SE_BIND_FUNCTION(SocketIO_connect)

bool SocketIO_close(se::State& s)
{
    if (!s.args().empty()) {
        return reportCount(s.args().size(), 0);
    }
    return true;
}
SE_BIND_FUNCTION(SocketIO_close)

// Reached once the endpoint's work has ended, or when the script machine ends with it still going.
bool SocketIO_finalize(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    client->disconnect();
    if (auto* delegate = dynamic_cast<JSB_SocketIODelegate*>(client->getDelegate())) {
        releaseDelegate(delegate);
    }
    client->release();
    return true;
}
SE_BIND_FINALIZER(SocketIO_finalize)

bool SocketIO_send(se::State& s)
{
    SIOClient* client = nativeClient(s);
    if (!client) {
        return true;
    }
    if (s.args().size() != 1) {
        return reportCount(s.args().size(), 1);
    }
    std::string message;
    if (!seval_to_std_string(s.args()[0], &message)) {
        return jsb::reportArgumentError({"SocketIO_send", __FILE__, __LINE__});
    }
    client->send(message);
    return true;
}
SE_BIND_FUNCTION(SocketIO_send)

bool SocketIO_emit(se::State& s)
{
    SIOClient* client = nativeClient(s);
    if (!client) {
        return true;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        return reportCount(args.size(), 2);
    }
    std::string eventName;
    std::string payload;
    const bool hasPayload = args.size() > 1 && !args[1].isNullOrUndefined();
    if (!seval_to_std_string(args[0], &eventName) || (hasPayload && !seval_to_std_string(args[1], &payload))) {
        return jsb::reportArgumentError({"SocketIO_emit", __FILE__, __LINE__});
    }
    client->emit(eventName, payload);
    return true;
}
SE_BIND_FUNCTION(SocketIO_emit)

bool SocketIO_disconnect(se::State& s)
{
    SIOClient* client = nativeClient(s);
    if (!client) {
        return true;
    }
    if (!s.args().empty()) {
        return reportCount(s.args().size(), 0);
    }
    client->disconnect();
    return true;
}
SE_BIND_FUNCTION(SocketIO_disconnect)

bool SocketIO_on(se::State& s)
{
    SIOClient* client = nativeClient(s);
    if (!client) {
        return true;
    }
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        return reportCount(args.size(), 2);
    }
    auto* delegate = dynamic_cast<JSB_SocketIODelegate*>(client->getDelegate());
    if (!delegate) {
        return false;
    }
    std::string eventName;
    if (!seval_to_std_string(args[0], &eventName)) {
        return jsb::reportArgumentError({"SocketIO_on", __FILE__, __LINE__});
    }
    delegate->setHandler(eventName, jsb::functionOf(args[1]), s.thisObject());
    return true;
}
SE_BIND_FUNCTION(SocketIO_on)

bool SocketIO_getTag(se::State& s)
{
    if (SIOClient* client = nativeClient(s)) {
        s.rval().setString(client->getTag());
    }
    return true;
}
SE_BIND_FUNCTION(SocketIO_getTag)

// Only strings are stored; any other value leaves the tag as it is.
bool SocketIO_setTag(se::State& s)
{
    SIOClient* client = nativeClient(s);
    if (client && !s.args().empty() && s.args()[0].isString()) {
        client->setTag(s.args()[0].toString());
    }
    return true;
}
SE_BIND_FUNCTION(SocketIO_setTag)

const jsb::FunctionEntry kFunctions[] = {
    {"send", SE_CALLBACK(SocketIO_send)},
    {"emit", SE_CALLBACK(SocketIO_emit)},
    {"disconnect", SE_CALLBACK(SocketIO_disconnect)},
    {"on", SE_CALLBACK(SocketIO_on)},
};

const jsb::PropertyEntry kProperties[] = {
    {"tag", SE_CALLBACK(SocketIO_getTag), SE_CALLBACK(SocketIO_setTag)},
};

const jsb::FunctionEntry kStatics[] = {
    {"connect", SE_CALLBACK(SocketIO_connect)},
    {"close", SE_CALLBACK(SocketIO_close)},
};

} // namespace

bool register_all_socketio(se::Object* global)
{
    const jsb::ClassSpec spec{"SocketIO",
                              &s_socketIOClass,
                              &s_socketIOProto,
                              nullptr,
                              nullptr,
                              jsb::entries(kFunctions),
                              jsb::entries(kProperties),
                              jsb::entries(kStatics),
                              SE_CALLBACK(SocketIO_finalize),
                              registerBindingClassType<SIOClient>,
                              false};
    return jsb::registerClass(global, spec);
}
