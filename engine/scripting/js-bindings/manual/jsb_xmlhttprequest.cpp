/*
 * Exposes the native XMLHttpRequest to scripts as a class, with traffic in both directions. Calls
 * and property reads from a script reach a bound callback, which resolves `this` through
 * nativeRequest, converts the arguments and writes its result into the state's rval. Events go the
 * other way: the constructor fills the native handler slots with closures, and fireHandler finds
 * the script object mapped to the request and calls the property of that name. The same path
 * starts and ends the work in flight, so load start and load end must both pass through it. A
 * callback returns false for a failed call and true otherwise, even when `this` has no request and
 * nothing was done.
 */
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

#include "core/base/Data.h"
#include "core/base/Log.h"
#include "network/XMLHttpRequest.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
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

#include <cstdio>
#include <new>
#include <string>

namespace {

using jsb::Site;

// Registration passes the address of this pointer to jsb::registerClass. It has to be set before a
// callback runs, because nativeRequest tests `this` against it.
se::Class* s_xmlHttpRequestClass = nullptr;

// The native request of a call's `this`, or null (a prototype or a foreign object).
XMLHttpRequest* nativeRequest(se::State& s)
{
    // The native pointer comes without a type, so the class test must precede the cast: `open`
    // borrowed onto an object of another class would otherwise treat that object's native as a
    // request. Callers answer null by returning true with no result set, so the script sees no
    // error.
    se::Object* thisObject = s.thisObject();
    if (!thisObject || !thisObject->isInstanceOf(s_xmlHttpRequestClass)) {
        return nullptr;
    }
    return static_cast<XMLHttpRequest*>(s.nativeThisObject());
}


// Calls the handler stored in the script object's property name, when that holds an object.
void callHandler(se::Object* target, const char* name)
{
    // The property is looked up anew for each event, so a script may assign, replace or clear a
    // handler between two events of one request. A slot holding undefined or null is passed over
    // quietly.
    se::ScriptEngine::getInstance()->clearException();
    se::Value handler;
    if (target->getProperty(name, &handler) && handler.isObject()) {
        handler.toObject()->call(se::EmptyValueArray, target);
    }
}

// Where a handler slot stands in the request's work: its load start begins it, its load end ends it.
enum class Work { None, Begins, Ends };

// The slot is a pointer to member, which lets one loop fill every native callback and one function
// serve them all. The name is the script property read when that callback fires.
struct HandlerSlot {
    std::function<void()> XMLHttpRequest::*slot;
    const char* name;
    Work work;
};

// A new event needs only a row here. Work must stay paired: one row begins it and one ends it, and
// a second Begins or Ends would unbalance the calls to beginWork and endWork. The order of the
// rows has no effect.
const HandlerSlot kHandlerSlots[] = {
    {&XMLHttpRequest::onloadstart, "onloadstart", Work::Begins},
    {&XMLHttpRequest::onload, "onload", Work::None},
    {&XMLHttpRequest::onloadend, "onloadend", Work::Ends},
    {&XMLHttpRequest::onreadystatechange, "onreadystatechange", Work::None},
    {&XMLHttpRequest::onabort, "onabort", Work::None},
    {&XMLHttpRequest::onerror, "onerror", Work::None},
    {&XMLHttpRequest::ontimeout, "ontimeout", Work::None},
};

// A request whose game asked for a restart calls no script; once the reset discarded it, its load
// end gives back the reference that the reset took, and before, its work ends as any other's.
void fireHandler(XMLHttpRequest* request, const HandlerSlot& slot)
{
    // This test comes before the script object is looked up, so the path touches no script value.
    // Of the seven slots only onloadend acts here: onload, for example, returns at once, while
    // onloadend either releases the request or ends its work, never both.
    if (request->isLeftByItsGame()) {
        if (slot.work == Work::Ends && request->isDiscardedByReset()) {
            std::printf("XMLHttpRequest (%p) onloadend after restart ScriptEngine.\n", static_cast<void*>(request));
            request->release();
        } else if (slot.work == Work::Ends) {
            jsb::endWork(request);
        }
        return;
    }
    // With no script object mapped to the request there is nobody to tell, so the event is dropped
    // before any work is begun or ended.
    se::Object* target = native_conversion::findMappedObject(request);
    if (!target) {
        return;
    }
    // Work begins before the handler runs, so the script object is already kept if onloadstart
    // drops the script's own last reference to it.
    if (slot.work == Work::Begins) {
        jsb::beginWork(request);
    }
    callHandler(target, slot.name);
    // Ending the work comes last, after onloadend has run, since the object need not be kept from
    // then on. Do not use the request or the target below this call.
    if (slot.work == Work::Ends) {
        jsb::endWork(request);
    }
}

void installHandlers(XMLHttpRequest* request)
{
    for (const HandlerSlot& slot : kHandlerSlots) {
        // The closure holds the slot by reference, which is sound because the table is a constant
        // with static lifetime; a local copy of the row would dangle. The request is held as a
        // plain pointer: the closure is stored in the request itself, so a counted reference there
        // would keep the request alive through its own member.
        request->*slot.slot = [request, &slot] { fireHandler(request, slot); };
    }
}

// A read of the native request of `this`; nothing on a prototype or a foreign object.
template <typename Read>
bool readProperty(se::State& s, Read read)
{
    // The reader writes straight into the call's result. When `this` has no request the reader is
    // not run and the result stays unset.
    if (XMLHttpRequest* request = nativeRequest(s)) {
        read(request, &s.rval());
    }
    return true;
}

bool XMLHttpRequest_constructor(se::State& s)
{
    // The nothrow form turns a failed allocation into null instead of an exception, and the
    // constructor then returns false. The handlers are installed before binding, so a bound
    // request already has every slot filled.
    auto* request = new (std::nothrow) XMLHttpRequest();
    if (request) {
        installHandlers(request);
    }
    jsb::bindConstructed(s, request);
    return request != nullptr;
}
SE_BIND_CONSTRUCTOR(XMLHttpRequest_constructor, s_xmlHttpRequestClass)

bool XMLHttpRequest_finalize(se::State& s)
{
    // Gives back the script side's reference instead of deleting the request, because native code
    // may still hold references of its own.
    auto* request = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    std::printf("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(request));
    jsb::releaseScriptReference(request);
    return true;
}
SE_BIND_FINALIZER(XMLHttpRequest_finalize)

// The two leading string arguments of open and setRequestHeader.
bool twoStringArguments(se::State& s, const Site& site, std::string* first, std::string* second)
{
    // Arguments past the second are ignored: open("GET", url, false) passes three and uses the
    // first two. On a false return `first` may already be filled, so callers must not use either
    // string then.
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting >=2\n", static_cast<int>(args.size()));
        return false;
    }
    if (!seval_to_std_string(args[0], first) || !seval_to_std_string(args[1], second)) {
        return jsb::reportArgumentError(site);
    }
    return true;
}

bool XMLHttpRequest_open(se::State& s)
{
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    std::string method;
    std::string url;
    // The site is built here and not in the helper, so that a report names this function and line.
    if (!twoStringArguments(s, {"XMLHttpRequest_open", __FILE__, __LINE__}, &method, &url)) {
        return false;
    }
    s.rval().setBoolean(request->open(method, url));
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_open)

bool XMLHttpRequest_abort(se::State& s)
{
    if (XMLHttpRequest* request = nativeRequest(s)) {
        request->abort();
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_abort)

// The bytes of a typed array's view or of an array buffer, sent as the body.
bool sendBinary(XMLHttpRequest* request, se::Object* body)
{
    // Bytes and length are set by whichever getter matches the object's kind. Other objects, a
    // plain {} for instance, are refused and not turned into text.
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (body->isTypedArray()) {
        if (!body->getTypedArrayData(&bytes, &length)) {
            QF_SCRIPT_ERROR("Failed to get data of TypedArray!\n");
            return false;
        }
    } else if (body->isArrayBuffer()) {
        if (!body->getArrayBufferData(&bytes, &length)) {
            QF_SCRIPT_ERROR("Failed to get data of ArrayBufferObject!\n");
            return false;
        }
    } else {
        QF_SCRIPT_ERROR("args[0] isn't a typed array or an array buffer\n");
        return false;
    }
    // The pointer refers to memory of the script's buffer, so the bytes are copied into a Data
    // before they are handed to the request.
    qf::Data data;
    data.copy(bytes, static_cast<ssize_t>(length));
    request->sendBytes(data);
    return true;
}

bool XMLHttpRequest_send(se::State& s)
{
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    const se::ValueArray& args = s.args();
    // A missing body, null and undefined all send the request without one. This test must stay
    // ahead of the read of args[0] below, which needs a non-empty list.
    if (args.empty() || args[0].isNullOrUndefined()) {
        request->sendRequest();
        return true;
    }
    const se::Value& body = args[0];
    if (body.isString()) {
        request->sendText(body.toString());
        return true;
    }
    if (body.isObject()) {
        return sendBinary(request, body.toObject());
    }
    // Numbers and booleans are not converted to text: send(42) logs "args[0] type: number isn't
    // supported!" and returns false, with nothing sent.
    const char* kind = body.isNumber() ? "number" : body.isBoolean() ? "boolean" : "UNKNOWN";
    QF_SCRIPT_ERROR("args[0] type: %s isn't supported!\n", kind);
    return false;
}
SE_BIND_FUNCTION(XMLHttpRequest_send)

bool XMLHttpRequest_setRequestHeader(se::State& s)
{
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    std::string name;
    std::string value;
    if (!twoStringArguments(s, {"XMLHttpRequest_setRequestHeader", __FILE__, __LINE__}, &name, &value)) {
        return false;
    }
    request->setRequestHeader(name, value);
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_setRequestHeader)

bool XMLHttpRequest_getAllResponseHeaders(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) {
        out->setString(request->getAllResponseHeaders());
    });
}
SE_BIND_FUNCTION(XMLHttpRequest_getAllResponseHeaders)

