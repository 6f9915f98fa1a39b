/*
 * Gives script a WebSocket class backed by the native network client. The constructor creates the
 * client and a delegate and leaves each with two references, one for the script object and one for
 * the connection; onClose gives back the connection's pair and the finalizer the script object's,
 * in either order. In between, the delegate turns each network event into a plain script object
 * and calls the handler found on the script object under a name such as "onmessage". beginWork in
 * the constructor and endWork in onClose bracket the time the script object is kept, so the two
 * must stay paired.
 */
#include "scripting/js-bindings/manual/jsb_websocket.h"

#include "core/base/Log.h"
#include "core/base/Ref.h"
#include "network/WebSocket.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/WorkInFlight.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptErrorReport.h"

#include <new>
#include <string>
#include <vector>

using qf::network::WebSocket;

namespace {

using jsb::Site;

// Filled by registerClass through the addresses in the ClassSpec at the end.
se::Class* s_webSocketClass = nullptr;
se::Object* s_webSocketProto = nullptr;


// Null when `this` is missing or of another class. The methods below treat that as a quiet no-op:
// they return true and leave the result unset.
WebSocket* nativeWebSocket(se::State& s)
{
    se::Object* thisObject = s.thisObject();
    if (!thisObject || !thisObject->isInstanceOf(s_webSocketClass)) {
        return nullptr;
    }
    return static_cast<WebSocket*>(s.nativeThisObject());
}

} // namespace

// Hands the connection's events to the script object's handlers. Holds one reference for the
// script object (given back by the finalizer) and one for the connection (given back in onClose).
class JSB_WebSocketDelegate : public qf::Ref, public WebSocket::Delegate {
public:
    void onOpen(WebSocket* ws) override
    {
        // The protocol is stored on the script object before onopen runs, replacing the empty
        // string set by the constructor, so the handler can already read it.
        dispatch(ws, "open", "onopen", [ws](se::Object* target, se::Object*) {
            target->setProperty("protocol", se::Value(ws->getProtocol()));
        });
    }

    void onMessage(WebSocket* ws, const WebSocket::Data& data) override
    {
        // The lambda holds data by reference, which works because dispatch runs it before
        // returning; it must not be kept for later.
        dispatch(ws, "message", "onmessage", [&data](se::Object*, se::Object* event) {
            if (data.isBinary) {
                const se::HandleObject buffer(
                    se::Object::createArrayBufferObject(data.bytes, static_cast<size_t>(data.len)));
                // When no buffer could be made, the event still goes out, without a "data"
                // property.
                if (!buffer.isEmpty()) {
                    event->setProperty("data", se::Value(buffer.get()));
                }
            } else {
                // For text, len counts one byte more than is passed on: a len of 6 yields 5
                // characters, while 1 and 0 both yield an empty string. The test for a positive
                // len keeps the subtraction from going below zero.
                const size_t length = data.len > 0 ? static_cast<size_t>(data.len) - 1 : 0;
                event->setProperty("data", se::Value(std::string(data.bytes ? data.bytes : "", length)));
            }
        });
    }

    // The connection's references go back even when the script machine has gone before the close
    // arrived (its finalizers gave back theirs); either may be the last one.
    void onClose(WebSocket* ws) override
    {
        // The handler runs first, while the connection's references are still held. The delegate's
        // own release has to be last, because it may destroy this object.
        dispatch(ws, "close", "onclose", nullptr);
        jsb::endWork(ws);
        ws->release();
        release();
    }

    // The error code is not passed on: script sees an event with just its type and target.
    void onError(WebSocket* ws, const WebSocket::ErrorCode&) override { dispatch(ws, "error", "onerror", nullptr); }

private:
    using Fill = std::function<void(se::Object* target, se::Object* event)>;

