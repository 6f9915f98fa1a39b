#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace se {
namespace internal {

// Numbers, booleans, undefined and null read from and made into script values without calling
// into JavaScriptCore. Every call of the library's C interface takes the machine's lock, which
// costs about as much as a whole native call; an argument list of plain numbers then costs a
// lock per number. A 64-bit JavaScriptCore hands these values over in their encoded bit form, and
// these helpers read that form directly, but only after verifyValueEncoding has proved it on the
// running library (values made by the library decoded and compared, values we make compared with
// the library's). Until then, or when the proof fails, every helper answers "not handled" and the
// caller goes through the library. Main thread only.

// Runs the proof on a live context; the result holds for the rest of the process.
bool verifyValueEncoding(JSContextRef cx);
bool isValueEncodingVerified();

enum class ImmediateKind { NotImmediate, Undefined, Null, Boolean, Number };

// What v is when it needs no library call to read; NotImmediate for strings, objects and symbols,
// and always when the encoding is not verified. number and boolean receive the value read.
ImmediateKind readImmediate(JSValueRef v, double* number, bool* boolean);

// The encoded value, or null when the encoding is not verified.
JSValueRef makeNumberValue(double number);
JSValueRef makeBooleanValue(bool value);
JSValueRef makeUndefinedValue();
JSValueRef makeNullValue();

// An object value is its object (the library's JSValueToObject returns the same reference).
inline JSObjectRef objectOfValue(JSValueRef v)
{
    return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(v));
}

} // namespace internal
} // namespace se