bool XMLHttpRequest_getResonpseHeader(se::State& s)
{
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        // The count is a literal 0 because only an empty argument list gets here.
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting > 0\n", 0);
        return false;
    }
    std::string name;
    if (!seval_to_std_string(args[0], &name)) {
        return jsb::reportArgumentError({"XMLHttpRequest_getResonpseHeader", __FILE__, __LINE__});
    }
    s.rval().setString(request->getResponseHeader(name));
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_getResonpseHeader)

bool XMLHttpRequest_overrideMimeType(se::State& s)
{
    if (nativeRequest(s)) {
        std::printf("XMLHttpRequest.overrideMimeType isn't implemented on JSB!");
        // The message has no newline, so without the flush it could sit in the output buffer.
        std::fflush(stdout);
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_overrideMimeType)

bool XMLHttpRequest_getReadyState(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) { out->setInt32(request->getReadyState()); });
}
SE_BIND_FUNCTION(XMLHttpRequest_getReadyState)

bool XMLHttpRequest_getStatus(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) { out->setInt32(request->getStatus()); });
}
SE_BIND_FUNCTION(XMLHttpRequest_getStatus)

bool XMLHttpRequest_getStatusText(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) { out->setString(request->getStatusText()); });
}
SE_BIND_FUNCTION(XMLHttpRequest_getStatusText)

