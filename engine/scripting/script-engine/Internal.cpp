#include "scripting/script-engine/Internal.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HolderIndex.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ValueEncoding.h"

#include <cstring>
#include <new>

namespace se {
namespace internal {

namespace {

const char* const kHolderPropertyName = "__qf_private_data";

struct PrivateDataHolder {
    void* data;
    JSObjectFinalizeCallback finalizeCb;
    // The object the holder was hung on, whose holder-index entry names this record.
    JSObjectRef owner;
};

JSContextRef s_cx = nullptr;
Class* s_holderClass = nullptr;
// The holder property's name as a script string, kept while the holder class is: the machine turns
// it into a property name once, where a read by a C string name converts the name every time.
JSValueRef s_holderKey = nullptr;

// A script string from UTF-8 text. The library's own conversion stops at the first NUL, so text
// holding NUL characters is converted with its length; text that is not UTF-8 gives "" either way.
JSStringRef makeScriptString(const std::string& text)
{
    if (text.find('\0') == std::string::npos) {
        return JSStringCreateWithUTF8CString(text.c_str());
    }
    std::u16string wide(text.size(), u'\0');
    const auto* source = reinterpret_cast<const qf::UTF8*>(text.data());
    auto* const begin = reinterpret_cast<qf::UTF16*>(&wide[0]);
    qf::UTF16* target = begin;
    const qf::ConversionResult result =
        qf::ConvertUTF8toUTF16(&source, source + text.size(), &target, begin + wide.size(), qf::strictConversion);
    const size_t length = result == qf::conversionOK ? static_cast<size_t>(target - begin) : 0;
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(wide.data()), length);
}

// One character's UTF-8 bytes appended to text.
void appendUtf8(char32_t character, std::string* text)
{
    if (character < 0x80) {
        text->push_back(static_cast<char>(character));
        return;
    }
    const qf::UTF32* source = &character;
    qf::UTF8 bytes[4];
    qf::UTF8* target = bytes;
    qf::ConvertUTF32toUTF8(&source, source + 1, &target, bytes + sizeof(bytes), qf::strictConversion);
    text->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(target - bytes));
}

// Interned once for the life of the process: it is read on every call whose `this` has no slot.
JSStringRef holderPropertyName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString(kHolderPropertyName);
    return name;
}

// Read straight away rather than tested first: a test has no way to report a throwing trap.
JSObjectRef holderOf(JSContextRef cx, JSObjectRef obj)
{
    JSValueRef exception = nullptr;
    JSValueRef holder = s_holderKey ? JSObjectGetPropertyForKey(cx, obj, s_holderKey, &exception)
                                    : JSObjectGetProperty(cx, obj, holderPropertyName(), &exception);
    if (exception) {
        reportException(exception);
        return nullptr;
    }
    if (!holder || !JSValueIsObject(cx, holder)) {
        return nullptr;
    }
    return JSValueToObject(cx, holder, nullptr);
}

// Only objects of the holder class carry a PrivateDataHolder record.
PrivateDataHolder* recordOf(JSContextRef cx, JSObjectRef holder)
{
    if (!s_holderClass || !JSValueIsObjectOfClass(cx, holder, s_holderClass->_getJSClass())) {
        return nullptr;
    }
    return static_cast<PrivateDataHolder*>(JSObjectGetPrivate(holder));
}

} // namespace

void setScriptContext(JSContextRef cx)
{
    s_cx = cx;
}

void setPrivateDataHolderClass(Class* cls)
{
    if (s_holderKey && s_cx) {
        JSValueUnprotect(s_cx, s_holderKey);
    }
    holderIndex::clear(s_cx);
    s_holderKey = nullptr;
    s_holderClass = cls;
    if (cls && s_cx) {
        s_holderKey = JSValueMakeString(s_cx, holderPropertyName());
        JSValueProtect(s_cx, s_holderKey);
    }
}