    // Builds the event object and calls the handler, while the script machine runs.
    void dispatch(WebSocket* ws, const char* type, const char* handlerName, const Fill& fill)
    {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->clearException();
        if (!engine->isValid()) {
            return;
        }
        se::Object* target = native_conversion::findMappedObject(ws);
        // No script object is tied to this connection, so the event is dropped.
        if (!target) {
            return;
        }
        // Everything made here stays rooted until the handler returns: building the event
        // allocates, and a collection in between must not take the event or its data.
        target->incRef();
        const se::HandleObject rootedTarget(target);
        const se::HandleObject event(se::Object::createPlainObject());
        if (event.isEmpty()) {
            return;
        }
        event->setProperty("type", se::Value(type));
        event->setProperty("target", se::Value(target));
        // Runs after type and target are set and before the handler is looked up, so the handler
        // sees the finished event.
        if (fill) {
            fill(target, event.get());
        }
        se::Value handler;
        // Looked up afresh at each event, so script may assign or replace a handler at any time. A
        // missing handler, or one that is not a function, is logged and the event is lost.
        if (target->getProperty(handlerName, &handler) && handler.isObject() &&
            handler.toObject()->isFunction()) {
            se::ValueArray args;
            args.push_back(se::Value(event.get()));
            handler.toObject()->call(args, target);
        } else {
            QF_SCRIPT_ERROR("Can't get %s function!\n", handlerName);
        }
    }
};

namespace {

// The sub-protocols of the constructor's second argument: an array's readable elements, or one
// string; anything else offers none.
bool readProtocols(const se::Value& value, const Site& site, std::vector<std::string>* protocols)
{
    // A string is taken whole as one name; "a, b" is not split.
    if (value.isString()) {
        protocols->push_back(value.toString());
        return true;
    }
    if (!value.isObject() || !value.toObject()->isArray()) {
        return true;
    }
    se::Object* array = value.toObject();
    uint32_t length = 0;
    // An unreadable length is the one case here that makes the constructor fail.
    if (!array->getArrayLength(&length)) {
        return jsb::reportConversionFailure(site, "getArrayLength failed!");
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        std::string protocol;
        // Elements that cannot be read or converted are skipped without a report; the others keep
        // their order.
        if (array->getArrayElement(i, &element) && seval_to_std_string(element, &protocol)) {
            protocols->push_back(protocol);
        }
    }
    return true;
}

// Converts the arguments (the url, then optionally the protocols and a CA file path) before
// allocating anything, so the early returns have nothing to release.
bool WebSocket_constructor(se::State& s)
{
    // __LINE__ is taken here, so a report through this site names this line whichever argument
    // failed.
    const Site site{"WebSocket_constructor", __FILE__, __LINE__};
    const se::ValueArray& args = s.args();
    if (args.empty() || args.size() > 3) {
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting 1<= and <=3\n", static_cast<int>(args.size()));
        return false;
    }
    std::string url;
    if (!seval_to_std_string(args[0], &url)) {
        return jsb::reportArgumentError(site);
    }
    std::vector<std::string> protocols;
    if (args.size() >= 2 && !readProtocols(args[1], site, &protocols)) {
        return false;
    }
    std::string caFilePath;
    if (args.size() == 3 && !seval_to_std_string(args[2], &caFilePath)) {
        return jsb::reportArgumentError(site);
    }

    auto* ws = new (std::nothrow) WebSocket();
    auto* delegate = new (std::nothrow) JSB_WebSocketDelegate();
    // The && stops at the first null, so init runs only when both objects exist. It gets a null
    // protocol list when script passed one argument, and otherwise a list that may be empty.
    const bool ready = ws && delegate && ws->init(*delegate, url, args.size() >= 2 ? &protocols : nullptr, caFilePath);
    // Either pointer may be null here, hence the separate tests; the release drops the creation
    // reference.
    if (!ready) {
        if (ws) {
            ws->release();
        }
        if (delegate) {
            delegate->release();
        }
        QF_SCRIPT_ERROR("WebSocket init failed!\n");
        return false;
    }
    // Creation left each count at 1 and these raise it to 2, one for each side. Without them,
    // whichever of onClose and the finalizer came first would destroy objects the other still
    // uses.
    ws->retain();
    delegate->retain();

    se::Object* thisObject = s.thisObject();
    thisObject->setProperty("url", args[0]);
    thisObject->setProperty("URL", args[0]);
    thisObject->setProperty("protocol", se::Value(""));
    jsb::bindConstructed(s, ws);
    // Kept, handlers and all, until the connection closes.
    jsb::beginWork(ws);
    return true;
}
SE_BIND_CONSTRUCTOR(WebSocket_constructor, s_webSocketClass)

// Reached once the connection has closed, or when the script machine ends with it still going.
bool WebSocket_finalize(se::State& s)
{
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    const int state = ws->getReadyState();
    // One closing already is not closed again (which would log a second close by the game).
    if (state == static_cast<int>(WebSocket::State::CONNECTING) || state == static_cast<int>(WebSocket::State::OPEN)) {
        ws->closeAsync();
    }
    // The delegate is reached through ws, so it is released before ws, which may go with the next
    // step. If the close is still to come, the connection's reference keeps the delegate alive for
    // it.
    if (auto* delegate = dynamic_cast<JSB_WebSocketDelegate*>(ws->getDelegate())) {
        delegate->release();
    }
    jsb::releaseScriptReference(ws);
    return true;
}
SE_BIND_FINALIZER(WebSocket_finalize)

bool WebSocket_send(se::State& s)
{
    const Site site{"WebSocket_send", __FILE__, __LINE__};
    WebSocket* ws = nativeWebSocket(s);
    if (!ws) {
        return true;
    }
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        return jsb::reportWrongCount(site, args.size(), 1);
    }
    const se::Value& message = args[0];
    if (message.isString()) {
        ws->send(message.toString());
        return true;
    }
    // Numbers, booleans, null and undefined are ignored: nothing is sent and no error is raised.
    if (!message.isObject()) {
        return true;
    }
    se::Object* object = message.toObject();
    static const unsigned char kNoBytes[1] = {0};
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (object->isArrayBuffer()) {
        if (!object->getArrayBufferData(&bytes, &length)) {
            return jsb::reportConversionFailure(site, "getArrayBufferData failed!");
        }
    } else if (object->isTypedArray()) {
        if (!object->getTypedArrayData(&bytes, &length)) {
            return jsb::reportConversionFailure(site, "getTypedArrayData failed!");
        }
    }
    // With no data pointer, kNoBytes gives send a real address to go with the length of 0.
    ws->send(bytes ? bytes : kNoBytes, static_cast<unsigned int>(length));
    return true;
}
SE_BIND_FUNCTION(WebSocket_send)