bool XMLHttpRequest_getResponseText(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) { out->setString(request->getResponseText()); });
}
SE_BIND_FUNCTION(XMLHttpRequest_getResponseText)

bool XMLHttpRequest_getResponseXML(se::State& s)
{
    // A real request answers null whatever the response holds; no XML is parsed.
    if (nativeRequest(s)) {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_getResponseXML)

// Each read makes a new object: an array buffer with a copy of the bytes, or the parsed JSON.
bool XMLHttpRequest_getResponse(se::State& s)
{
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    const XMLHttpRequest::ResponseType type = request->getResponseType();
    // Text is handed out in any state, so a script can read what has arrived so far. The other
    // types wait for DONE.
    if (type == XMLHttpRequest::ResponseType::STRING) {
        s.rval().setString(request->getResponseText());
        return true;
    }
    // Null is set first, so that both the early return below and a failed creation, such as a body
    // that isn't valid JSON, leave null as the result.
    s.rval().setNull();
    if (request->getReadyState() != XMLHttpRequest::DONE) {
        return true;
    }
    const qf::Data& data = request->getResponseData();
    // STRING has returned above, so whatever isn't ARRAY_BUFFER is parsed as JSON. A further
    // response type would need its own branch here.
    const se::HandleObject response(
        type == XMLHttpRequest::ResponseType::ARRAY_BUFFER
            ? se::Object::createArrayBufferObject(data.getBytes(), static_cast<size_t>(data.getSize()))
            : se::Object::createJSONObject(request->getResponseText()));
    if (!response.isEmpty()) {
        s.rval().setObject(response.get());
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_getResponse)

bool XMLHttpRequest_getTimeout(se::State& s)
{
    return readProperty(s, [](XMLHttpRequest* request, se::Value* out) {
        // Passed as a double, which holds whole milliseconds exactly up to 2^53.
        out->setNumber(static_cast<double>(request->getTimeout()));
    });
}
SE_BIND_FUNCTION(XMLHttpRequest_getTimeout)

bool XMLHttpRequest_setTimeout(se::State& s)
{
    const Site site{"XMLHttpRequest_setTimeout", __FILE__, __LINE__};
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    unsigned long milliseconds = 0;
    // The emptiness test guards the reads of args[0] after it. The isNumber test refuses a string
    // such as "1000" before any conversion is tried.
    if (s.args().empty() || !s.args()[0].isNumber() || !seval_to_ulong(s.args()[0], &milliseconds)) {
        return jsb::reportConversionFailure(site, "args[0] isn't a number");
    }
    // This is only a notice: 49 prints it and is still set as the timeout, 50 is set without it.
    if (milliseconds < 50) {
        std::printf("The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!",
                    milliseconds);
        std::fflush(stdout);
    }
    request->setTimeout(milliseconds);
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_setTimeout)

// The response types by script name, with their codes.
struct ResponseTypeName {
    const char* name;
    XMLHttpRequest::ResponseType type;
};

// Read in both directions: the getter searches by code and the setter by name. Each code and each
// name must appear once.
const ResponseTypeName kResponseTypes[] = {
    {"text", XMLHttpRequest::ResponseType::STRING},
    {"arraybuffer", XMLHttpRequest::ResponseType::ARRAY_BUFFER},
    {"json", XMLHttpRequest::ResponseType::JSON},
};

bool XMLHttpRequest_getResponseType(se::State& s)
{
    if (XMLHttpRequest* request = nativeRequest(s)) {
        for (const ResponseTypeName& entry : kResponseTypes) {
            // The loop runs on after a match, which is harmless while each code has one row. A
            // type without a row would leave the result unset.
            if (entry.type == request->getResponseType()) {
                s.rval().setString(entry.name);
            }
        }
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_getResponseType)

bool XMLHttpRequest_setResponseType(se::State& s)
{
    const Site site{"XMLHttpRequest_setResponseType", __FILE__, __LINE__};
    XMLHttpRequest* request = nativeRequest(s);
    if (!request) {
        return true;
    }
    std::string name;
    if (!s.args().empty() && !seval_to_std_string(s.args()[0], &name)) {
        return jsb::reportArgumentError(site);
    }
    for (const ResponseTypeName& entry : kResponseTypes) {
        // The comparison is exact and case-sensitive: "json" is accepted, "JSON" is not. An
        // unknown name such as "blob" reaches the report below and leaves the request's type as it
        // was.
        if (name == entry.name) {
            request->setResponseType(entry.type);
            return true;
        }
    }
    // The message is a named local so that the pointer from c_str() stays valid during the report.
    const std::string message = "The response type (" + name + ") isn't supported!";
    return jsb::reportConversionFailure(site, message.c_str());
}
SE_BIND_FUNCTION(XMLHttpRequest_setResponseType)

bool XMLHttpRequest_getWithCredentials(se::State& s)
{
    // Reading the property prints the notice and leaves the result unset.
    if (nativeRequest(s)) {
        std::printf("XMLHttpRequest.withCredentials isn't implemented on JSB!");
        std::fflush(stdout);
    }
    return true;
}
SE_BIND_FUNCTION(XMLHttpRequest_getWithCredentials)

const jsb::FunctionEntry kFunctions[] = {
    {"open", SE_CALLBACK(XMLHttpRequest_open)},
    {"abort", SE_CALLBACK(XMLHttpRequest_abort)},
    {"send", SE_CALLBACK(XMLHttpRequest_send)},
    {"setRequestHeader", SE_CALLBACK(XMLHttpRequest_setRequestHeader)},
    {"getAllResponseHeaders", SE_CALLBACK(XMLHttpRequest_getAllResponseHeaders)},
    {"getResponseHeader", SE_CALLBACK(XMLHttpRequest_getResonpseHeader)},
    {"overrideMimeType", SE_CALLBACK(XMLHttpRequest_overrideMimeType)},
};

// The entries are name, getter and setter, with nullptr where there is no setter. The "on..."
// handlers are absent on purpose of design: they are ordinary properties of the script object,
// which callHandler reads by name.
const jsb::PropertyEntry kProperties[] = {
    {"readyState", SE_CALLBACK(XMLHttpRequest_getReadyState), nullptr},
    {"status", SE_CALLBACK(XMLHttpRequest_getStatus), nullptr},
    {"statusText", SE_CALLBACK(XMLHttpRequest_getStatusText), nullptr},
    {"responseText", SE_CALLBACK(XMLHttpRequest_getResponseText), nullptr},
    {"responseXML", SE_CALLBACK(XMLHttpRequest_getResponseXML), nullptr},
    {"response", SE_CALLBACK(XMLHttpRequest_getResponse), nullptr},
    {"timeout", SE_CALLBACK(XMLHttpRequest_getTimeout), SE_CALLBACK(XMLHttpRequest_setTimeout)},
    {"responseType", SE_CALLBACK(XMLHttpRequest_getResponseType), SE_CALLBACK(XMLHttpRequest_setResponseType)},
    {"withCredentials", SE_CALLBACK(XMLHttpRequest_getWithCredentials), nullptr},
};

se::Object* s_xmlHttpRequestProto = nullptr;

} // namespace

bool register_all_xmlhttprequest(se::Object* global)
{
    // The fields are filled by position, so their order must match jsb::ClassSpec. The class and
    // prototype pointers go in by address, and the finalizer pairs with the constructor to give
    // back the reference of each bound request.
    const jsb::ClassSpec spec{"XMLHttpRequest",
                              &s_xmlHttpRequestClass,
                              &s_xmlHttpRequestProto,
                              nullptr,
                              SE_CALLBACK(XMLHttpRequest_constructor),
                              jsb::entries(kFunctions),
                              jsb::entries(kProperties),
                              {},
                              SE_CALLBACK(XMLHttpRequest_finalize),
                              registerBindingClassType<XMLHttpRequest>,
                              false};
    return jsb::registerClass(global, spec);
}