namespace {

// The wrapper for a script object: the one mapped to its native pointer, else a new plain one.
// One reference for the caller.
Object* wrapperOf(JSContextRef cx, JSObjectRef obj)
{
    if (void* nativePtr = getPrivateDataOfObject(cx, obj)) {
        auto it = NativePtrToObjectMap::find(nativePtr);
        if (it != NativePtrToObjectMap::end()) {
            it->second->incRef();
            return it->second;
        }
    }
    return Object::_createJSObject(nullptr, obj);
}

// Numbers, booleans, undefined and null without a library call; false for anything else.
bool readImmediateValue(JSValueRef jsval, Value* data)
{
    double number = 0;
    bool boolean = false;
    switch (readImmediate(jsval, &number, &boolean)) {
    case ImmediateKind::Number:
        data->setNumber(number);
        return true;
    case ImmediateKind::Boolean:
        data->setBoolean(boolean);
        return true;
    case ImmediateKind::Undefined:
        data->setUndefined();
        return true;
    case ImmediateKind::Null:
        data->setNull();
        return true;
    case ImmediateKind::NotImmediate:
        break;
    }
    return false;
}

} // namespace

void jsToSeValue(JSContextRef cx, JSValueRef jsval, Value* data)
{
    if (readImmediateValue(jsval, data)) {
        return;
    }
    switch (JSValueGetType(cx, jsval)) {
    case kJSTypeNull:
        data->setNull();
        break;
    case kJSTypeUndefined:
        data->setUndefined();
        break;
    case kJSTypeNumber: {
        JSValueRef exception = nullptr;
        const double number = JSValueToNumber(cx, jsval, &exception);
        if (exception) {
            reportException(exception);
        } else {
            data->setNumber(number);
        }
        break;
    }
    case kJSTypeBoolean:
        data->setBoolean(JSValueToBoolean(cx, jsval));
        break;
    case kJSTypeString: {
        JSValueRef exception = nullptr;
        JSStringRef jsStr = JSValueToStringCopy(cx, jsval, &exception);
        if (!jsStr) {
            reportException(exception);
            break;
        }
        std::string text;
        jsStringToStdString(cx, jsStr, &text);
        JSStringRelease(jsStr);
        data->setString(text);
        break;
    }
    default: {
        // An object; or a symbol or a BigInt, which Value has no kind for: their wrapper object
        // stands for them, so that they convert as script converts them (a symbol's text throws)
        // instead of passing for undefined.
        JSValueRef exception = nullptr;
        JSObjectRef obj = JSValueToObject(cx, jsval, &exception);
        if (!obj) {
            reportException(exception);
            break;
        }
        Object* wrapper = wrapperOf(cx, obj);
        data->setObject(wrapper, true);
        wrapper->decRef();
        break;
    }
    }
}

void jsToSeArgs(JSContextRef cx, unsigned short argc, const JSValueRef* argv, ValueArray* outArr)
{
    outArr->reserve(outArr->size() + argc);
    for (unsigned short i = 0; i < argc; ++i) {
        Value& v = outArr->emplace_back();
        if (readImmediateValue(argv[i], &v)) {
            continue;
        }
        // The call's own arguments stay reachable until it returns: no root is needed for them.
        if (JSValueIsObject(cx, argv[i])) {
            Object* wrapper = wrapperOf(cx, objectOfValue(argv[i]));
            v.setObjectHeldByCall(wrapper);
            wrapper->decRef();
            continue;
        }
        jsToSeValue(cx, argv[i], &v);
    }
}

void seToJsValue(JSContextRef cx, const Value& v, JSValueRef* outJsVal)
{
    if (isValueEncodingVerified()) {
        switch (v.getType()) {
        case Value::Type::Undefined:
            *outJsVal = makeUndefinedValue();
            return;
        case Value::Type::Null:
            *outJsVal = makeNullValue();
            return;
        case Value::Type::Number:
            *outJsVal = makeNumberValue(v.toNumber());
            return;
        case Value::Type::Boolean:
            *outJsVal = makeBooleanValue(v.toBoolean());
            return;
        default:
            break;
        }
    }
    switch (v.getType()) {
    case Value::Type::Null:
        *outJsVal = JSValueMakeNull(cx);
        break;
    case Value::Type::Number:
        *outJsVal = JSValueMakeNumber(cx, v.toNumber());
        break;
    case Value::Type::Boolean:
        *outJsVal = JSValueMakeBoolean(cx, v.toBoolean());
        break;
    case Value::Type::String: {
        JSStringRef jsStr = makeScriptString(v.toString());
        *outJsVal = JSValueMakeString(cx, jsStr);
        JSStringRelease(jsStr);
        break;
    }
    case Value::Type::Object:
        *outJsVal = v.toObject()->_getJSObject();
        break;
    default:
        *outJsVal = JSValueMakeUndefined(cx);
        break;
    }
}

