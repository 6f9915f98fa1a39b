/*
 * Reads and builds script values from their 64 bits, once a trial on a live context has shown
 * which of two known layouts the library uses. verifyValueEncoding() tries each layout through
 * provesLayout() and records the one that passes; the readers and makers at the end consult that
 * record first and decline while there is none. decode() and encode() are inverse steps shared by
 * the proof and the helpers, so what is proved is the very code that runs later.
 */
#include "scripting/script-engine/ValueEncoding.h"

#include "core/base/Log.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace se {
namespace internal {

namespace {

// The two layouts 64-bit JavaScriptCore has used: a number is either a 32-bit integer under the
// number tag, or a double shifted by the offset; the other immediates are small fixed words.
struct Layout {
    // All of these bits set means an integer in the low 32 bits, some of them a double, none of
    // them no number.
    uint64_t numberTag;
    // Added to a double's bits as an integer, so that each encoded double has at least one tag bit
    // but not all of them.
    uint64_t doubleOffset;
};

constexpr Layout kLayouts[] = {
    {0xfffe000000000000ull, 1ull << 49},
    {0xffff000000000000ull, 1ull << 48},
};
// This bit is set in all four constants below and clear in a cell's address, which is how isCell()
// tells them apart.
constexpr uint64_t kOtherTag = 0x2;
constexpr uint64_t kFalse = 0x6;
constexpr uint64_t kTrue = 0x7;
constexpr uint64_t kUndefined = 0xa;
constexpr uint64_t kNull = 0x2;

// Goes from false to true once and never back; s_layout means something only after that.
bool s_verified = false;
Layout s_layout = kLayouts[0];

uint64_t bitsOf(JSValueRef v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

JSValueRef valueOf(uint64_t bits)
{
    JSValueRef v = nullptr;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double doubleOf(uint64_t bits)
{
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t bitsOfDouble(double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// In the first layout 0xfffe000000000005 is the integer 5, and 0x3ff2000000000000 less the offset
// is 0x3ff0000000000000, the double 1.0. When it returns false, number is left untouched.
bool decode(const Layout& layout, uint64_t bits, double* number)
{
    if ((bits & layout.numberTag) == layout.numberTag) {
        *number = static_cast<int32_t>(static_cast<uint32_t>(bits));
        return true;
    }
    if (bits & layout.numberTag) {
        *number = doubleOf(bits - layout.doubleOffset);
        return true;
    }
    return false;
}

// As the library encodes a number: integral values that fit 32 bits (but not -0) as integers,
// everything else as a double, NaN in its one canonical form.
uint64_t encode(const Layout& layout, double number)
{
    // Keeps the cast below defined; NaN fails both comparisons and goes on to the double form.
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
        const auto asInt = static_cast<int32_t>(number);
        // 2.5 becomes 2 and differs, so it stays a double. -0.0 becomes 0 and compares equal, so
        // only its sign bit keeps it from losing the sign.
        if (static_cast<double>(asInt) == number && !(asInt == 0 && std::signbit(number))) {
            return layout.numberTag | static_cast<uint32_t>(asInt);
        }
    }
    // Another NaN could wrap round when the offset is added: 0xffff000000000000 plus 1 << 49 gives
    // 0x0001000000000000, which has no tag bit and would pass for a cell.
    if (std::isnan(number)) {
        number = std::numeric_limits<double>::quiet_NaN();
    }
    return bitsOfDouble(number) + layout.doubleOffset;
}

// Plain equality would refuse NaN against NaN and accept 0.0 against -0.0, and the proof needs the
// opposite in both cases.
bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

bool isCell(const Layout& layout, uint64_t bits)
{
    return bits != 0 && (bits & (layout.numberTag | kOtherTag)) == 0;
}

bool provesLayout(JSContextRef cx, const Layout& layout)
{
    // Includes both ends of the 32-bit range and the first integers beyond them, where the
    // encoding changes from integer to double.
    const double probes[] = {0.0, -0.0, 1.0, -1.0, 0.5, -1.5, 3.0, 255.0, 1e-300, 1e300, 123456.789,
                             2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0, 4294967295.0,
                             9007199254740993.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min()};
    for (double probe : probes) {
        JSValueRef made = JSValueMakeNumber(cx, probe);
        double decoded = 0;
        if (!decode(layout, bitsOf(made), &decoded) || !sameNumber(decoded, probe)) {
            return false;
        }
        // Equal numbers are not enough: the bits must match too, so that a number has the same
        // form whichever side made it.
        if (encode(layout, probe) != bitsOf(made)) {
            return false;
        }
        // And the library reads what we make as the same number.
        if (!sameNumber(JSValueToNumber(cx, valueOf(encode(layout, probe)), nullptr), probe)) {
            return false;
        }
    }
    const struct {
        JSValueRef value;
        uint64_t bits;
    } immediates[] = {
        {JSValueMakeUndefined(cx), kUndefined},
        {JSValueMakeNull(cx), kNull},
        {JSValueMakeBoolean(cx, true), kTrue},
        {JSValueMakeBoolean(cx, false), kFalse},
    };
    for (const auto& immediate : immediates) {
        double ignored = 0;
        // None of the four may decode as a number, because readImmediate() tries numbers first.
        if (bitsOf(immediate.value) != immediate.bits || decode(layout, immediate.bits, &ignored)) {
            return false;
        }
    }
    JSStringRef text = JSStringCreateWithUTF8CString("7");
    JSValueRef string = JSValueMakeString(cx, text);
    JSStringRelease(text);
    JSObjectRef object = JSObjectMake(cx, nullptr, nullptr);
    double ignored = 0;
    // A string and an object must look like cells and not like numbers, or readImmediate() would
    // take a pointer for a value.
    for (JSValueRef cell : {string, static_cast<JSValueRef>(object)}) {
        if (!isCell(layout, bitsOf(cell)) || decode(layout, bitsOf(cell), &ignored)) {
            return false;
        }
    }
    // Proves the claim that objectOfValue() rests on.
    return JSValueToObject(cx, object, nullptr) == objectOfValue(object);
}

} // namespace

bool verifyValueEncoding(JSContextRef cx)
{
    // Only success is remembered; after a failure, the next call runs the proof again.
    if (s_verified) {
        return true;
    }
    if (sizeof(JSValueRef) != sizeof(uint64_t) || !cx) {
        return false;
    }
    for (const Layout& layout : kLayouts) {
        if (provesLayout(cx, layout)) {
            s_layout = layout;
            s_verified = true;
            return true;
        }
    }
    qf::log("script values go through the library: their encoding is not the one expected");
    return false;
}

bool isValueEncodingVerified()
{
    return s_verified;
}

// Writes number only for Number and boolean only for Boolean. A null v has no bits set and comes
// out as NotImmediate.
ImmediateKind readImmediate(JSValueRef v, double* number, bool* boolean)
{
    if (!s_verified) {
        return ImmediateKind::NotImmediate;
    }
    const uint64_t bits = bitsOf(v);
    if (decode(s_layout, bits, number)) {
        return ImmediateKind::Number;
    }
    switch (bits) {
    case kUndefined:
        return ImmediateKind::Undefined;
    case kNull:
        return ImmediateKind::Null;
    case kTrue:
    case kFalse:
        *boolean = bits == kTrue;
        return ImmediateKind::Boolean;
    default:
        return ImmediateKind::NotImmediate;
    }
}

// Null here means the caller must make the value through the library; it is not the script's null,
// whose word is kNull.
JSValueRef makeNumberValue(double number)
{
    return s_verified ? valueOf(encode(s_layout, number)) : nullptr;
}

JSValueRef makeBooleanValue(bool value)
{
    return s_verified ? valueOf(value ? kTrue : kFalse) : nullptr;
}

// The constant needs no context: provesLayout() compared it with the library's own undefined
// before s_verified was set.
JSValueRef makeUndefinedValue()
{
    return s_verified ? valueOf(kUndefined) : nullptr;
}

JSValueRef makeNullValue()
{
    return s_verified ? valueOf(kNull) : nullptr;
}

} // namespace internal
} // namespace se