bool WebSocket_close(se::State& s)
{
    const Site site{"WebSocket_close", __FILE__, __LINE__};
    WebSocket* ws = nativeWebSocket(s);
    if (!ws) {
        return true;
    }
    // Arguments are refused before the close: close(1000) is reported as a wrong count and the
    // connection stays as it was.
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    ws->closeAsync();
    return true;
}
SE_BIND_FUNCTION(WebSocket_close)

bool WebSocket_getReadyState(se::State& s)
{
    const Site site{"WebSocket_getReadyState", __FILE__, __LINE__};
    WebSocket* ws = nativeWebSocket(s);
    if (!ws) {
        return true;
    }
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    s.rval().setInt32(ws->getReadyState());
    return true;
}
SE_BIND_FUNCTION(WebSocket_getReadyState)

const jsb::FunctionEntry kFunctions[] = {
    {"send", SE_CALLBACK(WebSocket_send)},
    {"close", SE_CALLBACK(WebSocket_close)},
};

// The null is the setter slot; the state is read from the connection at each access.
const jsb::PropertyEntry kProperties[] = {
    {"readyState", SE_CALLBACK(WebSocket_getReadyState), nullptr},
};

struct StateConstant {
    const char* name;
    WebSocket::State state;
};

// Taken from the same enum the finalizer compares getReadyState with, so script can write
// ws.readyState === WebSocket.OPEN without knowing the numbers.
const StateConstant kStateConstants[] = {
    {"CONNECTING", WebSocket::State::CONNECTING},
    {"OPEN", WebSocket::State::OPEN},
    {"CLOSING", WebSocket::State::CLOSING},
    {"CLOSED", WebSocket::State::CLOSED},
};

} // namespace

bool register_all_websocket(se::Object* global)
{
    const jsb::ClassSpec spec{"WebSocket",
                              &s_webSocketClass,
                              &s_webSocketProto,
                              nullptr,
                              SE_CALLBACK(WebSocket_constructor),
                              jsb::entries(kFunctions),
                              jsb::entries(kProperties),
                              {},
                              SE_CALLBACK(WebSocket_finalize),
                              registerBindingClassType<WebSocket>,
                              false};
    jsb::registerClass(global, spec);
    // The constants belong on the constructor, which is fetched back from the global object and so
    // has to be registered first. If it is not found, the constants are left out and registration
    // still returns true.
    se::Value constructor;
    if (global->getProperty("WebSocket", &constructor) && constructor.isObject()) {
        for (const StateConstant& constant : kStateConstants) {
            constructor.toObject()->setProperty(constant.name, se::Value(static_cast<int32_t>(constant.state)));
        }
    }
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