JsArgs::JsArgs(JSContextRef cx, const ValueArray& args)
    : _cx(cx), _count(args.size()), _inline{}, _heap(nullptr)
{
    JSValueRef* out = _inline;
    if (_count > kInlineArgs) {
        _heap = new JSValueRef[_count];
        out = _heap;
    }
    for (size_t i = 0; i < _count; ++i) {
        seToJsValue(cx, args[i], &out[i]);
        if (_heap) {
            JSValueProtect(cx, out[i]);
        }
    }
}

JsArgs::~JsArgs()
{
    if (!_heap) {
        return;
    }
    for (size_t i = 0; i < _count; ++i) {
        JSValueUnprotect(_cx, _heap[i]);
    }
    delete[] _heap;
}

JSValueRef takePendingException(JSContextRef cx)
{
    // Every call with an exception parameter hands over and clears what is pending; converting a
    // number runs no script of its own.
    JSValueRef exception = nullptr;
    JSValueToNumber(cx, JSValueMakeNumber(cx, 0), &exception);
    return exception;
}

bool reportPendingException(JSContextRef cx)
{
    JSValueRef exception = takePendingException(cx);
    if (!exception) {
        return false;
    }
    reportException(exception);
    return true;
}

void forceConvertJsValueToStdString(JSContextRef cx, JSValueRef jsval, std::string* ret)
{
    ret->clear();
    JSValueRef exception = nullptr;
    JSStringRef jsStr = JSValueToStringCopy(cx, jsval, &exception);
    if (exception) {
        reportException(exception);
    }
    if (jsStr) {
        jsStringToStdString(cx, jsStr, ret);
        JSStringRelease(jsStr);
    }
}

