#include "scripting/script-engine/Internal.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ValueEncoding.h"

#include <cstring>

namespace se {
namespace internal {

namespace {

JSContextRef s_cx = nullptr;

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

// The library's own conversion, which reads a one-byte string as it is stored (reading the UTF-16
// units first copies it) but stops at a lone surrogate: true when it converted all length units.
bool convertWhole(JSStringRef jsStr, size_t length, std::string* ret)
{
    ret->resize(JSStringGetMaximumUTF8CStringSize(jsStr));
    const size_t written = JSStringGetUTF8CString(jsStr, &(*ret)[0], ret->size());
    ret->resize(written ? written - 1 : 0);
    // UTF-16 units the bytes stand for: one per sequence, two for a four-byte one.
    size_t units = 0;
    for (const char byte : *ret) {
        const auto b = static_cast<unsigned char>(byte);
        units += (b & 0xC0) != 0x80 ? (b >= 0xF0 ? 2 : 1) : 0;
    }
    return units == length;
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

} // namespace

void setScriptContext(JSContextRef cx)
{
    s_cx = cx;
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
    if (convertWhole(jsStr, length, ret)) {
        return;
    }
    ret->clear();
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

std::string quietText(JSContextRef cx, JSValueRef value)
{
    JSValueRef ignored = nullptr;
    JSStringRef jsStr = JSValueToStringCopy(cx, value, &ignored);
    std::string text;
    if (jsStr) {
        jsStringToStdString(cx, jsStr, &text);
        JSStringRelease(jsStr);
    }
    return text;
}

JSValueRef quietProperty(JSContextRef cx, JSObjectRef obj, const char* name)
{
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSValueRef ignored = nullptr;
    JSValueRef value = JSObjectGetProperty(cx, obj, jsName, &ignored);
    JSStringRelease(jsName);
    if (ignored || !value || JSValueIsUndefined(cx, value)) {
        return nullptr;
    }
    return value;
}

JSObjectRef objectProperty(JSContextRef cx, JSObjectRef object, const char* name)
{
    if (!object) {
        return nullptr;
    }
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(cx, object, key, &exception);
    JSStringRelease(key);
    return !exception && value && JSValueIsObject(cx, value) ? JSValueToObject(cx, value, nullptr) : nullptr;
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
    // Taken at start: a game's own Object never defines the engine's properties.
    JSObjectRef defineProperty = builtins::getObject(builtins::Builtin::ObjectDefineProperty);
    if (!defineProperty) {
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
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    const JSValueRef args[] = {obj->_getJSObject(), JSValueMakeString(s_cx, key), descriptor->_getJSObject()};
    JSStringRelease(key);
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(s_cx, defineProperty, nullptr, 3, args, &exception);
    if (exception) {
        reportException(exception);
    }
    return true;
}

} // namespace internal
} // namespace se