// Script strings are UTF-16 that may hold a lone surrogate, which UTF-8 cannot carry (the
// library's own conversion stops there): it becomes U+FFFD and the text after it is kept.
void jsStringToStdString(JSContextRef, JSStringRef jsStr, std::string* ret)
{
    ret->clear();
    if (!jsStr) {
        return;
    }
    const size_t length = JSStringGetLength(jsStr);
    const JSChar* units = JSStringGetCharactersPtr(jsStr);
    // Three bytes per UTF-16 unit covers every UTF-8 sequence (a pair's four bytes take two units).
    ret->reserve(length * 3);
    const auto isLowSurrogate = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    for (size_t i = 0; i < length; ++i) {
        char32_t character = units[i];
        const bool isHighSurrogate = character >= 0xD800 && character <= 0xDBFF;
        if (isHighSurrogate && i + 1 < length && isLowSurrogate(units[i + 1])) {
            character = 0x10000 + ((character - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (isHighSurrogate || isLowSurrogate(character)) {
            character = 0xFFFD;
        }
        appendUtf8(character, ret);
    }
}

JSObjectRef privateDataHolderOf(JSContextRef cx, JSObjectRef obj)
{
    JSObjectRef holder = holderOf(cx, obj);
    return holder && s_holderClass && JSValueIsObjectOfClass(cx, holder, s_holderClass->_getJSClass()) ? holder
                                                                                                       : nullptr;
}

void* privateDataOfHolder(JSContextRef cx, JSObjectRef obj)
{
    // A class's constructor, the `this` of every static function, has a private slot of its own, so
    // never a holder: the costly read of the holder property is spared.
    if (Class::isConstructor(obj)) {
        return nullptr;
    }
    if (auto* indexed = static_cast<PrivateDataHolder*>(holderIndex::find(cx, obj))) {
        return indexed->data;
    }
    JSObjectRef holder = holderOf(cx, obj);
    if (!holder) {
        // A class prototype is a plain object: it is known by itself, not by data it carries.
        return Class::isPrototype(obj) ? kPrototypeMarker : nullptr;
    }
    PrivateDataHolder* record = recordOf(cx, holder);
    return record ? record->data : nullptr;
}

bool setPrivateDataOfObject(JSObjectRef obj, void* data, JSObjectFinalizeCallback finalizeCb)
{
    if (JSObjectSetPrivate(obj, data)) {
        return true;
    }
    // No private slot (an object made by a plain script constructor): hang a holder object on it.
    if (!s_holderClass || !s_cx) {
        qf::log("ERROR: no private data holder class, the script engine is not running");
        return false;
    }
    Object* holder = Object::createObjectWithClass(s_holderClass);
    if (!holder) {
        return false;
    }
    holder->root();
    bool tied = false;
    auto* record = new (std::nothrow) PrivateDataHolder{data, finalizeCb, obj};
    if (record) {
        JSObjectSetPrivate(holder->_getJSObject(), record);
        JSValueRef exception = nullptr;
        JSObjectSetProperty(s_cx, obj, holderPropertyName(), holder->_getJSObject(),
                            kJSPropertyAttributeDontEnum, &exception);
        tied = !exception;
        if (tied) {
            holderIndex::remember(s_cx, obj, record);
        } else {
            // The object refused the holder (a Proxy whose trap throws): the holder, once collected,
            // still hands the data to the class finalizer, so nothing made for the object leaks.
            reportException(exception);
        }
    }
    holder->unroot();
    holder->decRef();
    return tied;
}

void clearPrivateDataOfObject(JSObjectRef obj)
{
    if (JSObjectGetPrivate(obj)) {
        JSObjectSetPrivate(obj, nullptr);
        return;
    }
    JSObjectRef holder = holderOf(s_cx, obj);
    if (!holder) {
        return;
    }
    PrivateDataHolder* record = recordOf(s_cx, holder);
    if (!record) {
        return;
    }
    holderIndex::forget(s_cx, record->owner, record);
    delete record;
    JSObjectSetPrivate(holder, nullptr);
    JSValueRef exception = nullptr;
    JSObjectDeleteProperty(s_cx, obj, holderPropertyName(), &exception);
    if (exception) {
        reportException(exception);
    }
}

void privateDataHolderFinalize(JSObjectRef holder)
{
    auto* record = static_cast<PrivateDataHolder*>(JSObjectGetPrivate(holder));
    if (!record) {
        return;
    }
    // The class finalizer then finds the native pointer on the holder as on any instance.
    JSObjectSetPrivate(holder, record->data);
    if (record->finalizeCb) {
        record->finalizeCb(holder);
    }
    holderIndex::forget(s_cx, record->owner, record);
    delete record;
}

void reportException(JSValueRef exception)
{
    ScriptEngine::getInstance()->_clearException(exception);
}

bool setFunctionProperty(JSObjectRef target, const char* key, JSObjectCallAsFunctionCallback callback, bool named)
{
    JSStringRef keyStr = JSStringCreateWithUTF8CString(key);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(s_cx, named ? keyStr : nullptr, callback);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(s_cx, target, keyStr, function, kJSPropertyAttributeNone, &exception);
    JSStringRelease(keyStr);
    if (exception) {
        reportException(exception);
        return false;
    }
    return true;
}

bool defineAccessorProperty(Object* obj, const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter)
{
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    Value objectCtor;
    if (!global || !global->getProperty("Object", &objectCtor) || !objectCtor.isObject()) {
        qf::log("ERROR: couldn't find Object");
        return false;
    }
    Value defineProperty;
    if (!objectCtor.toObject()->getProperty("defineProperty", &defineProperty)
        || !defineProperty.isObject()) {
        qf::log("ERROR: couldn't find Object.defineProperty");
        return false;
    }
    HandleObject descriptor(Object::createPlainObject());
    if (descriptor.isEmpty()) {
        return false;
    }
    if (getter) {
        setFunctionProperty(descriptor->_getJSObject(), "get", getter, false);
    }
    if (setter) {
        setFunctionProperty(descriptor->_getJSObject(), "set", setter, false);
    }
    ValueArray args;
    args.reserve(3);
    args.emplace_back(obj);
    args.emplace_back(name);
    args.emplace_back(descriptor.get());
    defineProperty.toObject()->call(args, nullptr);
    return true;
}

} // namespace internal
} // namespace se
